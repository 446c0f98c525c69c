/*
 * Supplies the shared system clock and the default monotonic millisecond count.
 */
#include "platform/clock.h"

#include <QDeadlineTimer>

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

qint64 Clock::steadyMs() const
{
    return QDeadlineTimer::current().deadline();
}
