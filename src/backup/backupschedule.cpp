#include "backup/backupschedule.h"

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

Decision Evaluate(const std::optional<BackupMachineRow> &row, bool thisIsTheServer,
                  const QDateTime &now, const QDateTime &lastRun)
{
    if (!thisIsTheServer)
        return idle(u"this computer is not the server"_s);
    if (!row)
        return idle(u"no scheduled backup is set up"_s);
    if (row->CBbm12 != 1)
        return idle(u"the schedule is off"_s);
    const QDate today = now.date();
    const QString persianToday = GregorianToPersianText(today);
    const QString from = row->CBbm19.trimmed();
    const QString to = row->CBbm20.trimmed();
    if (!from.isEmpty() && from > persianToday)
        return idle(u"the start date is still ahead"_s);
    if (!to.isEmpty() && to < persianToday)
        return idle(u"the end date has passed"_s);
    if (!IsBackupDue(*row, today))
        return idle(u"today is not a backup day"_s);

    const QTime startTime = row->CBbm17.trimmed().isEmpty() ? QTime(0, 0) : parseTime(row->CBbm17);
    if (!startTime.isValid())
        return idle(u"the start time is not a time: "_s + row->CBbm17);
    QTime endTime = row->CBbm18.trimmed().isEmpty() ? QTime(23, 59, 59) : parseTime(row->CBbm18);
    if (!endTime.isValid())
        endTime = QTime(23, 59, 59);
    const QDateTime start(today, startTime);
    const QDateTime end(today, endTime);

    // The first start of today that has not run yet.
    QDateTime next = start;
    if (lastRun.isValid() && lastRun >= start) {
        const qint64 interval = RepeatIntervalMs(*row);
        if (interval == 0)
            return idle(u"today's backup has run"_s);
        const qint64 passed = start.msecsTo(lastRun) / interval + 1;
        next = start.addMSecs(passed * interval);
    }
    if (next > end || next.date() != today)
        return idle(u"today's runs are over"_s);
    Decision d;
    d.nextStart = next;
    d.closeAllowed = false;
    if (now < next) {
        d.state = Decision::State::Waiting;
        d.reason = u"waiting for "_s + next.toString(u"HH:mm:ss"_s);
    } else if (now <= end) {
        d.state = Decision::State::RunNow;
        d.reason = u"the start of "_s + next.toString(u"HH:mm:ss"_s) + u" is met"_s;
    } else {
        return idle(u"the end time has passed"_s);
    }
    return d;
}

} // namespace BackupSchedule
