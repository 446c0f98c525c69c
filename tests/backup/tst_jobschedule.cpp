// When a server backup job is due: the agent's rules for daily, weekly and
// monthly schedules, repetition within the day and the active dates.
#include "localzone.h"

#include "backup/jobschedule.h"

#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Times are HHMMSS packed into an int, so 80000 is 08:00:00 and 221500 is 22:15:00. Leave out
// leading zeros: C++ reads a literal that starts with 0 as octal.
JobSchedule daily(int everyDays, int startDate, int startTime = 80000)
{
    JobSchedule s;
    s.freqType = JobScheduling::Daily;
    s.freqInterval = everyDays;
    s.activeStartDate = startDate;
    s.activeStartTime = startTime;
    return s;
}

// The mask has one bit per weekday, from Sunday = 1 and Monday = 2 up to Saturday = 64. Weeks are
// counted from the Sunday on or before the start date. With a start on Wednesday 2024-05-01 and
// everyWeeks 2, Saturday 4 May still runs, the week of 5 May is skipped, and Monday 13 May runs
// again.
JobSchedule weekly(int mask, int everyWeeks, int startDate)
{
    JobSchedule s;
    s.freqType = JobScheduling::Weekly;
    s.freqInterval = mask;
    s.recurrenceFactor = everyWeeks;
    s.activeStartDate = startDate;
    s.activeStartTime = 80000;
    return s;
}

// freqInterval changes meaning with freqType: here it is the day of the month, in daily() a number
// of days, in weekly() a weekday mask. The step between months goes into recurrenceFactor.
JobSchedule monthly(int day, int everyMonths, int startDate)
{
    JobSchedule s;
    s.freqType = JobScheduling::Monthly;
    s.freqInterval = day;
    s.recurrenceFactor = everyMonths;
    s.activeStartDate = startDate;
    s.activeStartTime = 80000;
    return s;
}

QDate d(int yyyymmdd)
{
    return JobScheduling::dateOf(yyyymmdd);
}

// An instant written with its offset, so a repeated hour is not ambiguous.
QDateTime instant(const QString &iso)
{
    // toLocalTime() uses the zone in force at the moment of the call, so a test has to set its
    // zone before it converts anything here.
    return QDateTime::fromString(iso, Qt::ISODate).toLocalTime();
}

// Runs daily, repeating from start to end. In subdayType, 4 counts the interval in minutes and 8
// in hours. An end smaller than start means the window closes on the next morning. The default
// start date lies years before the tested instants, so it cuts nothing off.
JobSchedule repeating(int start, int end, int subdayType, int interval, int startDate = 20200101)
{
    JobSchedule s = daily(1, startDate, start);
    s.subdayType = subdayType;
    s.subdayInterval = interval;
    s.activeEndTime = end;
    return s;
}

} // namespace

// Lets a JobSchedule be a column of test data. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(JobSchedule)

class TestJobSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: runDays_data() fills the table, then runDays() is called
    // once for each row.
    void runDays_data();
    void runDays();
    void runTimesWithinDay_data();
    void runTimesWithinDay();
    void dueNotBeforeItsTime();
    void dueOnTheWallClock_data();
    void dueOnTheWallClock();
    void nextDueSkipsMonthsWithoutTheDay();
    void disabledOrOutsideItsDatesIsNeverDue();
};

void TestJobSchedule::runDays_data()
{
    QTest::addColumn<JobSchedule>("schedule");
    QTest::addColumn<QList<int>>("runDays");
    QTest::addColumn<QList<int>>("otherDays");

    QTest::newRow("every day, from its start date")
        << daily(1, 20240501) << QList<int>{20240501, 20240502, 20240601}
        << QList<int>{20240430};
    // Counting goes by days elapsed since the start: 1 January is 6 days after 26 December and
    // runs, 31 December is 5 days after and does not.
    QTest::newRow("every 3 days: the start date runs, the count goes on across months and years")
        << daily(3, 20241226) << QList<int>{20241226, 20241229, 20250101, 20250104}
        << QList<int>{20241227, 20241228, 20241231, 20250102};
    // 27 February plus 2 is the 29th, plus 2 more is 2 March. Arithmetic that missed the leap day
    // would land on 1 March, which is listed as a day without a run.
    QTest::newRow("every 2 days across 29 February")
        << daily(2, 20240227) << QList<int>{20240227, 20240229, 20240302} << QList<int>{20240228, 20240301};
    // 2024-05-05 is a Sunday, 2024-05-09 a Thursday.
    QTest::newRow("weekly on Sunday and Thursday")
        << weekly(1 | 16, 1, 20240501) << QList<int>{20240505, 20240509, 20240512, 20240516}
        << QList<int>{20240506, 20240507, 20240508, 20240510, 20240511};
    // Starts on Wednesday 2024-05-01, in the week of Sunday 2024-04-28.
    QTest::newRow("every 2 weeks on Saturday and Monday")
        << weekly(64 | 2, 2, 20240501) << QList<int>{20240504, 20240513, 20240518, 20240527}
        << QList<int>{20240429, 20240506, 20240511, 20240520, 20240525};
    // Months are counted from the start month, so January 2025, 12 months on, is a multiple of 3
    // and runs.
    QTest::newRow("monthly on the 15th every 3 months")
        << monthly(15, 3, 20240110) << QList<int>{20240115, 20240415, 20240715, 20250115}
        << QList<int>{20240215, 20240315, 20240416, 20240514};
    // A missing day is not moved to the month's last one: 29 February and 30 April must stay
    // without a run.
    QTest::newRow("monthly on the 31st: only months that have one")
        << monthly(31, 1, 20240101) << QList<int>{20240131, 20240331, 20240531}
        << QList<int>{20240229, 20240430, 20240630};
    QTest::newRow("weekly without a weekday never runs")
        << weekly(0, 1, 20240501) << QList<int>{} << QList<int>{20240505, 20240506, 20240511};
}

void TestJobSchedule::runDays()
{
    QFETCH(JobSchedule, schedule);
    QFETCH(QList<int>, runDays);
    QFETCH(QList<int>, otherDays);
    // The date is passed as the failure message, since the row's name alone would not tell which
    // day in the list went wrong.
    for (int day : runDays)
        QVERIFY2(JobScheduling::isRunDay(schedule, d(day)), qPrintable(QString::number(day)));
    for (int day : otherDays)
        QVERIFY2(!JobScheduling::isRunDay(schedule, d(day)), qPrintable(QString::number(day)));
}

void TestJobSchedule::runTimesWithinDay_data()
{
    QTest::addColumn<int>("subdayType");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("times");

    // With subdayType 1 the start time is the only run; the interval of 0 and the late end time
    // add nothing.
    QTest::newRow("once") << 1 << 0 << 80000 << 235959 << QStringList{u"08:00:00"_s};
    // The end time is inclusive: 09:30:00 is equal to it and still listed.
    QTest::newRow("every 30 minutes up to the end time")
        << 4 << 30 << 80000 << 93000 << QStringList{u"08:00:00"_s, u"08:30:00"_s, u"09:00:00"_s, u"09:30:00"_s};
    // The step after 22:00 would be 24:00, beyond 23:59:59, so the list ends there and does not
    // wrap round to 00:00.
    QTest::newRow("every 2 hours stops before midnight")
        << 8 << 2 << 200000 << 235959 << QStringList{u"20:00:00"_s, u"22:00:00"_s};
    // The times come in the order of the window, not of the clock, so 00:00 follows 22:00. A QTime
    // carries no date, which leaves the order as the only sign that the day has changed.
    QTest::newRow("end time before the start: on through midnight")
        << 8 << 2 << 220000 << 20000 << QStringList{u"22:00:00"_s, u"00:00:00"_s, u"02:00:00"_s};
}

void TestJobSchedule::runTimesWithinDay()
{
    QFETCH(int, subdayType);
    QFETCH(int, interval);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QStringList, times);
    JobSchedule s = daily(1, 20240501, start);
    s.subdayType = subdayType;
    s.subdayInterval = interval;
    s.activeEndTime = end;
    QStringList got;
    for (const QTime &t : JobScheduling::runTimes(s))
        got << t.toString(u"HH:mm:ss"_s);
    QCOMPARE(got, times);
}

void TestJobSchedule::dueNotBeforeItsTime()
{
    JobSchedule s = daily(1, 20240501, 221500);
    const QDateTime due(d(20240504), QTime(22, 15));
    // The minute before: nothing; the minute that holds it: exactly it.
    QVERIFY(JobScheduling::dueTimes(s, due.addSecs(-120), due.addSecs(-1)).isEmpty());
    // The result is the scheduled 22:15:00, not the moment of the evaluation at 22:15:20.
    QCOMPARE(JobScheduling::dueTimes(s, due.addSecs(-60), due.addSecs(20)), QList<QDateTime>{due});
    // Already past at the previous evaluation: not again.
    QVERIFY(JobScheduling::dueTimes(s, due, due.addSecs(60)).isEmpty());
    // Two days without an evaluation: both runs are listed, in order.
    QCOMPARE(JobScheduling::dueTimes(s, due.addSecs(-60), due.addDays(1).addSecs(30)),
             (QList<QDateTime>{due, due.addDays(1)}));
    // nextDue() looks strictly after the given instant: asked at the due time itself, it answers
    // with the next day.
    QCOMPARE(JobScheduling::nextDue(s, due), std::optional<QDateTime>(due.addDays(1)));
}

// Due times between two evaluations, in a zone whose clock jumps, and
// windows that run on past midnight.
void TestJobSchedule::dueOnTheWallClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<JobSchedule>("schedule");
    // The bounds stay strings with offsets because this function runs before the test body sets
    // the row's zone.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("upTo");
    // Needs at least one entry in each row, as the test also compares nextDue() with the first.
    QTest::addColumn<QStringList>("due");

    const QByteArray berlin = "Europe/Berlin", tehran = "Asia/Tehran";
    // 2024-03-31 in Berlin: 02:00 CET is 03:00 CEST.
    QTest::newRow("spring: a run time in the gap runs after it") << berlin << daily(1, 20240101, 23000)
        << u"2024-03-31T00:00:00+01:00"_s << u"2024-03-31T12:00:00+02:00"_s
        << QStringList{u"2024-03-31T03:00:00+02:00"_s};
    // The wall times are 01:20, 02:00, 02:40, 03:20 and 04:00. Both 02:00 and 02:40 fall in the
    // gap and move to 03:00, where they count as one run. 03:20 keeps its place, though only 20
    // minutes have passed.
    QTest::newRow("spring: a repetition goes on at its interval") << berlin << repeating(12000, 40000, 4, 40)
        << u"2024-03-31T00:00:00+01:00"_s << u"2024-03-31T12:00:00+02:00"_s
        << QStringList{u"2024-03-31T01:20:00+01:00"_s, u"2024-03-31T03:00:00+02:00"_s,
                       u"2024-03-31T03:20:00+02:00"_s, u"2024-03-31T04:00:00+02:00"_s};
    // 2024-10-27 in Berlin: 03:00 CEST is 02:00 CET.
    QTest::newRow("autumn: the repeated hour runs once") << berlin << daily(1, 20240101, 23000)
        << u"2024-10-27T00:00:00+02:00"_s << u"2024-10-27T12:00:00+01:00"_s
        << QStringList{u"2024-10-27T02:30:00+02:00"_s};
    // 02:00 and 02:30 are taken at their first passing, at +02:00, and not again at +01:00. So 90
    // real minutes lie between 02:30 and 03:00.
    QTest::newRow("autumn: a repetition through the repeated hour") << berlin << repeating(13000, 33000, 4, 30)
        << u"2024-10-27T00:00:00+02:00"_s << u"2024-10-27T12:00:00+01:00"_s
        << QStringList{u"2024-10-27T01:30:00+02:00"_s, u"2024-10-27T02:00:00+02:00"_s, u"2024-10-27T02:30:00+02:00"_s,
                       u"2024-10-27T03:00:00+01:00"_s, u"2024-10-27T03:30:00+01:00"_s};
    // 22 March 2022 in Tehran: midnight is 01:00.
    QTest::newRow("Tehran: a run in the skipped first hour") << tehran << daily(1, 20220101, 3000)
        << u"2022-03-21T12:00:00+03:30"_s << u"2022-03-22T12:00:00+04:30"_s
        << QStringList{u"2022-03-22T01:00:00+04:30"_s};
    QTest::newRow("across midnight: every 2 hours from 22:00 to 02:00") << berlin << repeating(220000, 20000, 8, 2)
        << u"2024-05-01T21:00:00+02:00"_s << u"2024-05-02T03:00:00+02:00"_s
        << QStringList{u"2024-05-01T22:00:00+02:00"_s, u"2024-05-02T00:00:00+02:00"_s, u"2024-05-02T02:00:00+02:00"_s};
    JobSchedule lastDay = repeating(220000, 20000, 8, 2, 20240425);
    lastDay.activeEndDate = 20240501;
    // The upper bound is after 22:00 on 2 May, so a window wrongly opened on the day after the end
    // date would show up.
    QTest::newRow("across midnight: the last day's window ends the next morning") << berlin << lastDay
        << u"2024-05-01T21:00:00+02:00"_s << u"2024-05-02T23:30:00+02:00"_s
        << QStringList{u"2024-05-01T22:00:00+02:00"_s, u"2024-05-02T00:00:00+02:00"_s, u"2024-05-02T02:00:00+02:00"_s};
    // Sunday 2024-05-05 only: its window runs on into Monday.
    JobSchedule sunday = weekly(1, 1, 20240501);
    // Turns the single 08:00 run into an hourly window from 23:00 to 01:00.
    sunday.activeStartTime = 230000;
    sunday.subdayType = 8;
    sunday.subdayInterval = 1;
    sunday.activeEndTime = 10000;
    // The runs at 00:00 and 01:00 on Monday belong to Sunday's window, though Monday is not in the
    // mask. The upper bound passes Monday 23:00 to show that no window opens then. The offset of
    // +03:30 in May needs time zone data that knows Iran has given up summer time.
    QTest::newRow("across midnight: a weekday's window") << tehran << sunday
        << u"2024-05-05T22:00:00+03:30"_s << u"2024-05-06T23:30:00+03:30"_s
        << QStringList{u"2024-05-05T23:00:00+03:30"_s, u"2024-05-06T00:00:00+03:30"_s, u"2024-05-06T01:00:00+03:30"_s};
}

void TestJobSchedule::dueOnTheWallClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(JobSchedule, schedule);
    QFETCH(QString, after);
    QFETCH(QString, upTo);
    QFETCH(QStringList, due);
    // Has to come before the calls to instant() and dueTimes(), which work in local time.
    const LocalZone local(zone);
    QList<QDateTime> expected;
    for (const QString &at : due)
        expected << instant(at);
    const QList<QDateTime> got = JobScheduling::dueTimes(schedule, instant(after), instant(upTo));
    QStringList shown;
    // A local time printed as ISO has no offset, so the two passes of a repeated hour would look
    // alike in the message.
    for (const QDateTime &at : got)
        shown << at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate);
    QVERIFY2(got == expected, qPrintable(shown.join(u", "_s)));
    // The next due time after the evaluation is the first of them.
    QCOMPARE(JobScheduling::nextDue(schedule, instant(after)), std::optional<QDateTime>(expected.first()));
}

void TestJobSchedule::nextDueSkipsMonthsWithoutTheDay()
{
    const JobSchedule s = monthly(31, 1, 20240101);
    // The 08:00 run of 31 March is already past at 09:00 and April has no 31st, which leaves 31
    // May.
    QCOMPARE(JobScheduling::nextDue(s, QDateTime(d(20240331), QTime(9, 0))),
             std::optional<QDateTime>(QDateTime(d(20240531), QTime(8, 0))));
}

void TestJobSchedule::disabledOrOutsideItsDatesIsNeverDue()
{
    JobSchedule s = daily(1, 20240501);
    s.activeEndDate = 20240510;
    const QDateTime from(d(20240401), QTime(0, 0));
    // Both active dates count: 1 to 10 May gives ten runs, and the days of April before the start
    // give none.
    QCOMPARE(JobScheduling::dueTimes(s, from, QDateTime(d(20240601), QTime(0, 0))).size(), 10);
    // Asked at the very moment of the last run, there is nothing later within the dates, so the
    // optional is empty.
    QCOMPARE(JobScheduling::nextDue(s, QDateTime(d(20240510), QTime(8, 0))), std::nullopt);
    // The same range that has just given ten runs must now give none, so only the flag can be the
    // cause.
    s.enabled = false;
    QVERIFY(JobScheduling::dueTimes(s, from, QDateTime(d(20240601), QTime(0, 0))).isEmpty());
    QCOMPARE(JobScheduling::nextDue(s, from), std::nullopt);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestJobSchedule)
#include "tst_jobschedule.moc"
