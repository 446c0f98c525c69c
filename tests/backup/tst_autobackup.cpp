// The scheduled backup's engine against the real server, with a clock the
// test sets: when it runs, what a run leaves behind, how failures are kept.
#include "childrun.h"
#include "localzone.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "backup/autobackup.h"
#include "backup/autobackupsettings.h"
#include "backup/autobackupstatus.h"
#include "backup/backupmachine.h"
#include "backup/backupschedule.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/persiancalendar.h"
#include "platform/instancelock.h"
#include "platform/processrunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;
using State = BackupSchedule::Decision::State;

namespace {

class TestClock final : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    // The engine's pauses pass as fast as the test lets them.
    qint64 steadyMs() const override { return Clock::steadyMs() + m_skipped; }
    void skip(qint64 ms) { m_skipped += ms; }
    void set(const QDateTime &now) { m_now = now; }
    void set(const QString &persianDate, const QString &time)
    {
        m_now = QDateTime(PersianToGregorian(persianDate), QTime::fromString(time, u"HH:mm:ss"_s));
    }

private:
    QDateTime m_now;
    qint64 m_skipped = 0;
};

// The notice command cannot reach a network here: its runs are recorded.
class NoticeRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &request) override
    {
        // The text comes on standard input: it closes the recorded call.
        calls << (QStringList{request.program} + request.arguments
                  + QStringList{QString::fromUtf8(request.standardInput)});
        ProcessResult r;
        r.started = true;
        r.exitCode = failWith;
        if (failWith != 0)
            r.standardError = "no such computer";
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
    QList<QStringList> calls;
    int failWith = 0;
};

BackupMachineRow row(const QString &from, int every, std::optional<int> mask = {}, std::optional<int> day = {})
{
    BackupMachineRow r;
    r.CBbm12 = 1;
    r.CBbm19 = from;
    r.CBbm14 = every;
    r.CBbm15 = mask;
    r.CBbm16 = day;
    r.CBbm17 = u"08:00:00"_s;
    return r;
}

QDateTime at(const QString &persianDate, const QString &time)
{
    return QDateTime(PersianToGregorian(persianDate), QTime::fromString(time, u"HH:mm:ss"_s));
}

// An instant written with its offset, so a repeated hour is not ambiguous.
QDateTime instant(const QString &iso)
{
    return iso.isEmpty() ? QDateTime() : QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime();
}

QString zipComment(const QString &path)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return u"<not a zip>"_s;
    int length = 0;
    const char *comment = zip_get_archive_comment(za, &length, ZIP_FL_ENC_GUESS);
    const QString text = comment ? QString::fromUtf8(comment, length) : QString();
    zip_close(za);
    return text;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr qint64 kRunLockKey = 0x5A4F4C5441414242;

// Every file under a folder, with its bytes, hidden ones too.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

// ---- The child: the resident's engine in another process, held at a point.

// args: --child, program folder, Persian date, time, point (dump: pg_dump of
// the first database runs; copy: its first copy is made; once: as copy, and
// the run goes on after it), the first database's first copy folder, and
// "poll": after the hold at once, the resident's one-second poll fires
// within the run (its window paints) and the child holds again at "polled"
int runChild(const QStringList &args)
{
    TestClock clock;
    clock.set(args.value(3), args.value(4));
    const ConnectionParams server = ChildRun::serverParams();
    CurUser.AppPath = args.value(2);
    CurUser.ServerLogin = server.login;
    CurUser.ServerPassword = server.password;
    RecordingMessenger messenger;
    TCentralDm dm(messenger);
    if (!dm.ConnectCentralDb())
        return 2;
    dm.RunSqlConfig();
    NoticeRunner runner;
    AutoBackupEngine engine(dm, CurUser.AppPath, clock, runner);
    const QString point = args.value(5);
    const QString firstCopy = args.value(6);
    const bool poll = args.value(7) == u"poll"_s;
    bool held = false;
    bool polled = false;
    engine.setKeepAlive([&] {
        // once: the run goes on after the test's word, as a live run does.
        if (held && point == u"once"_s) {
            if (poll && !polled) {
                polled = true;
                engine.tick();
                ChildRun::holdAt("polled");
            }
            return;
        }
        // copy: yesterday's copy is there already, today's is the second.
        const qsizetype copies = QDir(firstCopy).entryList({u"*.zip"_s}, QDir::Files).size();
        if (point == u"dump"_s || copies > (point == u"once"_s ? 0 : 1)) {
            held = true;
            ChildRun::holdAt(qPrintable(point));
        }
    });
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    std::printf("ran %d\n", report.ran ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestAutoBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isBackupDue_data();
    void isBackupDue();
    void decision_data();
    void decision();
    void scheduleRules_data();
    void scheduleRules();
    void pollingFollowsTheDays();

    void runZipsCopiesAndRemovesOldBackups();
    void failureIsRecordedAndNoticed();
    void failedNoticeIsAFailure();
    void zipFailureIsNotAFailedBackup();
    void errorFileIsPrivateEscapedAndChecked_data();
    void errorFileIsPrivateEscapedAndChecked();
    void extensionThatClimbsIsRefused();
    void oneRunAtATime();
    void serverRestartDuringAndBetweenRuns();
    void killedRunIsRecordedAndRunsAgain_data();
    void killedRunIsRecordedAndRunsAgain();
    void residentInstanceMakesDueBackup();
    void residentWithoutDisplayWaitsForTheServer();

    void runsOnceWhateverTheZones_data();
    void runsOnceWhateverTheZones();
    void storedTimesWithoutAZoneKeepTheirInstants();
    void secondInstanceDuringAServerRestart();
    void serverRestartDuringTheCleanUp();
    void finishedRunIsRecordedOnceHoweverLongItWaits_data();
    void finishedRunIsRecordedOnceHoweverLongItWaits();
    void residentsOfOtherRuntimeFoldersDuringARestart_data();
    void residentsOfOtherRuntimeFoldersDuringARestart();
    void serverRestartDuringThePollingResidentsCleanUp_data();
    void serverRestartDuringThePollingResidentsCleanUp();
    void runThatCannotTakeItsLockAgainStops();
    void clockSetBackNeverRunsARecordedStart();
    void failureWithoutAnErrorFilePathIsLogged();

private:
    void reconnect();
    bool exec(const QString &sql);
    void writeTask(const QString &extra = {});
    QString folder(const QString &name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
    QTemporaryDir m_runtime;
    RecordingMessenger m_messenger;
    TestClock m_clock;
    NoticeRunner m_runner;
    std::unique_ptr<TCentralDm> m_dm;
};

bool TestAutoBackup::exec(const QString &sql)
{
    QString out;
    const bool ok = TestServer::instance().psql(u"CentralDB"_s, sql, &out);
    if (!ok)
        qWarning("%s", qPrintable(out));
    return ok;
}

void TestAutoBackup::initTestCase()
{
    REQUIRE_TEST_SERVER();
    // The run lock of this machine lies in the runtime folder: one of this
    // test's own, shared with its children only.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TestServer &server = TestServer::instance();
    QVERIFY(server.writeProgramFolder(m_root.path()));
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        QVERIFY(server.psql(u"postgres"_s, u"CREATE DATABASE "_s + Pg::quoteIdent(database)));
        QVERIFY(server.psql(database, u"CREATE SCHEMA dbo; CREATE TABLE dbo.Marker (v text); "
                                      "INSERT INTO dbo.Marker VALUES ('x');"_s));
    }
    QVERIFY(exec(u"INSERT INTO Users (Use01, Use02, Use03, Use09, Use11) VALUES "
                 "(11, 'رضايي', 'رضا', 'reza', '192.168.1.11')"_s));
    QSettings ini(QDir(m_root.path()).filePath(InstallSettings::fileName()), QSettings::IniFormat);
    ini.setValue(u"Commands/NetSend"_s, u"notice-send --from zolta"_s);
}

void TestAutoBackup::init()
{
    m_messenger.clear();
    m_runner.calls.clear();
    m_runner.failWith = 0;
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    CentralDm = m_dm.get();
    QVERIFY(exec(u"DELETE FROM CBbackupMachine; DELETE FROM CBbackupDataBase; DELETE FROM CBBackupFiles; "
                 "DELETE FROM NetSend; DELETE FROM ErrorLog; DELETE FROM msdb.autobackup_run; "
                 "DELETE FROM msdb.autobackup_start; DELETE FROM msdb.backupset"_s));
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"err"_s})
        QDir(folder(name)).removeRecursively();
}

// A new session, which takes the database's settings afresh.
void TestAutoBackup::reconnect()
{
    CentralDm = nullptr;
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    CentralDm = m_dm.get();
}

void TestAutoBackup::cleanup()
{
    CentralDm = nullptr;
    m_dm.reset();
}

void TestAutoBackup::writeTask(const QString &extra)
{
    // Two databases, each with the target folder a and the copy folders b and c.
    QVERIFY(exec(u"INSERT INTO CBbackupDataBase VALUES (1, 'Sch03_1'), (2, 'Sch03_2'); "
                 "INSERT INTO CBBackupFiles VALUES (1, 1, %1), (2, 1, %2), (3, 1, %3), "
                 "(4, 2, %1), (5, 2, %2), (6, 2, %3);"_s
                     .arg(Pg::quoteLiteral(folder(u"a"_s) + u'/'), Pg::quoteLiteral(folder(u"b"_s) + u'/'),
                          Pg::quoteLiteral(folder(u"c"_s) + u'/'))));
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm05, CBbm06, CBbm07, CBbm08, CBbm09, CBbm10, "
                 "CBbm12, CBbm13, CBbm14, CBbm17, CBbm18, CBbm19, CBbm20, CBbm21, CBbm24, CBbm25, CBbm29, CBbm31, "
                 "CBbm33, CBbm34) VALUES (5, 'nightly', 0, 1, 7, 0, 'BAK', 1, 1, 0, 1, '22:15:00', '23:59:59', "
                 "'1403/01/01', '', 0, %1, 0, 0, 3, 1, 1)"_s
                     .arg(Pg::quoteLiteral(folder(u"err"_s) + u"/err.txt"_s))));
    QVERIFY(exec(u"INSERT INTO NetSend VALUES (5, 11)"_s));
    if (!extra.isEmpty())
        QVERIFY(exec(extra));
}

// -- when -------------------------------------------------------------------

void TestAutoBackup::isBackupDue_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("mask");   // -1: not weekly
    QTest::addColumn<int>("day");    // -1: not monthly
    QTest::addColumn<QString>("today");
    QTest::addColumn<bool>("due");

    // Every 3 days from 1387/01/01: not the start date, then every third day.
    QTest::newRow("daily/3 start day") << 3 << u"1387/01/01"_s << -1 << -1 << u"1387/01/01"_s << false;
    QTest::newRow("daily/3 +3") << 3 << u"1387/01/01"_s << -1 << -1 << u"1387/01/04"_s << true;
    QTest::newRow("daily/3 +4") << 3 << u"1387/01/01"_s << -1 << -1 << u"1387/01/05"_s << false;
    QTest::newRow("daily/3 +6") << 3 << u"1387/01/01"_s << -1 << -1 << u"1387/01/07"_s << true;
    QTest::newRow("daily/3 across month end") << 3 << u"1387/01/30"_s << -1 << -1 << u"1387/02/02"_s << true;
    // 1403 is a leap year: 29 and 30 Esfand, then the new year.
    QTest::newRow("daily/3 across 30 Esfand") << 3 << u"1403/12/28"_s << -1 << -1 << u"1404/01/01"_s << true;
    QTest::newRow("daily/3 30 Esfand itself") << 3 << u"1403/12/27"_s << -1 << -1 << u"1403/12/30"_s << true;
    QTest::newRow("daily/3 no 30 Esfand in 1404") << 3 << u"1404/12/28"_s << -1 << -1 << u"1405/01/01"_s << false;
    QTest::newRow("daily/3 after 29 Esfand 1404") << 3 << u"1404/12/28"_s << -1 << -1 << u"1405/01/02"_s << true;
    QTest::newRow("daily/1 every day") << 1 << u"1403/05/05"_s << -1 << -1 << u"1403/05/05"_s << true;

    // 1403/01/05 is Sunday 24 March 2024; 1403/01/09 Thursday.
    QTest::newRow("weekly Sun+Thu on Sunday") << 1 << u"1403/01/01"_s << 17 << -1 << u"1403/01/05"_s << true;
    QTest::newRow("weekly Sun+Thu on Thursday") << 1 << u"1403/01/01"_s << 17 << -1 << u"1403/01/09"_s << true;
    QTest::newRow("weekly Sun+Thu on Monday") << 1 << u"1403/01/01"_s << 17 << -1 << u"1403/01/06"_s << false;
    QTest::newRow("weekly Saturday") << 1 << u"1403/01/01"_s << 64 << -1 << u"1403/01/04"_s << true;
    // Every 2 weeks from Wednesday 1403/01/01 (week of Monday 18 March).
    QTest::newRow("weekly/2 start week Thursday") << 2 << u"1403/01/01"_s << 16 << -1 << u"1403/01/02"_s << true;
    QTest::newRow("weekly/2 second week") << 2 << u"1403/01/01"_s << 16 << -1 << u"1403/01/09"_s << false;
    QTest::newRow("weekly/2 third week") << 2 << u"1403/01/01"_s << 16 << -1 << u"1403/01/16"_s << true;

    QTest::newRow("monthly 31 in a 31-day month") << 1 << u"1403/01/01"_s << -1 << 31 << u"1403/06/31"_s << true;
    QTest::newRow("monthly 31 on the 30th of Mehr") << 1 << u"1403/01/01"_s << -1 << 31 << u"1403/07/30"_s << false;
    QTest::newRow("monthly 30 on 30 Esfand") << 1 << u"1403/01/01"_s << -1 << 30 << u"1403/12/30"_s << true;
    QTest::newRow("monthly 15 on the 16th") << 1 << u"1403/01/01"_s << -1 << 15 << u"1403/03/16"_s << false;
    QTest::newRow("monthly/2 second month") << 2 << u"1403/11/10"_s << -1 << 10 << u"1403/12/10"_s << false;
    QTest::newRow("monthly/2 across new year") << 2 << u"1403/11/10"_s << -1 << 10 << u"1404/01/10"_s << true;
}

void TestAutoBackup::isBackupDue()
{
    QFETCH(int, every);
    QFETCH(QString, from);
    QFETCH(int, mask);
    QFETCH(int, day);
    QFETCH(QString, today);
    QFETCH(bool, due);
    const BackupMachineRow r = row(from, every, mask < 0 ? std::nullopt : std::optional<int>(mask),
                                   day < 0 ? std::nullopt : std::optional<int>(day));
    QCOMPARE(BackupSchedule::IsBackupDue(r, PersianToGregorian(today)), due);
    // The same through the whole decision at the start time.
    const auto d = BackupSchedule::Evaluate(r, true, at(today, u"08:00:00"_s), {});
    QCOMPARE(d.state == State::RunNow, due);
}

void TestAutoBackup::decision_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("repeat");      // minutes; 0 once a day
    QTest::addColumn<QString>("dateTo");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("lastRun"); // today's time, "y" yesterday, "t" tomorrow, "" never
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("next");

    const int idle = int(State::Idle), wait = int(State::Waiting), run = int(State::RunNow);
    QTest::newRow("two seconds early") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"07:59:58"_s << QString() << wait << u"08:00:00"_s;
    QTest::newRow("on the second") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"08:00:00"_s << QString() << run << u"08:00:00"_s;
    QTest::newRow("late tick still runs") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"08:00:01"_s << QString() << run << u"08:00:00"_s;
    QTest::newRow("hours late, ran yesterday") << u"08:00:00"_s << QString() << 0 << QString() << u"15:20:00"_s << u"y"_s << run << u"08:00:00"_s;
    QTest::newRow("ran today") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"09:00:00"_s << u"08:00:01"_s << idle << QString();
    QTest::newRow("end time passed") << u"08:00:00"_s << u"09:00:00"_s << 60 << QString() << u"09:30:00"_s << QString() << idle << QString();
    QTest::newRow("once a day the end time plays no part") << u"08:00:00"_s << u"09:00:00"_s << 0 << QString() << u"09:30:00"_s << QString() << run << u"08:00:00"_s;
    QTest::newRow("end date passed") << u"08:00:00"_s << QString() << 0 << u"1403/02/01"_s << u"08:00:00"_s << QString() << idle << QString();
    QTest::newRow("end date today") << u"08:00:00"_s << QString() << 0 << u"1403/02/10"_s << u"08:00:00"_s << QString() << run << u"08:00:00"_s;
    QTest::newRow("every 2 h, between runs") << u"08:00:00"_s << u"13:00:00"_s << 120 << QString() << u"09:59:59"_s << u"08:00:05"_s << wait << u"10:00:00"_s;
    QTest::newRow("every 2 h, next start") << u"08:00:00"_s << u"13:00:00"_s << 120 << QString() << u"10:00:00"_s << u"08:00:05"_s << run << u"10:00:00"_s;
    QTest::newRow("every 2 h, late tick") << u"08:00:00"_s << u"13:00:00"_s << 120 << QString() << u"11:30:00"_s << u"08:00:05"_s << run << u"10:00:00"_s;
    QTest::newRow("every 2 h, past the end") << u"08:00:00"_s << u"13:00:00"_s << 120 << QString() << u"12:10:00"_s << u"12:00:03"_s << idle << QString();
    QTest::newRow("ran under a clock set a day ahead") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"08:00:05"_s << u"t"_s << run << u"08:00:00"_s;
    QTest::newRow("ran under a clock set an hour ahead") << u"08:00:00"_s << u"23:59:59"_s << 0 << QString() << u"08:00:05"_s << u"09:00:00"_s << run << u"08:00:00"_s;
    QTest::newRow("every 30 min") << u"08:00:00"_s << u"23:59:59"_s << 30 << QString() << u"08:29:00"_s << u"08:00:02"_s << wait << u"08:30:00"_s;
}

void TestAutoBackup::decision()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, repeat);
    QFETCH(QString, dateTo);
    QFETCH(QString, now);
    QFETCH(QString, lastRun);
    QFETCH(int, state);
    QFETCH(QString, next);

    BackupMachineRow r = row(u"1403/01/01"_s, 1);
    r.CBbm17 = start;
    r.CBbm18 = end;
    r.CBbm20 = dateTo;
    if (repeat > 0) {
        r.CBbm21 = 1;
        r.CBbm22 = repeat % 60 == 0 ? repeat / 60 : repeat;
        r.CBbm23 = repeat % 60 == 0 ? 1 : 0;
        QCOMPARE(BackupSchedule::RepeatIntervalMs(r), qint64(repeat) * 60000);
    }
    const QString today = u"1403/02/10"_s;
    QDateTime last;
    if (lastRun == u"y"_s)
        last = at(u"1403/02/09"_s, start);
    else if (lastRun == u"t"_s)
        last = at(u"1403/02/11"_s, start);
    else if (!lastRun.isEmpty())
        last = at(today, lastRun);
    const auto d = BackupSchedule::Evaluate(r, true, at(today, now), last);
    QCOMPARE(int(d.state), state);
    QCOMPARE(d.closeAllowed, state == int(State::Idle));
    if (!next.isEmpty())
        QCOMPARE(d.nextStart.time().toString(u"HH:mm:ss"_s), next);

    // Not the server, switched off, or before the start date: nothing.
    QCOMPARE(BackupSchedule::Evaluate(r, false, at(today, now), last).state, State::Idle);
    r.CBbm19 = u"1403/02/11"_s;
    QCOMPARE(BackupSchedule::Evaluate(r, true, at(today, now), last).state, State::Idle);
    r.CBbm19 = u"1403/01/01"_s;
    r.CBbm12 = 0;
    QCOMPARE(BackupSchedule::Evaluate(r, true, at(today, now), last).state, State::Idle);
}

// Schedules against instants on the local wall clock of a zone: a start
// runs at every time the user set and never without one.
void TestAutoBackup::scheduleRules_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("repeat");     // minutes; 0 once a day
    QTest::addColumn<int>("monthDay");   // 0: daily
    QTest::addColumn<QString>("dateTo");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("lastRun"); // "" never
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("next");

    const int idle = int(State::Idle), wait = int(State::Waiting), run = int(State::RunNow);
    const QByteArray berlin = "Europe/Berlin", tehran = "Asia/Tehran";

    // Once a day the end time left over from a repetition plays no part.
    QTest::newRow("once, end before start: ahead") << berlin << u"12:00:00"_s << u"10:00:00"_s << 0 << 0 << QString()
        << u"2024-05-01T11:59:58+02:00"_s << QString() << wait << u"2024-05-01T12:00:00+02:00"_s;
    QTest::newRow("once, end before start: on time") << berlin << u"12:00:00"_s << u"10:00:00"_s << 0 << 0 << QString()
        << u"2024-05-01T12:00:00+02:00"_s << u"2024-04-30T12:00:01+02:00"_s << run << u"2024-05-01T12:00:00+02:00"_s;
    QTest::newRow("once, end before start: a late tick") << berlin << u"12:00:00"_s << u"10:00:00"_s << 0 << 0 << QString()
        << u"2024-05-01T18:30:00+02:00"_s << QString() << run << u"2024-05-01T12:00:00+02:00"_s;

    // The whole second counts.
    QTest::newRow("end equal to start, 20 ms in") << berlin << u"08:00:00"_s << u"08:00:00"_s << 60 << 0 << QString()
        << u"2024-05-01T08:00:00.020+02:00"_s << QString() << run << u"2024-05-01T08:00:00+02:00"_s;
    QTest::newRow("the last second of a repeated window") << berlin << u"08:00:00"_s << u"09:00:00"_s << 30 << 0 << QString()
        << u"2024-05-01T09:00:00.900+02:00"_s << u"2024-05-01T08:30:02+02:00"_s << run << u"2024-05-01T09:00:00+02:00"_s;
    QTest::newRow("the last second of the day, empty end") << tehran << u"23:59:59"_s << QString() << 0 << 0 << QString()
        << u"2024-05-01T23:59:59.999+03:30"_s << QString() << run << u"2024-05-01T23:59:59+03:30"_s;

    // Without a start time there is no start.
    QTest::newRow("no start time at midnight") << berlin << QString() << QString() << 0 << 0 << QString()
        << u"2024-05-01T00:00:00+02:00"_s << QString() << idle << QString();
    QTest::newRow("no start time, any tick") << tehran << QString() << u"23:59:59"_s << 30 << 0 << QString()
        << u"2024-05-01T15:00:00+03:30"_s << u"2024-04-30T15:00:00+03:30"_s << idle << QString();

    // 2024-03-31 in Berlin: 02:00 CET is 03:00 CEST.
    QTest::newRow("spring: a repetition goes on after the jump") << berlin << u"02:00:00"_s << u"05:00:00"_s << 30 << 0 << QString()
        << u"2024-03-31T03:10:00+02:00"_s << u"2024-03-31T03:00:01+02:00"_s << wait << u"2024-03-31T03:30:00+02:00"_s;
    QTest::newRow("spring: a repetition starting in the gap waits for it") << berlin << u"02:00:00"_s << u"05:00:00"_s << 30 << 0 << QString()
        << u"2024-03-31T01:59:59+01:00"_s << QString() << wait << u"2024-03-31T03:00:00+02:00"_s;
    QTest::newRow("spring: a start in the gap does not run early") << berlin << u"02:30:00"_s << u"23:59:59"_s << 0 << 0 << QString()
        << u"2024-03-31T00:10:00+01:00"_s << u"2024-03-30T02:30:00+01:00"_s << wait << u"2024-03-31T03:00:00+02:00"_s;
    QTest::newRow("spring: a start in the gap runs after it") << berlin << u"02:30:00"_s << u"23:59:59"_s << 0 << 0 << QString()
        << u"2024-03-31T03:00:00+02:00"_s << u"2024-03-30T02:30:00+01:00"_s << run << u"2024-03-31T03:00:00+02:00"_s;
    // 2024-10-27 in Berlin: 03:00 CEST is 02:00 CET, the hour from 02:00 comes twice.
    QTest::newRow("autumn: a start in the repeated hour runs once") << berlin << u"02:30:00"_s << u"23:59:59"_s << 0 << 0 << QString()
        << u"2024-10-27T02:30:30+01:00"_s << u"2024-10-27T02:30:01+02:00"_s << idle << QString();
    QTest::newRow("autumn: a repetition does not repeat the hour") << berlin << u"02:00:00"_s << u"04:00:00"_s << 30 << 0 << QString()
        << u"2024-10-27T02:10:00+01:00"_s << u"2024-10-27T02:30:01+02:00"_s << wait << u"2024-10-27T03:00:00+01:00"_s;
    // 1401/01/02 (22 March 2022) in Tehran: midnight is 01:00; 1401/06/30 has 23:00 twice.
    QTest::newRow("Tehran: a start in the skipped first hour") << tehran << u"00:30:00"_s << QString() << 0 << 0 << QString()
        << u"2022-03-22T01:00:00+04:30"_s << u"2022-03-21T00:30:05+03:30"_s << run << u"2022-03-22T01:00:00+04:30"_s;
    QTest::newRow("Tehran: the repeated last hour runs once") << tehran << u"23:30:00"_s << QString() << 0 << 0 << QString()
        << u"2022-09-21T23:30:30+03:30"_s << u"2022-09-21T23:30:01+04:30"_s << idle << QString();

    // A window that ends before it starts runs on through midnight.
    QTest::newRow("across midnight: the run at midnight") << berlin << u"22:00:00"_s << u"02:00:00"_s << 120 << 0 << QString()
        << u"2024-05-02T00:00:00+02:00"_s << u"2024-05-01T22:00:03+02:00"_s << run << u"2024-05-02T00:00:00+02:00"_s;
    QTest::newRow("across midnight: the last run") << berlin << u"22:00:00"_s << u"02:00:00"_s << 120 << 0 << QString()
        << u"2024-05-02T01:59:59+02:00"_s << u"2024-05-02T00:00:02+02:00"_s << wait << u"2024-05-02T02:00:00+02:00"_s;
    QTest::newRow("across midnight: then tonight's start") << berlin << u"22:00:00"_s << u"02:00:00"_s << 120 << 0 << QString()
        << u"2024-05-02T02:00:05+02:00"_s << u"2024-05-02T02:00:01+02:00"_s << wait << u"2024-05-02T22:00:00+02:00"_s;
    // 30 Esfand 1403 (20 March 2025) is the last day of the schedule and of the year.
    QTest::newRow("across midnight from 30 Esfand into the new year") << tehran << u"22:00:00"_s << u"02:00:00"_s << 120 << 30
        << u"1403/12/30"_s << u"2025-03-21T00:00:10+03:30"_s << u"2025-03-20T22:00:01+03:30"_s << run << u"2025-03-21T00:00:00+03:30"_s;
    // 29 Esfand 1404 (20 March 2026) ends a common year.
    QTest::newRow("across midnight from 29 Esfand") << tehran << u"23:00:00"_s << u"01:00:00"_s << 60 << 29
        << QString() << u"2026-03-21T00:30:00+03:30"_s << u"2026-03-21T00:00:02+03:30"_s << wait << u"2026-03-21T01:00:00+03:30"_s;
}

void TestAutoBackup::scheduleRules()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, repeat);
    QFETCH(int, monthDay);
    QFETCH(QString, dateTo);
    QFETCH(QString, now);
    QFETCH(QString, lastRun);
    QFETCH(int, state);
    QFETCH(QString, next);

    const LocalZone local(zone);
    BackupMachineRow r = row(u"1400/01/01"_s, 1, {}, monthDay > 0 ? std::optional<int>(monthDay) : std::nullopt);
    r.CBbm17 = start;
    r.CBbm18 = end;
    r.CBbm20 = dateTo;
    if (repeat > 0) {
        r.CBbm21 = 1;
        r.CBbm22 = repeat % 60 == 0 ? repeat / 60 : repeat;
        r.CBbm23 = repeat % 60 == 0 ? 1 : 0;
    }
    const auto d = BackupSchedule::Evaluate(r, true, instant(now), instant(lastRun));
    QVERIFY2(int(d.state) == state, qPrintable(d.reason));
    QCOMPARE(d.closeAllowed, state == int(State::Idle));
    if (!next.isEmpty())
        QVERIFY2(d.nextStart == instant(next), qPrintable(d.nextStart.toString(Qt::ISODateWithMs)));
}

void TestAutoBackup::pollingFollowsTheDays()
{
    writeTask();
    QTimer hourCheck, backupTimer;
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner, &hourCheck, &backupTimer);
    QList<bool> closeAllowed;
    connect(&engine, &AutoBackupEngine::closeAllowedChanged, this, [&](bool a) { closeAllowed << a; });
    bool trayWanted = false;
    connect(&engine, &AutoBackupEngine::trayIconWanted, this, [&](bool w) { trayWanted = w; });

    m_clock.set(u"1403/02/10"_s, u"22:14:58"_s);
    engine.ScheduleAutoBackup();
    QVERIFY(trayWanted);
    QVERIFY(hourCheck.isActive());
    QVERIFY(!backupTimer.isActive());
    QCOMPARE(engine.decision().state, State::Waiting);
    QVERIFY(!engine.closeAllowed());
    QCOMPARE(closeAllowed.last(), false);

    // A tick that comes three seconds late still starts today's run.
    m_clock.set(u"1403/02/10"_s, u"22:15:03"_s);
    QCOMPARE(engine.tick().state, State::RunNow);
    AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(engine.decision().state, State::Idle);
    QVERIFY(engine.closeAllowed());
    // Not twice the same day, also not after a fresh evaluation.
    m_clock.set(u"1403/02/10"_s, u"23:00:00"_s);
    engine.ScheduleAutoBackup();
    QCOMPARE(engine.tick().state, State::Idle);
    QVERIFY(!engine.RunBackup().ran);
    // The poll keeps going and meets tomorrow's start.
    QVERIFY(hourCheck.isActive());
    m_clock.set(u"1403/02/11"_s, u"22:15:00"_s);
    QCOMPARE(engine.tick().state, State::RunNow);

    // Switched off: the icon goes and the poll stops.
    QVERIFY(exec(u"UPDATE CBbackupMachine SET CBbm12 = 0"_s));
    engine.ScheduleAutoBackup();
    QVERIFY(!trayWanted);
    QVERIFY(!hourCheck.isActive());
    QVERIFY(engine.closeAllowed());
}

// -- what a run does -----------------------------------------------------------

void TestAutoBackup::runZipsCopiesAndRemovesOldBackups()
{
    writeTask();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    const QStringList days = {u"1403/02/10"_s, u"1403/02/20"_s, u"1403/03/01"_s};
    QStringList stamps;
    for (const QString &day : days) {
        m_clock.set(day, u"22:15:00"_s);
        const AutoBackupEngine::RunReport report = engine.RunBackup();
        QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')
                                                       + (report.databases.isEmpty() ? QString() : report.databases.first().error)));
        QCOMPARE(report.databases.size(), 2);
        stamps << QString(day).remove(u'/') + u"_221500"_s;
    }
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        const QString name = database + u'_' + stamps.last();
        const QString bak = folder(u"a/"_s) + database + u'/' + name + u".BAK"_s;
        const QString zip = folder(u"a/"_s) + database + u'/' + name + u".zip"_s;
        QVERIFY2(QFileInfo(bak).isFile(), qPrintable(bak));
        QCOMPARE(zipComment(zip), u"ZOLTA AUTO BACKUP COMPRESS"_s);
        // The archive and its copies are the owner's alone, like the backup.
        const QStringList made = {bak, zip, folder(u"b/"_s) + database + u'/' + name + u".zip"_s,
                                  folder(u"c/"_s) + database + u'/' + name + u".zip"_s};
        for (const QString &file : made) {
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
            QCOMPARE(QFile::permissions(file) & ~kOwnerOnly, QFileDevice::Permissions());
        }
        // The first backups (older than 7 days, not the newest) are gone with
        // their archives; the second stay as they were the newest when the
        // third run cleaned up.
        const QString first = folder(u"a/"_s) + database + u'/' + database + u'_' + stamps[0];
        QVERIFY(!QFileInfo::exists(first + u".BAK"_s));
        QVERIFY(!QFileInfo::exists(first + u".zip"_s));
        const QString second = folder(u"a/"_s) + database + u'/' + database + u'_' + stamps[1];
        QVERIFY(QFileInfo::exists(second + u".BAK"_s));
        QVERIFY(QFileInfo::exists(second + u".zip"_s));
    }
    // The history holds every backup with the engine's description.
    QSqlQuery q(m_dm->CentralAdoConnection());
    QVERIFY(q.exec(u"SELECT count(*) FROM msdb.backupset WHERE description = 'ZOLTA AUTO BACKUP DESCRIPTION'"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 6);
    // One success notice per database and run, to the listed user's computer.
    QCOMPARE(m_runner.calls.size(), 6);
    const QString bak = folder(u"a/"_s) + u"Sch03_2/Sch03_2_"_s + stamps.last() + u".BAK"_s;
    QCOMPARE(m_runner.calls.last(),
             (QStringList{u"notice-send"_s, u"--from"_s, u"zolta"_s, u"192.168.1.11"_s,
                          u" !به اتمام رسيد "_s + bak + u" در آدرس  Backup تهيه "_s}));
}

void TestAutoBackup::failureIsRecordedAndNoticed()
{
    // A listed database that does not exist, before a good one.
    writeTask(u"UPDATE CBbackupDataBase SET CBbd02 = 'Gone03_1' WHERE CBbd01 = 1"_s);
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(report.ran);
    QVERIFY(!report.ok());
    QCOMPARE(report.databases.size(), 2);
    QVERIFY(!report.databases[0].ok);
    QVERIFY(report.databases[1].ok);

    const QString errorFile = folder(u"err/Gone03_1_14030210_221500.txt"_s);
    QCOMPARE(report.databases[0].errorFile, errorFile);
    QFile file(errorFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(file.readAll()).contains(u"Gone03_1"_s), qPrintable(report.databases[0].error));
    QSqlQuery q(m_dm->CentralAdoConnection());
    QVERIFY(q.exec(u"SELECT Errl01, Errl02, Errl03, Errl04 FROM ErrorLog"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), u"Gone03_1"_s);
    QCOMPARE(q.value(2).toString(), errorFile);
    QCOMPARE(q.value(3).toString().trimmed(), u"2024-04-29_22:15:00"_s);
    QVERIFY(!q.next());

    // The failure notice, then the success notice of the second database.
    QCOMPARE(m_runner.calls.size(), 2);
    const QString failed = folder(u"a/"_s) + u"Gone03_1/Gone03_1_14030210_221500.BAK"_s;
    QCOMPARE(m_runner.calls[0].mid(3),
             (QStringList{u"192.168.1.11"_s, failed + u" در آدرس  Backup  خطا در تهيه \r\n"_s + errorFile
                                                 + u" آدرس فايل خطا "_s}));
    QVERIFY(m_runner.calls[1][4].startsWith(u" !به اتمام رسيد "_s));

    // Without an error-file path no file is written and no failure notice
    // sent; the failure is still logged where the status windows look.
    QVERIFY(exec(u"DELETE FROM ErrorLog; UPDATE CBbackupMachine SET CBbm24 = ''"_s));
    m_runner.calls.clear();
    m_clock.set(u"1403/02/11"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport second = engine.RunBackup();
    QVERIFY(second.ran && !second.databases[0].ok && second.databases[0].errorFile.isEmpty());
    QVERIFY(q.exec(u"SELECT Errl02, coalesce(Errl03, '') FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"Gone03_1"_s);
    QCOMPARE(q.value(1).toString(), QString());
    QVERIFY(!q.next());
    QCOMPARE(QDir(folder(u"err"_s)).entryList(QDir::Files).size(), 1); // the first run's
    QCOMPARE(m_runner.calls.size(), 1); // the success of the second database only
}

void TestAutoBackup::failedNoticeIsAFailure()
{
    writeTask(u"UPDATE CBbackupMachine SET CBbm31 = 1; DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    m_runner.failWith = 1;
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(report.ran);
    QCOMPARE(report.databases.size(), 1);
    QVERIFY(!report.databases[0].ok);
    QVERIFY2(report.databases[0].error.contains(u"no such computer"_s), qPrintable(report.databases[0].error));
    QVERIFY(QFileInfo::exists(report.databases[0].errorFile));
}

void TestAutoBackup::zipFailureIsNotAFailedBackup()
{
    // One database, zipped, with copies; a folder at the archive's name makes
    // the archive impossible while the backup and its copies still go on.
    writeTask(u"DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    const QString stem = folder(u"a/Sch03_1/Sch03_1_14030210_221500"_s);
    QVERIFY(QDir().mkpath(stem + u".zip"_s));
    QFile blocker(stem + u".zip/keep"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    bool finishedOk = false;
    connect(&engine, &AutoBackupEngine::runFinished, this, [&](bool ok) { finishedOk = ok; });
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(report.ran);
    QCOMPARE(report.databases.size(), 1);
    const AutoBackupEngine::DatabaseOutcome &out = report.databases.first();
    QVERIFY2(report.ok() && out.ok, qPrintable(out.error + report.problems.join(u'\n')));
    QVERIFY(finishedOk);
    QVERIFY(!out.zipError.isEmpty());
    QCOMPARE(out.file, stem + u".BAK"_s);
    // The copies take the backup file itself.
    for (const QString &copy : {u"b"_s, u"c"_s})
        QVERIFY(QFileInfo(folder(copy) + u"/Sch03_1/Sch03_1_14030210_221500.BAK"_s).isFile());

    // The error file says why; ErrorLog, which lists failed backups, stays empty.
    const QString errorFile = folder(u"err/Sch03_1_14030210_221500.txt"_s);
    QCOMPARE(out.errorFile, errorFile);
    QFile file(errorFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).startsWith(u"zip: "_s));
    QSqlQuery q(m_dm->CentralAdoConnection());
    QVERIFY(q.exec(u"SELECT count(*) FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);

    // One notice: the backup is done, the archive was not made.
    QCOMPARE(m_runner.calls.size(), 1);
    const QString notice = m_runner.calls.first().last();
    QVERIFY2(notice.startsWith(u" !به اتمام رسيد "_s + stem + u".BAK"_s), qPrintable(notice));
    QVERIFY(!notice.contains(u"خطا در تهيه"_s));
    QVERIFY(notice.contains(u" فايل فشرده ساخته نشد "_s));
    QVERIFY(notice.contains(errorFile + u" آدرس فايل خطا "_s));

    // Told on failure only: the missing archive is still told.
    QVERIFY(exec(u"UPDATE CBbackupMachine SET CBbm31 = 2"_s));
    m_runner.calls.clear();
    m_clock.set(u"1403/02/11"_s, u"22:15:00"_s);
    QVERIFY(QDir().mkpath(folder(u"a/Sch03_1/Sch03_1_14030211_221500.zip/x"_s)));
    const AutoBackupEngine::RunReport second = engine.RunBackup();
    QVERIFY(second.ran && second.ok());
    QCOMPARE(m_runner.calls.size(), 1);
    QVERIFY(m_runner.calls.first().last().contains(u" فايل فشرده ساخته نشد "_s));
}

void TestAutoBackup::errorFileIsPrivateEscapedAndChecked_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("link at the error file's name") << u"link"_s;
    QTest::newRow("full disk") << u"full disk"_s;
}

// The error file's folder may be one that others write: a link planted at
// its name is replaced, never written through; only its owner reads it; a
// line break of a name stays inside its line; and a full disk is a failure
// that the run reports, with no empty file left under the name.
void TestAutoBackup::errorFileIsPrivateEscapedAndChecked()
{
    QFETCH(QString, fault);
    writeTask(u"UPDATE CBbackupDataBase SET CBbd02 = E'Gone03_1\\nExecStartPre=x' WHERE CBbd01 = 1; "
              "DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    QVERIFY(QDir().mkpath(folder(u"err"_s)));
    const QString errorFile = folder(u"err/Gone03_1\\nExecStartPre=x_14030210_221500.txt"_s);
    const QString victim = folder(u"err-victim"_s);
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("private, keep");
    }
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (fault == u"link"_s)
        QVERIFY(QFile::link(victim, errorFile));

    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    AutoBackupEngine::RunReport report;
    if (fault == u"full disk"_s) {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved;
        full.rlim_cur = 1;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        report = engine.RunBackup();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
    } else {
        report = engine.RunBackup();
    }
    QVERIFY(report.ran);
    QCOMPARE(report.databases.size(), 1);
    QVERIFY(!report.databases[0].ok);
    QCOMPARE(report.databases[0].errorFile, errorFile);
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("private, keep"));
    if (fault == u"full disk"_s) {
        QVERIFY(!QFileInfo::exists(errorFile));
        QCOMPARE(QDir(folder(u"err"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY2(report.databases[0].error.contains(u"the error file cannot be written"_s),
                 qPrintable(report.databases[0].error));
        return;
    }
    QVERIFY(!QFileInfo(errorFile).isSymLink());
    QCOMPARE(QFile::permissions(errorFile) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile text(errorFile);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    QVERIFY(!written.isEmpty());
    for (const QString &line : written.split(u'\n'))
        QVERIFY2(!line.startsWith(u"ExecStartPre"_s), qPrintable(written));
}

// An extension is part of each backup's name: one that climbs out of the
// target folder is refused when saved and, stored anyway, by the engine.
void TestAutoBackup::extensionThatClimbsIsRefused()
{
    writeTask(u"UPDATE CBbackupMachine SET CBbm09 = '/../../ab'; DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(report.ran);
    QCOMPARE(report.databases.size(), 1);
    QVERIFY(!report.databases[0].ok);
    QVERIFY2(report.databases[0].error.contains(u"/../../ab"_s), qPrintable(report.databases[0].error));
    // Nothing was written anywhere above the target folder.
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(!path.endsWith(u"ab"_s), qPrintable(path));
    }

    const std::optional<BackupMachineRow> row =
        BackupMachine::readTaskRow(m_dm->CentralAdoConnection(), nullptr);
    QVERIFY(row);
    BackupMachineRow changed = *row;
    changed.CBbm03 = u"changed"_s;
    const AutoBackupSettings::SaveResult saved =
        AutoBackupSettings::SaveTaskSettings(m_dm->CentralAdoConnection(), changed, m_runner, u"/opt/varskad"_s, false);
    QCOMPARE(saved.outcome, AutoBackupSettings::SaveResult::Outcome::SaveFailed);
    QCOMPARE(saved.error, AutoBackupSettings::ExtensionRefused);
    QCOMPARE(BackupMachine::readTaskRow(m_dm->CentralAdoConnection(), nullptr)->CBbm03, row->CBbm03);
    for (const QString &good : {u"BAK"_s, u"Zip2"_s, QString()})
        QVERIFY(AutoBackupSettings::validExtension(good));
    for (const QString &bad : {u"/../../ab"_s, u"a.b"_s, u"a b"_s, u"بك"_s, u"a\nb"_s})
        QVERIFY2(!AutoBackupSettings::validExtension(bad), qPrintable(bad));
}

void TestAutoBackup::oneRunAtATime()
{
    writeTask();
    QSqlDatabase other = TestServer::instance().connect(u"other-instance"_s);
    QVERIFY(other.isOpen());
    {
        QSqlQuery lock(other);
        QVERIFY(lock.exec(u"SELECT pg_advisory_lock(%1)"_s.arg(0x5A4F4C5441414242LL)));
    }
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(!report.ran);
    QVERIFY(!QDir(folder(u"a"_s)).exists());
    {
        QSqlQuery unlock(other);
        QVERIFY(unlock.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(0x5A4F4C5441414242LL)));
    }
    other = QSqlDatabase();
    Pg::close(u"other-instance"_s);
    report = engine.RunBackup();
    QVERIFY2(report.ran, qPrintable(report.why));
}

// -- faults ----------------------------------------------------------------------

void TestAutoBackup::serverRestartDuringAndBetweenRuns()
{
    writeTask();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    // The server restarts once the first database's backup, archive and
    // copies are made, before its success notice.
    bool restarted = false;
    const QString lastCopy = folder(u"c/Sch03_1"_s);
    engine.setKeepAlive([&] {
        if (!restarted && !QDir(lastCopy).entryList({u"*.zip"_s}, QDir::Files).isEmpty()) {
            restarted = true;
            // (What is committed so far made durable, as a real server does.)
            TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
            QVERIFY(TestServer::instance().restartImmediately());
        }
    });
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(restarted);
    QVERIFY2(report.ran, qPrintable(report.why));
    QCOMPARE(report.databases.size(), 2);
    for (const AutoBackupEngine::DatabaseOutcome &d : std::as_const(report.databases))
        QVERIFY2(d.ok, qPrintable(d.database + u": "_s + d.error));
    QVERIFY2(report.ok(), qPrintable(report.problems.join(u'\n')));
    QCOMPARE(m_runner.calls.size(), 2);
    QSqlDatabase check = TestServer::instance().connect(u"restart-check"_s);
    QSqlQuery q(check);
    QVERIFY(q.exec(u"SELECT count(*) FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QVERIFY(q.exec(u"SELECT last_run, pending_run IS NULL FROM msdb.autobackup_run"_s) && q.next());
    QCOMPARE(q.value(0).toDateTime(), at(u"1403/02/10"_s, u"22:15:00"_s));
    QVERIFY(q.value(1).toBool());

    // Between runs: the next start reconnects and runs.
    // (The test server commits without waiting for the disk: what the run
    // wrote is made durable first, as a real server does at each commit.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().restartImmediately());
    m_clock.set(u"1403/02/11"_s, u"22:15:00"_s);
    report = engine.RunBackup();
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(report.databases.size(), 2);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
}

void TestAutoBackup::killedRunIsRecordedAndRunsAgain_data()
{
    QTest::addColumn<QString>("point");
    QTest::newRow("killed during pg_dump") << u"dump"_s;
    QTest::newRow("killed between the copies") << u"copy"_s;
}

void TestAutoBackup::killedRunIsRecordedAndRunsAgain()
{
    QFETCH(QString, point);
    writeTask();
    // Yesterday's run left the older backups and copies.
    {
        AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
        m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
        QVERIFY(engine.RunBackup().ok());
    }
    QMap<QString, QByteArray> older;
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
        older.insert(filesUnder(folder(name)));
    QCOMPARE(older.size(), 8);

    ChildRun child;
    const QString started =
        child.start({CurUser.AppPath, u"1403/02/11"_s, u"22:15:00"_s, point, folder(u"b/Sch03_1"_s)});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(child.waitForLine(u"at"_s), point);
    child.process().kill();
    QVERIFY(child.ended());
    QCOMPARE(child.process().exitStatus(), QProcess::CrashExit);
    QTRY_COMPARE_WITH_TIMEOUT(TestServer::instance()
                                  .psqlText(u"CentralDB"_s,
                                            u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                            "AND ((classid::bigint << 32) | objid::bigint) = %1"_s.arg(kRunLockKey))
                                  .toInt(),
                              0, ChildRun::kWaitMs);

    // The next start of the program: the cut run is recorded, then run again.
    m_dm->RecoverInterruptedWork();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/11"_s, u"22:16:00"_s);
    engine.ScheduleAutoBackup();
    QSqlQuery q(m_dm->CentralAdoConnection());
    QVERIFY(q.exec(u"SELECT Errl02, Errl03 FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toString().trimmed(), u"Sch03_1"_s);
    const QString errorFile = q.value(1).toString();
    QCOMPARE(errorFile, folder(u"err/Sch03_1_14030211_221500.txt"_s));
    QFile text(errorFile);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(text.readAll()).contains(u"did not end"_s), qPrintable(errorFile));
    QVERIFY(!q.next());

    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(report.databases.size(), 2);
    QVERIFY(q.exec(u"SELECT count(*) FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.exec(u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);

    // The older files are whole; nothing half-written is left; today's are made.
    QMap<QString, QByteArray> now;
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
        now.insert(filesUnder(folder(name)));
    for (auto it = older.cbegin(); it != older.cend(); ++it)
        QVERIFY2(now.value(it.key()) == it.value(), qPrintable(it.key()));
    // Eight of the run made again; between the copies, the cut run's whole
    // backup, archive and first copy stay beside them.
    QCOMPARE(now.size(), point == u"copy"_s ? 19 : 16);
    for (const QString &path : now.keys())
        QVERIFY2(!path.endsWith(u".part"_s), qPrintable(path));
}

// -- the resident instance as a process ------------------------------------------

void TestAutoBackup::residentInstanceMakesDueBackup()
{
    // The program in a folder of its own, configured for the test server.
    QTemporaryDir dir;
    const QString program = dir.filePath(u"prog/varskad"_s);
    QVERIFY(QDir().mkpath(dir.filePath(u"prog"_s)));
    QVERIFY(TestServer::instance().writeProgramFolder(dir.filePath(u"prog"_s)));
    const QString built = qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s;
    QVERIFY(::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) == 0
            || QFile::copy(built, program));
    QFile::setPermissions(program, QFile::permissions(built));

    // Due now: the start time has just passed (a start that was missed by a
    // few seconds still runs).
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() > QTime(23, 58))
        QSKIP("too close to midnight for a due start today");
    writeTask(u"UPDATE CBbackupMachine SET CBbm17 = %1, CBbm19 = %2, CBbm34 = 0, CBbm31 = 0, CBbm06 = 0"_s.arg(
        Pg::quoteLiteral(now.addSecs(-5).toString(u"HH:mm:ss"_s)),
        Pg::quoteLiteral(GregorianToPersianText(now.date()))));

    QProcess resident;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QString runtime = dir.filePath(u"run"_s);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    resident.setProcessEnvironment(env);
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    // The resident instance inherits the launcher's standard error.
    const QString log = dir.filePath(u"resident.log"_s);
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(log);
    launcher.start(program, {u"RUN ZOLTA AUTO BACKUP"_s});
    QVERIFY(launcher.waitForFinished(60000));
    QCOMPARE(launcher.exitCode(), 0);
    const auto residentLog = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto killResident = qScopeGuard([&] {
        const QStringList procs = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : procs) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            if (ok && QFileInfo(u"/proc/%1/exe"_s.arg(pid)).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
                ::kill(pid_t(pid), SIGKILL);
        }
    });

    // Both databases are backed up into the target folder and the copies.
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        const QString subfolder = folder(u"c/"_s) + database;
        QTRY_VERIFY2_WITH_TIMEOUT(!QDir(subfolder).entryList({database + u"_*.BAK"_s}, QDir::Files).isEmpty(),
                                  qPrintable(residentLog()), 90000);
    }
    QSqlQuery q(m_dm->CentralAdoConnection());
    QTRY_VERIFY_WITH_TIMEOUT(q.exec(u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                    "'ZOLTA AUTO BACKUP DESCRIPTION'"_s) && q.next() && q.value(0).toInt() == 2,
                             30000);
    QVERIFY(q.exec(u"SELECT count(*) FROM msdb.autobackup_run"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// Started at boot with no display while the server is still down: the
// resident shows nothing, logs, keeps trying, makes the due backup once the
// server is up, and meanwhile does not refuse an interactive start.
void TestAutoBackup::residentWithoutDisplayWaitsForTheServer()
{
    QTemporaryDir dir;
    const QString programFolder = dir.filePath(u"prog"_s);
    const QString program = QDir(programFolder).filePath(u"varskad"_s);
    QVERIFY(QDir().mkpath(programFolder));
    QVERIFY(TestServer::instance().writeProgramFolder(programFolder));
    const QString built = qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s;
    QVERIFY(::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) == 0
            || QFile::copy(built, program));
    QFile::setPermissions(program, QFile::permissions(built));
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() > QTime(23, 57))
        QSKIP("too close to midnight for a due start today");
    writeTask(u"UPDATE CBbackupMachine SET CBbm17 = %1, CBbm19 = %2, CBbm34 = 0, CBbm31 = 0, CBbm06 = 0"_s.arg(
        Pg::quoteLiteral(now.addSecs(-5).toString(u"HH:mm:ss"_s)),
        Pg::quoteLiteral(GregorianToPersianText(now.date()))));
    CentralDm = nullptr;
    m_dm.reset();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    const QString runtime = dir.filePath(u"run"_s);
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));

    // (The test server commits without waiting for the disk: the settings
    // are made durable first, as a real server does at each commit.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().stopImmediately());
    auto serverBack = qScopeGuard([] { TestServer::instance().startAgain(); });
    QProcess resident;
    resident.setProcessEnvironment(env);
    resident.setProcessChannelMode(QProcess::MergedChannels);
    QString log;
    const auto readLog = [&] {
        log += QString::fromUtf8(resident.readAll());
        return log;
    };
    resident.start(program, {u"ZOLTA AUTO BACKUP"_s});
    QVERIFY(resident.waitForStarted());
    const auto killResident = qScopeGuard([&] {
        resident.kill();
        resident.waitForFinished();
    });
    // It says why it waits, more than once, and keeps running.
    QTRY_VERIFY2_WITH_TIMEOUT(readLog().count(u"no connection to CentralDB"_s) >= 2, qPrintable(log), 60000);
    QCOMPARE(resident.state(), QProcess::Running);

    // An interactive start meanwhile is not refused: it takes the
    // single-instance lock and waits at its login.
    QProcess interactive;
    QProcessEnvironment shown = env;
    shown.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    interactive.setProcessEnvironment(shown);
    interactive.start(program, {});
    QVERIFY(interactive.waitForStarted());
    const auto killInteractive = qScopeGuard([&] {
        interactive.kill();
        interactive.waitForFinished();
    });
    const auto lockOwner = [&] {
        QFile file(QDir(runtime).filePath(u"varskad-My_Unique_Application_Mutex_Name.lock"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).trimmed().toLongLong() : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(), interactive.processId(), 60000);
    QCOMPARE(interactive.state(), QProcess::Running);

    // The server comes up: the due backup is made.
    serverBack.dismiss();
    QVERIFY(TestServer::instance().startAgain());
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        const QString subfolder = folder(u"c/"_s) + database;
        QTRY_VERIFY2_WITH_TIMEOUT(!QDir(subfolder).entryList({database + u"_*.BAK"_s}, QDir::Files).isEmpty(),
                                  qPrintable(readLog()), 120000);
    }
    QVERIFY2(readLog().contains(u"connected to CentralDB again"_s), qPrintable(log));
    QCOMPARE(resident.state(), QProcess::Running);
}

// -- time zones ------------------------------------------------------------------

// The program in one zone and the server in another: every start of a
// repeating schedule runs once, none is skipped, and a run cut short is
// recorded once.
void TestAutoBackup::runsOnceWhateverTheZones_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("server");
    QTest::newRow("program Asia/Tehran, server UTC") << QByteArray("Asia/Tehran") << u"UTC"_s;
    QTest::newRow("program America/New_York, server UTC") << QByteArray("America/New_York") << u"UTC"_s;
    QTest::newRow("program Asia/Kolkata, server UTC") << QByteArray("Asia/Kolkata") << u"UTC"_s;
    QTest::newRow("program UTC, server Australia/Adelaide") << QByteArray("UTC") << u"Australia/Adelaide"_s;
}

void TestAutoBackup::runsOnceWhateverTheZones()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, server);
    const LocalZone local(program);
    QVERIFY(exec(u"ALTER DATABASE \"CentralDB\" SET TimeZone TO "_s + Pg::quoteLiteral(server)));
    const auto serverZoneBack = qScopeGuard([this] { exec(u"ALTER DATABASE \"CentralDB\" RESET TimeZone"_s); });
    reconnect();
    // Every hour from 10:00 to 12:30, one database, no archive, no notice.
    writeTask(u"UPDATE CBbackupMachine SET CBbm17 = '10:00:00', CBbm18 = '12:30:00', CBbm21 = 1, CBbm22 = 1, "
              "CBbm23 = 1, CBbm34 = 0, CBbm31 = 0, CBbm06 = 0; DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    const auto runs = [] {
        return TestServer::instance()
            .psqlText(u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                      "'ZOLTA AUTO BACKUP DESCRIPTION'"_s)
            .toInt();
    };
    const auto storedRun = [] {
        return TestServer::instance()
            .psqlText(u"CentralDB"_s, u"SELECT extract(epoch FROM last_run)::bigint FROM msdb.autobackup_run"_s)
            .toLongLong();
    };

    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"10:00:05"_s);
    AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(storedRun(), m_clock.now().toSecsSinceEpoch());

    // Later in the hour, the settings read again, and at another start of
    // the program: the next start is waited for.
    m_clock.set(u"1403/02/10"_s, u"10:01:30"_s);
    BackupSchedule::Decision d = engine.tick();
    QCOMPARE(int(d.state), int(State::Waiting));
    QCOMPARE(d.nextStart, at(u"1403/02/10"_s, u"11:00:00"_s));
    {
        AutoBackupEngine again(*m_dm, CurUser.AppPath, m_clock, m_runner);
        again.ScheduleAutoBackup();
        QCOMPARE(int(again.decision().state), int(State::Waiting));
        QVERIFY(!again.RunBackup().ran);
    }
    // The next start is met and runs, once.
    m_clock.set(u"1403/02/10"_s, u"11:00:02"_s);
    d = engine.tick();
    QCOMPARE(int(d.state), int(State::RunNow));
    QCOMPARE(d.nextStart, at(u"1403/02/10"_s, u"11:00:00"_s));
    QVERIFY(engine.RunBackup().ran);
    m_clock.set(u"1403/02/10"_s, u"11:02:00"_s);
    QVERIFY(!engine.RunBackup().ran);
    QCOMPARE(runs(), 2);

    // The 12:00 run is cut short (its start stays pending, written as the
    // program writes it); two later starts of the program record it once.
    {
        QSqlQuery q(m_dm->CentralAdoConnection());
        q.prepare(u"UPDATE msdb.autobackup_run SET pending_run = ?, pending_database = 'Sch03_1'"_s);
        q.addBindValue(at(u"1403/02/10"_s, u"12:00:00"_s));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    m_clock.set(u"1403/02/10"_s, u"12:00:40"_s);
    for (int start = 0; start < 2; ++start) {
        AutoBackupEngine next(*m_dm, CurUser.AppPath, m_clock, m_runner);
        next.ScheduleAutoBackup();
    }
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"1"_s);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT Errl03 FROM ErrorLog"_s),
             folder(u"err/Sch03_1_14030210_120000.txt"_s));
    // The cut start is still due: it runs again, once.
    QVERIFY(engine.RunBackup().ran);
    QVERIFY(!engine.RunBackup().ran);
    QCOMPARE(runs(), 3);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"1"_s);
}

// A catalogue made before the columns had a zone: each stored wall time of
// the server's zone keeps its instant through the catalogue's script.
void TestAutoBackup::storedTimesWithoutAZoneKeepTheirInstants()
{
    QFile script(qEnvironmentVariable("VARSKAD_SOURCE_DIR") + u"/sql/central/090_instants.sql"_s);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QString convert = QString::fromUtf8(script.readAll());
    const QString zone = u"SET TimeZone = 'Asia/Tehran'; "_s;
    QVERIFY(exec(zone + u"ALTER TABLE msdb.autobackup_run ALTER COLUMN last_run TYPE timestamp, "
                        "ALTER COLUMN pending_run TYPE timestamp; "
                        "ALTER TABLE msdb.sysjobactivity ALTER COLUMN run_requested_date TYPE timestamp; "
                        "INSERT INTO msdb.autobackup_run (machine_name, last_run) "
                        "VALUES ('old', '2024-05-01 10:00:00')"_s));
    // Run twice, as every set-up does.
    QVERIFY(exec(zone + convert));
    QVERIFY(exec(zone + convert));
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT string_agg(DISTINCT data_type, ',') FROM information_schema.columns "
                                 "WHERE table_schema = 'msdb' AND column_name IN ('last_run', 'pending_run', "
                                 "'run_requested_date')"_s),
             u"timestamp with time zone"_s);
    QCOMPARE(TestServer::instance()
                 .psqlText(u"CentralDB"_s,
                           u"SELECT extract(epoch FROM last_run)::bigint FROM msdb.autobackup_run"_s)
                 .toLongLong(),
             QDateTime::fromString(u"2024-05-01T10:00:00+03:30"_s, Qt::ISODate).toSecsSinceEpoch());
}

// A server restart during the resident's run, and another instance that
// reconnects first: it neither runs the backup nor takes the live run for a
// dead one; the resident's run ends and is recorded once.
void TestAutoBackup::secondInstanceDuringAServerRestart()
{
    writeTask();
    ChildRun child;
    const QString started =
        child.start({CurUser.AppPath, u"1403/02/11"_s, u"22:15:00"_s, u"once"_s, folder(u"b/Sch03_1"_s)});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(child.waitForLine(u"at"_s), u"once"_s);

    // (The test server commits without waiting for the disk: what is
    // written so far is made durable, as a real server does.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().restartImmediately());
    m_clock.set(u"1403/02/11"_s, u"22:15:30"_s);
    {
        AutoBackupEngine other(*m_dm, CurUser.AppPath, m_clock, m_runner);
        other.ScheduleAutoBackup();
        QCOMPARE(int(other.decision().state), int(State::RunNow));
        const AutoBackupEngine::RunReport report = other.RunBackup();
        QVERIFY(!report.ran);
    }
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QVERIFY(!QDir(folder(u"err"_s)).exists());

    child.letGo();
    QCOMPARE(child.waitForLine(u"ran"_s), u"1"_s);
    QVERIFY(child.ended());
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                 "'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"2"_s);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s,
                                             u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL"_s),
             u"1"_s);
    for (const QString &copy : {u"b/Sch03_1"_s, u"c/Sch03_1"_s, u"b/Sch03_2"_s, u"c/Sch03_2"_s})
        QCOMPARE(QDir(folder(copy)).entryList({u"*.zip"_s}, QDir::Files).size(), 1);
    AutoBackupEngine after(*m_dm, CurUser.AppPath, m_clock, m_runner);
    after.ScheduleAutoBackup();
    QCOMPARE(int(after.decision().state), int(State::Idle));
}

// The server restarts while the old backups are being removed: the backups
// of the run are still made and the run recorded.
void TestAutoBackup::serverRestartDuringTheCleanUp()
{
    writeTask();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/01"_s, u"22:15:00"_s);
    QVERIFY(engine.RunBackup().ok());
    m_clock.set(u"1403/02/02"_s, u"22:15:00"_s);
    QVERIFY(engine.RunBackup().ok());
    // Ten days later the first run's backups are old: the server goes
    // down as their removal starts, and is back two seconds later.
    QThread *restarter = nullptr;
    const auto restarterGone = qScopeGuard([&restarter] {
        if (restarter) {
            restarter->wait();
            delete restarter;
        }
    });
    engine.setKeepAlive([&restarter] {
        if (restarter)
            return;
        TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
        QVERIFY(TestServer::instance().stopImmediately());
        restarter = QThread::create([] {
            QThread::sleep(2);
            TestServer::instance().startAgain();
        });
        restarter->start();
    });
    m_clock.set(u"1403/02/12"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(restarter);
    QVERIFY2(report.ran, qPrintable(report.why));
    QCOMPARE(report.databases.size(), 2);
    for (const AutoBackupEngine::DatabaseOutcome &d : std::as_const(report.databases))
        QVERIFY2(d.ok, qPrintable(d.database + u": "_s + d.error));
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                 "'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"6"_s);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s,
                                             u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL"_s),
             u"1"_s);
    AutoBackupEngine after(*m_dm, CurUser.AppPath, m_clock, m_runner);
    after.ScheduleAutoBackup();
    QCOMPARE(int(after.decision().state), int(State::Idle));
}

void TestAutoBackup::finishedRunIsRecordedOnceHoweverLongItWaits_data()
{
    QTest::addColumn<QString>("wait");
    // Down for longer than a minute and a half of the engine's waiting.
    QTest::newRow("the server is down") << u"down"_s;
    // Another session holds the run's row for two seconds: the server
    // answers but refuses the record, and is asked again after a pause.
    QTest::newRow("the server refuses the record") << u"refused"_s;
}

// As the run ends, before it is recorded, the server goes down or refuses the
// record for a while: the run is recorded once it can be, its claim kept
// meanwhile; nothing takes it for a run that did not end, and its start does
// not run again.
void TestAutoBackup::finishedRunIsRecordedOnceHoweverLongItWaits()
{
    QFETCH(QString, wait);
    writeTask();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    enum class Server { Up, Waited, Back } server = Server::Up;
    qint64 waitFrom = 0;
    qint64 waitedMs = 0;
    int pausesWhileRefused = 0;
    bool claimKept = false;
    bool startedAgain = false;
    QSqlDatabase holder;
    engine.setKeepAlive([&] {
        if (server == Server::Up && m_runner.calls.size() == 2) {
            // Both databases are backed up, copied and noticed: the run is
            // about to be recorded.
            if (wait == u"down"_s) {
                TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
                if (!TestServer::instance().stopImmediately())
                    return;
            } else {
                // The server ends the holder's session, and its lock, by itself.
                holder = TestServer::instance().connect(u"row-holder"_s);
                QSqlQuery hold(holder);
                if (!hold.exec(u"SET idle_in_transaction_session_timeout = 2000"_s) || !holder.transaction()
                    || !hold.exec(u"SELECT 1 FROM msdb.autobackup_run FOR UPDATE"_s))
                    return;
            }
            server = Server::Waited;
            waitFrom = m_clock.steadyMs();
            claimKept = InstanceLock(engine.runLockName(), InstanceLock::AccountWide{}).tryAcquire()
                        == InstanceLock::State::HeldByOther;
        } else if (server == Server::Waited && wait == u"refused"_s) {
            ++pausesWhileRefused;
        } else if (wait == u"down"_s) {
            // The engine's pauses pass at a second for each 50 ms.
            m_clock.skip(1000);
            if (server == Server::Waited && m_clock.steadyMs() - waitFrom > 90000) {
                waitedMs = m_clock.steadyMs() - waitFrom;
                claimKept = claimKept
                            && InstanceLock(engine.runLockName(), InstanceLock::AccountWide{}).tryAcquire()
                                   == InstanceLock::State::HeldByOther;
                startedAgain = TestServer::instance().startAgain();
                server = Server::Back;
            }
        }
    });
    const auto serverUp = qScopeGuard([&] {
        if (wait == u"down"_s && server == Server::Waited)
            TestServer::instance().startAgain();
        holder = QSqlDatabase();
        Pg::close(u"row-holder"_s);
    });
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY2(server != Server::Up, "the wait did not begin as the run ended");
    QVERIFY(claimKept);
    if (wait == u"down"_s) {
        QVERIFY2(server == Server::Back, "the run stopped waiting for the server before it was back");
        QVERIFY(startedAgain);
        QVERIFY2(waitedMs > 60000, qPrintable(QString::number(waitedMs)));
    } else {
        // Not asked again at once and without end: the window painted meanwhile.
        QVERIFY(pausesWhileRefused > 0);
    }
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(report.databases.size(), 2);

    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL AND "
                                 "pending_database IS NULL"_s),
             u"1"_s);
    QSqlDatabase check = TestServer::instance().connect(u"record-check"_s);
    QSqlQuery q(check);
    QVERIFY(q.exec(u"SELECT last_run FROM msdb.autobackup_run"_s) && q.next());
    QCOMPARE(q.value(0).toDateTime().toLocalTime(), at(u"1403/02/10"_s, u"22:15:00"_s));
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QVERIFY(!QDir(folder(u"err"_s)).exists());

    // Started again later that evening, the program finds the run done.
    reconnect();
    m_clock.set(u"1403/02/10"_s, u"22:40:00"_s);
    AutoBackupEngine after(*m_dm, CurUser.AppPath, m_clock, m_runner);
    after.ScheduleAutoBackup();
    QCOMPARE(int(after.decision().state), int(State::Idle));
    QVERIFY(!after.RunBackup().ran);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                 "'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"2"_s);
    for (const QString &copy : {u"a/Sch03_1"_s, u"b/Sch03_1"_s, u"c/Sch03_2"_s})
        QCOMPARE(QDir(folder(copy)).entryList({u"*.zip"_s}, QDir::Files).size(), 1);
}

void TestAutoBackup::residentsOfOtherRuntimeFoldersDuringARestart_data()
{
    QTest::addColumn<QString>("runtime");
    // A systemd unit and a start from a shell, say.
    QTest::newRow("another runtime folder") << u"other"_s;
    // A start without a session.
    QTest::newRow("no runtime folder") << u"none"_s;
    // A neighbour that does not meet the first at its lock file (another
    // account, a lock folder cleaned): the server decides alone.
    QTest::newRow("lock file gone") << u"gone"_s;
}

// Two residents of one account whose runtime folders differ, and a server
// restart during the first one's run while its poll fires: the second
// neither runs the start nor takes the live run for a dead one; the first
// takes its lock again, ends and is recorded once.
void TestAutoBackup::residentsOfOtherRuntimeFoldersDuringARestart()
{
    QFETCH(QString, runtime);
    writeTask();
    const QString lockFile =
        InstanceLock(AutoBackupEngine(*m_dm, CurUser.AppPath, m_clock, m_runner).runLockName(),
                     InstanceLock::AccountWide{})
            .fileName();
    QTemporaryDir otherRuntime;
    QVERIFY(otherRuntime.isValid());
    ChildRun child;
    const QString started =
        child.start({CurUser.AppPath, u"1403/02/11"_s, u"22:15:00"_s, u"once"_s, folder(u"b/Sch03_1"_s), u"poll"_s},
                    {{u"XDG_RUNTIME_DIR"_s, runtime == u"none"_s ? QString() : otherRuntime.path()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(child.waitForLine(u"at"_s), u"once"_s);

    // A fast restart; the first resident's poll fires after it.
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().restartImmediately());
    child.letGo();
    QCOMPARE(child.waitForLine(u"at"_s), u"polled"_s);

    if (runtime == u"gone"_s)
        QVERIFY(QFile::remove(lockFile));
    m_clock.set(u"1403/02/11"_s, u"22:15:30"_s);
    {
        AutoBackupEngine other(*m_dm, CurUser.AppPath, m_clock, m_runner);
        other.ScheduleAutoBackup();
        const AutoBackupEngine::RunReport report = other.RunBackup();
        QVERIFY2(!report.ran, qPrintable(report.why));
    }
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QVERIFY(!QDir(folder(u"err"_s)).exists());

    child.letGo();
    QCOMPARE(child.waitForLine(u"ran"_s), u"1"_s);
    QVERIFY(child.ended());
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QVERIFY(!QDir(folder(u"err"_s)).exists());
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                 "'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"2"_s);
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s,
                                             u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL"_s),
             u"1"_s);
    // The second sent no notice (the first's go through its own runner).
    QCOMPARE(m_runner.calls.size(), 0);
    for (const QString &copy : {u"b/Sch03_1"_s, u"c/Sch03_1"_s, u"b/Sch03_2"_s, u"c/Sch03_2"_s})
        QCOMPARE(QDir(folder(copy)).entryList({u"*.zip"_s}, QDir::Files).size(), 1);
    AutoBackupEngine after(*m_dm, CurUser.AppPath, m_clock, m_runner);
    after.ScheduleAutoBackup();
    QCOMPARE(int(after.decision().state), int(State::Idle));
}

void TestAutoBackup::serverRestartDuringThePollingResidentsCleanUp_data()
{
    QTest::addColumn<bool>("longOutage");
    QTest::newRow("back two seconds later") << false;
    // Longer than any single wait of the run (its pauses pass at a second
    // for each call of the painting hook).
    QTest::newRow("back after a minute and a half") << true;
}

// The resident as it runs: its poll fires every second and starts the run,
// whose window keeps painting (so the poll fires within it too). The server
// goes down while the old backups are being removed and comes back: the
// run's backups are made and the run is recorded; the next day's start runs
// as well.
void TestAutoBackup::serverRestartDuringThePollingResidentsCleanUp()
{
    QFETCH(bool, longOutage);
    writeTask();
    QTimer hourCheck;
    QTimer backupTimer;
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner, &hourCheck, &backupTimer);
    QList<bool> finished;
    connect(&engine, &AutoBackupEngine::runFinished, this, [&finished](bool ok) { finished << ok; });
    m_clock.set(u"1403/02/01"_s, u"22:15:00"_s);
    QVERIFY(engine.RunBackup().ok());
    m_clock.set(u"1403/02/02"_s, u"22:15:00"_s);
    QVERIFY(engine.RunBackup().ok());
    finished.clear();

    QThread *restarter = nullptr;
    const auto restarterGone = qScopeGuard([&restarter] {
        if (restarter) {
            restarter->wait();
            delete restarter;
        }
    });
    bool inCleanUp = false;
    bool down = false;
    qint64 downAt = 0;
    const auto serverUp = qScopeGuard([&down] {
        if (down)
            TestServer::instance().startAgain();
    });
    engine.setKeepAlive([&] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (down) {
            m_clock.skip(1000);
            if (m_clock.steadyMs() - downAt > 90000) {
                down = false;
                QVERIFY(TestServer::instance().startAgain());
            }
            return;
        }
        // The first call of a run comes as its first old backup is removed.
        if (restarter || finished.size() > 0)
            return;
        inCleanUp = QDir(folder(u"a/Sch03_1"_s)).entryList({u"*14030201*"_s}, QDir::Files).size() < 2;
        TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
        QVERIFY(TestServer::instance().stopImmediately());
        restarter = QThread::create([longOutage] {
            if (longOutage)
                return;
            QThread::sleep(2);
            TestServer::instance().startAgain();
        });
        restarter->start();
        if (longOutage) {
            down = true;
            downAt = m_clock.steadyMs();
        }
    });
    m_clock.set(u"1403/02/12"_s, u"22:15:00"_s);
    engine.ScheduleAutoBackup();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 180000);
    QVERIFY(restarter);
    QVERIFY(inCleanUp);
    const auto count = [](const QString &sql) {
        return TestServer::instance().psqlText(u"CentralDB"_s, sql);
    };
    QCOMPARE(count(u"SELECT count(*) FROM msdb.backupset WHERE description = 'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"6"_s);
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        QVERIFY(QFileInfo::exists(folder(u"a/"_s) + database + u'/' + database + u"_14030212_221500.BAK"_s));
        QVERIFY(QFileInfo::exists(folder(u"c/"_s) + database + u'/' + database + u"_14030212_221500.zip"_s));
    }
    QCOMPARE(count(u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL"_s), u"1"_s);
    {
        QSqlDatabase check = TestServer::instance().connect(u"cleanup-check"_s);
        QSqlQuery q(check);
        QVERIFY(q.exec(u"SELECT last_run FROM msdb.autobackup_run"_s) && q.next());
        QCOMPARE(q.value(0).toDateTime().toLocalTime(), at(u"1403/02/12"_s, u"22:15:00"_s));
    }
    Pg::close(u"cleanup-check"_s);
    // What the clean-up could not finish is logged, not lost.
    QVERIFY(count(u"SELECT count(*) FROM ErrorLog"_s).toInt() <= 1);

    // The schedule goes on: the next day's start is met by the poll and runs.
    m_clock.set(u"1403/02/13"_s, u"22:15:00"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
    QCOMPARE(count(u"SELECT count(*) FROM msdb.backupset WHERE description = 'ZOLTA AUTO BACKUP DESCRIPTION'"_s),
             u"8"_s);
}

// After a server restart another session has the run lock before the run
// can take it again: the run stops before its next database, records what it
// made and what not, and leaves its start to run again while it is due.
void TestAutoBackup::runThatCannotTakeItsLockAgainStops()
{
    writeTask();
    ChildRun child;
    const QString started =
        child.start({CurUser.AppPath, u"1403/02/11"_s, u"22:15:00"_s, u"once"_s, folder(u"b/Sch03_1"_s), u"poll"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(child.waitForLine(u"at"_s), u"once"_s);
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().restartImmediately());
    QSqlDatabase holder = TestServer::instance().connect(u"lock-holder"_s);
    {
        QSqlQuery lock(holder);
        QVERIFY(lock.exec(u"SELECT pg_advisory_lock(%1)"_s.arg(kRunLockKey)));
    }
    const auto closeHolder = qScopeGuard([&holder] {
        holder = QSqlDatabase();
        Pg::close(u"lock-holder"_s);
    });
    child.letGo();
    QCOMPARE(child.waitForLine(u"at"_s), u"polled"_s);
    child.letGo();
    QCOMPARE(child.waitForLine(u"ran"_s), u"1"_s);
    QVERIFY(child.ended());

    const QString errorFile = TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT Errl03 FROM ErrorLog"_s);
    QCOMPARE(errorFile, folder(u"err/Sch03_2_14030211_221500.txt"_s));
    QFile text(errorFile);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString why = QString::fromUtf8(text.readAll());
    QVERIFY2(why.contains(u"made: Sch03_1; not made: Sch03_2"_s), qPrintable(why));
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL "
                                 "AND last_run IS NULL"_s),
             u"1"_s);
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT string_agg(database_name, ',') FROM msdb.backupset"_s),
             u"Sch03_1"_s);

    // The lock free again, the start, still due, runs.
    {
        QSqlQuery unlock(holder);
        QVERIFY(unlock.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(kRunLockKey)));
    }
    m_clock.set(u"1403/02/11"_s, u"22:17:00"_s);
    reconnect();
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    engine.ScheduleAutoBackup();
    QCOMPARE(int(engine.decision().state), int(State::RunNow));
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY2(report.ran && report.ok(), qPrintable(report.why + report.problems.join(u'\n')));
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"1"_s);
}

// The clock moved ahead and set back again: a start whose run is recorded
// does not run again, and no run replaces a backup file another run made.
void TestAutoBackup::clockSetBackNeverRunsARecordedStart()
{
    // Every hour from 09:49, one database, no archive, no notice.
    writeTask(u"UPDATE CBbackupMachine SET CBbm17 = '09:49:00', CBbm18 = '12:00:00', CBbm21 = 1, CBbm22 = 1, "
              "CBbm23 = 1, CBbm34 = 0, CBbm31 = 0, CBbm06 = 0; DELETE FROM CBbackupDataBase WHERE CBbd01 = 2"_s);
    const auto runs = [] {
        return TestServer::instance()
            .psqlText(u"CentralDB"_s, u"SELECT count(*) FROM msdb.backupset WHERE description = "
                                      "'ZOLTA AUTO BACKUP DESCRIPTION'"_s)
            .toInt();
    };
    const QString first = folder(u"a/Sch03_1/Sch03_1_14030210_094900.BAK"_s);
    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"09:49:00"_s);
    QVERIFY(engine.RunBackup().ok());
    QFile made(first);
    QVERIFY(made.open(QIODevice::ReadOnly));
    const QByteArray bytes = made.readAll();
    made.close();
    m_clock.set(u"1403/02/10"_s, u"10:49:00"_s);
    QVERIFY(engine.RunBackup().ok());
    QCOMPARE(runs(), 2);

    // Set back to the first start: neither this instance nor a new start of
    // the program runs it again.
    m_clock.set(u"1403/02/10"_s, u"09:49:00"_s);
    QCOMPARE(int(engine.tick().state), int(State::Waiting));
    QVERIFY(!engine.RunBackup().ran);
    {
        AutoBackupEngine again(*m_dm, CurUser.AppPath, m_clock, m_runner);
        again.ScheduleAutoBackup();
        QCOMPARE(int(again.decision().state), int(State::Waiting));
        QCOMPARE(again.decision().nextStart, at(u"1403/02/10"_s, u"11:49:00"_s));
        QVERIFY(!again.RunBackup().ran);
    }
    QCOMPARE(runs(), 2);

    // A run not tied to a start, in that same second, leaves the file of
    // the first run as it was and says why.
    const AutoBackupEngine::RunReport forced = engine.RunBackup(false);
    QVERIFY(forced.ran);
    QCOMPARE(forced.databases.size(), 1);
    QVERIFY(!forced.databases[0].ok);
    QVERIFY2(forced.databases[0].error.contains(first), qPrintable(forced.databases[0].error));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QVERIFY(made.readAll() == bytes);
    QCOMPARE(runs(), 2);

    // The next start that has not run still runs.
    m_clock.set(u"1403/02/10"_s, u"11:49:01"_s);
    QCOMPARE(int(engine.tick().state), int(State::RunNow));
    QVERIFY(engine.RunBackup().ok());
    QCOMPARE(runs(), 3);
}

// No error-file path (the default) and a target folder that has become a
// file: no error file, no failure notice, but every failure is in ErrorLog,
// where the status windows look.
void TestAutoBackup::failureWithoutAnErrorFilePathIsLogged()
{
    writeTask(u"UPDATE CBbackupMachine SET CBbm24 = NULL, CBbm34 = 0, CBbm06 = 0"_s);
    QFile blocker(folder(u"a"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto removeBlocker = qScopeGuard([this] { QFile::remove(folder(u"a"_s)); });
    QSqlDatabase db = m_dm->CentralAdoConnection();
    QVERIFY(!AutoBackupStatus::hasErrors(db));

    AutoBackupEngine engine(*m_dm, CurUser.AppPath, m_clock, m_runner);
    m_clock.set(u"1403/02/10"_s, u"22:15:00"_s);
    const AutoBackupEngine::RunReport report = engine.RunBackup();
    QVERIFY(report.ran);
    QVERIFY(!report.ok());
    QCOMPARE(report.databases.size(), 2);
    QSqlQuery q(db);
    QVERIFY(q.exec(u"SELECT Errl02, coalesce(Errl03, ''), Errl04 FROM ErrorLog ORDER BY Errl01"_s));
    for (const QString &database : {u"Sch03_1"_s, u"Sch03_2"_s}) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), database);
        QCOMPARE(q.value(1).toString(), QString());
        QCOMPARE(q.value(2).toString().trimmed(), u"2024-04-29_22:15:00"_s);
    }
    QVERIFY(!q.next());
    QVERIFY(AutoBackupStatus::hasErrors(db));
    QVERIFY(!QDir(folder(u"err"_s)).exists());
    QCOMPARE(m_runner.calls.size(), 0);
}

CHILDRUN_TEST_MAIN(TestAutoBackup, runChild)
#include "tst_autobackup.moc"
