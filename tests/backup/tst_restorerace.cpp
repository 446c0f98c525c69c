// Restores of one period beside other programs that log in (each login
// recovers interrupted work): a restore's journal row is never seen without
// its lock, a login leaves a live restore and the drop after it alone, two
// restores of one period started together do not both run, and a restore
// killed at any step leaves the period wholly old or wholly new with nothing
// else behind. Restores and logins run in processes of their own (this
// program started again as a child) and are killed with kill -9.
#include "childrun.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "platform/serverprocedures.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Key of the advisory lock that holds a restore in the middle of its data.
constexpr int kRestoreGate = 7011;
constexpr qint64 kRestoreLockClass = 0x564B5253;
constexpr int kWaitMs = ChildRun::kWaitMs;
const QString kRunning = u"بازيابي ديگري روي اين دوره در جريان است."_s;

// ---- The children

// args: --child, restore, holds (comma-separated), database, file, folder
//       --child, login
//       --child, logins, stop file
int runChild(const QStringList &args)
{
    const QString mode = args.value(2);
    ConnectionParams params = ChildRun::serverParams();
    params.database = u"CentralDB"_s;
    if (mode == u"login"_s || mode == u"logins"_s) {
        // The log of what the recovery did comes in as lines of the output.
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        int logins = 0;
        do {
            RecordingMessenger messenger;
            TCentralDm dm(messenger);
            if (!dm.ConnectCentralDb(params))
                break;
            dm.RecoverInterruptedWork();
            ++logins;
            if (mode == u"logins"_s)
                QThread::msleep(50);
        } while (mode == u"logins"_s && !QFile::exists(args.value(3)));
        std::printf("logins %d\n", logins);
        std::fflush(stdout);
        return logins > 0 ? 0 : 1;
    }
    const QStringList holds = args.value(3).split(u',', Qt::SkipEmptyParts);
    ServerProcedures procs(params);
    bool toldTool = false;
    procs.setProgressHook([&](const ProcProgress &p) {
        if (p.toolPid > 0 && !toldTool) {
            toldTool = true;
            std::printf("tool %lld\n", static_cast<long long>(p.toolPid));
            std::fflush(stdout);
        }
        return true;
    });
    procs.setRestoreStepHook([&](RestoreStep step) {
        const char *name = step == RestoreStep::JournalWritten       ? "journal"
                           : step == RestoreStep::NewDatabaseCreated ? "created"
                           : step == RestoreStep::DataRestored       ? "restored"
                           : step == RestoreStep::OldRenamedAside    ? "swap"
                                                                     : "inplace";
        if (holds.contains(QString::fromLatin1(name)))
            ChildRun::holdAt(name);
        return true;
    });
    BackupRestoreParams p;
    p.Flag = 5;
    p.DBName = u"Acc"_s;
    p.DestDBName = args.value(4);
    p.BackupFileName = args.value(5);
    p.DestFilePath = args.value(6);
    const BackupRestoreReply reply = procs.Db_Backup_Restore(p);
    std::printf("result %d\nmessage %s\n", reply.Result, qPrintable(QString(reply.message).replace(u'\n', u' ')));
    std::fflush(stdout);
    return reply.ok() ? 0 : 1;
}

QString runSql(const QString &database, const QString &sql)
{
    return TestServer::instance().psqlText(database, sql);
}

// Over a connection kept open: the checks run often while other programs
// keep the server busy.
int count(const QString &sql, const QString &database = u"postgres"_s)
{
    const QString name = u"race-look-"_s + database;
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                   : TestServer::instance().connect(name, database);
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// All the data of a period database, as one text.
QString periodData(const QString &database)
{
    return runSql(database, u"SELECT (SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM dbo.kala) || '|' || "
                            "(SELECT count(*) || ':' || md5(string_agg(v, '' ORDER BY id)) FROM dbo.bulk) || '|' || "
                            "(SELECT string_agg(k::text, ',' ORDER BY k) FROM dbo.gated)"_s);
}

} // namespace

class TestRestoreRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void pausedRestoreKeepsItsJournal();
    void secondRestoreRefusedAtOnce();
    void restoresUnderLogins();

private:
    void makePeriod(const QString &name);
    void backupTo(const QString &database, const QString &file);
    void loginOnce(QString *log = nullptr);
    void holdGate(ChildRun &restore);
    void openGate();
    bool leftAlone(const QString &database);
    qint64 lastSwap(const QString &database);

    QString m_folder;
    QTemporaryDir m_files;
    std::unique_ptr<QSqlQuery> m_gate;
    const QString m_gateName = u"race-gate"_s;
};

void TestRestoreRace::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_files.isValid());
    // The folder of restored period databases belongs to the server's account.
    QString error;
    m_folder = TestServer::instance().makeServerFolder(u"vkrr"_s, &error);
    QVERIFY2(!m_folder.isEmpty(), qPrintable(error));
}

void TestRestoreRace::cleanup()
{
    openGate();
    const QString names = runSql(u"postgres"_s, u"SELECT string_agg(datname, E'\\n') FROM pg_database "
                                                "WHERE datname LIKE 'Acc%' OR datname LIKE 'varskad\\_%'"_s);
    for (const QString &name : names.split(u'\n', Qt::SkipEmptyParts))
        runSql(u"postgres"_s, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name)));
}

void TestRestoreRace::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    const QString spaces = runSql(u"postgres"_s, u"SELECT string_agg(spcname, E'\\n') FROM pg_tablespace "
                                                 "WHERE spcname LIKE 'varskad\\_%'"_s);
    for (const QString &space : spaces.split(u'\n', Qt::SkipEmptyParts))
        runSql(u"postgres"_s, u"DROP TABLESPACE %1"_s.arg(Pg::quoteIdent(space)));
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

// A small period database; the rows of dbo.gated are checked by a function
// that waits while the restore gate is held.
void TestRestoreRace::makePeriod(const QString &name)
{
    QString out;
    QVERIFY2(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(name)), &out),
             qPrintable(out));
    QVERIFY2(TestServer::instance().psql(
                 name,
                 u"CREATE SCHEMA dbo;\n"
                 "CREATE TABLE dbo.kala (id integer PRIMARY KEY, name text NOT NULL);\n"
                 "INSERT INTO dbo.kala VALUES (1, 'پيچ'), (2, 'مهره');\n"
                 "CREATE TABLE dbo.bulk (id integer PRIMARY KEY, v text NOT NULL);\n"
                 "INSERT INTO dbo.bulk SELECT g, md5(g::text) FROM generate_series(1, 5000) g;\n"
                 "CREATE FUNCTION dbo.restore_gate() RETURNS boolean LANGUAGE sql VOLATILE\n"
                 "  AS $$ SELECT true FROM (SELECT pg_advisory_xact_lock_shared(%1)) g $$;\n"
                 "CREATE TABLE dbo.gated (k integer PRIMARY KEY CHECK (dbo.restore_gate()));\n"
                 "INSERT INTO dbo.gated VALUES (1), (2);\n"_s.arg(kRestoreGate),
                 &out),
             qPrintable(out));
}

void TestRestoreRace::backupTo(const QString &database, const QString &file)
{
    ServerProcedures procs(TestServer::instance().params());
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = database;
    b.BackupFileName = file;
    const BackupRestoreReply reply = procs.Db_Backup_Restore(b);
    QVERIFY2(reply.ok(), qPrintable(reply.message));
}

// A login of another program, with what its recovery did.
void TestRestoreRace::loginOnce(QString *log)
{
    ChildRun login;
    QVERIFY(login.start({u"login"_s}).isEmpty());
    QCOMPARE(login.waitForLine(u"logins"_s), u"1"_s);
    QVERIFY(login.ended());
    if (log)
        *log = login.output();
}

// Held in the restore's new database, the gate stops pg_restore at the
// gated table's rows; the restore is let go from its hold at "created".
void TestRestoreRace::holdGate(ChildRun &restore)
{
    const QString work = runSql(u"postgres"_s, u"SELECT datname FROM pg_database "
                                               "WHERE datname LIKE 'varskad\\_restore\\_%'"_s);
    QVERIFY(!work.isEmpty());
    QSqlDatabase locker = TestServer::instance().connect(m_gateName, work);
    m_gate = std::make_unique<QSqlQuery>(locker);
    QVERIFY(m_gate->exec(u"SELECT pg_advisory_lock(%1)"_s.arg(kRestoreGate)));
    restore.letGo();
    QVERIFY2(restore.waitForLine(u"tool"_s).toLongLong() > 0, qPrintable(restore.output()));
    QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                                   "WHERE l.locktype = 'advisory' AND NOT l.granted AND d.datname = %1"_s.arg(
                                       Pg::quoteLiteral(work)))
                                 > 0,
                             kWaitMs);
}

void TestRestoreRace::openGate()
{
    m_gate.reset();
    Pg::close(m_gateName);
}

// Nothing of a restore is left: no open journal row, no working or set-aside
// database, no restore login, no restore's lock.
bool TestRestoreRace::leftAlone(const QString &database)
{
    return count(u"SELECT count(*) FROM msdb.restore_swap WHERE target_name = %1 AND state NOT IN ('done', 'undone')"_s
                     .arg(Pg::quoteLiteral(database)),
                 u"CentralDB"_s)
               == 0
           && count(u"SELECT count(*) FROM pg_database WHERE datname LIKE 'varskad\\_%'"_s) == 0
           && count(u"SELECT count(*) FROM pg_roles WHERE rolname ~ '^varskad_restore_[0-9]+$'"_s) == 0
           && count(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid::bigint = %1"_s.arg(
                  kRestoreLockClass))
                  == 0;
}

qint64 TestRestoreRace::lastSwap(const QString &database)
{
    return count(u"SELECT max(swap_id) FROM msdb.restore_swap WHERE target_name = %1"_s.arg(Pg::quoteLiteral(database)),
                 u"CentralDB"_s);
}

// A login's recovery while the restore is held right after its journal row
// is written does not close the row; killed later, in the middle of its
// data, the restore leaves its database and login to the next recovery.
void TestRestoreRace::pausedRestoreKeepsItsJournal()
{
    REQUIRE_TEST_SERVER();
    const QString db = u"Acc2101"_s;
    makePeriod(db);
    const QString file = m_files.filePath(db + u".dat"_s);
    backupTo(db, file);
    runSql(db, u"INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const QString old = periodData(db);

    ChildRun restore;
    QVERIFY(restore.start({u"restore"_s, u"journal,created"_s, db, file, m_folder}).isEmpty());
    QCOMPARE(restore.waitForLine(u"at"_s), u"journal"_s);
    const QString openRow = u"SELECT count(*) FROM msdb.restore_swap WHERE target_name = %1 AND state = 'restoring'"_s
                                .arg(Pg::quoteLiteral(db));
    loginOnce();
    QCOMPARE(count(u"SELECT count(*) FROM msdb.restore_swap WHERE target_name = %1 AND state = 'undone'"_s.arg(
                       Pg::quoteLiteral(db)),
                   u"CentralDB"_s),
             0);
    restore.letGo();
    QCOMPARE(restore.waitForLine(u"at"_s), u"created"_s);
    QCOMPARE(count(openRow, u"CentralDB"_s), 1);
    const qint64 id = lastSwap(db);
    const QString work = u"varskad_restore_%1"_s.arg(id);
    // A login while the restore runs leaves it alone too.
    loginOnce();
    QCOMPARE(count(openRow, u"CentralDB"_s), 1);
    holdGate(restore);
    QCOMPARE(count(u"SELECT count(*) FROM pg_database WHERE datname = %1"_s.arg(Pg::quoteLiteral(work))), 1);
    QCOMPARE(count(u"SELECT count(*) FROM pg_roles WHERE rolname = %1"_s.arg(Pg::quoteLiteral(work))), 1);

    restore.process().kill();
    QVERIFY(restore.ended());
    QVERIFY(restore.waitForLine(u"result"_s).isEmpty());
    openGate();
    QTRY_COMPARE_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                    "AND classid::bigint = %1 AND objid::bigint = %2"_s.arg(kRestoreLockClass)
                                        .arg(id)),
                              0, kWaitMs);
    QString log;
    loginOnce(&log);
    QVERIFY2(log.contains(u"restore %1: dropped the half-restored database %2"_s.arg(id).arg(work)), qPrintable(log));
    QVERIFY(leftAlone(db));
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT state FROM msdb.restore_swap WHERE swap_id = %1"_s.arg(id)), u"undone"_s);
    QCOMPARE(periodData(db), old);
}

// Two restores of one period started together: one runs (held once its
// database is made), the other is refused before it runs pg_restore.
void TestRestoreRace::secondRestoreRefusedAtOnce()
{
    REQUIRE_TEST_SERVER();
    const QString db = u"Acc2102"_s;
    makePeriod(db);
    const QString file = m_files.filePath(db + u".dat"_s);
    backupTo(db, file);
    for (int pair = 0; pair < 3; ++pair) {
        ChildRun first, second;
        QVERIFY(first.start({u"restore"_s, u"created"_s, db, file, m_folder}).isEmpty());
        QVERIFY(second.start({u"restore"_s, u"created"_s, db, file, m_folder}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(first.process().state() == QProcess::NotRunning
                                     || second.process().state() == QProcess::NotRunning,
                                 kWaitMs);
        ChildRun &refused = first.process().state() == QProcess::NotRunning ? first : second;
        ChildRun &running = &refused == &first ? second : first;
        QCOMPARE(refused.waitForLine(u"result"_s).toInt(), BackupResult::InUseReplace);
        QCOMPARE(refused.waitForLine(u"message"_s), kRunning);
        QVERIFY2(!refused.output().contains(u"tool "_s), qPrintable(refused.output()));
        QVERIFY2(!refused.output().contains(u"at "_s), qPrintable(refused.output()));
        QCOMPARE(running.waitForLine(u"at"_s), u"created"_s);
        running.letGo();
        QCOMPARE(running.waitForLine(u"result"_s).toInt(), BackupResult::Done);
        QVERIFY(running.ended());
        QVERIFY(leftAlone(db));
    }
}

// Six other programs log in over and over while restores of one period are
// killed at each of their steps, or run to the end.
void TestRestoreRace::restoresUnderLogins()
{
    REQUIRE_TEST_SERVER();
    const QString db = u"Acc2103"_s;
    makePeriod(db);
    const QString fileA = m_files.filePath(u"a.dat"_s);
    const QString fileB = m_files.filePath(u"b.dat"_s);
    backupTo(db, fileA);
    const QString dataA = periodData(db);
    runSql(db, u"INSERT INTO dbo.kala VALUES (999, 'later'); DELETE FROM dbo.bulk WHERE id % 7 = 0"_s);
    backupTo(db, fileB);
    const QString dataB = periodData(db);
    QVERIFY(dataA != dataB);

    const QString stop = m_files.filePath(u"stop"_s);
    std::vector<std::unique_ptr<ChildRun>> logins;
    for (int i = 0; i < 6; ++i) {
        logins.push_back(std::make_unique<ChildRun>());
        QVERIFY(logins.back()->start({u"logins"_s, stop}).isEmpty());
    }
    // Where each restore is killed; empty: it runs to the end.
    const QStringList points{u"journal"_s, u"created"_s, u"tool"_s,  u"restored"_s,
                             u"swap"_s,    u"inplace"_s, QString(), QString()};
    QList<qint64> finished;
    for (const QString &point : points) {
        const QString before = periodData(db);
        QVERIFY(before == dataA || before == dataB);
        const bool toB = before == dataA;
        ChildRun restore;
        const QString holds = point == u"tool"_s ? u"created"_s : point;
        QVERIFY(restore.start({u"restore"_s, holds, db, toB ? fileB : fileA, m_folder}).isEmpty());
        if (point.isEmpty()) {
            const QString result = restore.waitForLine(u"result"_s);
            QVERIFY2(result.toInt() == BackupResult::Done && !result.isEmpty(), qPrintable(restore.output()));
            QVERIFY(restore.ended());
            finished << lastSwap(db);
        } else {
            QCOMPARE(restore.waitForLine(u"at"_s), holds);
            if (point == u"tool"_s)
                holdGate(restore);
            restore.process().kill();
            QVERIFY(restore.ended());
            openGate();
        }
        // The logins put right what the killed restore left.
        QTRY_VERIFY_WITH_TIMEOUT(leftAlone(db), kWaitMs);
        const bool isNew = point.isEmpty() || point == u"inplace"_s;
        QCOMPARE(periodData(db), isNew ? (toB ? dataB : dataA) : before);
    }

    QFile(stop).open(QIODevice::WriteOnly);
    for (const auto &login : logins) {
        QVERIFY2(login->waitForLine(u"logins"_s).toInt() > 0, qPrintable(login->output()));
        QVERIFY(login->ended());
        // A finished restore dropped the database it replaced itself.
        for (const qint64 id : std::as_const(finished))
            QVERIFY2(!login->output().contains(u"restore %1:"_s.arg(id)), qPrintable(login->output()));
    }
}

CHILDRUN_TEST_MAIN(TestRestoreRace, runChild)

#include "tst_restorerace.moc"
