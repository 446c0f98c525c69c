#pragma once

#include <QProcess>
#include <QString>

// A process that the system's process table shows as the program file
// programPath started in an unattended mode ("ZOLTA JOB AGENT", "ZOLTA AUTO
// BACKUP"): a copy of tail at that path, following a file of the mode's name.
// It stands in for a runner or resident that is already at work; it ends with
// the object.
class ModeStandIn
{
public:
    ModeStandIn(const QString &programPath, const QString &mode);
    ~ModeStandIn();
    // Empty once the process runs; else why not.
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};
