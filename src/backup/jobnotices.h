#pragma once

#include <QString>

class ProcessRunner;

// The notices of the server backup jobs: e-mail through the system's
// sendmail and a network message to one computer, each a configurable
// command of the installation ("Commands/Sendmail", default
// "sendmail -oi --", the address added as the last argument; "Commands/NetSend",
// default "smbclient -N -M", the computer added as the last argument), run
// by argument list with the text on standard input.
class JobNotices
{
public:
    JobNotices(const QString &appPath, ProcessRunner &runner);

    // False and *error when the address is not a plain address, the command
    // is missing or it failed.
    bool sendMail(const QString &address, const QString &subject, const QString &body,
                  QString *error = nullptr);
    bool netSend(const QString &computer, const QString &text, QString *error = nullptr);

private:
    bool runCommand(const QString &key, const QString &defaultCommand, const QString &lastArgument,
                    const QByteArray &input, QString *error);

    QString m_appPath;
    ProcessRunner &m_runner;
};
