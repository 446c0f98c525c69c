/*
 * Stands in for a user: messages and questions alike become one log line through log(), and a
 * question then gets its fixed answer.
 */
#include "base/logmessenger.h"

#include "platform/systemlog.h"

using namespace Qt::StringLiterals;

namespace {

void log(const QString &caption, const QString &text, int kind)
{
    const QString line = caption.isEmpty() ? text : caption + u": "_s + text;
    // The caption alone is enough to log an error, even when the kind says warning or information.
    if (kind == Msg::Error || caption == u"خطا"_s)
        SystemLog::error(line);
    else if (kind == Msg::Warning)
        SystemLog::warning(line);
    else
        SystemLog::info(line);
}

} // namespace

void LogMessenger::showMsg(const QString &caption, const QString &text, int kind)
{
    log(caption, text, kind);
}

void LogMessenger::showZoltaMsg(const QString &caption, const QString &text, int kind)
{
    log(caption, text, kind);
}

int LogMessenger::askYesNo(const QString &caption, const QString &question)
{
    log(caption, question + u" (answered no: nobody to ask)"_s, Msg::Information);
    return Msg::No;
}
