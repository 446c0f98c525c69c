/*
 * Delivers a notice by running the configured command, or writes it to the system log when there
 * is none.
 */
#include "platform/notices.h"

#include "platform/processrunner.h"
#include "platform/systemlog.h"

using namespace Qt::StringLiterals;

namespace Notices {

bool send(ProcessRunner &runner, const NoticeCommand &command, const QString &address,
          const QString &text, QString *error)
{
    if (command.program.isEmpty()) {
        SystemLog::info(u"notice to "_s + address + u": "_s + text);
        return true;
    }
    ProcessRequest request;
    request.program = command.program;
    request.arguments = command.arguments + QStringList{address, text};
    request.timeoutMs = command.timeoutMs;
    const ProcessResult result = runner.run(request);
    if (result.ok())
        return true;
    if (error) {
        // Joins what the runner and the command reported: "a" and "b" give "a: b", and one alone
        // stands as it is. The exit code is named only when both are empty.
        QString why = result.errorText;
        const QString err = QString::fromLocal8Bit(result.standardError).trimmed();
        if (!err.isEmpty())
            why = why.isEmpty() ? err : why + u": "_s + err;
        if (why.isEmpty())
            why = u"exit code %1"_s.arg(result.exitCode);
        *error = command.program + u": "_s + why;
    }
    return false;
}

} // namespace Notices
