#include "backup/jobschedule.h"

namespace JobScheduling {

namespace {

// The Sunday that begins the week of a day (Qt numbers Sunday 7).
QDate weekStart(const QDate &day)
{
    return day.addDays(-(day.dayOfWeek() % 7));
}

int weekdayBit(const QDate &day)
{
    return 1 << (day.dayOfWeek() % 7);
}

} // namespace

QDate dateOf(int yyyymmdd)
{
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

QTime timeOf(int hhmmss)
{
    return QTime(hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100);
}

int dateNumber(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

int timeNumber(const QTime &time)
{
    return time.hour() * 10000 + time.minute() * 100 + time.second();
}

bool isRunDay(const JobSchedule &s, const QDate &day)
{
    const QDate start = dateOf(s.activeStartDate);
    const QDate end = dateOf(s.activeEndDate);
    if (!start.isValid() || !day.isValid() || day < start || (end.isValid() && day > end))
        return false;
    const int factor = qMax(1, s.recurrenceFactor);
    switch (s.freqType) {
    case Daily:
        return start.daysTo(day) % qMax(1, s.freqInterval) == 0;
    case Weekly:
        return (s.freqInterval & weekdayBit(day)) != 0
               && weekStart(start).daysTo(weekStart(day)) / 7 % factor == 0;
    case Monthly: {
        const int months = (day.year() * 12 + day.month()) - (start.year() * 12 + start.month());
        return day.day() == s.freqInterval && months % factor == 0;
    }
    default:
        return false;
    }
}

QList<QTime> runTimes(const JobSchedule &s)
{
    const QTime first = timeOf(s.activeStartTime);
    if (!first.isValid())
        return {};
    QList<QTime> times{first};
    if (s.subdayType != Minutes && s.subdayType != Hours)
        return times;
    const int step = qMax(1, s.subdayInterval) * (s.subdayType == Minutes ? 60 : 3600);
    const QTime last = timeOf(s.activeEndTime);
    if (!last.isValid())
        return times;
    // Seconds since midnight, so the walk stops at the day's end instead of wrapping.
    for (int t = first.msecsSinceStartOfDay() / 1000 + step; t <= last.msecsSinceStartOfDay() / 1000;
         t += step)
        times.append(QTime::fromMSecsSinceStartOfDay(t * 1000));
    return times;
}

QList<QDateTime> dueTimes(const JobSchedule &s, const QDateTime &after, const QDateTime &upTo)
{
    QList<QDateTime> due;
    if (!s.enabled || !after.isValid() || !upTo.isValid() || upTo <= after)
        return due;
    const QList<QTime> times = runTimes(s);
    for (QDate day = after.date(); day <= upTo.date(); day = day.addDays(1)) {
        if (!isRunDay(s, day))
            continue;
        for (const QTime &time : times) {
            const QDateTime at(day, time);
            if (at > after && at <= upTo)
                due.append(at);
        }
    }
    return due;
}

std::optional<QDateTime> nextDue(const JobSchedule &s, const QDateTime &after, int horizonDays)
{
    if (!s.enabled || !after.isValid())
        return std::nullopt;
    const QList<QTime> times = runTimes(s);
    for (int i = 0; i <= horizonDays; ++i) {
        const QDate day = after.date().addDays(i);
        if (!isRunDay(s, day))
            continue;
        for (const QTime &time : times) {
            const QDateTime at(day, time);
            if (at > after)
                return at;
        }
    }
    return std::nullopt;
}

} // namespace JobScheduling
