// The resident scheduled-backup instance ("ZOLTA AUTO BACKUP") run as a real
// process on a private desktop with a tray: no login, no window, its icon in
// the tray; when the server cannot be reached, nothing on screen either (it is
// unattended: the log says why, and it waits for the server). On a desktop
// without a tray, or with a display that cannot be opened, it runs as the
// resident without a display does.
#include "localzone.h"
#include "programprocess.h"
#include "testserver.h"
#include "xsession.h"

#include "base/persiancalendar.h"
#include "platform/pgconnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestResidentProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void residentInstance_data();
    void residentInstance();
    void withoutTrayTheInteractiveStartIsNotRefused();
    void displayThatCannotBeOpenedRunsHeadless();
    void dueBackupWithTheServerLateNeedsNoClick();
    void twoResidentsAndAFastRestartRunAStartOnce();

private:
    QProcessEnvironment environment(const QString &display, const QString &runtime) const;
    qint64 lockOwner(const QString &runtime, const QString &name) const;
    XSession m_x;
    QTemporaryDir m_dir;
    int m_folders = 0;
};

void TestResidentProcess::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_x.start(true), qPrintable(u"no private desktop: "_s + m_x.error()));
    // The icon is wanted (CBbm12 = 1) and nothing is due: the backup's date
    // window opens only in a later year.
    QSqlDatabase db = TestServer::instance().connect(u"resident"_s);
    QSqlQuery q(db);
    QVERIFY2(q.exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm12, CBbm13, CBbm14, CBbm17, CBbm18, "
                    "CBbm19, CBbm20, CBbm21, CBbm33) "
                    "VALUES (1, 'nightly', 1, 0, 1, '22:15:00', '', '1499/01/01', '', 0, 1)"_s),
             qPrintable(q.lastError().text()));
}

void TestResidentProcess::residentInstance_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("connected: only the icon") << true;
    QTest::newRow("no server: one Persian message, then the icon") << false;
}

void TestResidentProcess::residentInstance()
{
    QFETCH(bool, reachable);
    const QString folder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!folder.isEmpty());
    if (!reachable) {
        // A port where nothing listens: the connection is refused at once.
        QFile server(QDir(folder).filePath(u"ServerName.txt"_s));
        QVERIFY(server.open(QIODevice::WriteOnly | QIODevice::Truncate));
        server.write("127.0.0.1\\1\n");
    }
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start({u"ZOLTA AUTO BACKUP"_s}));
    const auto somethingShows = [&] {
        return !program.shownTitles().isEmpty() || program.trayIcon() != 0 || !program.running();
    };

    QTRY_VERIFY2_WITH_TIMEOUT(somethingShows(), qPrintable(program.describe()), ProgramProcess::kWaitMs);
    // Once it answers from its event loop, every window of its start is up.
    QVERIFY2(program.answers(), qPrintable(program.describe()));
    QVERIFY2(program.shownTitles().isEmpty(), qPrintable(program.describe()));
    QVERIFY2(program.trayIcon() != 0, qPrintable(program.describe()));
    QVERIFY(program.running());

    const QString log = program.log();
    if (reachable) {
        QVERIFY2(!log.contains(u"no connection"_s), qPrintable(log));
    } else {
        // The driver's detail is in the log, after the program's own words.
        const qsizetype at = log.indexOf(u"no connection to CentralDB: "_s);
        QVERIFY2(at >= 0, qPrintable(log));
        QVERIFY2(log.indexOf(u"127.0.0.1"_s, at) > at, qPrintable(log));
    }
}

QProcessEnvironment TestResidentProcess::environment(const QString &display, const QString &runtime) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, runtime + u"/config"_s);
    return env;
}

qint64 TestResidentProcess::lockOwner(const QString &runtime, const QString &name) const
{
    QFile file(QDir(runtime).filePath(u"varskad-"_s + name + u".lock"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).trimmed().toLongLong() : -1;
}

// A desktop without a notification area: the resident has no icon and no
// window, so it keeps a lock of its own and the user can start the program.
void TestResidentProcess::withoutTrayTheInteractiveStartIsNotRefused()
{
    XSession bare;
    QVERIFY2(bare.start(false), qPrintable(u"no private desktop: "_s + bare.error()));
    const QString folder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!folder.isEmpty());
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QProcessEnvironment env = environment(bare.display(), runtime.path());
    const QString program = QDir(folder).filePath(u"varskad"_s);

    QProcess resident;
    resident.setProcessEnvironment(env);
    resident.setProcessChannelMode(QProcess::MergedChannels);
    resident.start(program, {u"ZOLTA AUTO BACKUP"_s});
    QVERIFY(resident.waitForStarted());
    const auto residentGone = qScopeGuard([&resident] {
        resident.kill();
        resident.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime.path(), u"My_Unique_Application_Mutex_Name-resident"_s),
                              resident.processId(), ProgramProcess::kWaitMs);

    QProcess interactive;
    interactive.setProcessEnvironment(env);
    interactive.start(program, {});
    QVERIFY(interactive.waitForStarted());
    const auto interactiveGone = qScopeGuard([&interactive] {
        interactive.kill();
        interactive.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime.path(), u"My_Unique_Application_Mutex_Name"_s),
                              interactive.processId(), ProgramProcess::kWaitMs);
    QCOMPARE(interactive.state(), QProcess::Running);
    QCOMPARE(resident.state(), QProcess::Running);
    const QString log = QString::fromUtf8(resident.readAll());
    QVERIFY2(log.contains(u"no notification area"_s), qPrintable(log));
}

// DISPLAY names a display that cannot be opened (a session that has gone):
// the resident runs without one instead of aborting.
void TestResidentProcess::displayThatCannotBeOpenedRunsHeadless()
{
    const QString folder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!folder.isEmpty());
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // A display number no X server of this machine uses (none listens there).
    const QString gone = u":%1"_s.arg(60000 + ::getpid() % 5000);
    QVERIFY(!QFile::exists(u"/tmp/.X11-unix/X"_s + gone.mid(1)));
    QProcess resident;
    resident.setProcessEnvironment(environment(gone, runtime.path()));
    resident.setProcessChannelMode(QProcess::MergedChannels);
    resident.start(QDir(folder).filePath(u"varskad"_s), {u"ZOLTA AUTO BACKUP"_s});
    QVERIFY(resident.waitForStarted());
    const auto residentGone = qScopeGuard([&resident] {
        resident.kill();
        resident.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime.path(), u"My_Unique_Application_Mutex_Name-resident"_s),
                              resident.processId(), ProgramProcess::kWaitMs);
    QCOMPARE(resident.state(), QProcess::Running);
}

// With a display and a tray, the server down as the resident starts and a
// start due: once the server is up the backup is made, and no window ever
// asked for a click.
void TestResidentProcess::dueBackupWithTheServerLateNeedsNoClick()
{
    // The program in another zone than the server's.
    const LocalZone zone("Asia/Tehran");
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SHOW TimeZone"_s).contains(u"Tehran"_s), false);
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() > QTime(23, 57))
        QSKIP("too close to midnight for a due start today");
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QSqlDatabase db = TestServer::instance().connect(u"resident"_s);
    QSqlQuery q(db);
    QVERIFY2(q.exec(u"DELETE FROM CBbackupDataBase; DELETE FROM CBBackupFiles; DELETE FROM msdb.autobackup_run; "
                    "DELETE FROM msdb.autobackup_start"_s),
             qPrintable(q.lastError().text()));
    QVERIFY(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE \"Res03_1\""_s));
    QVERIFY2(q.exec(u"INSERT INTO CBbackupDataBase VALUES (1, 'Res03_1'); INSERT INTO CBBackupFiles VALUES (1, 1, %1); "
                    "UPDATE CBbackupMachine SET CBbm17 = %2, CBbm19 = %3, CBbm09 = 'BAK', CBbm10 = 0, CBbm34 = 0, "
                    "CBbm31 = 0, CBbm06 = 0"_s
                        .arg(Pg::quoteLiteral(files.path() + u'/'),
                             Pg::quoteLiteral(now.addSecs(-5).toString(u"HH:mm:ss"_s)),
                             Pg::quoteLiteral(GregorianToPersianText(now.date())))),
             qPrintable(q.lastError().text()));
    db = QSqlDatabase();
    Pg::close(u"resident"_s);

    const QString folder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!folder.isEmpty());
    // (The test server commits without waiting for the disk: the settings
    // are made durable first, as a real server does at each commit.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().stopImmediately());
    auto serverBack = qScopeGuard([] { TestServer::instance().startAgain(); });
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start({u"ZOLTA AUTO BACKUP"_s}));
    QTRY_VERIFY2_WITH_TIMEOUT(program.trayIcon() != 0 || !program.running(), qPrintable(program.describe()),
                              ProgramProcess::kWaitMs);
    QVERIFY2(program.answers(), qPrintable(program.describe()));
    QVERIFY2(program.shownTitles().isEmpty(), qPrintable(program.describe()));
    QTRY_VERIFY2_WITH_TIMEOUT(program.log().contains(u"no connection to CentralDB"_s), qPrintable(program.describe()),
                              ProgramProcess::kWaitMs);

    serverBack.dismiss();
    QVERIFY(TestServer::instance().startAgain());
    QTRY_VERIFY2_WITH_TIMEOUT(!QDir(files.path()).entryList({u"Res03_1_*.BAK"_s}, QDir::Files).isEmpty(),
                              qPrintable(program.describe()), 2 * ProgramProcess::kWaitMs);
    QVERIFY2(program.shownTitles().isEmpty(), qPrintable(program.describe()));
    QVERIFY(program.running());
    const auto stored = [] {
        return TestServer::instance()
            .psqlText(u"CentralDB"_s, u"SELECT extract(epoch FROM last_run)::bigint FROM msdb.autobackup_run"_s)
            .toLongLong();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(stored() > 0, qPrintable(program.describe()), ProgramProcess::kWaitMs);
    QVERIFY(stored() >= now.toSecsSinceEpoch() && stored() <= QDateTime::currentSecsSinceEpoch());

    // The next start of the resident reads the run back as today's.
    const QString again = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!again.isEmpty());
    ProgramProcess next(m_x, again);
    QVERIFY(next.start({u"ZOLTA AUTO BACKUP"_s}));
    QTRY_VERIFY2_WITH_TIMEOUT(next.log().contains(u"today's backup has run"_s), qPrintable(next.describe()),
                              ProgramProcess::kWaitMs);
    QCOMPARE(QDir(files.path()).entryList({u"Res03_1_*.BAK"_s}, QDir::Files).size(), 1);
}

// Two residents of one account whose runtime folders differ (one with the
// tray, one without a display) meet one due start, and the server restarts
// fast during the run: every database is backed up once, by one of them,
// and nothing records the finished run as failed.
void TestResidentProcess::twoResidentsAndAFastRestartRunAStartOnce()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() > QTime(23, 55))
        QSKIP("too close to midnight for a start today");
    QTemporaryDir files;
    QVERIFY(files.isValid());
    // Databases with some rows, so that the run lasts a while.
    QStringList databases;
    for (int i = 1; i <= 6; ++i)
        databases << u"Two03_%1"_s.arg(i);
    for (const QString &database : std::as_const(databases)) {
        QVERIFY(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE \"%1\""_s.arg(database)));
        QVERIFY(TestServer::instance().psql(database, u"CREATE TABLE filler AS SELECT g, md5(g::text) AS t "
                                                      "FROM generate_series(1, 200000) g"_s));
    }
    // The start a little ahead, so that both residents wait for it.
    const QDateTime start = QDateTime::currentDateTime().addSecs(40);
    QSqlDatabase db = TestServer::instance().connect(u"resident"_s);
    QSqlQuery q(db);
    QStringList rows;
    QStringList folders;
    for (int i = 0; i < databases.size(); ++i) {
        rows << u"(%1, '%2')"_s.arg(i + 1).arg(databases[i]);
        folders << u"(%1, %1, %2)"_s.arg(i + 1).arg(Pg::quoteLiteral(files.path() + u'/'));
    }
    QVERIFY2(q.exec(u"DELETE FROM CBbackupDataBase; DELETE FROM CBBackupFiles; DELETE FROM msdb.autobackup_run; "
                    "DELETE FROM msdb.autobackup_start; DELETE FROM ErrorLog; DELETE FROM msdb.backupset"_s),
             qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(u"INSERT INTO CBbackupDataBase VALUES %1; INSERT INTO CBBackupFiles VALUES %2; "
                    "UPDATE CBbackupMachine SET CBbm17 = %3, CBbm19 = %4, CBbm09 = 'BAK', CBbm10 = 0, CBbm34 = 0, "
                    "CBbm31 = 0, CBbm06 = 0, CBbm24 = %5"_s
                        .arg(rows.join(u", "_s), folders.join(u", "_s),
                             Pg::quoteLiteral(start.toString(u"HH:mm:ss"_s)),
                             Pg::quoteLiteral(GregorianToPersianText(start.date())),
                             Pg::quoteLiteral(files.path() + u"/err/err.txt"_s))),
             qPrintable(q.lastError().text()));
    db = QSqlDatabase();
    Pg::close(u"resident"_s);
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);

    // One with the tray, in a runtime folder of its own ...
    const QString trayFolder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!trayFolder.isEmpty());
    ProgramProcess withTray(m_x, trayFolder);
    QVERIFY(withTray.start({u"ZOLTA AUTO BACKUP"_s}));
    // ... and one without a display, in another.
    const QString bareFolder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!bareFolder.isEmpty());
    QTemporaryDir bareRuntime;
    QVERIFY(bareRuntime.isValid());
    QProcessEnvironment env = environment(QString(), bareRuntime.path());
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    QProcess bare;
    bare.setProcessEnvironment(env);
    bare.setProcessChannelMode(QProcess::MergedChannels);
    QString bareLog;
    const auto readBare = [&] {
        bareLog += QString::fromUtf8(bare.readAll());
        return bareLog;
    };
    bare.start(QDir(bareFolder).filePath(u"varskad"_s), {u"ZOLTA AUTO BACKUP"_s});
    QVERIFY(bare.waitForStarted());
    const auto stopBare = qScopeGuard([&] {
        bare.kill();
        bare.waitForFinished();
    });
    const auto describe = [&]() -> QString {
        return u"with the tray:\n"_s + withTray.describe() + u"\nwithout a display:\n"_s + readBare();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(withTray.log().contains(u"waiting for"_s) && readBare().contains(u"waiting for"_s),
                              qPrintable(describe()), 2 * ProgramProcess::kWaitMs);

    // The run is under way: a fast restart.
    const auto pending = [] {
        return TestServer::instance().psqlText(
            u"CentralDB"_s, u"SELECT coalesce(pending_database, '') FROM msdb.autobackup_run "
                            "WHERE pending_run IS NOT NULL"_s);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(pending().startsWith(u"Two03_"_s), qPrintable(describe()),
                              2 * ProgramProcess::kWaitMs);
    QVERIFY(TestServer::instance().restartImmediately());

    // Both have found the start done.
    QTRY_VERIFY2_WITH_TIMEOUT(withTray.log().contains(u"today's backup has run"_s)
                                  && readBare().contains(u"today's backup has run"_s),
                              qPrintable(describe()), 3 * ProgramProcess::kWaitMs);
    QVERIFY2(withTray.running() && bare.state() == QProcess::Running, qPrintable(describe()));
    const QString seen = describe();
    QCOMPARE(TestServer::instance().psqlText(u"CentralDB"_s, u"SELECT count(*) FROM ErrorLog"_s), u"0"_s);
    QVERIFY2(!QDir(files.filePath(u"err"_s)).exists(), qPrintable(seen));
    const QString backedUp = TestServer::instance().psqlText(
        u"CentralDB"_s, u"SELECT string_agg(database_name || ':' || n, ',' ORDER BY database_name) "
                        "FROM (SELECT database_name, count(*) AS n FROM msdb.backupset "
                        "WHERE description = 'ZOLTA AUTO BACKUP DESCRIPTION' GROUP BY database_name) c"_s);
    QVERIFY2(backedUp == u"Two03_1:1,Two03_2:1,Two03_3:1,Two03_4:1,Two03_5:1,Two03_6:1"_s,
             qPrintable(backedUp + u"\n"_s + seen));
    for (const QString &database : std::as_const(databases))
        QVERIFY2(QDir(files.path()).entryList({database + u"_*.BAK"_s}, QDir::Files).size() == 1, qPrintable(seen));
    QCOMPARE(TestServer::instance().psqlText(
                 u"CentralDB"_s, u"SELECT count(*) FROM msdb.autobackup_run WHERE pending_run IS NULL "
                                 "AND last_run IS NOT NULL"_s),
             u"1"_s);
}

QTEST_GUILESS_MAIN(TestResidentProcess)
#include "tst_residentprocess.moc"
