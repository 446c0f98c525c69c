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

qint64 localOffset(qint64 epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds).offsetFromUtc();
}

QList<QDateTime> runInstants(const JobSchedule &s, const QDate &day)
{
    return wallClockInstants(day, runOffsets(s));
}

} // namespace

QDateTime wallClockInstant(const QDate &day, qint64 seconds)
{
    // The reading as if the wall clock were UTC; the moment sought is the
    // earliest x whose local reading x + offset(x) is at least that.
    const qint64 wall = QDate(1970, 1, 1).daysTo(day) * 86400 + seconds;
    const qint64 before = localOffset(wall - 86400);
    const qint64 after = localOffset(wall + 86400);
    std::optional<qint64> found;
    for (const qint64 offset : {before, after}) {
        const qint64 x = wall - offset;
        if (x + localOffset(x) == wall && (!found || x < *found))
            found = x;
    }
    if (found)
        return QDateTime::fromSecsSinceEpoch(*found);
    if (after <= before)
        return QDateTime::fromSecsSinceEpoch(wall - before);
    // Skipped: the reading lies in the jump; find the jump to the second.
    qint64 low = wall - after;   // reads before the wall time
    qint64 high = wall - before; // reads after it
    while (high - low > 1) {
        const qint64 mid = low + (high - low) / 2;
        if (mid + localOffset(mid) >= wall)
            high = mid;
        else
            low = mid;
    }
    return QDateTime::fromSecsSinceEpoch(high);
}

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

QList<QDateTime> wallClockInstants(const QDate &day, const QList<qint64> &seconds)
{
    QList<QDateTime> instants;
    if (seconds.isEmpty())
        return instants;
    // Without a clock change between the first and the last reading every
    // reading is the same distance from the first (the common case, and a
    // schedule is evaluated every second).
    const QDateTime first = wallClockInstant(day, seconds.first());
    const QDateTime last = wallClockInstant(day, seconds.last());
    const bool steady = first.secsTo(last) == seconds.last() - seconds.first()
                        && first.offsetFromUtc() == last.offsetFromUtc();
    for (const qint64 reading : seconds) {
        const QDateTime at = steady ? first.addSecs(reading - seconds.first()) : wallClockInstant(day, reading);
        if (instants.isEmpty() || at > instants.last())
            instants.append(at);
    }
    return instants;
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

QList<qint64> runOffsets(const JobSchedule &s)
{
    const QTime first = timeOf(s.activeStartTime);
    if (!first.isValid())
        return {};
    const qint64 start = first.msecsSinceStartOfDay() / 1000;
    QList<qint64> offsets{start};
    if (s.subdayType != Minutes && s.subdayType != Hours)
        return offsets;
    const qint64 step = qMax(1, s.subdayInterval) * (s.subdayType == Minutes ? 60 : 3600);
    const QTime last = timeOf(s.activeEndTime);
    if (!last.isValid())
        return offsets;
    qint64 end = last.msecsSinceStartOfDay() / 1000;
    // A window that ends before it starts ends the next day.
    if (end < start)
        end += 86400;
    for (qint64 t = start + step; t <= end; t += step)
        offsets.append(t);
    return offsets;
}

QList<QTime> runTimes(const JobSchedule &s)
{
    QList<QTime> times;
    for (const qint64 offset : runOffsets(s))
        times.append(QTime::fromMSecsSinceStartOfDay(int(offset % 86400) * 1000));
    return times;
}

QList<QDateTime> dueTimes(const JobSchedule &s, const QDateTime &after, const QDateTime &upTo)
{
    QList<QDateTime> due;
    if (!s.enabled || !after.isValid() || !upTo.isValid() || upTo <= after)
        return due;
    // The day before may have a window that runs on past midnight.
    for (QDate day = after.date().addDays(-1); day <= upTo.date(); day = day.addDays(1)) {
        if (!isRunDay(s, day))
            continue;
        for (const QDateTime &at : runInstants(s, day)) {
            if (at > after && at <= upTo && (due.isEmpty() || at > due.last()))
                due.append(at);
        }
    }
    return due;
}

std::optional<QDateTime> nextDue(const JobSchedule &s, const QDateTime &after, int horizonDays)
{
    if (!s.enabled || !after.isValid())
        return std::nullopt;
    for (int i = -1; i <= horizonDays; ++i) {
        const QDate day = after.date().addDays(i);
        if (!isRunDay(s, day))
            continue;
        for (const QDateTime &at : runInstants(s, day)) {
            if (at > after)
                return at;
        }
    }
    return std::nullopt;
}

} // namespace JobScheduling
