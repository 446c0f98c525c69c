// A period creation that commits while another program's login is still
// recovering what a killed creation left: the login removes the leftover
// and never the new period. Each of the three runs in a process of its own
// (this program started again as a child); the creation does what the
// periods window does around its database (the journal row, the database,
// the period's row and the journal closed in one transaction, the commit,
// then the journal's lock let go), the login what every connect does.
#include "childrun.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "base/periodjournal.h"
#include "platform/pgconnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = ChildRun::kWaitMs;

// ---- The children

bool exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    // What the server cannot prepare (CREATE DATABASE) runs as it is.
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (ok)
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// The creation's journal row and its database, on the server connection.
qint64 makeDatabase(QSqlDatabase server, const QString &name)
{
    QSqlError error;
    const qint64 id = PeriodJournal::beginCreation(server, name, QString(), QString(), &error);
    if (id == 0 || !exec(server, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(name)))
        || !PeriodJournal::noteDatabase(server, id, &error))
        return 0;
    return id;
}

// args: --child, leftover|create|login, database, Dor02
int runChild(const QStringList &args)
{
    const QString mode = args.value(2);
    const QString name = args.value(3);
    ConnectionParams params = ChildRun::serverParams();
    params.database = u"CentralDB"_s;
    QSqlError error;
    bool ok = false;
    if (mode == u"login"_s) {
        RecordingMessenger messenger;
        TCentralDm dm(messenger);
        ok = dm.ConnectCentralDb(params);
        if (ok)
            dm.RecoverInterruptedWork();
    } else if (mode == u"leftover"_s) {
        // Killed by the test once its database is made.
        QSqlDatabase server = Pg::open(u"server"_s, params, &error);
        const qint64 id = server.isValid() ? makeDatabase(server, name) : 0;
        std::printf("journal %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        ChildRun::holdAt("made");
    } else {
        QSqlDatabase central = Pg::open(u"central"_s, params, &error);
        QSqlDatabase server = Pg::open(u"server"_s, params, &error);
        ok = central.isValid() && server.isValid() && central.transaction()
             && exec(central, u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor06) VALUES (201, ?, 'دوره', ?)"_s,
                     {args.value(4).toInt(), name});
        const qint64 id = ok ? makeDatabase(server, name) : 0;
        ok = id != 0 && PeriodJournal::closeCreationIn(central, id, &error);
        std::printf("journal %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        ChildRun::holdAt("commit");
        ok = ok && central.commit();
        PeriodJournal::release(server, id);
    }
    std::printf("result %d\n", ok ? 0 : 1);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestCreationRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginRecoversBesideACommit();

private:
    QString value(const QString &sql, const QVariantList &values = {});
    bool databaseExists(const QString &name);
    bool journalLockFree(qint64 id);
    bool loginWaitsInDrop();

    QSqlDatabase m_central;
    QSqlDatabase m_holder; // on postgres: holds a leftover's database in a lock
};

void TestCreationRace::initTestCase()
{
    REQUIRE_TEST_SERVER();
    m_central = TestServer::instance().connect(u"race-central"_s, u"CentralDB"_s);
    m_holder = TestServer::instance().connect(u"race-holder"_s, u"postgres"_s);
    QVERIFY(m_central.isOpen() && m_holder.isOpen());
}

void TestCreationRace::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    QSqlQuery q(m_central);
    q.exec(u"SELECT datname FROM pg_database WHERE datname LIKE 'race\\_%'"_s);
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    for (const QString &name : std::as_const(names))
        QSqlQuery(m_central).exec(u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name)));
}

QString TestCreationRace::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_central);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toString() : u"(%1)"_s.arg(q.lastError().text());
}

bool TestCreationRace::databaseExists(const QString &name)
{
    return value(u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {name}) == u"1"_s;
}

bool TestCreationRace::journalLockFree(qint64 id)
{
    return value(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = ?::oid AND objid = ?::oid "
                 "AND objsubid = 2"_s,
                 {PeriodJournal::CreationLockClass, id})
           == u"0"_s;
}

// The login's drop of the leftover waits for the lock the test holds.
bool TestCreationRace::loginWaitsInDrop()
{
    return value(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                 "AND query LIKE 'DROP DATABASE %race\\_left\\_%'"_s)
           == u"1"_s;
}

// Trials, by how the commit falls against the login:
//  - held: the login has read both open rows and waits in its drop of the
//    leftover (its database held by the test) while the creation commits;
//  - beside: the creation commits a varied moment after the login started;
//  - before: the creation has committed before the login starts.
void TestCreationRace::loginRecoversBesideACommit()
{
    REQUIRE_TEST_SERVER();
    enum Timing { Held, Beside, Before };
    QList<Timing> trials;
    for (int i = 0; i < 10; ++i)
        trials << Held;
    for (int i = 0; i < 16; ++i)
        trials << Beside;
    for (int i = 0; i < 6; ++i)
        trials << Before;
    int lost = 0;
    QStringList lostLog;
    for (qsizetype trial = 0; trial < trials.size(); ++trial) {
        const Timing timing = trials.at(trial);
        const QString leftover = u"race_left_%1"_s.arg(trial);
        const QString period = u"race_new_%1"_s.arg(trial);

        // What a killed creation leaves: its open row, unlocked, and its database.
        ChildRun killed;
        QVERIFY(killed.start({u"leftover"_s, leftover}).isEmpty());
        const qint64 leftoverId = killed.waitForLine(u"journal"_s).toLongLong();
        QVERIFY2(leftoverId > 0, qPrintable(killed.output()));
        QCOMPARE(killed.waitForLine(u"at"_s), u"made"_s);
        killed.process().kill();
        QVERIFY(killed.ended());
        QTRY_VERIFY_WITH_TIMEOUT(journalLockFree(leftoverId), kWaitMs);

        // A creation, held right before its commit.
        ChildRun creation;
        QVERIFY(creation.start({u"create"_s, period, QString::number(100 + trial)}).isEmpty());
        const qint64 periodId = creation.waitForLine(u"journal"_s).toLongLong();
        QVERIFY2(periodId > 0, qPrintable(creation.output()));
        QCOMPARE(creation.waitForLine(u"at"_s), u"commit"_s);
        const auto commit = [&] {
            creation.letGo();
            QCOMPARE(creation.waitForLine(u"result"_s), u"0"_s);
            QVERIFY(creation.ended());
        };

        QSqlQuery hold(m_holder);
        if (timing == Held) {
            QVERIFY(hold.exec(u"BEGIN"_s));
            QVERIFY(hold.exec(u"COMMENT ON DATABASE %1 IS 'held'"_s.arg(Pg::quoteIdent(leftover))));
        }
        if (timing == Before)
            commit();
        ChildRun login;
        QVERIFY(login.start({u"login"_s}).isEmpty());
        if (timing == Held) {
            QTRY_VERIFY_WITH_TIMEOUT(loginWaitsInDrop(), kWaitMs);
            commit();
            QVERIFY(hold.exec(u"ROLLBACK"_s));
        } else if (timing == Beside) {
            // Anywhere from before the login reads the journal to after it is done.
            QThread::msleep(unsigned((trial * 37) % 160));
            commit();
        }
        QCOMPARE(login.waitForLine(u"result"_s), u"0"_s);
        QVERIFY(login.ended());

        // The period stands, whole; the leftover is gone.
        const bool stands = databaseExists(period)
                            && value(u"SELECT state FROM msdb.period_creation WHERE creation_id = ?"_s, {periodId})
                                   == u"done"_s
                            && value(u"SELECT count(*) FROM Doreh WHERE Dor06 = ?"_s, {period}) == u"1"_s;
        if (!stands) {
            ++lost;
            lostLog << u"trial %1 (%2)"_s.arg(trial).arg(int(timing));
        }
        // A login that came too early for the leftover leaves it to the next one.
        if (databaseExists(leftover)) {
            ChildRun next;
            QVERIFY(next.start({u"login"_s}).isEmpty());
            QCOMPARE(next.waitForLine(u"result"_s), u"0"_s);
        }
        QVERIFY2(!databaseExists(leftover), qPrintable(leftover));
        QCOMPARE(value(u"SELECT state FROM msdb.period_creation WHERE creation_id = ?"_s, {leftoverId}), u"undone"_s);
        QSqlQuery(m_central).exec(u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(period)));
    }
    QVERIFY2(lost == 0, qPrintable(u"periods lost: "_s + lostLog.join(u", "_s)));
}

CHILDRUN_TEST_MAIN(TestCreationRace, runChild)

#include "tst_creationrace.moc"
