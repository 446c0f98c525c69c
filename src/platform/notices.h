#pragma once

#include <QString>
#include <QStringList>

class ProcessRunner;

// Network messages to a computer (what "net send" did): an installation
// setting names the command, and the computer's address and the text are
// added as its two last arguments; it runs by argument list, never through
// a shell, with a time limit. Without a command the notice goes to the
// system log only.
struct NoticeCommand
{
    QString program;      // empty: not configured
    QStringList arguments;
    int timeoutMs = 30000;
};

namespace Notices {

// Sends one notice. True when the command ran and exited with 0, or when no
// command is configured (the notice is logged); else false and *error.
bool send(ProcessRunner &runner, const NoticeCommand &command, const QString &address,
          const QString &text, QString *error = nullptr);

} // namespace Notices
