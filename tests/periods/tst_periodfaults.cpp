// Period creations and carry-overs cut short at several points: the program
// killed (kill -9 of a child that does the work as the periods window does,
// its Doreh row waiting in the central transaction) or the server restarted
// at once. The source period stays as it was, the failure is reported, the
// next start leaves nothing behind, and the same work then runs.
#include "childrun.h"
#include "recordingmessenger.h"
#include "testserver.h"
#include "tst_carryover_support.h"
#include "tst_periodcreation_support.h"

#include "base/centraldm.h"
#include "base/periodjournal.h"
#include "periods/carryover.h"
#include "periods/createnewdoreh.h"
#include "periods/periodscripts.h"
#include "periods/periodtablespace.h"
#include "platform/pgconnection.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace CarryOverTest;

namespace {

const QString kStart = u"1403/01/01"_s;
constexpr int kCopyGate = 7011;    // in the source period: a carried table's rows
constexpr int kCommitGate = 7012;  // in the new database: the carry-over's last step
constexpr int kWaitMs = ChildRun::kWaitMs;

enum Fault { Kill, Restart };

// A carried table of the source period read through a view that waits while
// the copy gate is held.
QString copyGateSql()
{
    return uR"(ALTER TABLE dbo.ICity RENAME TO icity_gated;
CREATE FUNCTION dbo.carry_gate() RETURNS boolean LANGUAGE sql VOLATILE
    AS $$ SELECT true FROM (SELECT pg_advisory_xact_lock_shared(%1)) g $$;
CREATE VIEW dbo.ICity AS SELECT * FROM dbo.icity_gated WHERE dbo.carry_gate();
)"_s.arg(kCopyGate);
}

// The carry-over ends by dropping its link schema, then commits: a DROP
// SCHEMA waits while the commit gate is held.
QString commitGateSql()
{
    return uR"(CREATE FUNCTION public.commit_gate() RETURNS event_trigger LANGUAGE plpgsql
    AS $$ BEGIN PERFORM pg_advisory_xact_lock_shared(%1); END $$;
CREATE EVENT TRIGGER commit_gate ON ddl_command_start WHEN TAG IN ('DROP SCHEMA')
    EXECUTE FUNCTION public.commit_gate();
)"_s.arg(kCommitGate);
}

// ---- The child

// Holds the creation once it reaches a position of its gauge.
class HoldingProgress final : public CreationProgress
{
public:
    explicit HoldingProgress(int holdAt) : m_holdAt(holdAt) {}
    void setPosition(int position) override
    {
        CreationProgress::setPosition(position);
        if (position == m_holdAt && !m_held) {
            m_held = true;
            ChildRun::holdAt("position");
        }
    }

private:
    int m_holdAt;
    bool m_held = false;
};

// args: --child, create|carry, point, old database, new database, output folder, folder, Dor02
int runChild(const QStringList &args)
{
    const QString mode = args.value(2);
    const QString point = args.value(3);
    const QString oldDb = args.value(4);
    const QString newDb = args.value(5);
    ConnectionParams params = ChildRun::serverParams();
    TCarryOver carry({{201}, 0});
    HoldingProgress progress(point == u"early"_s || point == u"scripts"_s ? 2 : -1);
    QString message;
    bool ok = false;
    QSqlError sqlError;
    if (mode == u"carry"_s) {
        params.database = newDb;
        QSqlDatabase db = Pg::open(u"new"_s, params, &sqlError);
        progress.start(QString(), QString(), 26);
        ok = db.isValid() && carry.TransferDorehData(201, db, oldDb, kStart, progress, &message);
    } else {
        // The window: the period's row in the central transaction, the
        // database made on the second connection, the journal closed in the
        // row's transaction, then the commit; a refused commit undoes the
        // server's side.
        params.database = u"CentralDB"_s;
        QSqlDatabase central = Pg::open(u"central"_s, params, &sqlError);
        QSqlDatabase server = Pg::open(u"server"_s, params, &sqlError);
        RecordingMessenger messenger;
        TCreateNewDoreh creation(server, params, messenger, progress, carry);
        creation.setSettings(creationSettings(args.value(6)));
        const TCreateNewDoreh::Request request = creationRequest(newDb, args.value(7), kStart, oldDb);
        QSqlQuery row(central);
        ok = central.transaction() && row.prepare(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor06, Dor07, Dor09) "
                                                  "VALUES (201, ?, 'دوره', ?, ?, ?, 1)"_s);
        row.addBindValue(args.value(8).toInt());
        row.addBindValue(kStart);
        row.addBindValue(newDb);
        row.addBindValue(request.folder);
        ok = ok && row.exec() && creation.CreateDorehDataBase(request);
        if (ok) {
            QSqlError error;
            ok = creation.closeJournalIn(central, &error);
            if (ok && point == u"commit"_s)
                ChildRun::holdAt("commit");
            ok = ok && central.commit();
            if (!ok) {
                message = error.text() + central.lastError().text();
                creation.dropCreated();
            }
        }
        if (!ok)
            central.rollback();
        message += messenger.describe() + row.lastError().text();
    }
    std::printf("result %d\nmessage %s\n", ok ? 0 : 1, qPrintable(message.replace(u'\n', u' ')));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

QString runSql(const QString &database, const QString &sql)
{
    return TestServer::instance().psqlText(database, sql);
}

int count(const QString &sql, const QString &database = u"CentralDB"_s)
{
    return runSql(database, sql).toInt();
}

// The source period's carried data, as one text.
QString sourceData(const QString &database)
{
    return runSql(database, u"SELECT (SELECT count(*) || md5(string_agg(t::text, '|' ORDER BY t::text)) "
                            "FROM dbo.icity_gated t) || (SELECT count(*) || md5(string_agg(t::text, '|' "
                            "ORDER BY t::text)) FROM dbo.iazamaemel t)"_s);
}

} // namespace

class TestPeriodFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void interruptedWork_data();
    void interruptedWork();

private:
    bool holdGate(const QString &database, int key);
    void openGate();
    bool waitingAtGate(const QString &database);
    bool linkHasRights(const QString &oldDb);
    void nextStart();

    ChildRun m_child;
    QString m_gate;
    QStringList m_databases;
    ServerFolders m_folders;
    int m_counter = 0;
    const QString m_oldTemplate = u"faults_old_template"_s;
    const QString m_newTemplate = u"faults_new_template"_s;
};

void TestPeriodFaults::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_folders.isValid());
    const QStringList scripts = PeriodScripts::RunOrder(201, 0, {201});
    QString error;
    for (const QString &name : {m_oldTemplate, m_newTemplate}) {
        QVERIFY2(createDatabase(name, &error), qPrintable(error));
        QVERIFY2(runScripts(name, scripts, &error), qPrintable(error));
    }
    QVERIFY2(TestServer::instance().psql(m_oldTemplate, fillSql({u"ICity"_s, u"IAZamaemEL"_s}, 4) + copyGateSql(),
                                         &error),
             qPrintable(error));
    QVERIFY2(TestServer::instance().psql(m_newTemplate, commitGateSql(), &error), qPrintable(error));
}

void TestPeriodFaults::cleanup()
{
    m_child.stop();
    openGate();
    for (const QString &name : std::as_const(m_databases)) {
        runSql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name)));
        runSql(u"CentralDB"_s, u"DELETE FROM Doreh WHERE Dor06 = %1"_s.arg(Pg::quoteLiteral(name)));
    }
    m_databases.clear();
}

void TestPeriodFaults::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    dropDatabase(m_oldTemplate);
    dropDatabase(m_newTemplate);
}

bool TestPeriodFaults::holdGate(const QString &database, int key)
{
    m_gate = u"faults-gate"_s;
    QSqlDatabase db = TestServer::instance().connect(m_gate, database);
    return scalar(db, u"SELECT pg_advisory_lock(?)"_s, {key}).isValid();
}

void TestPeriodFaults::openGate()
{
    if (m_gate.isEmpty())
        return;
    Pg::close(m_gate); // the session's end lets go of its lock
    m_gate.clear();
}

bool TestPeriodFaults::waitingAtGate(const QString &database)
{
    return count(u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                 "WHERE NOT l.granted AND d.datname = %1"_s.arg(Pg::quoteLiteral(database)))
           > 0;
}

bool TestPeriodFaults::linkHasRights(const QString &oldDb)
{
    // The link's login of the carry-over (or the link role, as before).
    return runSql(oldDb, u"SELECT EXISTS (SELECT 1 FROM pg_roles r WHERE (r.rolname = 'zolta_link' OR r.rolname LIKE 'varskad\\_op\\_%')"
                   " AND (has_schema_privilege(r.oid, 'dbo', 'USAGE') OR EXISTS (SELECT 1 FROM pg_class"
                   " WHERE relnamespace = 'dbo'::regnamespace AND has_table_privilege(r.oid, oid, 'SELECT'))))"_s)
           == u"t"_s;
}

void TestPeriodFaults::nextStart()
{
    RecordingMessenger messenger;
    TCentralDm dm(messenger);
    QVERIFY(dm.ConnectCentralDb(TestServer::instance().params()));
    dm.RecoverInterruptedWork();
}

void TestPeriodFaults::interruptedWork_data()
{
    QTest::addColumn<QString>("mode");   // create (with a carry-over) or carry
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("fault");
    for (const int fault : {int(Kill), int(Restart)}) {
        const char *how = fault == Kill ? "killed" : "server restart";
        // The database made and journalled, before its scripts.
        QTest::addRow("creation, early, %s", how) << u"create"_s << u"early"_s << fault;
        // psql in the middle of the scripts.
        QTest::addRow("creation, scripts, %s", how) << u"create"_s << u"scripts"_s << fault;
        // The data carried over, held at a table of the source period.
        QTest::addRow("creation, carry-over, %s", how) << u"create"_s << u"copy"_s << fault;
        // All made, the journal closed in the period row's transaction, not committed.
        QTest::addRow("creation, commit, %s", how) << u"create"_s << u"commit"_s << fault;
        // The carry-over on its own: recording its grants; copying; its last step.
        QTest::addRow("carry-over, early, %s", how) << u"carry"_s << u"early"_s << fault;
        QTest::addRow("carry-over, copying, %s", how) << u"carry"_s << u"copy"_s << fault;
        QTest::addRow("carry-over, commit, %s", how) << u"carry"_s << u"commit"_s << fault;
    }
}

void TestPeriodFaults::interruptedWork()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, mode);
    QFETCH(QString, point);
    QFETCH(int, fault);
    const bool create = mode == u"create"_s;
    const int n = ++m_counter;
    const QString oldDb = u"Faults Old '%1'"_s.arg(n);
    const QString newDb = u"Faults_New_%1"_s.arg(n);
    QString error;
    QVERIFY2(createDatabase(oldDb, &error, m_oldTemplate), qPrintable(error));
    m_databases << oldDb << newDb;
    if (!create)
        QVERIFY2(createDatabase(newDb, &error, m_newTemplate), qPrintable(error));
    const QString before = sourceData(oldDb);
    QVERIFY(!before.isEmpty());
    const QString folder = m_folders.make(u"faults-%1"_s.arg(n));
    QTemporaryDir output;
    QTemporaryDir tmp;
    QVERIFY(output.isValid() && tmp.isValid());
    const int code = 900 + n;

    // The gates are held before the work starts.
    std::unique_ptr<QSqlQuery> tableLock;
    if (point == u"copy"_s)
        QVERIFY(holdGate(oldDb, kCopyGate));
    else if (!create && point == u"commit"_s)
        QVERIFY(holdGate(newDb, kCommitGate));
    else if (!create && point == u"early"_s) {
        QSqlDatabase db = TestServer::instance().connect(u"faults-gate"_s);
        m_gate = u"faults-gate"_s;
        tableLock = std::make_unique<QSqlQuery>(db);
        QVERIFY(tableLock->exec(u"BEGIN"_s));
        QVERIFY(tableLock->exec(u"LOCK TABLE msdb.link_grant IN SHARE MODE"_s));
    }
    const QString started = m_child.start({mode, point, oldDb, newDb, output.path(), folder, QString::number(code)},
                                          {{u"TMPDIR"_s, tmp.path()}});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    if (point == u"copy"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(waitingAtGate(oldDb), kWaitMs);
        QVERIFY(linkHasRights(oldDb));
    } else if (!create && point == u"commit"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(waitingAtGate(newDb), kWaitMs);
    } else if (!create && point == u"early"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(waitingAtGate(u"CentralDB"_s), kWaitMs);
    } else if (point == u"scripts"_s) {
        // Held before the scripts, then their first statement (a setting of
        // the database) waits for the same setting written by the test.
        QVERIFY2(!m_child.waitForLine(u"at"_s).isEmpty(), qPrintable(m_child.output()));
        QSqlDatabase db = TestServer::instance().connect(u"faults-gate"_s);
        m_gate = u"faults-gate"_s;
        tableLock = std::make_unique<QSqlQuery>(db);
        QVERIFY(tableLock->exec(u"BEGIN"_s));
        QVERIFY(tableLock->exec(u"ALTER DATABASE %1 SET work_mem = '4MB'"_s.arg(Pg::quoteIdent(newDb))));
        m_child.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_stat_activity WHERE datname = %1 "
                                       "AND wait_event_type = 'Lock'"_s.arg(Pg::quoteLiteral(newDb)))
                                     > 0,
                                 kWaitMs);
        QVERIFY(ChildRun::othersNaming(newDb) > 0);
    } else {
        QVERIFY2(!m_child.waitForLine(u"at"_s).isEmpty(), qPrintable(m_child.output()));
    }

    if (fault == Kill) {
        m_child.process().kill();
        QVERIFY(m_child.ended());
        QCOMPARE(m_child.process().exitStatus(), QProcess::CrashExit);
        QVERIFY(m_child.waitForLine(u"result"_s).isEmpty());
        tableLock.reset();
        openGate();
    } else {
        QVERIFY2(TestServer::instance().restartImmediately(), qPrintable(TestServer::instance().error()));
        tableLock.reset();
        openGate();
        m_child.letGo();
        const QString result = m_child.waitForLine(u"result"_s);
        const QString message = m_child.waitForLine(u"message"_s);
        QVERIFY(m_child.ended());
        QCOMPARE(m_child.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(result == u"1"_s, qPrintable(m_child.output()));
        QVERIFY2(!message.isEmpty(), qPrintable(m_child.output()));
        QCOMPARE(m_child.process().exitCode(), 1);
    }
    // psql ends with the program; the program's sessions a moment after it.
    QTRY_COMPARE_WITH_TIMEOUT(ChildRun::othersNaming(newDb), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_stat_activity WHERE (datname IN (%1, %2) "
                                    "OR application_name LIKE 'varskad-%%') AND application_name <> 'varskad-test'"_s
                                        .arg(Pg::quoteLiteral(oldDb), Pg::quoteLiteral(newDb))),
                              0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                    "AND classid::bigint IN (%1, %2)"_s.arg(qint64(PeriodJournal::CreationLockClass))
                                        .arg(qint64(PeriodJournal::GrantLockClass))),
                              0, kWaitMs);

    nextStart();
    QCOMPARE(sourceData(oldDb), before);
    QVERIFY(!linkHasRights(oldDb));
    QCOMPARE(count(u"SELECT count(*) FROM msdb.link_grant WHERE state = 'granted'"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM msdb.period_creation WHERE state = 'creating'"_s), 0);
    if (create) {
        QCOMPARE(count(u"SELECT count(*) FROM pg_database WHERE datname = %1"_s.arg(Pg::quoteLiteral(newDb))), 0);
        QCOMPARE(count(u"SELECT count(*) FROM Doreh WHERE Dor06 = %1"_s.arg(Pg::quoteLiteral(newDb))), 0);
        QSqlDatabase central = TestServer::instance().connect(u"faults-central"_s);
        QVERIFY(PeriodTablespace::find(central, folder).isEmpty());
        central = QSqlDatabase();
        Pg::close(u"faults-central"_s);
        QCOMPARE(QDir(output.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    } else {
        // The link went with the carry-over's transaction.
        QCOMPARE(count(u"SELECT count(*) FROM pg_namespace WHERE nspname = 'src'"_s, newDb), 0);
        QCOMPARE(count(u"SELECT count(*) FROM pg_foreign_server WHERE srvname = 'src_period'"_s, newDb), 0);
        QCOMPARE(count(u"SELECT count(*) FROM dbo.ICity"_s, newDb), 0);
    }
    // No password file or other file of the program's.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // The same work again.
    RecordingMessenger messenger;
    CreationProgress progress;
    TCarryOver carry({{201}, 0});
    if (create) {
        const QString name = u"faults-server"_s;
        {
            QSqlDatabase server = TestServer::instance().connect(name);
            TCreateNewDoreh creation(server, TestServer::instance().params(), messenger, progress, carry);
            creation.setSettings(creationSettings(output.path()));
            QVERIFY2(creation.CreateDorehDataBase(creationRequest(newDb, folder, kStart, oldDb)),
                     qPrintable(messenger.describe()));
            QVERIFY(creation.closeJournalIn(server));
        }
        Pg::close(name);
    } else {
        const QString name = u"faults-new"_s;
        {
            QSqlDatabase db = TestServer::instance().connect(name, newDb);
            progress.start(QString(), QString(), 26);
            QVERIFY2(carry.TransferDorehData(201, db, oldDb, kStart, progress, &error), qPrintable(error));
        }
        Pg::close(name);
    }
    QCOMPARE(count(u"SELECT count(*) FROM dbo.ICity"_s, newDb), 4);
    QCOMPARE(sourceData(oldDb), before);
    QVERIFY(!linkHasRights(oldDb));
    QCOMPARE(count(u"SELECT count(*) FROM msdb.link_grant WHERE state = 'granted'"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM msdb.period_creation WHERE state = 'creating'"_s), 0);
}

CHILDRUN_TEST_MAIN(TestPeriodFaults, runChild)

#include "tst_periodfaults.moc"
