// When a server backup job is due: the agent's rules for daily, weekly and
// monthly schedules, repetition within the day and the active dates.
#include "backup/jobschedule.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

JobSchedule daily(int everyDays, int startDate, int startTime = 80000)
{
    JobSchedule s;
    s.freqType = JobScheduling::Daily;
    s.freqInterval = everyDays;
    s.activeStartDate = startDate;
    s.activeStartTime = startTime;
    return s;
}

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

} // namespace

Q_DECLARE_METATYPE(JobSchedule)

class TestJobSchedule : public QObject
{
    Q_OBJECT

private slots:
    void runDays_data();
    void runDays();
    void runTimesWithinDay_data();
    void runTimesWithinDay();
    void dueNotBeforeItsTime();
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
    QTest::newRow("every 3 days: the start date runs, the count goes on across months and years")
        << daily(3, 20241226) << QList<int>{20241226, 20241229, 20250101, 20250104}
        << QList<int>{20241227, 20241228, 20241231, 20250102};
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
    QTest::newRow("monthly on the 15th every 3 months")
        << monthly(15, 3, 20240110) << QList<int>{20240115, 20240415, 20240715, 20250115}
        << QList<int>{20240215, 20240315, 20240416, 20240514};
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

    QTest::newRow("once") << 1 << 0 << 80000 << 235959 << QStringList{u"08:00:00"_s};
    QTest::newRow("every 30 minutes up to the end time")
        << 4 << 30 << 80000 << 93000 << QStringList{u"08:00:00"_s, u"08:30:00"_s, u"09:00:00"_s, u"09:30:00"_s};
    QTest::newRow("every 2 hours stops before midnight")
        << 8 << 2 << 200000 << 235959 << QStringList{u"20:00:00"_s, u"22:00:00"_s};
    QTest::newRow("end time before the start: the start only")
        << 4 << 10 << 220000 << 210000 << QStringList{u"22:00:00"_s};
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
    QCOMPARE(JobScheduling::dueTimes(s, due.addSecs(-60), due.addSecs(20)), QList<QDateTime>{due});
    // Already past at the previous evaluation: not again.
    QVERIFY(JobScheduling::dueTimes(s, due, due.addSecs(60)).isEmpty());
    // Two days without an evaluation: both runs are listed, in order.
    QCOMPARE(JobScheduling::dueTimes(s, due.addSecs(-60), due.addDays(1).addSecs(30)),
             (QList<QDateTime>{due, due.addDays(1)}));
    QCOMPARE(JobScheduling::nextDue(s, due), std::optional<QDateTime>(due.addDays(1)));
}

void TestJobSchedule::nextDueSkipsMonthsWithoutTheDay()
{
    const JobSchedule s = monthly(31, 1, 20240101);
    QCOMPARE(JobScheduling::nextDue(s, QDateTime(d(20240331), QTime(9, 0))),
             std::optional<QDateTime>(QDateTime(d(20240531), QTime(8, 0))));
}

void TestJobSchedule::disabledOrOutsideItsDatesIsNeverDue()
{
    JobSchedule s = daily(1, 20240501);
    s.activeEndDate = 20240510;
    const QDateTime from(d(20240401), QTime(0, 0));
    QCOMPARE(JobScheduling::dueTimes(s, from, QDateTime(d(20240601), QTime(0, 0))).size(), 10);
    QCOMPARE(JobScheduling::nextDue(s, QDateTime(d(20240510), QTime(8, 0))), std::nullopt);
    s.enabled = false;
    QVERIFY(JobScheduling::dueTimes(s, from, QDateTime(d(20240601), QTime(0, 0))).isEmpty());
    QCOMPARE(JobScheduling::nextDue(s, from), std::nullopt);
}

QTEST_GUILESS_MAIN(TestJobSchedule)
#include "tst_jobschedule.moc"
