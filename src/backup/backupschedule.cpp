#include "backup/backupschedule.h"

#include "backup/jobschedule.h"
#include "base/persiancalendar.h"

using namespace Qt::StringLiterals;

namespace BackupSchedule {

namespace {

QTime parseTime(const QString &text)
{
    return QTime::fromString(text.trimmed(), u"HH:mm:ss"_s);
}

// Days from the Monday of the week holding `date` (ISO 8601 weeks).
QDate mondayOf(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

Decision idle(const QString &reason)
{
    Decision d;
    d.reason = reason;
    return d;
}

} // namespace

bool IsBackupDue(const BackupMachineRow &row, const QDate &today)
{
    const int n = row.CBbm14.value_or(1);
    const QDate start = PersianToGregorian(row.CBbm19.trimmed());
    const QString persianToday = GregorianToPersianText(today);
    if (row.CBbm15) {
        if (!(*row.CBbm15 & WeekdayBit::ofDayOfWeek(today.dayOfWeek())))
            return false;
        if (n <= 1)
            return true;
        if (!start.isValid())
            return false;
        const qint64 weeks = mondayOf(start).daysTo(mondayOf(today)) / 7;
        return weeks >= 0 && weeks % n == 0;
    }
    if (row.CBbm16) {
        if (persianToday.mid(8, 2).toInt() != *row.CBbm16)
            return false;
        if (n <= 1)
            return true;
        const QString startText = GregorianToPersianText(start);
        if (startText.isEmpty())
            return false;
        const int months = (persianToday.left(4).toInt() * 12 + persianToday.mid(5, 2).toInt())
                           - (startText.left(4).toInt() * 12 + startText.mid(5, 2).toInt());
        return months >= 0 && months % n == 0;
    }
    if (n < 2)
        return true;
    if (!start.isValid())
        return false;
    const qint64 days = start.daysTo(today);
    return days > 0 && days % n == 0;
}

qint64 RepeatIntervalMs(const BackupMachineRow &row)
{
    if (row.CBbm21 != 1 || !row.CBbm22 || *row.CBbm22 <= 0)
        return 0;
    return qint64(*row.CBbm22) * (row.CBbm23.value_or(0) == 0 ? 60000 : 3600000);
}

namespace {

struct Slot
{
    QDateTime at;     // the start
    QDateTime until;  // it may still run before this moment
};

// The starts of one run day on the local wall clock, or why there are none.
// Times count in whole seconds: the last second of a window is still in it.
QList<Slot> slotsOf(const BackupMachineRow &row, const QDate &day, QString *why)
{
    const QString persianDay = GregorianToPersianText(day);
    const QString from = row.CBbm19.trimmed();
    const QString to = row.CBbm20.trimmed();
    if (!from.isEmpty() && from > persianDay) {
        *why = u"the start date is still ahead"_s;
        return {};
    }
    if (!to.isEmpty() && to < persianDay) {
        *why = u"the end date has passed"_s;
        return {};
    }
    if (!IsBackupDue(row, day)) {
        *why = u"today is not a backup day"_s;
        return {};
    }
    // A schedule without a start time has no start: it never runs.
    if (row.CBbm17.trimmed().isEmpty()) {
        *why = u"the schedule has no start time"_s;
        return {};
    }
    const QTime startTime = parseTime(row.CBbm17);
    if (!startTime.isValid()) {
        *why = u"the start time is not a time: "_s + row.CBbm17;
        return {};
    }
    const qint64 start = startTime.msecsSinceStartOfDay() / 1000;
    const qint64 interval = RepeatIntervalMs(row) / 1000;
    QList<qint64> offsets{start};
    // Once a day the end time plays no part: a late start runs until the day ends.
    qint64 last = 86400 - 1;
    if (interval > 0) {
        const QTime endTime = row.CBbm18.trimmed().isEmpty() ? QTime() : parseTime(row.CBbm18);
        last = endTime.isValid() ? endTime.msecsSinceStartOfDay() / 1000 : 86400 - 1;
        // A window that ends before it starts ends the next day.
        if (last < start)
            last += 86400;
        for (qint64 t = start + interval; t <= last; t += interval)
            offsets.append(t);
    }
    const QDateTime until = JobScheduling::wallClockInstant(day, last + 1);
    QList<Slot> starts;
    // Two starts in a skipped hour meet at the same moment: one run.
    for (const QDateTime &at : JobScheduling::wallClockInstants(day, offsets))
        starts.append({at, until});
    return starts;
}

} // namespace

Decision Evaluate(const std::optional<BackupMachineRow> &row, bool thisIsTheServer,
                  const QDateTime &now, const QDateTime &recordedRun, const QList<QDateTime> &recordedStarts)
{
    if (!thisIsTheServer)
        return idle(u"this computer is not the server"_s);
    if (!row)
        return idle(u"no scheduled backup is set up"_s);
    if (row->CBbm12 != 1)
        return idle(u"the schedule is off"_s);
    const QDate today = now.date();
    // Yesterday's window may run on past midnight.
    QString why;
    QList<Slot> starts = slotsOf(*row, today.addDays(-1), &why);
    why.clear();
    const QList<Slot> todays = slotsOf(*row, today, &why);
    starts += todays;
    if (starts.isEmpty())
        return idle(why);

    // A run recorded later than now ran under a clock set wrongly ahead: it
    // is not a run of the corrected day, nor of the real day it named.
    const QDateTime lastRun = recordedRun.isValid() && recordedRun <= now ? recordedRun : QDateTime();
    bool ran = false;
    for (const Slot &slot : std::as_const(starts)) {
        if ((lastRun.isValid() && slot.at <= lastRun) || recordedStarts.contains(slot.at)) {
            ran = true;
            continue;
        }
        if (slot.until <= now)
            continue;
        Decision d;
        d.nextStart = slot.at;
        d.closeAllowed = false;
        if (now < slot.at) {
            d.state = Decision::State::Waiting;
            d.reason = u"waiting for "_s + slot.at.toString(u"HH:mm:ss"_s);
        } else {
            d.state = Decision::State::RunNow;
            d.reason = u"the start of "_s + slot.at.toString(u"HH:mm:ss"_s) + u" is met"_s;
        }
        return d;
    }
    if (RepeatIntervalMs(*row) == 0 && ran)
        return idle(u"today's backup has run"_s);
    return idle(ran ? u"today's runs are over"_s : u"the end time has passed"_s);
}

} // namespace BackupSchedule
