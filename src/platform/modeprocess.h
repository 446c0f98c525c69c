#pragma once

#include <QString>

// Whether a process of this user runs the program file programPath in the
// unattended mode named by its first argument ("ZOLTA JOB AGENT", "ZOLTA
// AUTO BACKUP"), this process included. Read from the system's process table
// only: nothing is locked, so a start at the same moment is never refused by
// the look.
bool ModeProcessRunning(const QString &programPath, const QString &modeArgument);
