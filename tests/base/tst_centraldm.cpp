/*
 * Runs the central database module against a live PostgreSQL test server and checks both its
 * results and the messages it shows. A new TCentralDm connects before each test through the global
 * CurUser, while a second connection, m_other, stays open for the whole run to hold competing
 * locks and to add rows. The user and period rows inserted at the start are shared, so a test that
 * changes them must leave them as they were. Messages go to a recording messenger that is cleared
 * before each test, so an empty one means nothing was reported since then.
 */
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/rightcode.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Shown by LockRecord for a busy row. DbErrorText has a different wording for the same kind of
// conflict, so the two texts are not interchangeable.
const QString kBusy = u"اطلاعات توسط كاربري ديگر در حال ويرايش است!"_s;
const QString kMissing = u"ركورد وجود ندارد."_s;
const QString kConnectFailed = u"اتصال به SQL SERVER مقدور نمي باشد، كد كاربر يا كلمه عبور اشتباه است."_s;
}

class TestCentralDm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectsWithProgramFolder();
    void refusesWrongPassword();
    void emptyServerNameNeverConnects();

    void lockHeldRowFailsAtOnce();
    void lockMissingRowReportsIt();
    void lockJoinsOpenTransaction();
    void commitRefusedByServerIsReported();
    void commitOfFailedTransactionIsReported();
    void commitWithoutTransactionDoesNothing();

    void dbErrorText_data();
    void dbErrorText();
    void serverLockTimeoutGivesLockText();

    void lookupName();
    void copyAddressListAndUserTools();

    void leftoverOperationLoginGoesInTheFirstPass_data();
    void leftoverOperationLoginGoesInTheFirstPass();

private:
    QSqlQuery exec(const QString &sql);

    QTemporaryDir m_folder;
    RecordingMessenger m_messenger;
    // Declared after the messenger it is given, so that it is destroyed first if a test run ends
    // without cleanup().
    std::unique_ptr<TCentralDm> m_dm;
    QSqlDatabase m_other;
};

void TestCentralDm::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_folder.path()));
    // This second session is needed because a session never conflicts with its own row locks.
    m_other = TestServer::instance().connect(u"other"_s);
    QVERIFY(m_other.isOpen());
    QSqlQuery q(m_other);
    // Inserted outside a transaction, so the rows are committed at once and the connection under
    // test can see them.
    QVERIFY(q.exec(u"INSERT INTO Users (Use01, Use02, Use03, Use09) VALUES "
                   "(1, 'احمدي', 'علي', 'ali'), (2, 'رضايي', 'مريم', 'maryam')"_s));
    QVERIFY(q.exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05) VALUES "
                   "(101, 3, 'دوره سوم', '1402/01/01', '1402/12/29')"_s));
}

void TestCentralDm::init()
{
    m_messenger.clear();
    // Start from default user data, since some tests put a wrong password or another folder into
    // this global. The values must be in place before ConnectCentralDb() reads them.
    CurUser = TCurUser();
    CurUser.AppPath = m_folder.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
}

void TestCentralDm::cleanup()
{
    m_dm.reset();
    QSqlQuery q(m_other);
    // Tests that hold a row lock leave their transaction open, even when they pass. Without this
    // rollback the lock would stay and later tests would find the row busy.
    if (Pg::inTransaction(m_other))
        m_other.rollback();
}

// Runs on the connection under test, so a statement joins whatever transaction LockRecord has
// opened there. A failure is only logged; callers that need a row notice it when next() returns
// false.
QSqlQuery TestCentralDm::exec(const QString &sql)
{
    QSqlQuery q(m_dm->CentralAdoConnection());
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestCentralDm::connectsWithProgramFolder()
{
    QVERIFY(m_messenger.isEmpty());
    // The short lock timeout is what makes a conflicting lock fail almost at once instead of
    // waiting, and the locking tests below depend on it.
    QSqlQuery q = exec(u"SELECT current_setting('lock_timeout'), current_database(), "
                       "current_setting('default_transaction_isolation')"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"1ms"_s);
    QCOMPARE(q.value(1).toString(), u"CentralDB"_s);
    QCOMPARE(q.value(2).toString(), u"read committed"_s);
}

void TestCentralDm::refusesWrongPassword()
{
    // init() has already connected with the right password, so this also checks that a refused
    // reconnect does not leave the earlier connection open.
    CurUser.ServerPassword = u"not-the-password"_s;
    QVERIFY(!m_dm->ConnectCentralDb());
    QCOMPARE(m_messenger.last().text, kConnectFailed);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QVERIFY(!m_dm->CentralAdoConnection().isOpen());
    // The reason is kept for the log, the password is not in it.
    QVERIFY(!m_dm->lastConnectError().isEmpty());
    QVERIFY(!m_dm->lastConnectError().contains(u"not-the-password"_s));
}

void TestCentralDm::emptyServerNameNeverConnects()
{
    QTemporaryDir empty;
    QFile f(empty.filePath(u"ServerName.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first line is empty and a usable name stands on the second: the module must not go on to
    // look for it there.
    f.write("\nlocalhost\n");
    f.close();
    CurUser.AppPath = empty.path() + u'/';
    QVERIFY(!m_dm->ConnectCentralDb());
    QVERIFY(!m_dm->CentralAdoConnection().isOpen());
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::ZoltaMsg), 1);
    // The terminate request outlives the module object, so clear it before the next test.
    ClearTerminateRequest();
}

void TestCentralDm::lockHeldRowFailsAtOnce()
{
    QVERIFY(m_other.transaction());
    QSqlQuery held(m_other);
    // The lock lasts as long as the transaction, which cleanup() rolls back. FOR NO KEY UPDATE
    // conflicts with itself and with stronger row locks, but not with plain reads.
    QVERIFY(held.exec(u"SELECT * FROM Users WHERE Use01 = 1 FOR NO KEY UPDATE"_s));

    QCOMPARE(m_dm->LockRecord(u"Users"_s, {1}), TCentralDm::LockResult::Busy);
    QCOMPARE(m_messenger.last().text, kBusy);
    // A refused lock must also end the transaction that was begun for it; otherwise the caller
    // would go on inside an aborted one.
    QVERIFY(!m_dm->inTransaction());

    // Another row is free.
    QCOMPARE(m_dm->LockRecord(u"Users"_s, {2}), TCentralDm::LockResult::Locked);
    QVERIFY(m_dm->inTransaction());
    // The locked row is handed over with the lock. Its field names are in lower case because
    // PostgreSQL folds unquoted names.
    QCOMPARE(m_dm->lockedRow().value(u"use09"_s).toString(), u"maryam"_s);
    m_dm->RollBackADODataBase();
    QVERIFY(!m_dm->inTransaction());
}

void TestCentralDm::lockMissingRowReportsIt()
{
    // The key has two parts, and 101 exists only together with 3. A match on the first part alone
    // would wrongly find the row.
    QCOMPARE(m_dm->LockRecord(u"Doreh"_s, {101, 99}), TCentralDm::LockResult::Missing);
    QCOMPARE(m_messenger.last().text, kMissing);
    QVERIFY(!m_dm->inTransaction());
}

void TestCentralDm::lockJoinsOpenTransaction()
{
    QCOMPARE(m_dm->LockRecord(u"Users"_s, {1}), TCentralDm::LockResult::Locked);
    QCOMPARE(m_dm->LockRecord(u"Doreh"_s, {101, 3}), TCentralDm::LockResult::Locked);
    QVERIFY(m_messenger.isEmpty());

    // Both locks belong to the one transaction: the other connection can take
    // neither until it ends.
    QSqlQuery q(m_other);
    // m_other has no short timeout of its own, so without this the two refused statements would
    // wait for a commit that comes only after them.
    QVERIFY(q.exec(u"SET lock_timeout = 1"_s));
    QVERIFY(!q.exec(u"SELECT 1 FROM Users WHERE Use01 = 1 FOR NO KEY UPDATE"_s));
    QVERIFY(!q.exec(u"SELECT 1 FROM Doreh WHERE Dor01 = 101 AND Dor02 = 3 FOR NO KEY UPDATE"_s));
    QVERIFY(m_dm->CommitADODataBase());
    QVERIFY(q.exec(u"SELECT 1 FROM Users WHERE Use01 = 1 FOR NO KEY UPDATE"_s));
    // Zero means wait without limit. The connection is shared by all tests, so the setting must
    // not stay behind.
    QVERIFY(q.exec(u"SET lock_timeout = 0"_s));
}

void TestCentralDm::commitRefusedByServerIsReported()
{
    // A deferred constraint is checked only at commit, so the server refuses
    // the commit itself.
    QSqlQuery setup(m_other);
    // Created through the other connection, and so committed on its own before the transaction
    // under test begins.
    QVERIFY(setup.exec(u"CREATE TABLE IF NOT EXISTS deferred_child (id int, user_code smallint "
                       "REFERENCES Users (Use01) DEFERRABLE INITIALLY DEFERRED)"_s));
    QCOMPARE(m_dm->LockRecord(u"Users"_s, {1}), TCentralDm::LockResult::Locked);
    // There is no user 999, yet the insert succeeds: the reference is checked at commit.
    exec(u"INSERT INTO deferred_child VALUES (1, 999)"_s);
    QVERIFY(!m_dm->CommitADODataBase());
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    // The five-character state 23503, a foreign key violation, is shown split after its class, as
    // 23 and 503.
    QCOMPARE(m_messenger.last().text, u"عمليات جاري شكست خورد (خطاي :23:503 )"_s);
    QVERIFY(!m_dm->inTransaction());
    QSqlQuery count = exec(u"SELECT count(*) FROM deferred_child"_s);
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 0);
}

// PostgreSQL answers COMMIT in an aborted transaction with a rollback and no error. The module has
// to detect this itself, or the caller would believe that lost changes were saved.
void TestCentralDm::commitOfFailedTransactionIsReported()
{
    QCOMPARE(m_dm->LockRecord(u"Users"_s, {1}), TCentralDm::LockResult::Locked);
    exec(u"UPDATE Users SET Use02 = 'changed' WHERE Use01 = 1"_s);
    QSqlQuery bad(m_dm->CentralAdoConnection());
    // User 2 exists from the start, so this fails and aborts the whole transaction, including the
    // update before it.
    QVERIFY(!bad.exec(u"INSERT INTO Users (Use01) VALUES (2)"_s)); // duplicate key
    QVERIFY(!m_dm->CommitADODataBase());
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QVERIFY(!m_dm->inTransaction());
    QSqlQuery name = exec(u"SELECT Use02 FROM Users WHERE Use01 = 1"_s);
    QVERIFY(name.next());
    QCOMPARE(name.value(0).toString(), u"احمدي"_s);
}

void TestCentralDm::commitWithoutTransactionDoesNothing()
{
    // With no transaction open, commit counts as success and rollback does nothing, so callers may
    // use either without checking first.
    QVERIFY(m_dm->CommitADODataBase());
    m_dm->RollBackADODataBase();
    QVERIFY(m_messenger.isEmpty());
}

void TestCentralDm::dbErrorText_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    const int statement = QSqlError::StatementError;
    QTest::newRow("lock timeout") << u"55P03"_s << statement
                                  << u"اطلاعات توسط كاربر ديگري قفل شده است، دوباره سعي كنيد."_s;
    QTest::newRow("missing record") << u"8708"_s << statement << kMissing;
    QTest::newRow("corruption") << u"XX001"_s << statement << u"اطلاعات آسيب ديده است."_s;
    QTest::newRow("disk") << u"58030"_s << statement << u"خواندن/نوشتن ديسك سخت دچار اشكال شده است."_s;
    // PostgreSQL uses 53100 for a full disk, but it gets the text for missing resources and not
    // the one for disk errors.
    QTest::newRow("resources") << u"53100"_s << statement << u"منابع موجود براي انجام عمليات جاري كافي نيست."_s;
    QTest::newRow("network") << u"08006"_s << statement << u"شبكه داراي اشكال است."_s;
    // Without a state the error type decides: a connection error means the network, while a
    // statement error, as in the driver row below, means the driver.
    QTest::newRow("lost connection") << QString() << int(QSqlError::ConnectionError) << u"شبكه داراي اشكال است."_s;
    QTest::newRow("configuration") << u"F0000"_s << statement << u"پيكر بندي سيستم دچار اشكال شده است."_s;
    QTest::newRow("driver") << QString() << statement << u"راه انداز بانك اطلاعاتي دچار اشكال شده است."_s;
    QTest::newRow("other") << u"22P02"_s << statement << u"عمليات جاري شكست خورد (خطاي :22:P02 )"_s;
}

void TestCentralDm::dbErrorText()
{
    QFETCH(QString, state);
    QFETCH(int, type);
    QFETCH(QString, text);
    // The state goes in as the native error code, which is where the Qt PostgreSQL driver puts it.
    QCOMPARE(DbErrorText(QSqlError(u"driver"_s, u"db"_s, QSqlError::ErrorType(type), state)), text);
}

void TestCentralDm::serverLockTimeoutGivesLockText()
{
    QVERIFY(m_other.transaction());
    QSqlQuery held(m_other);
    QVERIFY(held.exec(u"SELECT * FROM Users WHERE Use01 = 2 FOR UPDATE"_s));
    QSqlQuery q(m_dm->CentralAdoConnection());
    // The row is locked elsewhere, so the 1 ms timeout ends this update with state 55P03, this
    // time from a real server and not a constructed error.
    QVERIFY(!q.exec(u"UPDATE Users SET Use02 = 'x' WHERE Use01 = 2"_s));
    QCOMPARE(DbErrorText(q.lastError()), u"اطلاعات توسط كاربر ديگري قفل شده است، دوباره سعي كنيد."_s);
    QCOMPARE(DbErrorText(MissingRecordError()), kMissing);
}

void TestCentralDm::lookupName()
{
    auto user = m_dm->LookupName(TCentralDm::UserKind, 1);
    QVERIFY(user.found);
    QCOMPARE(user.name, u"احمدي"_s);
    QCOMPARE(user.row.value(u"use03"_s).toString(), u"علي"_s);

    // A period needs both parts of its key, 101 and 3. The name comes from Dor03, and the rest of
    // the row is returned beside it.
    auto period = m_dm->LookupName(TCentralDm::PeriodKind, 101, 3);
    QVERIFY(period.found);
    QCOMPARE(period.name, u"دوره سوم"_s);
    QCOMPARE(period.row.value(u"dor05"_s).toString(), u"1402/12/29"_s);

    // No test inserts this row, so the test database has to bring it along.
    QVERIFY(m_dm->LookupName(TCentralDm::MenuKind, 100, 3).found);
    QVERIFY(!m_dm->LookupName(TCentralDm::UserKind, 77).found);
    QVERIFY(m_dm->LookupName(TCentralDm::UserKind, 77).name.isEmpty());
}

void TestCentralDm::copyAddressListAndUserTools()
{
    exec(u"INSERT INTO CBbackupAgentFiles VALUES (1, 5, '/srv/a'), (2, 6, '/srv/b'), (3, 5, '/srv/c')"_s);
    // The second column is the filter: 5 matches the first and third rows and leaves out /srv/b.
    QCOMPARE(m_dm->ADQCopAddressList(5), (QStringList{u"/srv/a"_s, u"/srv/c"_s}));
    bool ok = false;
    QVERIFY(m_dm->ADQCopAddressList(7, &ok).isEmpty());
    QVERIFY(ok);

    QSqlQuery q(m_other);
    QVERIFY(q.exec(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, 2), (101, 2)"_s));
    // The first row gets its Utl05 from the server's rightcode function, the second has plain
    // fives. Only the first is expected back.
    QVERIFY(q.exec(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06) VALUES "
                   "(100, 2, 4, 3, rightcode(100, 2, 4, 5), NULL), (101, 2, 1, 1, 5, 5)"_s));
    const auto rows = m_dm->UserToolTB(2);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Utl03, 4);
    // The server's function and RightCode() must agree: the 5 passed in SQL has to give the same
    // number as RightColumn::View here.
    QCOMPARE(rows[0].Utl05, qint64(RightCode(100, 2, 4, RightColumn::View)));
    // Utl06 was stored as NULL and is read as 0.
    QCOMPARE(rows[0].Utl06, 0);

    // A failed query is told apart from an empty list.
    m_dm->CentralAdoConnection().close();
    QVERIFY(m_dm->ADQCopAddressList(5, &ok).isEmpty());
    QVERIFY(!ok);
}

void TestCentralDm::leftoverOperationLoginGoesInTheFirstPass_data()
{
    QTest::addColumn<bool>("databaseGone"); // the period it was granted in was dropped since
    QTest::newRow("its rights still in the period") << false;
    QTest::newRow("its period dropped since") << true;
}

// What a killed carry-over or export leaves: its operation login, still able
// to log in, and the journal row of the rights it was given. The first start
// after the kill revokes the rights and, in the same pass, removes the login.
void TestCentralDm::leftoverOperationLoginGoesInTheFirstPass()
{
    QFETCH(bool, databaseGone);
    TestServer &server = TestServer::instance();
    const QString period = u"vk_left_period"_s;
    const QString login = u"varskad_op_1234567_vkleftover"_s;
    // Runs on every exit, also after a failed check. The database goes first, because a role
    // cannot be dropped while it still holds rights in it.
    const auto tidy = qScopeGuard([&] {
        server.psql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(period));
        server.psql(u"postgres"_s, u"DROP ROLE IF EXISTS %1"_s.arg(login));
        server.psql(u"CentralDB"_s, u"DELETE FROM msdb.link_grant WHERE role_name = %1"_s.arg(Pg::quoteLiteral(login)));
    });
    QString out;
    QVERIFY2(server.psql(u"postgres"_s,
                         u"CREATE ROLE %1 LOGIN PASSWORD 'vk-left-1' VALID UNTIL 'infinity'; CREATE DATABASE %2;"_s.arg(
                             login, period),
                         &out),
             qPrintable(out));
    // These rights are what ties the login down: DROP ROLE fails until they are revoked.
    QVERIFY2(server.psql(period,
                         u"CREATE SCHEMA dbo; CREATE TABLE dbo.kala (id int); GRANT USAGE ON SCHEMA dbo TO %1;"
                         " GRANT SELECT ON dbo.kala TO %1;"_s.arg(login),
                         &out),
             qPrintable(out));
    QVERIFY2(server.psql(u"CentralDB"_s,
                         u"INSERT INTO msdb.link_grant (database_name, role_name, schema_usage, table_names)"
                         " VALUES (%1, %2, true, '{kala}')"_s.arg(Pg::quoteLiteral(period), Pg::quoteLiteral(login)),
                         &out),
             qPrintable(out));
    // Dropping the database takes the rights with it but leaves the journal row, which now names a
    // database that cannot be connected to.
    if (databaseGone)
        QVERIFY2(server.psql(u"postgres"_s, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(period), &out), qPrintable(out));

    // A fresh connection, as a start makes it.
    QVERIFY(m_dm->ConnectCentralDb());
    m_dm->RecoverInterruptedWork();
    QVERIFY(server.psql(u"postgres"_s,
                        u"SELECT count(*) FROM pg_roles WHERE rolname = %1"_s.arg(Pg::quoteLiteral(login)), &out));
    QCOMPARE(out.trimmed(), u"0"_s);
    // Only rows still marked as granted count as left over, so recovery may keep the row under
    // another state.
    QVERIFY(server.psql(u"CentralDB"_s,
                        u"SELECT count(*) FROM msdb.link_grant WHERE state = 'granted' AND role_name = %1"_s.arg(
                            Pg::quoteLiteral(login)),
                        &out));
    QCOMPARE(out.trimmed(), u"0"_s);
}

// Needs no display. The moc include below is required because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestCentralDm)
#include "tst_centraldm.moc"
