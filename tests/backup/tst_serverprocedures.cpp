/*
 * Runs backups, restores, reindexing, connection listing and the recovery of interrupted restores
 * against a live PostgreSQL test server. Tests build small period databases with makePeriod, act
 * on them through ServerProcedures or RecoverInterruptedRestores, then compare the rows as text,
 * the working databases left behind and the journal rows in CentralDB. Tests reuse database names,
 * which works because cleanup drops the databases and empties the journal and history tables after
 * each run. A restore is refused while a session is in its database, so the SQL helpers wait for
 * their own sessions to end. Started with a certain environment variable, the program is instead a
 * child that begins one backup and kills itself.
 */
#include "testserver.h"

#include "platform/backupcrypto.h"
#include "platform/clock.h"
#include "platform/pgtools.h"
#include "platform/serverprocedures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <thread>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A clock that stands still, so the start time of a backup in the history can be compared for
// equality. It has whole seconds only, so no fraction can be lost on the way through the database.
class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 4), QTime(14, 5, 37)); }
};

// Persian letters, a space and a hyphen: the password tests also cover text outside ASCII. It has
// 8 characters, under the limit of 20 that the parameter test checks.
const QString BackupPassword = u"رمز يك-2"_s;

// psql with its session named so that its end is awaited: the server
// process ends a moment after psql exits, and a restore started right then
// would find the database still in use.
bool psqlSettled(const QString &database, const QString &sql, QString *out)
{
    // The counter gives each call a tag of its own (vkt-sql-1, vkt-sql-2 and so on), so the wait
    // below cannot take the session of another call for this one.
    static int runs = 0;
    const QString tag = Pg::quoteLiteral(u"vkt-sql-%1"_s.arg(++runs));
    // The SET goes first in the same session, so the tag is in place while the caller's SQL runs.
    const bool ok = TestServer::instance().psql(database, u"SET application_name = %1;\n"_s.arg(tag) + sql, out);
    QString waited;
    // At most 1500 looks of 0.02 s, about 30 s. The block is one transaction, and PostgreSQL keeps
    // a snapshot of its activity view for a whole transaction: without pg_stat_clear_snapshot each
    // look would show the same sessions as the first. When the looks run out the block ends
    // without an error.
    if (!TestServer::instance().psql(u"postgres"_s,
                                     u"DO $$ BEGIN FOR i IN 1..1500 LOOP PERFORM pg_stat_clear_snapshot();"
                                     " EXIT WHEN NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name = %1);"
                                     " PERFORM pg_sleep(0.02); END LOOP; END $$;"_s.arg(tag),
                                     &waited))
        qWarning("psql: %s", qPrintable(waited));
    // The result is that of the caller's SQL alone; a wait that failed only gives a warning.
    return ok;
}

// An SQL error is a warning here and does not fail the test. Where a change must have happened,
// the caller has to check it by reading the rows back.
QString runSql(const QString &database, const QString &sql)
{
    QString out;
    if (!psqlSettled(database, sql, &out))
        qWarning("psql: %s", qPrintable(out));
    return out.trimmed();
}

// The rows of a period database as one text, to compare before and after.
QString periodRows(const QString &database)
{
    // The order inside the aggregate makes equal rows give equal text. A fresh period reads as
    // three pairs from id 1 to 3, and the change that many tests make adds ",999:later" at the
    // end.
    return runSql(database, u"SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM dbo.kala"_s);
}

// Left once the drops that restores leave behind them have ended.
QStringList workDatabases()
{
    // Restores drop the replaced database after they return, so without this wait a list taken
    // right after a good restore could still hold its aside database.
    WaitForSetAsideDrops();
    const QString out = runSql(u"postgres"_s,
                               u"SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database "
                               "WHERE datname LIKE 'varskad\\_%'"_s);
    // Splitting an empty string gives a list with one empty entry, which would not equal the empty
    // QStringList the tests compare with.
    return out.isEmpty() ? QStringList() : out.split(u',');
}

// Counting always gives one row, so a missing database reads as "0" and cannot be mixed up with an
// empty answer.
bool databaseExists(const QString &name)
{
    return runSql(u"postgres"_s, u"SELECT count(*) FROM pg_database WHERE datname = %1"_s.arg(Pg::quoteLiteral(name)))
           == u"1"_s;
}

// A closed connection's server process ends a moment after the client lets go.
bool noSessionsIn(const QString &database)
{
    // Up to 200 looks with 25 ms between them, at least 5 s in all. The look runs in the postgres
    // database, so it does not count itself as a session of the database asked about.
    for (int i = 0; i < 200; ++i) {
        if (runSql(u"postgres"_s, u"SELECT count(*) FROM pg_stat_activity WHERE datname = %1"_s.arg(Pg::quoteLiteral(database)))
            == u"0"_s)
            return true;
        QThread::msleep(25);
    }
    return false;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. It also serves for
// files under /proc, which are read to their end whatever size they report.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate matters for the damaged files: a shorter content written over a longer one must not
// keep the old tail.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The unfinished file of a backup is hidden, and entryList leaves hidden files out unless asked;
// without QDir::Hidden the checks for leftovers would find nothing in any case.
QStringList leftoverParts(const QString &folder)
{
    return QDir(folder).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden);
}

} // namespace

// QTest runs the private slots as tests, with cleanup after each one and after each row of a _data
// table. The helpers use QVERIFY, which on failure returns from the helper only, so a test that
// cannot go on without the helper's work has to ask QTest::currentTestFailed itself.
class TestServerProcedures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void backupAndRestoreRoundTrip_data();
    void backupAndRestoreRoundTrip();
    void unreadableFileLeavesDatabase_data();
    void unreadableFileLeavesDatabase();
    void restoreRefusedWhileInUse_data();
    void restoreRefusedWhileInUse();
    void restorePassesItsSafetyBackupBy_data();
    void restorePassesItsSafetyBackupBy();
    void backupNamesItsSession();
    void restoreOfAnotherDatabase();
    void restoreRunsWithoutServerRights();
    void roleSettingsAreCarriedAsData();
    void swapInterruptedByServerRestart();
    void connectionDroppedBetweenBackups();
    void killedBackupLeavesNothing();
    void interruptedRestoreIsRecovered_data();
    void interruptedRestoreIsRecovered();
    void recoveryLeavesRunningRestore();
    void oldDatabaseDroppedAfterReturn();
    void failedBackupKeepsOlderFile_data();
    void failedBackupKeepsOlderFile();
    void parametersOverLimitAreRefused_data();
    void parametersOverLimitAreRefused();
    void olderClientToolsAreRefused();

    void reindexCoversEveryTable();
    void reindexRefusedWhileInUse();

    void monitorListsAndEndsConnections();

private:
    void makePeriod(const QString &name);
    void backedUpPeriod(ServerProcedures &procs, const QString &name, const QString &file, QString *rowsBefore);
    BackupRestoreReply call(ServerProcedures &procs, const BackupRestoreParams &p, const QString &password);
    BackupRestoreParams restoreParams(int flag, const QString &target, const QString &file) const;

    // One folder for the backup files of nearly all tests. A check for leftover .part files in it
    // therefore sees what earlier tests left there too.
    QTemporaryDir m_files;
    QString m_tablespaceDir;
    // ServerProcedures gets the address of this clock, so it has to outlive them; as a member it
    // outlives the objects that the tests make on their stack.
    FixedClock m_clock;
};

void TestServerProcedures::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_files.isValid());
    // The folder of the period databases belongs to the server's account.
    QString error;
    m_tablespaceDir = TestServer::instance().makeServerFolder(u"vkts"_s, &error);
    QVERIFY2(!m_tablespaceDir.isEmpty(), qPrintable(error));
}

void TestServerProcedures::cleanupTestCase()
{
    // PostgreSQL drops a tablespace only when it is empty. This runs after the last cleanup, which
    // has dropped the databases in it, and before the folder beneath is removed.
    const QString spaces = runSql(u"postgres"_s, u"SELECT string_agg(spcname, E'\\n') FROM pg_tablespace "
                                                 "WHERE spcname LIKE 'varskad\\_%'"_s);
    for (const QString &space : spaces.split(u'\n', Qt::SkipEmptyParts))
        runSql(u"postgres"_s, u"DROP TABLESPACE %1"_s.arg(Pg::quoteIdent(space)));
    // The folder name is empty when initTestCase did not get that far. QDir takes an empty path
    // for the current directory, so the check keeps removeRecursively away from it.
    if (!m_tablespaceDir.isEmpty())
        QDir(m_tablespaceDir).removeRecursively();
}

void TestServerProcedures::cleanup()
{
    // The drops that follow a restore run on after it returned; waiting first keeps this loop from
    // dropping a database that is already being dropped.
    WaitForSetAsideDrops();
    QStringList names;
    const QString out = runSql(u"postgres"_s,
                               u"SELECT string_agg(datname, E'\\n') FROM pg_database "
                               "WHERE datname LIKE 'Acc%' OR datname LIKE 'varskad\\_%'"_s);
    if (!out.isEmpty())
        names = out.split(u'\n');
    // FORCE ends sessions that a failed test left open, which would otherwise block the drop and
    // carry the database over into the next test.
    for (const QString &name : std::as_const(names))
        runSql(u"postgres"_s, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name)));
    // Tests compare exact numbers of history entries and of restores handled by recovery, so a row
    // left by one test would make the next one fail.
    runSql(u"CentralDB"_s, u"TRUNCATE msdb.backupset, msdb.restorehistory, msdb.restore_swap"_s);
}

// A small period database: dbo tables with rows, a link to CentralDB and a
// foreign table over it, a read-only default and a comment.
void TestServerProcedures::makePeriod(const QString &name)
{
    QString out;
    // This session is in the postgres database, not in the period, so its end need not be awaited.
    // CREATE DATABASE also has to run on its own, outside a transaction block.
    QVERIFY2(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(name)), &out),
             qPrintable(out));
    // The server link gets a host and port that lead nowhere on purpose: after a restore they must
    // have been replaced by those of the test server. The table with a quote in its name and the
    // one in the public schema are there for the reindex test.
    QVERIFY2(psqlSettled(name,
                         u"CREATE SCHEMA dbo;\n"
                         "CREATE TABLE dbo.kala (id integer PRIMARY KEY, name text NOT NULL);\n"
                         "CREATE INDEX kala_name ON dbo.kala (name);\n"
                         "INSERT INTO dbo.kala VALUES (1, 'پيچ'), (2, 'مهره'), (3, 'واشر');\n"
                         "CREATE TABLE dbo.\"F_dKalaTakhfifGroupCenter\" (id serial PRIMARY KEY, g int);\n"
                         "INSERT INTO dbo.\"F_dKalaTakhfifGroupCenter\" (g) SELECT generate_series(1, 500);\n"
                         "CREATE TABLE dbo.\"we\"\"ird\" (k int PRIMARY KEY);\n"
                         "CREATE TABLE public.outside (k int PRIMARY KEY);\n"
                         "CREATE EXTENSION postgres_fdw;\n"
                         "CREATE SERVER centraldb FOREIGN DATA WRAPPER postgres_fdw "
                         "  OPTIONS (host '/nowhere', port '1', dbname 'CentralDB');\n"
                         "CREATE FOREIGN TABLE dbo.usertool (utl01 smallint) SERVER centraldb "
                         "  OPTIONS (schema_name 'public', table_name 'usertool');\n"_s,
                         &out),
             qPrintable(out));
    // Read-only becomes the default only after the tables are filled, since the inserts above
    // would be refused otherwise. For the same reason each later change to a period starts by
    // switching the default off in its own session.
    QVERIFY2(TestServer::instance().psql(u"postgres"_s,
                                         u"ALTER DATABASE %1 SET default_transaction_read_only = on;\n"
                                         "ALTER DATABASE %1 SET search_path = dbo, \"public\";\n"
                                         "COMMENT ON DATABASE %1 IS 'دوره 1403';"_s.arg(Pg::quoteIdent(name)),
                                         &out),
             qPrintable(out));
}

// A period backed up to `file`, then changed: *rowsBefore are its rows
// after the change, which a restore of the file undoes.
void TestServerProcedures::backedUpPeriod(ServerProcedures &procs, const QString &name, const QString &file,
                                          QString *rowsBefore)
{
    // The backup is taken before the insert, so the file holds three rows and *rowsBefore four. A
    // restore that did nothing can thus be told from one that worked.
    makePeriod(name);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = name;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    runSql(name, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    *rowsBefore = periodRows(name);
}

// Null, not empty, selects the plain procedure: u""_s is empty but not null and goes to the
// password variant. The data tables rely on this difference.
BackupRestoreReply TestServerProcedures::call(ServerProcedures &procs, const BackupRestoreParams &p,
                                              const QString &password)
{
    return password.isNull() ? procs.Db_Backup_Restore(p) : procs.Db_Backup_Restore_WithPassword(p, password);
}

// DBName is the base name that the database in the file has to match. In these tests flag 5
// replaces the target with any database of that base name, while flag 7 takes over an existing
// target only from a file of the same database.
BackupRestoreParams TestServerProcedures::restoreParams(int flag, const QString &target, const QString &file) const
{
    BackupRestoreParams p;
    p.Flag = flag;
    p.DBName = u"Acc"_s;
    p.DestDBName = target;
    p.DestFilePath = m_tablespaceDir;
    p.BackupFileName = file;
    return p;
}

void TestServerProcedures::backupAndRestoreRoundTrip_data()
{
    QTest::addColumn<QString>("password");   // null: the plain procedure
    QTest::newRow("plain procedure") << QString();
    // The password variant with an empty password is expected to write a plain archive: the test
    // asks for an encrypted file only when the password is not empty.
    QTest::newRow("password variant, empty password") << u""_s;
    QTest::newRow("password variant") << BackupPassword;
}

void TestServerProcedures::backupAndRestoreRoundTrip()
{
    QFETCH(QString, password);
    const QString db = u"Acc1403"_s;
    makePeriod(db);
    const QString before = periodRows(db);
    // The date in the name is that of the fixed clock in the Persian calendar: 4 May 2024 is
    // 1403-02-15.
    const QString file = m_files.filePath(u"C_Acc1403_1403-02-15_14-05.dat"_s);

    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    // No secret may be seen in a tool's arguments or environment.
    QStringList exposed;
    // The hook stays set for the whole test, so it looks at the tools of the backup, of the file
    // check and of the restore. toolPid is above zero only while a tool runs, and returning true
    // lets the work go on.
    procs.setProgressHook([&](const ProcProgress &p) {
        if (p.toolPid > 0) {
            const QByteArray cmdline = fileBytes(u"/proc/%1/cmdline"_s.arg(p.toolPid));
            const QByteArray environ = fileBytes(u"/proc/%1/environ"_s.arg(p.toolPid));
            // Both secrets are looked for in each run, as UTF-8 bytes. What is found is collected
            // and compared later, because QVERIFY leaves with a bare return and cannot stand in a
            // lambda that returns bool.
            for (const QString &secret : {TestServer::instance().password(), BackupPassword}) {
                if (cmdline.contains(secret.toUtf8()) || environ.contains(secret.toUtf8()))
                    exposed.append(secret);
            }
        }
        return true;
    });

    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = file;
    b.DescriptionFile = u"پشتيبان ورسكاد"_s;
    BackupRestoreReply r = call(procs, b, password);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY(QFileInfo(file).isFile());
    // Only the read bits of group and others are masked out and compared with none set; the
    // owner's rights are left open.
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(leftoverParts(m_files.path()), QStringList());
    // A plain archive of pg_dump's custom format begins with PGDMP. The two checks below say the
    // file is either encrypted or such an archive, according to the password.
    const QByteArray head = fileBytes(file).left(8);
    QCOMPARE(BackupCrypto::isEncrypted(head), !password.isEmpty());
    QCOMPARE(head.startsWith("PGDMP"), password.isEmpty());

    // History and file check.
    BackupRestoreParams h;
    // Flag 2 returns the backup history. Exactly one entry is expected because cleanup emptied the
    // table before this run.
    h.Flag = 2;
    h.SourceDBName = db;
    r = procs.Db_Backup_Restore(h);
    QVERIFY(r.ok());
    QCOMPARE(r.backups.size(), 1);
    QCOMPARE(r.backups[0].database_name, db);
    QCOMPARE(r.backups[0].physical_device_name, file);
    QCOMPARE(r.backups[0].backup_size, QFileInfo(file).size());
    QCOMPARE(r.backups[0].description, b.DescriptionFile);
    QCOMPARE(r.backups[0].backup_start_date, m_clock.now());

    BackupRestoreParams f;
    // Flag 4 reads what is in a file without restoring it; the name it reports is that of the
    // database the backup was taken from.
    f.Flag = 4;
    f.BackupFileName = file;
    r = call(procs, f, password);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.files.size(), 1);
    QCOMPARE(r.files[0].LogicalName, db);
    QVERIFY(r.files[0].LogicalName.startsWith(u"Acc"_s));
    if (!password.isEmpty()) {
        // The plain procedure cannot read an encrypted file.
        QCOMPARE(procs.Db_Backup_Restore(f).Result, BackupResult::Unreadable);
    }

    // Later changes are undone by the restore.
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    // Guards the test itself: had the insert failed, which runSql only warns of, the rows would
    // equal the old ones and the check after the restore would pass even if nothing was restored.
    QVERIFY(periodRows(db) != before);
    const QString ownerBefore = runSql(u"postgres"_s, u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'Acc1403'"_s);

    r = call(procs, restoreParams(5, db, file), password);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(periodRows(db), before);
    QCOMPARE(workDatabases(), QStringList());
    QCOMPARE(exposed, QStringList());

    // The database keeps its settings, owner and comment, lives in the
    // tablespace of the folder, and its links point at this server.
    const QString settings = runSql(u"postgres"_s,
                                    u"SELECT array_to_string(setconfig, '|') FROM pg_db_role_setting s "
                                    "JOIN pg_database d ON d.oid = s.setdatabase WHERE d.datname = 'Acc1403'"_s);
    // Both settings belong to the database and not to its data, so the new database has them only
    // if the restore carried them over. PostgreSQL stores the search path without the quotes that
    // public does not need, hence the text in the next check.
    QVERIFY2(settings.contains(u"default_transaction_read_only=on"_s), qPrintable(settings));
    QVERIFY2(settings.contains(u"search_path=dbo, public"_s), qPrintable(settings));
    QCOMPARE(runSql(u"postgres"_s, u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'Acc1403'"_s),
             ownerBefore);
    QCOMPARE(runSql(u"postgres"_s, u"SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = 'Acc1403'"_s),
             u"دوره 1403"_s);
    QCOMPARE(runSql(u"postgres"_s, u"SELECT pg_tablespace_location(dattablespace) FROM pg_database WHERE datname = 'Acc1403'"_s),
             m_tablespaceDir);
    QCOMPARE(runSql(db, u"SHOW default_transaction_read_only"_s), u"on"_s);
    // The options are sorted because their order in the array carries no meaning. The expected
    // text is dbname, host, port, with the dead host and port of makePeriod replaced.
    const QString link = runSql(db, u"SELECT array_to_string(ARRAY(SELECT unnest(srvoptions) ORDER BY 1), ' ') "
                                    "FROM pg_foreign_server WHERE srvname = 'centraldb'"_s);
    QCOMPARE(link, u"dbname=CentralDB host=%1 port=%2"_s.arg(TestServer::instance().socketDir())
                       .arg(TestServer::instance().port()));

    BackupRestoreParams rh;
    // Flag 6 returns the restore history. No database is named, and the one entry expected is the
    // restore made above.
    rh.Flag = 6;
    rh.SourceDBName = QString();
    r = procs.Db_Backup_Restore(rh);
    QVERIFY(r.ok());
    QCOMPARE(r.restores.size(), 1);
    QCOMPARE(r.restores[0].destination_database_name, db);
    QCOMPARE(r.restores[0].physical_device_name, file);
    QCOMPARE(r.restores[0].description, b.DescriptionFile);
    QCOMPARE(r.restores[0].backup_size, QFileInfo(file).size());
    QVERIFY(r.restores[0].backup_start_date.isValid());
    // Checks number and state together: a second journal row would give "done,done", an unfinished
    // one another word.
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT string_agg(state, ',') FROM msdb.restore_swap"_s), u"done"_s);
}

// writtenWith and readWith go through call, so a null string means the plain procedure for that
// half. In each row the restore must end as Unreadable before the period is touched.
void TestServerProcedures::unreadableFileLeavesDatabase_data()
{
    QTest::addColumn<QString>("writtenWith");
    QTest::addColumn<QString>("readWith");
    QTest::addColumn<QString>("damage");   // "", "flip", "cut"
    QTest::newRow("wrong password") << BackupPassword << u"غلط"_s << QString();
    QTest::newRow("no password for an encrypted file") << BackupPassword << u""_s << QString();
    QTest::newRow("encrypted, a byte changed") << BackupPassword << BackupPassword << u"flip"_s;
    QTest::newRow("encrypted, cut off") << BackupPassword << BackupPassword << u"cut"_s;
    QTest::newRow("plain, cut off") << QString() << QString() << u"cut"_s;
}

void TestServerProcedures::unreadableFileLeavesDatabase()
{
    QFETCH(QString, writtenWith);
    QFETCH(QString, readWith);
    QFETCH(QString, damage);
    const QString db = u"Acc1404"_s;
    makePeriod(db);
    const QString file = m_files.filePath(u"damaged.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = file;
    BackupRestoreReply r = call(procs, b, writtenWith);
    QVERIFY2(r.ok(), qPrintable(r.message));

    QByteArray bytes = fileBytes(file);
    // One bit changes in the 40th byte from the end, so nearly the whole file still reads well and
    // the damage shows only late. The cut takes the last third: of 9000 bytes 6000 stay.
    if (damage == u"flip"_s)
        bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 0x20);
    else if (damage == u"cut"_s)
        bytes.chop(bytes.size() / 3);
    QVERIFY(writeBytes(file, bytes));

    // The period now differs from the file, so a restore that went through in spite of the damage
    // would show in the rows.
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const QString before = periodRows(db);
    r = call(procs, restoreParams(5, db, file), readWith);
    QVERIFY2(r.Result == BackupResult::Unreadable, qPrintable(u"%1 %2"_s.arg(r.Result).arg(r.message)));
    QCOMPARE(periodRows(db), before);
    QCOMPARE(workDatabases(), QStringList());
}

void TestServerProcedures::restoreRefusedWhileInUse_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("expected");
    // The same situation gives a different code for each flag, and callers can tell the two apart.
    QTest::newRow("replace") << 5 << BackupResult::InUseReplace;
    QTest::newRow("no replace") << 7 << BackupResult::InUse;
}

void TestServerProcedures::restoreRefusedWhileInUse()
{
    QFETCH(int, flag);
    QFETCH(int, expected);
    const QString db = u"Acc1405"_s;
    const QString file = m_files.filePath(u"inuse.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    QString before;
    backedUpPeriod(procs, db, file, &before);
    // A check that failed inside backedUpPeriod ended only that helper. Going on would restore
    // from a file that may not be there and bury the first error under others.
    if (QTest::currentTestFailed())
        return;

    {
        // An open connection is enough to count as use; it need not run anything. The block ends
        // the handle before Pg::close takes the connection away, since Qt wants no handles left at
        // that point.
        QSqlDatabase other = TestServer::instance().connect(u"other-user"_s, db);
        QVERIFY(other.isOpen());
        const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(flag, db, file));
        QCOMPARE(r.Result, expected);
    }
    Pg::close(u"other-user"_s);
    // Without this wait the second restore could meet the server process that is still ending and
    // be refused again.
    QVERIFY(noSessionsIn(db));
    QCOMPARE(periodRows(db), before);
    QCOMPARE(workDatabases(), QStringList());

    // With the other session gone the same call goes through.
    const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(flag, db, file));
    // Flag 7 succeeds here as well because the file was made from a database of the same name as
    // the target.
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY(periodRows(db) != before);
}

// A restore's safety backup runs beside it from the start: its session in
// the period's database, and no other, is not counted as someone at work
// there, and the swap still waits until it has gone.
void TestServerProcedures::restorePassesItsSafetyBackupBy_data()
{
    QTest::addColumn<QString>("sessionName");
    QTest::addColumn<bool>("passed");
    QTest::newRow("the safety backup's session") << u"varskad-safety-5a1e"_s << true;
    QTest::newRow("a session of another name") << u"varskad"_s << false;
    // One character longer than the name that is let by. It would pass if names were compared by
    // their beginning, so the row requires a match of the whole name.
    QTest::newRow("a name that only begins alike") << u"varskad-safety-5a1e2"_s << false;
}

void TestServerProcedures::restorePassesItsSafetyBackupBy()
{
    QFETCH(QString, sessionName);
    QFETCH(bool, passed);
    const QString db = u"Acc1406"_s;
    const QString file = m_files.filePath(u"beside.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    QString before;
    backedUpPeriod(procs, db, file, &before);
    if (QTest::currentTestFailed())
        return;

    QSqlDatabase other = TestServer::instance().connect(u"beside"_s, db);
    QVERIFY(other.isOpen());
    // The session is already open when it takes its name, so the restore has to look at the name a
    // session carries now, not at the one it connected with.
    QSqlQuery(other).exec(u"SET application_name = "_s + Pg::quoteLiteral(sessionName));
    bool gateReached = false;
    procs.setSessionsBeside(u"varskad-safety-5a1e"_s);
    // Reached only when the first check lets the session by; in the other rows the restore is
    // refused earlier and the flag stays false. PostgreSQL does not rename a database that has
    // sessions in it, so closing the session here is what makes the swap possible.
    procs.setSwapGate([&] {
        gateReached = true;
        // The backup beside ends here; the swap follows.
        other.close();
        return true;
    });
    const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(5, db, file));
    // The gate refers to locals that are declared after procs and are destroyed before it, so it
    // is taken off while they still exist.
    procs.setSwapGate({});
    Pg::close(u"beside"_s);
    QCOMPARE(gateReached, passed);
    QCOMPARE(r.Result, passed ? int(BackupResult::Done) : int(BackupResult::InUseReplace));
    QCOMPARE(periodRows(db) != before, passed);
    QCOMPARE(workDatabases(), QStringList());
}

// The backup's pg_dump session carries the name it is given.
void TestServerProcedures::backupNamesItsSession()
{
    const QString db = u"Acc1407"_s;
    makePeriod(db);
    // pg_dump waits for its lock while the test looks at its session.
    QSqlDatabase holder = TestServer::instance().connect(u"holder"_s, db);
    QVERIFY(holder.isOpen());
    QVERIFY(holder.transaction());
    // pg_dump takes an ACCESS SHARE lock on each table it dumps, which this lock blocks. Its
    // session thus stays open for as long as the test wants to look.
    QVERIFY(QSqlQuery(holder).exec(u"LOCK TABLE dbo.kala IN ACCESS EXCLUSIVE MODE"_s));

    // Written by the thread and read only after join, so it needs no lock.
    BackupRestoreReply reply;
    // The ServerProcedures object is made inside the thread because a Qt database connection may
    // be used only in the thread that opened it.
    std::thread backup([&] {
        ServerProcedures procs(TestServer::instance().params(), &m_clock);
        procs.setDumpApplicationName(u"varskad-safety-77"_s);
        BackupRestoreParams b;
        b.Flag = 1;
        b.SourceDBName = db;
        b.BackupFileName = m_files.filePath(u"named.dat"_s);
        reply = procs.Db_Backup_Restore(b);
    });
    const QString look = u"SELECT count(*) FROM pg_stat_activity WHERE datname = %1 AND application_name = "
                         "'varskad-safety-77'"_s.arg(Pg::quoteLiteral(db));
    QTRY_COMPARE_WITH_TIMEOUT(runSql(u"postgres"_s, look), u"1"_s, 60000);
    // Has to come before join: pg_dump waits for the table, the thread waits for pg_dump, and join
    // would wait for both without end.
    holder.rollback();
    backup.join();
    Pg::close(u"holder"_s);
    QVERIFY2(reply.ok(), qPrintable(reply.message));
}

void TestServerProcedures::restoreOfAnotherDatabase()
{
    makePeriod(u"Acc1406"_s);
    makePeriod(u"Acc1407"_s);
    // Takes one of the three rows out, so the two periods can be told apart after the restore.
    runSql(u"Acc1407"_s, u"SET default_transaction_read_only = off; DELETE FROM dbo.kala WHERE id = 1"_s);
    const QString file = m_files.filePath(u"other.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = u"Acc1406"_s;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const QString source = periodRows(u"Acc1406"_s);
    const QString other = periodRows(u"Acc1407"_s);

    // Without replace the file of another database is refused.
    BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(7, u"Acc1407"_s, file));
    // The target exists and the file was made from Acc1406, so flag 7 refuses and leaves the two
    // rows of Acc1407 in place.
    QCOMPARE(r.Result, BackupResult::OtherDatabase);
    QCOMPARE(periodRows(u"Acc1407"_s), other);

    // A file of another system is refused by its base name.
    BackupRestoreParams wrongSystem = restoreParams(5, u"Acc1407"_s, file);
    // The file's database begins with Acc and not with Dab. Flag 5 does not help here: replace
    // passes over a different database name, but not over a different base name.
    wrongSystem.DBName = u"Dab"_s;
    QCOMPARE(procs.Db_Backup_Restore(wrongSystem).Result, BackupResult::OtherDatabase);

    // Replace takes it; its link still leads to CentralDB on this server.
    r = procs.Db_Backup_Restore(restoreParams(5, u"Acc1407"_s, file));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(periodRows(u"Acc1407"_s), source);
    QCOMPARE(runSql(u"Acc1407"_s, u"SELECT array_to_string(ARRAY(SELECT unnest(srvoptions) ORDER BY 1), ' ') "
                                  "FROM pg_foreign_server WHERE srvname = 'centraldb'"_s),
             u"dbname=CentralDB host=%1 port=%2"_s.arg(TestServer::instance().socketDir()).arg(TestServer::instance().port()));

    // A database that does not exist yet is made, with either flag.
    r = procs.Db_Backup_Restore(restoreParams(7, u"Acc1408"_s, file));
    // Flag 7 refused this same file for Acc1407. Here the target does not exist, so there is
    // nothing to replace and the other name does not matter.
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(periodRows(u"Acc1408"_s), source);
    QCOMPARE(workDatabases(), QStringList());
}

// A file's SQL runs as a login without superuser or server-file rights: a
// CHECK constraint whose function runs a program on the server during the
// restore is refused, and the period's database stays as it was.
void TestServerProcedures::restoreRunsWithoutServerRights()
{
    QByteArray dir = "/tmp/vktrap-XXXXXX";
    QVERIFY(::mkdtemp(dir.data()));
    // mkdtemp makes the folder for its owner only. The server may run under another account, and
    // if it could not write here, a missing marker would prove nothing.
    QCOMPARE(::chmod(dir.constData(), 0777), 0);
    const QString marker = QString::fromLocal8Bit(dir) + u"/ran"_s;
    const auto removeDir = qScopeGuard([&] { QDir(QString::fromLocal8Bit(dir)).removeRecursively(); });

    makePeriod(u"Acc1411"_s);
    QString out;
    // The function acts only in a database whose name begins with varskad, which is what the
    // restore's working database is called. The insert below and the backup therefore pass, and
    // the COPY to a program is tried only when the restore loads the row and checks its
    // constraint.
    QVERIFY2(psqlSettled(
                 u"Acc1411"_s,
                 u"SET default_transaction_read_only = off;\n"
                 "CREATE FUNCTION dbo.probe(v int) RETURNS boolean LANGUAGE plpgsql AS $f$\n"
                 "BEGIN\n"
                 "  IF current_database() LIKE 'varskad%' THEN\n"
                 "    EXECUTE format('COPY (SELECT 1) TO PROGRAM %L', 'touch ' || %1);\n"
                 "  END IF;\n"
                 "  RETURN true;\n"
                 "END $f$;\n"
                 "CREATE TABLE dbo.trap (v int CHECK (dbo.probe(v)));\n"
                 "INSERT INTO dbo.trap VALUES (1);"_s.arg(Pg::quoteLiteral(marker)),
                 &out),
             qPrintable(out));
    const QString file = m_files.filePath(u"trap.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = u"Acc1411"_s;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());

    makePeriod(u"Acc1412"_s);
    const QString before = periodRows(u"Acc1412"_s);
    const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(5, u"Acc1412"_s, file));
    QVERIFY2(!r.ok(), qPrintable(r.message));
    // The text says that the restore was not done. It ties the refusal to the restore itself and
    // not to some earlier check of the parameters or the file.
    QVERIFY2(r.message.contains(u"بازيابي انجام نشد"_s), qPrintable(r.message));
    QVERIFY2(!QFileInfo::exists(marker), "the file's SQL ran a program on the server");
    QCOMPARE(periodRows(u"Acc1412"_s), before);
    QCOMPARE(workDatabases(), QStringList());
    // The pattern ends in an underscore followed by anything, so it finds the login made for a
    // single restore but not the lasting role varskad_restore, which owns the restored objects.
    QCOMPARE(runSql(u"postgres"_s, u"SELECT count(*) FROM pg_roles WHERE rolname LIKE 'varskad\\_restore\\_%'"_s),
             u"0"_s);

    // A file that needs more than a period database has is refused before anything is made.
    runSql(u"Acc1411"_s, u"SET default_transaction_read_only = off; DROP TABLE dbo.trap; CREATE EXTENSION pageinspect"_s);
    // The parameters are unchanged, so this writes the altered Acc1411 over the same file.
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const BackupRestoreReply refused = procs.Db_Backup_Restore(restoreParams(5, u"Acc1412"_s, file));
    QVERIFY2(refused.message.contains(u"pageinspect"_s), qPrintable(refused.message));
    QCOMPARE(periodRows(u"Acc1412"_s), before);
    // Together with the unchanged rows this shows that the refusal left no journal row open for a
    // later recovery to deal with.
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT count(*) FROM msdb.restore_swap WHERE state NOT IN ('done', 'undone')"_s),
             u"0"_s);

    // What a restore makes belongs to a role that cannot log in and has no rights.
    runSql(u"Acc1411"_s, u"SET default_transaction_read_only = off; DROP EXTENSION pageinspect"_s);
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const BackupRestoreReply ok = procs.Db_Backup_Restore(restoreParams(5, u"Acc1412"_s, file));
    QVERIFY2(ok.ok(), qPrintable(ok.message));
    QCOMPARE(runSql(u"Acc1412"_s, u"SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = 'dbo.kala'::regclass"_s),
             u"varskad_restore"_s);
    // The OR is false only when both rights are missing, so one letter answers for the two.
    QCOMPARE(runSql(u"postgres"_s, u"SELECT rolsuper OR rolcanlogin FROM pg_roles WHERE rolname = 'varskad_restore'"_s),
             u"f"_s);
}

// Per-role settings of the replaced database travel as data: a role whose
// name holds a line break and SQL does not get its SQL run.
void TestServerProcedures::roleSettingsAreCarriedAsData()
{
    // Put into a statement without quotes, the name would end that statement at its first
    // semicolon and continue with an ALTER ROLE; the two dashes turn the rest of the line into a
    // comment. It is 60 characters long, within PostgreSQL's 63 bytes for a name, so it is stored
    // whole and can be looked up again.
    const QString crafted = u"evil\nwork_mem TO '1MB'; ALTER ROLE vk_attacker SUPERUSER; --"_s;
    QString out;
    QVERIFY2(TestServer::instance().psql(u"postgres"_s,
                                         u"CREATE ROLE vk_attacker LOGIN CREATEROLE; CREATE ROLE evil; CREATE ROLE %1;"_s
                                             .arg(Pg::quoteIdent(crafted)),
                                         &out),
             qPrintable(out));
    // The databases go first, because a role cannot be dropped while objects in a database still
    // depend on it. The cleanup that QTest runs afterwards then finds nothing left to drop.
    const auto dropRoles = qScopeGuard([&] {
        cleanup();
        runSql(u"postgres"_s, u"DROP ROLE IF EXISTS vk_attacker, evil, %1"_s.arg(Pg::quoteIdent(crafted)));
    });
    const QString db = u"Acc1413"_s;
    makePeriod(db);
    // 64kB differs from the 1MB in the role's name, so the value found at the end shows which of
    // the two took effect.
    QVERIFY2(TestServer::instance().psql(u"postgres"_s,
                                         u"ALTER ROLE %1 IN DATABASE %2 SET work_mem = '64kB'"_s.arg(
                                             Pg::quoteIdent(crafted), Pg::quoteIdent(db)),
                                         &out),
             qPrintable(out));
    const QString file = m_files.filePath(u"roles.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(5, db, file));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(runSql(u"postgres"_s, u"SELECT rolsuper FROM pg_roles WHERE rolname = 'vk_attacker'"_s), u"f"_s);
    // Joined through the ids of role and database. The restored period is a new database with a
    // new id, so the row exists only if the setting was written again for it.
    QCOMPARE(runSql(u"postgres"_s,
                    u"SELECT array_to_string(s.setconfig, ',') FROM pg_db_role_setting s "
                    "JOIN pg_roles r ON r.oid = s.setrole JOIN pg_database d ON d.oid = s.setdatabase "
                    "WHERE r.rolname = %1 AND d.datname = %2"_s.arg(Pg::quoteLiteral(crafted), Pg::quoteLiteral(db))),
             u"work_mem=64kB"_s);
}

namespace {

// Asked over the connection itself, so the answer is the process serving that connection. It is 0
// when the query fails, for example on a closed connection.
qint64 backendPid(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(u"SELECT pg_backend_pid()"_s) && q.next() ? q.value(0).toLongLong() : 0;
}

// As a server restart does to the program's connection.
void dropConnection(qint64 pid)
{
    // pg_terminate_backend only sends a signal, hence the wait until the session is gone from the
    // list. After 200 looks the function returns without an error, and what the caller checks next
    // has to show it.
    runSql(u"postgres"_s, u"SELECT pg_terminate_backend(%1)"_s.arg(pid));
    for (int i = 0; i < 200; ++i) {
        if (runSql(u"postgres"_s, u"SELECT count(*) FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)) == u"0"_s)
            return;
        QThread::msleep(25);
    }
}

// Expects the layout of Linux's /proc. A process without an entry there has ended and been reaped.
bool processGone(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // A zombie has ended; it only waits to be reaped.
    const QByteArray line = stat.readAll();
    // The line looks like "4711 (pg_dump) Z 1 ...". The name in brackets may itself hold brackets
    // or spaces, so the search starts from the last closing one; two characters further stands the
    // state letter.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// The server goes away between the two renames of a swap: the period's
// database is left under its aside name. A second restore puts it back
// before it starts, and a recovery that finds the name taken waits for it.
void TestServerProcedures::swapInterruptedByServerRestart()
{
    const QString db = u"Acc1414"_s;
    makePeriod(db);
    const QString file = m_files.filePath(u"swap.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const QString inFile = periodRows(db);
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const QString old = periodRows(db);

    // Leaves the period half swapped: the old database has its aside name and the new one has not
    // yet taken the period's name, so no database of that name exists.
    const auto interrupt = [&] {
        // Read before the restore starts, since the hook has to end the very session that does the
        // renames. The hook keeps a copy of the number and does not ask again in the middle of the
        // swap.
        const qint64 pid = backendPid(procs.connection());
        procs.setRestoreStepHook([pid](RestoreStep step) {
            // The hook returns true here too, so the restore is not told to stop; it fails because
            // its connection is gone when it tries the second rename.
            if (step == RestoreStep::OldRenamedAside)
                dropConnection(pid);
            return true;
        });
        QVERIFY(!procs.Db_Backup_Restore(restoreParams(5, db, file)).ok());
        procs.setRestoreStepHook({});
        QVERIFY(!databaseExists(db));
    };
    interrupt();
    // The same restore again: the period's database is put back, then replaced.
    BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(5, db, file));
    // The restore first completes what the interrupted one left. The recovery call further down
    // therefore has nothing to handle and returns 0.
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(periodRows(db), inFile);
    QCOMPARE(workDatabases(), QStringList());
    QString error;
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 0);

    // Once more, and this time something takes the name before the next start.
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    interrupt();
    runSql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(db)));
    // The old database cannot go back while another one has its name, and this is not an error:
    // the call returns 0 and keeps the aside copy. Once the name is free, the same call returns 1.
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 0);
    const QStringList aside = workDatabases();
    // The interrupted restore left two databases, the new one and the aside one. One remains, and
    // the next check shows it is the one with the period's old rows.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(periodRows(aside.first()), old);
    // A restore refuses while the journal still names the database.
    QCOMPARE(procs.Db_Backup_Restore(restoreParams(5, db, file)).Result, BackupResult::InUseReplace);
    runSql(u"postgres"_s, u"DROP DATABASE %1"_s.arg(Pg::quoteIdent(db)));
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 1);
    QCOMPARE(periodRows(db), old);
    QCOMPARE(workDatabases(), QStringList());
}

// The first call after the server dropped the procedures' connection works.
void TestServerProcedures::connectionDroppedBetweenBackups()
{
    const QString db = u"Acc1415"_s;
    makePeriod(db);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = m_files.filePath(u"first.dat"_s);
    // Opens the connection that is ended next; without a first call there would be no session to
    // lose.
    BackupRestoreReply r = procs.Db_Backup_Restore(b);
    QVERIFY2(r.ok(), qPrintable(r.message));
    // The client side is not told that its session has ended and learns it at the next use, so the
    // second backup has to connect again by itself.
    dropConnection(backendPid(procs.connection()));
    b.BackupFileName = m_files.filePath(u"second.dat"_s);
    r = procs.Db_Backup_Restore(b);
    QVERIFY2(r.ok(), qPrintable(r.message));
}

// The program dies while pg_dump runs: the tool ends with it, no password
// file stays behind, and the next backup into the folder removes the hidden
// file the killed run left.
void TestServerProcedures::killedBackupLeavesNothing()
{
    const QString db = u"Acc1416"_s;
    makePeriod(db);
    // Two folders keep the traces apart: this one becomes the child's TMPDIR and shows any
    // temporary file left behind, the other receives the backup.
    QTemporaryDir tmp;
    QTemporaryDir folder;
    QVERIFY(tmp.isValid() && folder.isValid());
    // pg_dump waits for this lock for as long as it lives.
    QSqlDatabase locker = TestServer::instance().connect(u"locker"_s, db);
    // The lock does more than slow pg_dump down: the tool cannot finish by itself while the lock
    // is held, so if it is gone later, it ended because the program did.
    QSqlQuery lock(locker);
    QVERIFY(lock.exec(u"BEGIN"_s));
    QVERIFY(lock.exec(u"LOCK TABLE dbo.kala IN ACCESS EXCLUSIVE MODE"_s));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VARSKAD_TEST_KILLED_BACKUP"_s, u"1"_s);
    env.insert(u"TMPDIR"_s, tmp.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const TestServer &server = TestServer::instance();
    // Five lines, read by killedBackupChild in this same order: server, login, password, database,
    // file. Standard input keeps the password out of the child's arguments and environment.
    child.write(QStringList{server.serverNameLine(), server.login(), server.password(), db,
                            QDir(folder.path()).filePath(u"killed.dat"_s)}
                    .join(u'\n')
                    .toUtf8()
                + '\n');
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(60000));
    // The child must die by its own SIGKILL. If the backup returned before that, the child would
    // leave with code 3 as a normal exit and fail this check.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const qint64 toolPid = child.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(toolPid > 0);
    bool gone = false;
    // Up to 400 looks with 50 ms between them, about 20 s. The lock is released only afterwards,
    // so pg_dump cannot come to its normal end in the meantime.
    for (int i = 0; i < 400 && !gone; ++i) {
        gone = processGone(toolPid);
        if (!gone)
            QThread::msleep(50);
    }
    QVERIFY2(gone, "pg_dump outlived the program");
    QVERIFY(lock.exec(u"ROLLBACK"_s));
    // Query and handle are emptied first: Qt wants no user of a connection left when the
    // connection is removed.
    lock = QSqlQuery();
    locker = QSqlDatabase();
    Pg::close(u"locker"_s);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The killed run does leave its unfinished file. Checking for it here gives the last check its
    // meaning, that the next backup, under another name, clears it away.
    QCOMPARE(leftoverParts(folder.path()).size(), 1);

    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = QDir(folder.path()).filePath(u"next.dat"_s);
    const BackupRestoreReply r = procs.Db_Backup_Restore(b);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(leftoverParts(folder.path()), QStringList());
}

void TestServerProcedures::interruptedRestoreIsRecovered_data()
{
    QTest::addColumn<int>("stopAt");        // a RestoreStep, or -1: pg_restore killed
    QTest::addColumn<bool>("newDataWins");  // after recovery
    QTest::newRow("pg_restore killed") << -1 << false;
    QTest::newRow("after the new database was made") << int(RestoreStep::NewDatabaseCreated) << false;
    QTest::newRow("after the data was restored") << int(RestoreStep::DataRestored) << false;
    QTest::newRow("after the old one was renamed aside") << int(RestoreStep::OldRenamedAside) << false;
    // The only row in which the new data stays. From this step on the restored database has the
    // period's name, and what is left to do is to drop the old one.
    QTest::newRow("after the new one took the name") << int(RestoreStep::NewInPlace) << true;
}

void TestServerProcedures::interruptedRestoreIsRecovered()
{
    QFETCH(int, stopAt);
    QFETCH(bool, newDataWins);
    const QString db = u"Acc1409"_s;
    makePeriod(db);
    const QString file = m_files.filePath(u"interrupted.dat"_s);
    // Read before the row 999 is added, so it equals what the file holds; old, read below, is the
    // state a recovery has to bring back in the other rows.
    const QString restored = periodRows(db);
    {
        ServerProcedures procs(TestServer::instance().params(), &m_clock);
        BackupRestoreParams b;
        b.Flag = 1;
        b.SourceDBName = db;
        b.BackupFileName = file;
        QVERIFY(procs.Db_Backup_Restore_WithPassword(b, BackupPassword).ok());
    }
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const QString old = periodRows(db);

    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    bool killed = false;
    // Two kinds of interruption. A killed tool is noticed by a program that is still alive and can
    // tidy up; a step hook that returns false stops the restore on the spot, as if the program had
    // ended there, and leaves everything to the recovery.
    if (stopAt < 0) {
        procs.setProgressHook([&](const ProcProgress &p) {
            // killed becomes true only when the signal was delivered, so the test can later make
            // sure that the restore failed for this reason.
            if (p.toolPid > 0 && !killed)
                killed = ::kill(pid_t(p.toolPid), SIGKILL) == 0;
            return true;
        });
    } else {
        procs.setRestoreStepHook([&](RestoreStep step) { return int(step) != stopAt; });
    }
    const BackupRestoreReply r = procs.Db_Backup_Restore_WithPassword(restoreParams(5, db, file), BackupPassword);
    QVERIFY(!r.ok());

    if (stopAt < 0) {
        // The program saw its tool die and cleaned up at once.
        QVERIFY(killed);
        QCOMPARE(periodRows(db), old);
        QCOMPARE(workDatabases(), QStringList());
    } else if (stopAt < int(RestoreStep::OldRenamedAside)) {
        // The comparison above needs the values of RestoreStep to follow the order of the steps.
        // Before the renames the period still has its own name and its old rows, although a
        // working database may stand beside it.
        QCOMPARE(periodRows(db), old);
    } else if (stopAt == int(RestoreStep::OldRenamedAside)) {
        // The old database is intact under its aside name.
        QVERIFY(!databaseExists(db));
        // Two databases are left at this step, the restored one and the old one, so the aside one
        // is picked by the beginning of its name.
        const QStringList work = workDatabases();
        const auto aside = std::find_if(work.begin(), work.end(),
                                        [](const QString &n) { return n.startsWith(u"varskad_aside_"_s); });
        QVERIFY(aside != work.end());
        QCOMPARE(periodRows(*aside), old);
    }

    QStringList log;
    QString error;
    const int handled = RecoverInterruptedRestores(TestServer::instance().params(), &log, &error);
    QVERIFY2(handled >= 0, qPrintable(error));
    // After a killed tool the restore has closed its own journal row and nothing is left to count.
    // In the other rows exactly one restore is open.
    QCOMPARE(handled, stopAt < 0 ? 0 : 1);
    QCOMPARE(periodRows(db), newDataWins ? restored : old);
    QCOMPARE(workDatabases(), QStringList());
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT count(*) FROM msdb.restore_swap WHERE state NOT IN ('done', 'undone')"_s),
             u"0"_s);
    // A second start finds nothing more to do.
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 0);
}

void TestServerProcedures::recoveryLeavesRunningRestore()
{
    // A restore that another workstation is running holds its lock; its
    // working database must survive this start's recovery.
    QString out;
    QVERIFY(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE varskad_restore_777"_s, &out));
    QSqlDatabase central = TestServer::instance().connect(u"running-restore"_s);
    QSqlQuery q(central);
    // The id is fixed at 777 so that it fits the two names and the lock taken next; OVERRIDING
    // SYSTEM VALUE lets an insert set an identity column that the server otherwise fills.
    QVERIFY(q.exec(u"INSERT INTO msdb.restore_swap (swap_id, target_name, work_name, aside_name) "
                   "OVERRIDING SYSTEM VALUE VALUES (777, 'Acc1410', 'varskad_restore_777', 'varskad_aside_777')"_s));
    // The key has two parts, a number shared by all restores and the swap_id of the journal row.
    // The lock belongs to this session, so it stands for a restore that is alive for as long as
    // the connection holds it.
    QVERIFY(q.exec(u"SELECT pg_advisory_lock(%1, 777)"_s.arg(0x564B5253)));
    QString error;
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 0);
    QVERIFY(databaseExists(u"varskad_restore_777"_s));
    // Released by hand and not just by closing the connection, whose server process could hold the
    // lock for a moment longer and make the next recovery pass the row over.
    QVERIFY(q.exec(u"SELECT pg_advisory_unlock(%1, 777)"_s.arg(0x564B5253)));
    q = QSqlQuery();
    central = QSqlDatabase();
    Pg::close(u"running-restore"_s);
    // Once that session has gone, the next start removes it.
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 1);
    QVERIFY(!databaseExists(u"varskad_restore_777"_s));
}

// A restore returns with the replaced database set aside and its journal row
// 'swapped'; the drop follows. Another restore of the period may run
// meanwhile, and when the program ends before the drop, the next start drops
// it even though a later restore has replaced the restored database since.
void TestServerProcedures::oldDatabaseDroppedAfterReturn()
{
    const QString db = u"Acc1417"_s;
    makePeriod(db);
    const QString file = m_files.filePath(u"later-drop.dat"_s);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = db;
    b.BackupFileName = file;
    QVERIFY(procs.Db_Backup_Restore(b).ok());
    const QString inFile = periodRows(db);

    // The program ends right after the swap, before its drop.
    procs.setRestoreStepHook([](RestoreStep step) { return step != RestoreStep::NewInPlace; });
    // The call counts as failed because the hook stopped it, yet the restored database already has
    // the period's name and the old one waits under its aside name.
    QVERIFY(!procs.Db_Backup_Restore(restoreParams(5, db, file)).ok());
    procs.setRestoreStepHook({});
    const QString first = runSql(u"CentralDB"_s, u"SELECT swap_id FROM msdb.restore_swap WHERE state = 'swapped'"_s);
    QVERIFY(!first.isEmpty());
    const QString aside = runSql(u"CentralDB"_s,
                                 u"SELECT aside_name FROM msdb.restore_swap WHERE swap_id = %1"_s.arg(first));
    QVERIFY(databaseExists(aside));
    // Its drop is under way elsewhere (the row's lock is held) while the
    // period is restored again.
    QSqlDatabase central = TestServer::instance().connect(u"dropping"_s);
    QSqlQuery q(central);
    // Holds the lock of the first row as a program busy with the drop would, so neither the second
    // restore nor its own drop may touch that row or its aside database.
    QVERIFY(q.exec(u"SELECT pg_advisory_lock(%1, %2)"_s.arg(0x564B5253).arg(first)));
    runSql(db, u"SET default_transaction_read_only = off; INSERT INTO dbo.kala VALUES (999, 'later')"_s);
    const BackupRestoreReply r = procs.Db_Backup_Restore(restoreParams(5, db, file));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(periodRows(db), inFile);
    WaitForSetAsideDrops();
    // The states stand in the order of the ids: the first restore is still waiting for its drop
    // while the second is complete.
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT string_agg(state, ',' ORDER BY swap_id) FROM msdb.restore_swap "
                                    "WHERE swap_id >= %1"_s.arg(first)),
             u"swapped,done"_s);
    QVERIFY(databaseExists(aside));
    QVERIFY(q.exec(u"SELECT pg_advisory_unlock(%1, %2)"_s.arg(0x564B5253).arg(first)));
    q = QSqlQuery();
    central = QSqlDatabase();
    Pg::close(u"dropping"_s);

    QString error;
    // Only the first row is handled. The rows compared below show that the late drop does not undo
    // the restore that came after it.
    QCOMPARE(RecoverInterruptedRestores(TestServer::instance().params(), nullptr, &error), 1);
    QCOMPARE(workDatabases(), QStringList());
    QCOMPARE(periodRows(db), inFile);
    QCOMPARE(runSql(u"CentralDB"_s, u"SELECT count(*) FROM msdb.restore_swap WHERE state <> 'done'"_s), u"0"_s);
}

void TestServerProcedures::failedBackupKeepsOlderFile_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("killTool");   // else the progress hook stops it
    QTest::newRow("plain, stopped") << QString() << false;
    QTest::newRow("plain, pg_dump killed") << QString() << true;
    QTest::newRow("password, stopped") << BackupPassword << false;
    QTest::newRow("password, pg_dump killed") << BackupPassword << true;
}

void TestServerProcedures::failedBackupKeepsOlderFile()
{
    QFETCH(QString, password);
    QFETCH(bool, killTool);
    makePeriod(u"Acc1411"_s);
    const QString file = m_files.filePath(u"older.dat"_s);
    // The content does not have to be a real backup; it only has to be found unchanged, byte for
    // byte, after each failed attempt.
    const QByteArray older = "an older backup of the same name";
    QVERIFY(writeBytes(file, older));

    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    // Calls that come before the tool has started are let through, so the stop always meets a
    // running pg_dump. A killed tool must end as Failed although the hook agreed to go on; a hook
    // that returns false must end as Cancelled.
    procs.setProgressHook([&](const ProcProgress &p) {
        if (p.toolPid <= 0)
            return true;
        if (killTool) {
            ::kill(pid_t(p.toolPid), SIGKILL);
            return true;
        }
        return false;
    });
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = u"Acc1411"_s;
    b.BackupFileName = file;
    const BackupRestoreReply r = call(procs, b, password);
    QCOMPARE(r.Result, killTool ? BackupResult::Failed : BackupResult::Cancelled);
    QCOMPARE(fileBytes(file), older);
    QCOMPARE(leftoverParts(m_files.path()), QStringList());
    BackupRestoreParams h;
    h.Flag = 2;
    // No database is named, so a failed backup of any name would show. Only finished backups
    // belong in the history.
    QCOMPARE(procs.Db_Backup_Restore(h).backups.size(), 0);

    // A backup of a database that does not exist leaves it too.
    b.SourceDBName = u"Acc_none"_s;
    // The hook is still set and would turn a running tool into Cancelled in the stopped rows.
    // Failed is expected in all four, so the missing database has to be noticed before that.
    QCOMPARE(call(procs, b, password).Result, BackupResult::Failed);
    QCOMPARE(fileBytes(file), older);
}

// Lengths on both sides of a limit: 150 characters for a file name and 20 for a password are still
// taken. Those rows then fail as Unreadable because the file does not exist, which shows that the
// length check let them by.
void TestServerProcedures::parametersOverLimitAreRefused_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");
    QTest::newRow("file name of 151") << 4 << u"BackupFileName"_s << 151 << BackupResult::BadParameter;
    QTest::newRow("file name of 150 is taken") << 4 << u"BackupFileName"_s << 150 << BackupResult::Unreadable;
    QTest::newRow("folder of 151") << 5 << u"DestFilePath"_s << 151 << BackupResult::BadParameter;
    QTest::newRow("database of 31") << 1 << u"SourceDBName"_s << 31 << BackupResult::BadParameter;
    QTest::newRow("description of 256") << 1 << u"DescriptionFile"_s << 256 << BackupResult::BadParameter;
    QTest::newRow("password of 21") << 4 << u"BackupPassword"_s << 21 << BackupResult::BadParameter;
    QTest::newRow("password of 20 is taken") << 4 << u"BackupPassword"_s << 20 << BackupResult::Unreadable;
}

void TestServerProcedures::parametersOverLimitAreRefused()
{
    QFETCH(int, flag);
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(int, expected);
    // All other values are within their limits, so a refusal can only come from the field under
    // test.
    BackupRestoreParams p = restoreParams(flag, u"Acc1412"_s, m_files.filePath(u"missing.dat"_s));
    p.SourceDBName = u"Acc1412"_s;
    QString password = u"x"_s;
    // The folder counts towards the length of the file name: with a folder of 20 characters and a
    // length of 151, one slash and 130 letters follow. The other fields are filled with a letter
    // that takes two bytes in UTF-8; the password of 20, which is 40 bytes, is taken, so
    // characters are counted and not bytes.
    const QString value = field == u"BackupFileName"_s
                              ? m_files.path() + u'/' + QString(length - m_files.path().size() - 1, u'f')
                              : QString(length, u'ي');
    if (field == u"BackupFileName"_s)
        p.BackupFileName = value;
    else if (field == u"DestFilePath"_s)
        p.DestFilePath = value;
    else if (field == u"SourceDBName"_s)
        p.SourceDBName = value;
    else if (field == u"DescriptionFile"_s)
        p.DescriptionFile = value;
    else
        password = value;
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    const BackupRestoreReply r = procs.Db_Backup_Restore_WithPassword(p, password);
    QCOMPARE(r.Result, expected);
    QVERIFY(!r.message.isEmpty());
    QVERIFY(!QFileInfo::exists(p.BackupFileName));
}

void TestServerProcedures::olderClientToolsAreRefused()
{
    QTemporaryDir root;
    // Makes a tree like that of several installed PostgreSQL versions, such as 14/bin/pg_dump. The
    // tool is an empty file with the execute right, so its version can only be taken from the
    // folder's name.
    const auto install = [&](int major) {
        QDir().mkpath(root.filePath(u"%1/bin"_s.arg(major)));
        QFile tool(root.filePath(u"%1/bin/pg_dump"_s.arg(major)));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    install(13);
    install(14);
    QString error;
    // pg_dump refuses servers newer than itself, so neither 13 nor 14 will do for a server of
    // version 15. The message has to name the newest version found and the one needed.
    QCOMPARE(PgTools::find(u"pg_dump"_s, 15, &error, root.path()), QString());
    QVERIFY2(error.contains(u"14"_s) && error.contains(u"15"_s), qPrintable(error));
    install(16);
    QCOMPARE(PgTools::find(u"pg_dump"_s, 15, &error, root.path()), root.filePath(u"16/bin/pg_dump"_s));
    // Version 16 is present, but only with pg_dump; each tool is looked for by itself.
    QCOMPARE(PgTools::find(u"pg_restore"_s, 15, &error, root.path()), QString());
}

void TestServerProcedures::reindexCoversEveryTable()
{
    const QString db = u"Acc1413"_s;
    makePeriod(db);
    // PostgreSQL gives an index a new file when it rebuilds it, so the file number shows which
    // indexes were really redone. The list is ordered by name, so the same position means the same
    // index before and after.
    const auto indexFiles = [&] {
        return runSql(db, u"SELECT string_agg(i.relname || '=' || i.relfilenode, ',' ORDER BY i.relname) "
                          "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                          "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                          "WHERE n.nspname = 'dbo'"_s)
            .split(u',');
    };
    const QStringList before = indexFiles();
    const QString outsideBefore = runSql(db, u"SELECT relfilenode FROM pg_class WHERE relname = 'outside_pkey'"_s);

    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    // The calls from here to Release belong together and use one ServerProcedures object: Take
    // reserves the database, the work follows, and Release gives it back.
    ReIndexReply r = procs.Db_ReIndex(int(ReIndexFlag::Take), db);
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(procs.Db_ReIndex(int(ReIndexFlag::Database), db).ok);
    r = procs.Db_ReIndex(int(ReIndexFlag::Tables), db);
    QVERIFY(r.ok);
    // Ordinary tables of dbo only: no foreign table, nothing of another schema.
    QCOMPARE(r.names, (QStringList{u"F_dKalaTakhfifGroupCenter"_s, u"kala"_s, u"we\"ird"_s}));
    for (const QString &table : std::as_const(r.names)) {
        const ReIndexReply one = procs.Db_ReIndex(int(ReIndexFlag::Table), db, table);
        QVERIFY2(one.ok, qPrintable(one.message));
    }
    QVERIFY(!procs.Db_ReIndex(int(ReIndexFlag::Table), db, u"missing"_s).ok);
    QVERIFY(procs.Db_ReIndex(int(ReIndexFlag::Release), db).ok);

    const QStringList after = indexFiles();
    // Checked before the loop, which uses one index for both lists and would read past the end of
    // the shorter one.
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        QVERIFY2(after[i] != before[i], qPrintable(after[i]));
    // The counterpart of the loop: the index in the public schema must keep its file, which shows
    // that the reindexing stayed within dbo.
    QCOMPARE(runSql(db, u"SELECT relfilenode FROM pg_class WHERE relname = 'outside_pkey'"_s), outsideBefore);
    // last_analyze is set by an ANALYZE that was asked for, while the server's own background runs
    // are noted in another column. A value here therefore comes from the reindex calls.
    QVERIFY(!runSql(db, u"SELECT last_analyze FROM pg_stat_user_tables WHERE relname = 'kala'"_s).isEmpty());
    // Released: the database is free for everyone again.
    QVERIFY(noSessionsIn(db));
}

void TestServerProcedures::reindexRefusedWhileInUse()
{
    const QString db = u"Acc1414"_s;
    makePeriod(db);
    ServerProcedures procs(TestServer::instance().params(), &m_clock);
    {
        QSqlDatabase other = TestServer::instance().connect(u"reindex-other"_s, db);
        QVERIFY(other.isOpen());
        const ReIndexReply r = procs.Db_ReIndex(int(ReIndexFlag::Take), db);
        QVERIFY(!r.ok);
        // A flag of its own lets the caller tell a busy database from other failures without
        // reading the message.
        QVERIFY(r.inUse);
    }
    Pg::close(u"reindex-other"_s);
    // Refused, it kept no session of its own in the database.
    QVERIFY(noSessionsIn(db));
    QVERIFY(procs.Db_ReIndex(int(ReIndexFlag::Take), db).ok);
    QVERIFY(procs.Db_ReIndex(int(ReIndexFlag::Release), db).ok);
}

void TestServerProcedures::monitorListsAndEndsConnections()
{
    // One connection asks and the other is looked at and later ended, because kill refuses the
    // session that asks.
    QSqlDatabase mine = TestServer::instance().connect(u"monitor-own"_s);
    QSqlDatabase second = TestServer::instance().connect(u"monitor-second"_s);
    QVERIFY(mine.isOpen() && second.isOpen());
    const QString host = QSysInfo::machineHostName().section(u'.', 0, 0);
    QSqlQuery q(mine);
    // Clears rows that a run broken off earlier may have left; cleanup empties only the msdb
    // tables and not Users.
    QVERIFY(q.exec(u"DELETE FROM Users WHERE Use01 IN (901, 902)"_s));
    QVERIFY(q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use10) VALUES (901, 'Karimi', 'Ali', ?), "
                      "(902, 'Nobody', 'No', '')"_s));
    // Written in capitals while the machine name may not be, so the user is found only if case is
    // ignored. User 902 has an empty machine name and must not be matched.
    q.addBindValue(host.toUpper());
    QVERIFY(q.exec());
    QSqlQuery s(second);
    QVERIFY(s.exec(u"SELECT pg_backend_pid()"_s) && s.next());
    const int secondPid = s.value(0).toInt();
    QVERIFY(q.exec(u"SELECT pg_backend_pid()"_s) && q.next());
    const int ownPid = q.value(0).toInt();

    QList<ServerMonitor::ProcessRow> rows;
    QString error;
    QVERIFY2(ServerMonitor::list(mine, &rows, &error), qPrintable(error));
    // The lambda looks into rows by reference, so it also works after the list is read again.
    // Iterators from the first list are not used after that, since refilling the list makes them
    // invalid.
    const auto find = [&](int pid) {
        return std::find_if(rows.cbegin(), rows.cend(), [pid](const ServerMonitor::ProcessRow &r) { return r.spid == pid; });
    };
    auto row = find(secondPid);
    QVERIFY(row != rows.cend());
    QCOMPARE(row->dbname, u"CentralDB"_s);
    QCOMPARE(row->loginame, TestServer::instance().login());
    QCOMPARE(row->program_name, u"varskad-test"_s);
    // A client on this machine is known by this machine's name, and so
    // finds the user who sits at it.
    QCOMPARE(row->hostname.toLower(), host.toLower());
    // First name (Use03), a space, then last name (Use02).
    QCOMPARE(row->UserName, u"Ali Karimi"_s);
    QCOMPARE(row->client_net_address, u"127.0.0.1"_s);
    QCOMPARE(row->net_library, u"TCP/IP"_s);
    // The client's address and port, and what the kernel counts for the
    // server process, fill columns that the server has no other source for.
    QVERIFY(s.exec(u"SELECT inet_client_port()"_s) && s.next());
    QCOMPARE(row->net_address, u"127.0.0.1:"_s + s.value(0).toString());
    QCOMPARE(row->client_tcp_port.toInt(), s.value(0).toInt());
    // Each PostgreSQL session is a server process of its own, so session id and process id are the
    // same number.
    QCOMPARE(row->kpid, row->spid);
    QVERIFY2(!row->cpu.isNull() && row->cpu.toLongLong() >= 0, "cpu");
    QVERIFY2(!row->memusage.isNull() && row->memusage.toLongLong() > 0, "memusage");
    // The second connection has finished its last query and is idle, which is listed under this
    // wording. The asking session below is busy with the listing query itself and therefore shows
    // SELECT.
    QCOMPARE(row->cmd, u"AWAITING COMMAND"_s);
    QVERIFY(!row->ownSession);
    const auto own = find(ownPid);
    QVERIFY(own != rows.cend());
    QVERIFY(own->ownSession);
    QCOMPARE(own->cmd, u"SELECT"_s);
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend(),
                           [](const auto &a, const auto &b) { return a.spid < b.spid; }));
    // The server's own processes are no sessions to end: not listed.
    QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [](const auto &r) { return r.program_name == u"checkpointer"_s; }));

    QCOMPARE(ServerMonitor::kill(mine, ownPid, &error), ServerMonitor::KillResult::OwnSession);
    // Process 1 is no session of this server, so there is nothing to end and the call reports that
    // rather than success.
    QCOMPARE(ServerMonitor::kill(mine, 1, &error), ServerMonitor::KillResult::NotEnded);
    QCOMPARE(ServerMonitor::kill(mine, secondPid, &error), ServerMonitor::KillResult::Ended);
    QVERIFY(ServerMonitor::list(mine, &rows, &error));
    QVERIFY(find(secondPid) == rows.cend());
    QVERIFY(find(ownPid) != rows.cend());
    // The end is seen from the client too: the ended connection no longer runs a query.
    QVERIFY(!s.exec(u"SELECT 1"_s));

    QVERIFY(q.exec(u"DELETE FROM Users WHERE Use01 IN (901, 902)"_s));
    // Queries go before the handles and the handles before Pg::close, the order in which Qt lets a
    // connection be removed without users.
    q = QSqlQuery();
    s = QSqlQuery();
    mine = QSqlDatabase();
    second = QSqlDatabase();
    Pg::close(u"monitor-own"_s);
    Pg::close(u"monitor-second"_s);
}

// The program killed while pg_dump runs: a child of the test runs one backup
// and dies (SIGKILL) as soon as the tool has started. Server, login and file
// come on standard input; the tool's process id goes to standard output.
static int killedBackupChild(int argc, char **argv)
{
    // Qt's SQL drivers need an application object, and the child returns from main before the
    // usual one is made.
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    // The reads have to follow the order in which the parent writes its lines. Each takes one
    // line, so no value may hold a line break.
    const QString server = in.readLine();
    ConnectionParams params;
    params.server = ServerAddress::parse(server);
    params.login = in.readLine();
    params.password = in.readLine();
    params.database = u"CentralDB"_s;
    BackupRestoreParams b;
    b.Flag = 1;
    b.SourceDBName = in.readLine();
    b.BackupFileName = in.readLine();
    ServerProcedures procs(params);
    procs.setProgressHook([](const ProcProgress &p) {
        if (p.toolPid > 0) {
            // Flushed at once because SIGKILL leaves the process no chance to empty its buffers,
            // and the parent would wait for the process id in vain.
            std::printf("%lld\n", static_cast<long long>(p.toolPid));
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
        return true;
    });
    procs.Db_Backup_Restore(b);
    // Reached only when the backup returned without a tool having been seen. The parent then finds
    // a normal exit where it expects a killed process.
    return 3;
}

int main(int argc, char **argv)
{
    // Has to be decided before the tests are set up: the child is this same program and would
    // otherwise run the whole suite, which starts further children.
    if (qEnvironmentVariableIsSet("VARSKAD_TEST_KILLED_BACKUP"))
        return killedBackupChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestServerProcedures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverprocedures.moc"
