// Backups and restores cut short at several points: the program killed
// (kill -9 of a child that runs the work as the program does), the server
// restarted at once, or the backup folder full (a file-size limit on the
// child, which its tools inherit). The old data and the older backup files
// stay as they were, the failure is reported, the next start leaves nothing
// behind, and the same work then runs.
#include "childrun.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "platform/serverprocedures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString BackupPassword = u"رمز 7-ي"_s;
// Key of the advisory lock that holds a restore in the middle of its data.
constexpr int kRestoreGate = 7009;
constexpr int kWaitMs = ChildRun::kWaitMs;

enum Fault { Kill, Restart, DiskFull };

// ---- The child: one backup or one restore, held at a point when asked.

// args: --child, backup|restore, point, database, file, folder, file size limit
int runChild(const QStringList &args)
{
    const QString kind = args.value(2);
    const QString point = args.value(3);
    const qint64 limit = args.value(7).toLongLong();
    if (limit > 0) {
        // A full disk fails a write with an error, never with a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    ConnectionParams params = ChildRun::serverParams();
    params.database = u"CentralDB"_s;
    const QString password = qEnvironmentVariable("VARSKAD_CHILD_BACKUP_PASSWORD");

    ServerProcedures procs(params);
    bool toldTool = false;
    procs.setProgressHook([&](const ProcProgress &p) {
        if (p.toolPid > 0 && !toldTool) {
            toldTool = true;
            std::printf("tool %lld\n", static_cast<long long>(p.toolPid));
            std::fflush(stdout);
            // Held before it reads anything of the tool's output.
            if (kind == u"backup"_s && point == u"tool"_s)
                ChildRun::holdAt("tool");
        }
        return true;
    });
    procs.setBackupStepHook([&](BackupStep) {
        if (point == u"commit"_s)
            ChildRun::holdAt("commit");
        return true;
    });
    procs.setRestoreStepHook([&](RestoreStep step) {
        if ((step == RestoreStep::NewDatabaseCreated && (point == u"created"_s || point == u"tool"_s))
            || (step == RestoreStep::DataRestored && point == u"restored"_s)
            || (step == RestoreStep::OldRenamedAside && point == u"swap"_s))
            ChildRun::holdAt("step");
        return true;
    });
    BackupRestoreParams p;
    p.BackupFileName = args.value(5);
    if (kind == u"backup"_s) {
        p.Flag = 1;
        p.SourceDBName = args.value(4);
    } else {
        p.Flag = 5;
        p.DBName = u"Acc"_s;
        p.DestDBName = args.value(4);
        p.DestFilePath = args.value(6);
    }
    const BackupRestoreReply reply = password.isEmpty() ? procs.Db_Backup_Restore(p)
                                                        : procs.Db_Backup_Restore_WithPassword(p, password);
    std::printf("result %d\nmessage %s\n", reply.Result, qPrintable(QString(reply.message).replace(u'\n', u' ')));
    std::fflush(stdout);
    return reply.ok() ? 0 : 1;
}

// ---- Looks at the server and the files.

QString runSql(const QString &database, const QString &sql)
{
    return TestServer::instance().psqlText(database, sql);
}

int count(const QString &sql, const QString &database = u"postgres"_s)
{
    return runSql(database, sql).toInt();
}

// All the data of a period database, as one text.
QString periodData(const QString &database)
{
    return runSql(database, u"SELECT (SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM dbo.kala) || '|' || "
                            "(SELECT count(*) || ':' || md5(string_agg(v, '' ORDER BY id)) FROM dbo.bulk) || '|' || "
                            "(SELECT string_agg(k::text, ',' ORDER BY k) FROM dbo.gated)"_s);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool processGone(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestBackupFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void interruptedWork_data();
    void interruptedWork();

private:
    void makePeriod(const QString &name);
    void nextStart();

    ChildRun m_child;
    QString m_tablespaceDir;
    int m_counter = 0;
};

void TestBackupFaults::initTestCase()
{
    REQUIRE_TEST_SERVER();
    // The folder of restored period databases belongs to the server's account.
    QString error;
    m_tablespaceDir = TestServer::instance().makeServerFolder(u"vkbf"_s, &error);
    QVERIFY2(!m_tablespaceDir.isEmpty(), qPrintable(error));
}

void TestBackupFaults::cleanup()
{
    m_child.stop();
    // A restore's replaced database is dropped after it returned.
    WaitForSetAsideDrops();
    const QString names = runSql(u"postgres"_s, u"SELECT string_agg(datname, E'\\n') FROM pg_database "
                                                "WHERE datname LIKE 'Acc%' OR datname LIKE 'varskad\\_%'"_s);
    for (const QString &name : names.split(u'\n', Qt::SkipEmptyParts))
        runSql(u"postgres"_s, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name)));
}

void TestBackupFaults::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    const QString spaces = runSql(u"postgres"_s, u"SELECT string_agg(spcname, E'\\n') FROM pg_tablespace "
                                                 "WHERE spcname LIKE 'varskad\\_%'"_s);
    for (const QString &space : spaces.split(u'\n', Qt::SkipEmptyParts))
        runSql(u"postgres"_s, u"DROP TABLESPACE %1"_s.arg(Pg::quoteIdent(space)));
    if (!m_tablespaceDir.isEmpty())
        QDir(m_tablespaceDir).removeRecursively();
}

// A small period database with a link, a read-only default, a table large
// enough that its dump outgrows a pipe, and a table whose rows are checked
// by a function that waits while the restore gate is held.
void TestBackupFaults::makePeriod(const QString &name)
{
    QString out;
    QVERIFY2(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(name)), &out),
             qPrintable(out));
    QVERIFY2(TestServer::instance().psql(
                 name,
                 u"CREATE SCHEMA dbo;\n"
                 "CREATE TABLE dbo.kala (id integer PRIMARY KEY, name text NOT NULL);\n"
                 "INSERT INTO dbo.kala VALUES (1, 'پيچ'), (2, 'مهره'), (3, 'واشر');\n"
                 "CREATE TABLE dbo.bulk (id integer PRIMARY KEY, v text NOT NULL);\n"
                 "INSERT INTO dbo.bulk SELECT g, md5(g::text) || md5((g * 7)::text) FROM generate_series(1, 60000) g;\n"
                 "CREATE FUNCTION dbo.restore_gate() RETURNS boolean LANGUAGE sql VOLATILE\n"
                 "  AS $$ SELECT true FROM (SELECT pg_advisory_xact_lock_shared(%1)) g $$;\n"
                 "CREATE TABLE dbo.gated (k integer PRIMARY KEY CHECK (dbo.restore_gate()));\n"
                 "INSERT INTO dbo.gated VALUES (1), (2);\n"
                 "CREATE EXTENSION postgres_fdw;\n"
                 "CREATE SERVER centraldb FOREIGN DATA WRAPPER postgres_fdw "
                 "  OPTIONS (host '/nowhere', port '1', dbname 'CentralDB');\n"
                 "CREATE FOREIGN TABLE dbo.usertool (utl01 smallint) SERVER centraldb "
                 "  OPTIONS (schema_name 'public', table_name 'usertool');\n"_s.arg(kRestoreGate),
                 &out),
             qPrintable(out));
    QVERIFY2(TestServer::instance().psql(u"postgres"_s,
                                         u"ALTER DATABASE %1 SET default_transaction_read_only = on"_s.arg(
                                             Pg::quoteIdent(name)),
                                         &out),
             qPrintable(out));
}

// What the program does after it connects at its next start.
void TestBackupFaults::nextStart()
{
    RecordingMessenger messenger;
    TCentralDm dm(messenger);
    QVERIFY(dm.ConnectCentralDb(TestServer::instance().params()));
    dm.RecoverInterruptedWork();
}

void TestBackupFaults::interruptedWork_data()
{
    QTest::addColumn<QString>("run");      // backup or restore
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("fault");

    const QString backup = u"backup"_s;
    const QString restore = u"restore"_s;
    // pg_dump waits for a table that the test holds.
    QTest::newRow("backup, early, killed") << backup << false << u"early"_s << int(Kill);
    QTest::newRow("backup, early, server restart") << backup << false << u"early"_s << int(Restart);
    // pg_dump in the middle of its data, its output held by the program.
    QTest::newRow("backup, mid-tool, killed") << backup << true << u"tool"_s << int(Kill);
    QTest::newRow("backup, mid-tool, server restart") << backup << true << u"tool"_s << int(Restart);
    // The dump is whole under its hidden name, not yet in place.
    QTest::newRow("backup, before the rename, killed") << backup << false << u"commit"_s << int(Kill);
    QTest::newRow("backup, before the rename, server restart") << backup << true << u"commit"_s << int(Restart);
    // The folder is full from the first bytes, half-way, or at the last bytes.
    for (const bool encrypted : {false, true}) {
        const char *kind = encrypted ? "encrypted" : "plain";
        for (const char *where : {"start", "middle", "end"})
            QTest::addRow("backup, %s, disk full at the %s", kind, where) << backup << encrypted << QString::fromLatin1(where)
                                                                       << int(DiskFull);
    }
    // The new database made; pg_restore in the middle of the data; the new
    // database whole, before the swap; between the two renames of the swap.
    for (const int fault : {int(Kill), int(Restart)}) {
        const char *how = fault == Kill ? "killed" : "server restart";
        QTest::addRow("restore, early, %s", how) << restore << false << u"created"_s << fault;
        QTest::addRow("restore, mid-tool, %s", how) << restore << true << u"tool"_s << fault;
        QTest::addRow("restore, before the swap, %s", how) << restore << true << u"restored"_s << fault;
        QTest::addRow("restore, at the swap, %s", how) << restore << false << u"swap"_s << fault;
    }
}

void TestBackupFaults::interruptedWork()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, run);
    QFETCH(bool, encrypted);
    QFETCH(QString, point);
    QFETCH(int, fault);
    const bool isBackup = run == u"backup"_s;
    const QString password = encrypted ? BackupPassword : QString();
    const QString db = u"Acc%1"_s.arg(1500 + ++m_counter);
    makePeriod(db);
    QTemporaryDir folder;
    QTemporaryDir tmp;
    QVERIFY(folder.isValid() && tmp.isValid());
    const QString file = folder.filePath(db + u".dat"_s);
    const QString other = folder.filePath(u"other.dat"_s);
    ServerProcedures procs(TestServer::instance().params());
    const auto backupTo = [&](const QString &path) {
        BackupRestoreParams b;
        b.Flag = 1;
        b.SourceDBName = db;
        b.BackupFileName = path;
        return procs.Db_Backup_Restore_WithPassword(b, password);
    };
    const auto restoreParams = [&] {
        BackupRestoreParams r;
        r.Flag = 5;
        r.DBName = u"Acc"_s;
        r.DestDBName = db;
        r.DestFilePath = m_tablespaceDir;
        r.BackupFileName = file;
        return r;
    };

    // An older backup of the same name and another one beside it; for a
    // restore, the file to restore, made before the period changed.
    QVERIFY(backupTo(file).ok());
    QVERIFY(backupTo(other).ok());
    const QString inFile = periodData(db);
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const QString old = periodData(db);
    QVERIFY(old != inFile);
    const QByteArray olderFile = fileBytes(file);
    const QByteArray otherFile = fileBytes(other);
    const int spacesBefore = count(u"SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'varskad\\_%'"_s);

    qint64 limit = 0;
    if (fault == DiskFull) {
        // As large as this backup will be.
        QTemporaryDir scratch;
        QVERIFY(backupTo(scratch.filePath(u"size.dat"_s)).ok());
        const qint64 size = QFileInfo(scratch.filePath(u"size.dat"_s)).size();
        limit = point == u"start"_s ? 4096 : point == u"middle"_s ? size / 2 : size - 1;
    }
    // pg_dump waits for this lock for as long as the test holds it.
    std::unique_ptr<QSqlQuery> lock;
    const QString lockName = u"faults-lock"_s;
    const auto closeLock = [&] {
        lock.reset();
        Pg::close(lockName);
    };
    if (isBackup && point == u"early"_s) {
        QSqlDatabase locker = TestServer::instance().connect(lockName, db);
        lock = std::make_unique<QSqlQuery>(locker);
        QVERIFY(lock->exec(u"BEGIN"_s));
        QVERIFY(lock->exec(u"LOCK TABLE dbo.kala IN ACCESS EXCLUSIVE MODE"_s));
    }

    // Whatever the program keeps in the temporary folder lands in tmp.
    const QString started = m_child.start({run, point, db, file, m_tablespaceDir, QString::number(limit)},
                                          {{u"VARSKAD_CHILD_BACKUP_PASSWORD"_s, password}, {u"TMPDIR"_s, tmp.path()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    qint64 toolPid = 0;
    if (fault != DiskFull) {
        if (isBackup) {
            toolPid = m_child.waitForLine(u"tool"_s).toLongLong();
            QVERIFY2(toolPid > 0, qPrintable(m_child.output()));
        }
        if (isBackup && point == u"early"_s) {
            QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                                           "WHERE NOT l.granted AND d.datname = %1"_s.arg(Pg::quoteLiteral(db)))
                                         > 0,
                                     kWaitMs);
        } else if (isBackup && point == u"tool"_s) {
            QCOMPARE(m_child.waitForLine(u"at"_s), u"tool"_s);
            // pg_dump is in the middle of the large table's data.
            QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_stat_activity WHERE datname = %1 "
                                           "AND application_name = 'pg_dump' AND query LIKE 'COPY dbo.bulk%%'"_s.arg(
                                               Pg::quoteLiteral(db)))
                                         > 0,
                                     kWaitMs);
        } else {
            QVERIFY2(!m_child.waitForLine(u"at"_s).isEmpty(), qPrintable(m_child.output()));
        }
        if (!isBackup && point == u"tool"_s) {
            // Held in the new database, the gate stops pg_restore at that table's rows.
            const QString work = runSql(u"postgres"_s, u"SELECT datname FROM pg_database "
                                                       "WHERE datname LIKE 'varskad\\_restore\\_%'"_s);
            QVERIFY(!work.isEmpty());
            QSqlDatabase locker = TestServer::instance().connect(lockName, work);
            lock = std::make_unique<QSqlQuery>(locker);
            QVERIFY(lock->exec(u"SELECT pg_advisory_lock(%1)"_s.arg(kRestoreGate)));
            m_child.letGo();
            toolPid = m_child.waitForLine(u"tool"_s).toLongLong();
            QVERIFY2(toolPid > 0, qPrintable(m_child.output()));
            QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                                           "WHERE l.locktype = 'advisory' AND NOT l.granted AND d.datname = %1"_s.arg(
                                               Pg::quoteLiteral(work)))
                                         > 0,
                                     kWaitMs);
        }
    }

    switch (fault) {
    case Kill:
        m_child.process().kill();
        QVERIFY(m_child.ended());
        // The run did not finish; it said nothing of success.
        QCOMPARE(m_child.process().exitStatus(), QProcess::CrashExit);
        QVERIFY(m_child.waitForLine(u"result"_s).isEmpty());
        break;
    case Restart: {
        // The gate's session goes with the server.
        QVERIFY2(TestServer::instance().restartImmediately(), qPrintable(TestServer::instance().error()));
        closeLock();
        m_child.letGo();
        const QString result = m_child.waitForLine(u"result"_s);
        const QString message = m_child.waitForLine(u"message"_s);
        QVERIFY(m_child.ended());
        QCOMPARE(m_child.process().exitStatus(), QProcess::NormalExit);
        if (isBackup && point == u"commit"_s) {
            // The dump was whole before the server went: the backup stands,
            // its history written over a new connection.
            QCOMPARE(result.toInt(), BackupResult::Done);
            QCOMPARE(message, QString());
            QCOMPARE(m_child.process().exitCode(), 0);
        } else {
            QVERIFY2(result.toInt() != BackupResult::Done && !result.isEmpty(), qPrintable(m_child.output()));
            QVERIFY2(!message.isEmpty(), qPrintable(m_child.output()));
            QCOMPARE(m_child.process().exitCode(), 1);
        }
        break;
    }
    case DiskFull: {
        const QString result = m_child.waitForLine(u"result"_s);
        const QString message = m_child.waitForLine(u"message"_s);
        QVERIFY(m_child.ended());
        QCOMPARE(m_child.process().exitCode(), 1);
        QCOMPARE(result.toInt(), BackupResult::Failed);
        QVERIFY2(!message.isEmpty(), qPrintable(m_child.output()));
        // The reason in the program's words.
        QVERIFY2(message.contains(u"نسخه پشتيبان"_s) || message.startsWith(u"pg_dump:"_s), qPrintable(message));
        break;
    }
    }
    closeLock();
    const bool stands = isBackup && fault == Restart && point == u"commit"_s;
    // The older backup files are as they were (unless this one was whole).
    if (!stands)
        QCOMPARE(fileBytes(file), olderFile);
    QCOMPARE(fileBytes(other), otherFile);
    // The tool ended with the program.
    if (toolPid > 0)
        QTRY_VERIFY_WITH_TIMEOUT(processGone(toolPid), kWaitMs);

    // The killed program's sessions, and its tools', end a moment after it.
    // Only client sessions count: the server's own autovacuum worker, which
    // goes over the freshly written period and its restored copy, is no
    // session of the program and on a busy machine may still be at work.
    QTRY_COMPARE_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                                    "AND (datname = %1 OR datname LIKE 'varskad\\_%%')"_s.arg(Pg::quoteLiteral(db))),
                              0, 3 * kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid::bigint = %1"_s
                                        .arg(qint64(0x564B5253))),
                              0, kWaitMs);
    nextStart();
    QCOMPARE(periodData(db), old);
    QCOMPARE(runSql(u"postgres"_s, u"SELECT string_agg(datname, ',') FROM pg_database "
                                   "WHERE datname LIKE 'varskad\\_%'"_s),
             QString());
    QCOMPARE(count(u"SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'varskad\\_%'"_s), spacesBefore);
    QCOMPARE(count(u"SELECT count(*) FROM msdb.restore_swap WHERE state NOT IN ('done', 'undone')"_s, u"CentralDB"_s),
             0);
    QCOMPARE(count(u"SELECT count(*) FROM pg_roles WHERE rolname ~ '^varskad_restore_[0-9]+$'"_s), 0);
    // No password file, no list of a restore, nothing else of the program's.
    QCOMPARE(entries(tmp.path()), QStringList());
    // No hidden file of a killed writer is left in the backup folder.
    const QStringList files{db + u".dat"_s, u"other.dat"_s};
    QCOMPARE(entries(folder.path()), files);

    // The same work again.
    if (isBackup) {
        const BackupRestoreReply again = backupTo(file);
        QVERIFY2(again.ok(), qPrintable(again.message));
        BackupRestoreParams list;
        list.Flag = 4;
        list.BackupFileName = file;
        const BackupRestoreReply listed = procs.Db_Backup_Restore_WithPassword(list, password);
        QVERIFY2(listed.ok(), qPrintable(listed.message));
        QCOMPARE(listed.files.value(0).LogicalName, db);
    } else {
        const BackupRestoreReply again = procs.Db_Backup_Restore_WithPassword(restoreParams(), password);
        QVERIFY2(again.ok(), qPrintable(again.message));
        QCOMPARE(periodData(db), inFile);
    }
    QCOMPARE(entries(folder.path()), files);
}

CHILDRUN_TEST_MAIN(TestBackupFaults, runChild)

#include "tst_backupfaults.moc"
