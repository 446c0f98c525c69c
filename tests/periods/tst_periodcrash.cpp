// Period creations and carry-overs cut short: the process killed (kill -9 of
// a process of its own, this program started again as a child) or the
// server restarted at once, mid-way. The old period stays as it was, the
// failure is reported, the next start leaves nothing behind, and the same
// work then runs again.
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
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <utility>

using namespace Qt::StringLiterals;
using namespace CarryOverTest;

namespace {

const QString kStart = u"1403/01/01"_s;
constexpr int kGateKey = 7007;
constexpr int kWaitMs = ChildRun::kWaitMs;

// A carried table of the source period that the carry-over reads through a
// view waiting on an advisory lock: whoever holds the lock stops every
// carry-over in the middle of its copy, for as long as it likes.
QString gateSql()
{
    return uR"(ALTER TABLE dbo.ICity RENAME TO icity_gated;
CREATE FUNCTION dbo.carry_gate() RETURNS boolean LANGUAGE sql VOLATILE
    AS $$ SELECT true FROM (SELECT pg_advisory_xact_lock_shared(%1)) g $$;
CREATE VIEW dbo.ICity AS SELECT * FROM dbo.icity_gated WHERE dbo.carry_gate();
)"_s.arg(kGateKey);
}

// The child: one carry-over or one creation, told what by its arguments and
// how to reach the server by its environment, killed by the test.
int runChild(const QStringList &args)
{
    const QString mode = args.value(2);
    const QString oldDb = args.value(3);
    const QString newDb = args.value(4);
    ConnectionParams params = ChildRun::serverParams();
    TCarryOver carry({{201}, 0});
    // "hold": waits for the test once the first script has run, before the
    // next one starts.
    class HoldingProgress final : public CreationProgress
    {
    public:
        explicit HoldingProgress(bool hold) : m_hold(hold) {}
        void keepAlive() override
        {
            if (std::exchange(m_hold, false))
                ChildRun::holdAt("scripts");
        }

    private:
        bool m_hold;
    };
    HoldingProgress progress(args.value(7) == u"hold"_s);
    QString error;
    bool ok = false;
    if (mode == u"carry"_s) {
        params.database = newDb;
        QSqlError sqlError;
        QSqlDatabase db = Pg::open(u"new"_s, params, &sqlError);
        ok = db.isValid() && carry.TransferDorehData(201, db, oldDb, kStart, progress, &error);
    } else {
        params.database = u"CentralDB"_s;
        QSqlError sqlError;
        QSqlDatabase server = Pg::open(u"server"_s, params, &sqlError);
        RecordingMessenger messenger;
        TCreateNewDoreh creation(server, params, messenger, progress, carry);
        creation.setSettings(creationSettings(args.value(5)));
        ok = server.isValid() && creation.CreateDorehDataBase(creationRequest(newDb, args.value(6), kStart, oldDb));
        error = messenger.describe();
    }
    std::fputs(qPrintable(error + u'\n'), stderr);
    return ok ? 0 : 1;
}

// Work run aside on a thread of its own while this thread's timers fire, as
// the window runs it (without the window).
class AsideProgress final : public CreationProgress
{
public:
    void runAside(const std::function<void(CreationProgress &)> &work) override
    {
        CreationProgress aside;
        aside.mirror(*this);
        QEventLoop loop;
        const std::unique_ptr<QThread> thread(QThread::create([&] { work(aside); }));
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        thread->wait();
        mirror(aside);
    }
};

} // namespace

class TestPeriodCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void killedCarryOver_data();
    void killedCarryOver();
    void killedCreation_data();
    void killedCreation();
    void serverRestartDuringCarryOver();

private:
    QSqlDatabase connectTo(const QString &database);
    void release(const QString &connection);
    bool holdGate(const QString &oldDb);
    void openGate();
    bool waitingAtGate(const QString &oldDb);
    bool linkHasRights(const QString &oldDb);
    int openRows(const QString &table, const QString &database);
    int sessionsIn(const QString &database);
    int journalLocksHeld();
    void nextStart();
    QString makeOld();

    QSqlDatabase m_central;
    QStringList m_databases;
    QStringList m_connections;
    QString m_gate; // the connection holding the gate's lock
    ChildRun m_child;
    ServerFolders m_folders;
    int m_counter = 0;
    const QString m_oldTemplate = u"crash_old_template"_s;
    const QString m_newTemplate = u"crash_new_template"_s;
};

void TestPeriodCrash::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_folders.isValid());
    m_central = connectTo(u"CentralDB"_s);
    QVERIFY(m_central.isOpen());
    const QStringList scripts = PeriodScripts::RunOrder(201, 0, {201});
    QString error;
    for (const QString &name : {m_oldTemplate, m_newTemplate}) {
        QVERIFY2(createDatabase(name, &error), qPrintable(error));
        QVERIFY2(runScripts(name, scripts, &error), qPrintable(error));
    }
    QVERIFY2(TestServer::instance().psql(m_oldTemplate, fillSql({u"ICity"_s, u"IAZamaemEL"_s}, 4) + gateSql(), &error),
             qPrintable(error));
}

void TestPeriodCrash::cleanup()
{
    m_child.stop();
    openGate();
    for (const QString &name : std::as_const(m_databases))
        dropDatabase(name);
    m_databases.clear();
}

void TestPeriodCrash::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    dropDatabase(m_oldTemplate);
    dropDatabase(m_newTemplate);
}

QSqlDatabase TestPeriodCrash::connectTo(const QString &database)
{
    const QString name = u"crash-%1"_s.arg(m_connections.size());
    m_connections << name;
    return TestServer::instance().connect(name, database);
}

void TestPeriodCrash::release(const QString &connection)
{
    Pg::close(connection);
    m_connections.removeAll(connection);
}

bool TestPeriodCrash::holdGate(const QString &oldDb)
{
    QSqlDatabase db = connectTo(oldDb);
    m_gate = m_connections.last();
    return scalar(db, u"SELECT pg_advisory_lock(?)"_s, {kGateKey}).isValid();
}

void TestPeriodCrash::openGate()
{
    if (m_gate.isEmpty())
        return;
    release(m_gate); // the session's end lets go of its lock
    m_gate.clear();
}

bool TestPeriodCrash::waitingAtGate(const QString &oldDb)
{
    return scalar(m_central,
                  u"SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                  "WHERE l.locktype = 'advisory' AND NOT l.granted AND d.datname = ?"_s,
                  {oldDb})
               .toInt()
           > 0;
}

bool TestPeriodCrash::linkHasRights(const QString &oldDb)
{
    QSqlDatabase db = connectTo(oldDb);
    const QString name = m_connections.last();
    const bool rights =
        // The link's login of the carry-over (or the link role, as before).
        scalar(db, u"SELECT EXISTS (SELECT 1 FROM pg_roles r WHERE (r.rolname = 'zolta_link' OR r.rolname LIKE 'varskad\\_op\\_%')"
                   " AND (has_schema_privilege(r.oid, 'dbo', 'USAGE') OR EXISTS (SELECT 1 FROM pg_class"
                   " WHERE relnamespace = 'dbo'::regnamespace AND has_table_privilege(r.oid, oid, 'SELECT'))))"_s)
            .toBool();
    db = QSqlDatabase();
    release(name);
    return rights;
}

int TestPeriodCrash::openRows(const QString &table, const QString &database)
{
    const QString open = table == u"link_grant"_s ? u"granted"_s : u"creating"_s;
    return scalar(m_central, u"SELECT count(*) FROM msdb.%1 WHERE database_name = ? AND state = ?"_s.arg(table),
                  {database, open})
        .toInt();
}

int TestPeriodCrash::sessionsIn(const QString &database)
{
    return scalar(m_central, u"SELECT count(*) FROM pg_stat_activity WHERE datname = ?"_s, {database}).toInt();
}

// Rows of the journal whose work still runs somewhere: the killed child's
// sessions end a moment after it.
int TestPeriodCrash::journalLocksHeld()
{
    return scalar(m_central, u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid::bigint IN (?, ?)"_s,
                  {qint64(PeriodJournal::CreationLockClass), qint64(PeriodJournal::GrantLockClass)})
        .toInt();
}

// What the program does after it connects at its next start.
void TestPeriodCrash::nextStart()
{
    RecordingMessenger messenger;
    TCentralDm dm(messenger);
    QVERIFY(dm.ConnectCentralDb(TestServer::instance().params()));
    dm.RecoverInterruptedWork();
}

QString TestPeriodCrash::makeOld()
{
    const QString name = u"Crash Old '%1'"_s.arg(++m_counter);
    QString error;
    if (!createDatabase(name, &error, m_oldTemplate))
        qWarning("%s", qPrintable(error));
    m_databases << name;
    return name;
}

void TestPeriodCrash::killedCarryOver_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("then the next start") << true;
    QTest::newRow("then the next carry-over") << false;
}

// The rights the link role was given stay after a kill; the next start (or
// the next carry-over from that period) takes them back.
void TestPeriodCrash::killedCarryOver()
{
    REQUIRE_TEST_SERVER();
    QFETCH(bool, restart);
    const QString oldDb = makeOld();
    const QString newDb = u"Crash New %1"_s.arg(m_counter);
    QString error;
    QVERIFY2(createDatabase(newDb, &error, m_newTemplate), qPrintable(error));
    m_databases << newDb;

    QVERIFY(holdGate(oldDb));
    const QString started = m_child.start({u"carry"_s, oldDb, newDb});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QTRY_VERIFY_WITH_TIMEOUT(waitingAtGate(oldDb), kWaitMs);
    QVERIFY(linkHasRights(oldDb));
    m_child.process().kill();
    QVERIFY(m_child.process().waitForFinished());
    openGate();
    QTRY_COMPARE_WITH_TIMEOUT(sessionsIn(oldDb), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(sessionsIn(newDb), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(journalLocksHeld(), 0, kWaitMs);
    // What the kill left: the rights, and the record of them.
    QVERIFY(linkHasRights(oldDb));
    QCOMPARE(openRows(u"link_grant"_s, oldDb), 1);

    if (restart) {
        nextStart();
        QVERIFY(!linkHasRights(oldDb));
        QCOMPARE(openRows(u"link_grant"_s, oldDb), 0);
    }
    // The same carry-over again: it carries, and leaves no right behind.
    QSqlDatabase db = connectTo(newDb);
    TCarryOver carry({{201}, 0});
    CreationProgress progress;
    progress.start(QString(), QString(), 26);
    QVERIFY2(carry.TransferDorehData(201, db, oldDb, kStart, progress, &error), qPrintable(error));
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.ICity"_s).toInt(), 4);
    QVERIFY(!linkHasRights(oldDb));
    QCOMPARE(openRows(u"link_grant"_s, oldDb), 0);
    db = QSqlDatabase();
    release(m_connections.last());
}

void TestPeriodCrash::killedCreation_data()
{
    QTest::addColumn<QString>("point");
    QTest::newRow("while the scripts run") << u"scripts"_s;
    QTest::newRow("while the data is carried over") << u"carry-over"_s;
}

// A creation killed mid-way leaves its database (and the tablespace it
// made) until the next start removes them; then the same creation runs
// again.
void TestPeriodCrash::killedCreation()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, point);
    const QString oldDb = makeOld();
    const QString newDb = u"Crash_Made_%1"_s.arg(m_counter);
    m_databases << newDb;
    const QString folder = m_folders.make(u"killed-%1"_s.arg(m_counter));
    QTemporaryDir output;
    const QString script = output.filePath(u"Dr.sql"_s);

    if (point == u"carry-over"_s)
        QVERIFY(holdGate(oldDb));
    const QString started = m_child.start(
        {u"create"_s, oldDb, newDb, output.path(), folder, point == u"scripts"_s ? u"hold"_s : QString()});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QSqlDatabase holder;
    if (point == u"carry-over"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(waitingAtGate(oldDb), kWaitMs);
    } else {
        // The next script sets the database's search path: another session
        // holding that setting keeps it (and its psql) waiting to be killed.
        QCOMPARE(m_child.waitForLine(u"at"_s), u"scripts"_s);
        holder = connectTo(u"CentralDB"_s);
        QVERIFY(holder.transaction());
        QSqlQuery hold(holder);
        QVERIFY2(hold.exec(u"ALTER DATABASE %1 SET work_mem = '8MB'"_s.arg(Pg::quoteIdent(newDb))),
                 qPrintable(hold.lastError().text()));
        m_child.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(ChildRun::othersNaming(newDb) > 0, kWaitMs);
    }
    m_child.process().kill();
    QVERIFY(m_child.process().waitForFinished());
    openGate();
    if (holder.isValid()) {
        holder.rollback();
        holder.close();
    }
    // psql ends with the program.
    QTRY_COMPARE_WITH_TIMEOUT(ChildRun::othersNaming(newDb), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(sessionsIn(newDb), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(journalLocksHeld(), 0, kWaitMs);

    // What the kill left.
    QVERIFY(databaseExists(m_central, newDb));
    QVERIFY(!PeriodTablespace::find(m_central, folder).isEmpty());
    QCOMPARE(openRows(u"period_creation"_s, newDb), 1);

    nextStart();
    QVERIFY(!databaseExists(m_central, newDb));
    QVERIFY(PeriodTablespace::find(m_central, folder).isEmpty());
    QVERIFY(!QFile::exists(script));
    QVERIFY(!QFile::exists(output.filePath(u"DrE.sql"_s)));
    QCOMPARE(openRows(u"period_creation"_s, newDb), 0);
    QVERIFY(!linkHasRights(oldDb));

    // The same creation again.
    QSqlDatabase server = connectTo(u"CentralDB"_s);
    RecordingMessenger messenger;
    CreationProgress progress;
    TCarryOver carry({{201}, 0});
    TCreateNewDoreh creation(server, TestServer::instance().params(), messenger, progress, carry);
    creation.setSettings(creationSettings(output.path()));
    QVERIFY2(creation.CreateDorehDataBase(creationRequest(newDb, folder, kStart, oldDb)),
             qPrintable(messenger.describe()));
    QVERIFY(creation.closeJournalIn(server));
    QVERIFY(databaseExists(m_central, newDb));
    QCOMPARE(openRows(u"period_creation"_s, newDb), 0);
    // The old period is as it was.
    QSqlDatabase old = connectTo(oldDb);
    QCOMPARE(scalar(old, u"SELECT count(*) FROM dbo.icity_gated"_s).toInt(), 4);
    old = QSqlDatabase();
    release(m_connections.last());
    server = QSqlDatabase();
    release(m_connections.last());
}

// The server restarted at once in the middle of a carry-over: the creation
// fails with the server's message and removes what it can; the next start
// takes back what the link was given; the same creation then runs.
void TestPeriodCrash::serverRestartDuringCarryOver()
{
    REQUIRE_TEST_SERVER();
    const QString oldDb = makeOld();
    const QString newDb = u"Crash_Restart_%1"_s.arg(m_counter);
    m_databases << newDb;
    const QString folder = m_folders.make(u"restart-%1"_s.arg(m_counter));
    QTemporaryDir output;

    QVERIFY(holdGate(oldDb));
    const QString serverName = u"crash-server"_s;
    QSqlError sqlError;
    QSqlDatabase server = Pg::open(serverName, TestServer::instance().params(), &sqlError);
    QVERIFY(server.isValid());
    const auto closeServer = qScopeGuard([&] {
        server = QSqlDatabase();
        Pg::close(serverName);
    });
    RecordingMessenger messenger;
    AsideProgress progress;
    TCarryOver carry({{201}, 0});
    const TCreateNewDoreh::Settings settings = creationSettings(output.path());
    const TCreateNewDoreh::Request request = creationRequest(newDb, folder, kStart, oldDb);

    bool restarted = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (restarted || !waitingAtGate(oldDb))
            return;
        restarted = true;
        if (!TestServer::instance().restartImmediately())
            qWarning("%s", qPrintable(TestServer::instance().error()));
    });
    watch.start(20);
    {
        TCreateNewDoreh creation(server, TestServer::instance().params(), messenger, progress, carry);
        creation.setSettings(settings);
        QVERIFY(!creation.CreateDorehDataBase(request));
    }
    watch.stop();
    QVERIFY(restarted);
    QVERIFY2(!messenger.isEmpty(), "the failure was not reported");
    openGate(); // its session went with the server
    for (const QString &name : std::as_const(m_connections)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
        db.open();
    }

    nextStart();
    QVERIFY(!databaseExists(m_central, newDb));
    QVERIFY(PeriodTablespace::find(m_central, folder).isEmpty());
    QCOMPARE(openRows(u"period_creation"_s, newDb), 0);
    QVERIFY(!linkHasRights(oldDb));
    QCOMPARE(openRows(u"link_grant"_s, oldDb), 0);

    messenger.clear();
    CreationProgress plain;
    if (!server.isOpen() || !scalar(server, u"SELECT 1"_s).isValid()) {
        server.close();
        QVERIFY(server.open());
    }
    TCreateNewDoreh again(server, TestServer::instance().params(), messenger, plain, carry);
    again.setSettings(settings);
    QVERIFY2(again.CreateDorehDataBase(request), qPrintable(messenger.describe()));
    QVERIFY(again.closeJournalIn(server));
    QSqlDatabase made = connectTo(newDb);
    QCOMPARE(scalar(made, u"SELECT count(*) FROM dbo.ICity"_s).toInt(), 4);
    made = QSqlDatabase();
    release(m_connections.last());
}

CHILDRUN_TEST_MAIN(TestPeriodCrash, runChild)

#include "tst_periodcrash.moc"
