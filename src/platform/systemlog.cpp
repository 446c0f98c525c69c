/*
 * Each message goes out as UTF-8, to standard error and then to syslog; the public functions
 * differ only in the priority and label they pass.
 */
#include "platform/systemlog.h"

#include <QByteArray>
#include <cstdio>
#include <syslog.h>

namespace SystemLog {

namespace {

void write(int priority, const char *label, const QString &text)
{
    // Runs once, at the first message, even when threads race for it.
    static const bool opened = [] {
        openlog("varskad", LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "varskad: %s: %s\n", label, bytes.constData());
    std::fflush(stderr);
    // Passed through "%s" so that a percent sign in the text is not taken as a format.
    syslog(priority, "%s", bytes.constData());
}

} // namespace

void error(const QString &text)
{
    write(LOG_ERR, "error", text);
}

void warning(const QString &text)
{
    write(LOG_WARNING, "warning", text);
}

void info(const QString &text)
{
    write(LOG_INFO, "info", text);
}

} // namespace SystemLog
