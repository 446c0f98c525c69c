/*
 * Checks how base data is carried from one period's PostgreSQL database into the next, first on
 * the step lists alone and then against a running server. The list tests compare the walks that
 * Walk() returns: their order, table counts and gauge steps. The server tests make an old and a
 * new database, run TransferDorehData() or a whole period creation, and read the outcome back
 * through scalar() and listOf(). Before a transfer, settled() waits for the old database to be
 * empty of sessions, so that sessions counted afterwards mean something. Databases, tablespaces
 * and connections are recorded in members, and cleanup() removes them after each test.
 */
#include "testserver.h"
#include "recordingmessenger.h"
#include "tst_carryover_support.h"

#include "periods/carryover.h"
#include "periods/carryoverlists.h"
#include "periods/createnewdoreh.h"
#include "periods/periodscripts.h"
#include "platform/pgconnection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <array>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace CarryOverLists;
using namespace CarryOverTest;
namespace Profile = PeriodScripts::Profile;

namespace {

// First day of the new period, and the boundary for the date filters: a row dated exactly
// 1403/01/01 still counts as in force, one dated 1402/12/29 does not. It is also the date that the
// HhMashmool reset writes.
const QString kStart = u"1403/01/01"_s;
// Names that need their quotes everywhere: a blank, " and '.
const QString kOldName = u"Acc 1402 \"O'ld\" %1"_s;
// The %1 takes m_counter, so each pair gets names of its own. The quote characters make any
// statement that builds a database name without quoting it fail.
const QString kNewName = u"Acc 1403 'N\"ew' %1"_s;

// Every Systems code that guards a block of the financial list.
QList<int> guardCodes()
{
    // System 0 marks a step without a guard and is left out. The codes come out distinct and
    // ascending, so a bit position in walkNeverCarriesATableTwice() stands for the same system
    // throughout.
    QList<int> codes;
    for (const Step &step : Steps(101)) {
        if (step.system != 0 && !codes.contains(step.system))
            codes << step.system;
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// What a walk does, one line per table, reset and gauge step.
QStringList trace(const QList<const Step *> &walk)
{
    QStringList lines;
    for (const Step *step : walk) {
        // A Copy step gives one line for each of its tables, so neighbours within a step and
        // across steps look alike in the trace. SetFlag gives no line, so tests on adjacency don't
        // notice a flag step in between.
        switch (step->action) {
        case Action::Copy:
            lines += step->tables;
            break;
        case Action::Reset:
            lines << u"reset "_s + step->tables.value(0);
            break;
        case Action::Advance:
            lines << u"advance"_s;
            break;
        case Action::SetFlag:
            break;
        }
    }
    return lines;
}

// Runs one query with positional ? values and returns the first column of the first row. No row
// gives an invalid QVariant, and so does a failed query after its warning; toInt() reads that as 0
// and toString() as an empty string.
QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

// Turns a one-column query into a single string that can be compared at once. Values are sorted as
// text, not as numbers, so "41:A5" comes before "5:A4". string_agg needs text, which is why
// callers cast numeric columns with ::text. An empty result gives an empty string and not NULL.
QString listOf(QSqlDatabase db, const QString &sql)
{
    return scalar(db, u"SELECT coalesce(string_agg(v, ' ' ORDER BY v), '') FROM ("_s + sql + u") x(v)"_s).toString();
}

// Folders for tablespaces: the server's account must own them.
class ServerFolder
{
public:
    // Leaves the path empty when the folder can't be made, which the caller has to check.
    ServerFolder()
    {
        // mkdtemp replaces the X characters in place, so the buffer must be writable and holds the
        // real name afterwards. The folder starts with mode 0700, and the chmod lets other
        // accounts enter it.
        QByteArray name = "/tmp/vkco-XXXXXX";
        if (::mkdtemp(name.data())) {
            m_path = QString::fromLocal8Bit(name);
            ::chmod(name.constData(), 0755);
            // Only root may give a folder to another account. Without root the owner stays the
            // account that runs the test.
            if (::geteuid() == 0) {
                const QByteArray user = TestServer::instance().osUser().toLocal8Bit();
                if (const passwd *pw = ::getpwnam(user.constData()))
                    (void)::chown(name.constData(), pw->pw_uid, pw->pw_gid);
            }
        }
    }
    // Removes whatever is still in the folder, so the databases and tablespaces stored there must
    // be dropped first. An empty path is skipped, because QDir would take it for the current
    // directory.
    ~ServerFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    QString path() const { return m_path; }

private:
    QString m_path;
};

// The rows of the earlier period: generated rows in plain tables, chosen
// rows where filters and resets decide.
QString oldPeriodRows()
{
    // Gives 3 generated rows to each table named here, which is the count that the tests expect
    // later. The rows written by hand have one case for each branch of a filter. In F_hMosavab,
    // for example, 1 and 2 stay because the flag is NULL or 0, 4 and 5 stay because their dates
    // reach the start, and 3 goes. In F_hKalaTakhfif only 10 has the flag, a date from the start
    // on and condition 4.
    return fillSql({u"Gkeshvar"_s, u"Gostan"_s, u"Gcity"_s, u"Gvahed"_s, u"Gsvahed"_s, u"Mmoin"_s, u"R_CarType"_s,
                    u"Bnbank"_s, u"Ksahamkind"_s, u"Hhmaliat"_s, u"Hdormitory"_s, u"Hmanategh"_s, u"F_Motamem"_s,
                    u"Mhsanad"_s},
                   3)
           + uR"(
INSERT INTO dbo.Msath (Msat01, Msat02) VALUES (1, 'كل'), (3, 'سطح سه');
INSERT INTO dbo.Mtafsili (Mtaf01, Mtaf02, Mtaf03, Mtaf32, Mtaf33, Mtaf34, Mtaf35, Mtaf36, Mtaf37, Mtaf95)
VALUES (100, 'صندوق', 1, 1.5, 2, 3, 4, 5, 6.125, 1), (200, 'بانك', 2, 7, 0, 0, 0, 0, 0, 1);
INSERT INTO dbo.Amaster (Amas01, Amas02, Amas13, Amas14) VALUES (1, 10, 12.5, 3);
INSERT INTO dbo.HhMashmool (Hhms01, Hhms02, Hhms03) VALUES (1, '1402/01/01', 'بيمه'), (2, '1402/07/01', 'ماليات');
INSERT INTO dbo.HdMashmool (Hdms01, Hdms02, Hdms08) VALUES (1, 1, 1), (2, 1, 0);
INSERT INTO dbo.FactormenuPrints (Fmpr01, Fmpr02, Fmpr03, Fmpr04, Fmpr05, Fmpr06, Fmpr07)
VALUES (5, 'A4', 'x', true, 1, 1, false), (41, 'A5', 'y', false, 2, 3, true);
-- In force: no flag, or a date from the start on.
INSERT INTO dbo.F_hMosavab (Fhmo01, Fhmo02, Fhmo03, Fhmo04, Fhmo05) VALUES
 (1, 'a', '1402/01/01', NULL, '1402/05/01'), (2, 'b', '1402/01/01', 0, '1402/01/01'),
 (3, 'c', '1402/01/01', 1, '1402/12/29'), (4, 'd', '1402/01/01', 1, '1403/01/01'),
 (5, 'e', '1402/01/01', 1, '1403/02/01');
INSERT INTO dbo.F_dMosavab (Fdmo01, Fdmo02, Fdmo03, Fdmo04) VALUES (1, 1, 7, 1), (3, 1, 7, 1), (5, 1, 7, 1), (5, 2, 8, 2);
INSERT INTO dbo.F_dMosavabTaf (Fdmt01, Fdmt02, Fdmt03, Fdmt04) VALUES (3, 1, 7, 1), (4, 1, 7, 1);
-- Conditions: the newest of those from the start on is 4.
INSERT INTO dbo.F_TakhfifCondition (Ftkc01, Ftkc02, Ftkc03) VALUES
 (1, 'a', '1403/02/01'), (2, 'b', '1403/01/01'), (3, 'c', '1402/06/01'), (4, 'd', '1403/05/01'), (5, 'e', '1402/06/01');
INSERT INTO dbo.F_hKalaTakhfif (Fhka01, Fhka02, Fhka03, Fhka04, Fhka32, Fhka38) VALUES
 (10, 'in force', '1403/03/01', 1, 100, 4), (11, 'condition left behind', '1403/03/01', 1, 101, 2),
 (12, 'not flagged', '1404/01/01', 0, 102, 4), (13, 'too old', '1402/01/01', 1, 103, 4),
 (14, 'no flag', '1403/03/01', NULL, 104, 4);
INSERT INTO dbo.F_dKalaTakhfif (Fdka01, Fdka02, Fdka03, Fdka04) VALUES (10, 1, 7, 1), (11, 1, 7, 1), (13, 1, 7, 1);
INSERT INTO dbo.F_Ezks (Fezk01, Fezk02, Fezk27) VALUES
 (100, 'named by 10', 1), (101, 'named by 11', 1), (102, 'named by 12', 1), (103, 'named by 13', 1),
 (104, 'no flag', NULL), (105, 'flag 0', 0), (106, 'named by none', 1);
)"_s;
}

} // namespace

// Holds the tests and what they leave on the server. Qt Test calls initTestCase() once, then
// cleanup() after each test function and each of its data rows, and cleanupTestCase() at the end.
// The two templates live for the whole run, while everything listed in the members belongs to a
// single row.
class TestCarryOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // The lists, without a server.
    void walkNeverCarriesATableTwice_data();
    void walkNeverCarriesATableTwice();
    void walkOrder_data();
    void walkOrder();
    void singleListSystems_data();
    void singleListSystems();

    // Against the server.
    void listedTablesExistInTheScripts();
    void carriesTheListedBaseData();
    void skipsWhatIsNotInBoth();
    void readOnlySourcePeriod();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void singleListCarryOver_data();
    void singleListCarryOver();
    void creationWithCarryOver_data();
    void creationWithCarryOver();

private:
    bool makePair(QString *oldDb, QString *newDb);
    QSqlDatabase connectTo(const QString &database);
    int sessionsIn(const QString &database);
    bool settled(const QString &database);
    void verifyNothingLeft(QSqlDatabase newDb, const QString &oldDb);

    // Connection to CentralDB that stays open for the whole run. Session counts go through it, so
    // counting never opens a session in the database being counted.
    QSqlDatabase m_central;
    QStringList m_databases;   // dropped after each test
    QStringList m_tablespaces; // likewise
    // Names of open connections in the order they were opened. connectTo() derives the next name
    // from the size of this list, so a name may be taken out only at the end. With co-0 and co-1
    // open, removing co-0 would make the next call produce co-1 a second time.
    QStringList m_connections;
    std::unique_ptr<ServerFolder> m_folder; // outlives the databases in it
    int m_counter = 0;
    const QString m_oldTemplate = u"co_old_template"_s;
    const QString m_newTemplate = u"co_new_template"_s;
};

void TestCarryOver::initTestCase()
{
    // Returning without a failure lets the list tests run on a machine that has no server.
    if (!TestServer::instance().isRunning())
        return; // the list tests need no server; the others fail on their own
    m_central = TestServer::instance().connect(u"central"_s, u"CentralDB"_s);
    QVERIFY(m_central.isOpen());

    // Both periods as the creation builds a financial period when the
    // order-registration system is installed.
    const QStringList scripts = PeriodScripts::RunOrder(101, 0, {101, 123});
    QString error;
    // Both templates get the same scripts, so any difference between an old and a new period comes
    // from the rows added below or from the test itself. Later pairs are copies of these, which
    // spares running the scripts for each test.
    for (const QString &name : {m_oldTemplate, m_newTemplate}) {
        QVERIFY2(createDatabase(name, &error), qPrintable(error));
        QVERIFY2(runScripts(name, scripts, &error), qPrintable(error));
    }
    // Only the old template gets rows. What a test later finds of them in a new database can only
    // have been carried there.
    QVERIFY2(TestServer::instance().psql(m_oldTemplate, oldPeriodRows(), &error), qPrintable(error));
}

// The order matters. PostgreSQL refuses to drop a database that has sessions, and a tablespace
// that still holds a database. So connections go first, then databases, then tablespaces, and the
// folder under them goes last.
void TestCarryOver::cleanup()
{
    for (const QString &name : std::as_const(m_connections))
        Pg::close(name);
    m_connections.clear();
    for (const QString &name : std::as_const(m_databases))
        dropDatabase(name);
    m_databases.clear();
    for (const QString &name : std::as_const(m_tablespaces))
        TestServer::instance().psql(u"postgres"_s, u"DROP TABLESPACE IF EXISTS "_s + Pg::quoteIdent(name) + u";\n"_s);
    m_tablespaces.clear();
    m_folder.reset();
}

void TestCarryOver::cleanupTestCase()
{
    if (!TestServer::instance().isRunning())
        return;
    // Qt wants no QSqlDatabase object left on a connection when it is removed by name, so the
    // member lets go of it first.
    m_central = QSqlDatabase();
    Pg::close(u"central"_s);
    dropDatabase(m_oldTemplate);
    dropDatabase(m_newTemplate);
}

// Makes an old period with rows and a new one without, copied from the templates, and hands both
// to cleanup(). PostgreSQL copies a template only while nobody else is connected to it, so a test
// must not leave a session open in either template. On failure it warns and returns false, and the
// caller has to stop there.
bool TestCarryOver::makePair(QString *oldDb, QString *newDb)
{
    ++m_counter;
    *oldDb = kOldName.arg(m_counter);
    *newDb = kNewName.arg(m_counter);
    QString error;
    if (!createDatabase(*oldDb, &error, m_oldTemplate) || !createDatabase(*newDb, &error, m_newTemplate)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    m_databases << *oldDb << *newDb;
    return true;
}

// Opens a connection under a fresh name and records it for cleanup(). The name is recorded before
// connecting, and the caller has to check isOpen() where a failed connection matters.
QSqlDatabase TestCarryOver::connectTo(const QString &database)
{
    const QString name = u"co-%1"_s.arg(m_connections.size());
    m_connections << name;
    return TestServer::instance().connect(name, database);
}

// Client sessions only: the server's own workers (autovacuum) visit every
// database now and then, whoever is in it.
int TestCarryOver::sessionsIn(const QString &database)
{
    return scalar(m_central,
                  u"SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND backend_type = 'client backend'"_s,
                  {database})
        .toInt();
}

// The server process of the test's own psql run ends a moment after psql
// exits; the program starts only once it has, so that a session found
// afterwards is the program's.
bool TestCarryOver::settled(const QString &database)
{
    // Gives up after 30 seconds and checks every 20 milliseconds. On a timeout the warning lists
    // the application name and state of each session that is still there.
    const QDeadlineTimer deadline(30000);
    while (sessionsIn(database) > 0) {
        if (deadline.hasExpired()) {
            qWarning("sessions in %s before the carry-over: %s", qPrintable(database),
                     qPrintable(scalar(m_central,
                                       u"SELECT string_agg(application_name || ' ' || state, ', ') FROM pg_stat_activity "
                                       "WHERE datname = ? AND backend_type = 'client backend'"_s,
                                       {database})
                                    .toString()));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// After a carry-over, whatever its outcome: no link objects in the new
// database, no open transaction, no grant left to the link role and no
// session in the old database.
void TestCarryOver::verifyNothingLeft(QSqlDatabase newDb, const QString &oldDb)
{
    // Must stay the first check, because the connection opened further down is itself a session in
    // the old database and would be counted.
    QCOMPARE(sessionsIn(oldDb), 0);
    // Idle rules out an open transaction and also one that failed and was never rolled back.
    QCOMPARE(Pg::transactionStatus(newDb), Pg::TxStatus::Idle);
    QCOMPARE(scalar(newDb, u"SELECT count(*) FROM pg_foreign_server WHERE srvname = 'src_period'"_s).toInt(), 0);
    QCOMPARE(scalar(newDb, u"SELECT count(*) FROM pg_user_mappings WHERE srvname = 'src_period'"_s).toInt(), 0);
    QCOMPARE(scalar(newDb, u"SELECT count(*) FROM pg_namespace WHERE nspname = 'src'"_s).toInt(), 0);
    // Only the link to CentralDB that the scripts made stays.
    QCOMPARE(listOf(newDb, u"SELECT srvname::text FROM pg_foreign_server WHERE srvname <> 'centraldb'"_s), QString());

    // Privileges are kept per database, so those on the old period can only be read from inside
    // it.
    QSqlDatabase old = connectTo(oldDb);
    // The guard also runs when a check below returns early. It drops the handle before closing and
    // takes the last recorded name, which is the one connectTo() has just added, so the numbering
    // of later connections stays free of duplicates.
    const auto closeOld = qScopeGuard([&] {
        old = QSqlDatabase();
        Pg::close(m_connections.takeLast());
    });
    QVERIFY(old.isOpen());
    QCOMPARE(scalar(old, u"SELECT has_schema_privilege('zolta_link', 'dbo', 'USAGE')"_s).toBool(), false);
    // Counts the ordinary tables of dbo that the link role may still read. has_table_privilege
    // also counts rights that come through PUBLIC or a role membership, so this looks at the
    // effective right and not just at direct grants.
    QCOMPARE(scalar(old, u"SELECT count(*) FROM pg_class WHERE relnamespace = 'dbo'::regnamespace"
                         " AND relkind = 'r' AND has_table_privilege('zolta_link', oid, 'SELECT')"_s)
                 .toInt(),
             0);
}

// ---------------------------------------------------------------------------
// The lists
// ---------------------------------------------------------------------------

void TestCarryOver::walkNeverCarriesATableTwice_data()
{
    // Each row below goes through all combinations of systems, so a new profile here adds another
    // 262144 walks.
    QTest::addColumn<int>("profile");
    QTest::newRow("no profile") << 0;
    QTest::newRow("Roznameh") << Profile::Roznameh;
    QTest::newRow("Pirolund") << Profile::Pirolund;
    QTest::newRow("Tulmerin") << Profile::Tulmerin;
    QTest::newRow("another extension") << Profile::Ulvereth;
}

// Every combination of the guarded systems: no table is carried twice, no
// reset runs twice, and the gauge advances nineteen times.
void TestCarryOver::walkNeverCarriesATableTwice()
{
    QFETCH(int, profile);
    const QList<int> codes = guardCodes();
    // Pins the number of guard codes, which sets the work below: 18 codes give 2^18 = 262144
    // combinations. A new guarded system doubles that, and this line then has to change.
    QCOMPARE(codes.size(), 18);

    // Each step as the set of things it does, by number.
    const QList<Step> &steps = Steps(101);
    // Numbers tables and resets in the order they are first met. Names are lowered first, since
    // PostgreSQL folds unquoted names and two spellings would mean the same table.
    QHash<QString, int> ids;
    using Bits = std::array<quint64, 16>;
    std::vector<Bits> bitsOf;
    for (const Step &step : steps) {
        // Advance and SetFlag steps keep an empty set: they repeat by design and must not count as
        // carried twice.
        Bits bits{};
        QStringList things;
        if (step.action == Action::Copy) {
            for (const QString &t : step.tables)
                things << t.toLower();
        } else if (step.action == Action::Reset) {
            things << u"reset "_s + step.tables.value(0).toLower();
        }
        for (const QString &thing : things) {
            // A name seen before keeps its number, and a new one gets the current size of the map
            // as the next free number. The same table in two steps therefore sets the same bit in
            // both.
            const int id = int(ids.size());
            const int n = int(ids.value(thing, id));
            ids.insert(thing, n);
            // 16 words of 64 bits have room for 1024 different names. A longer list needs a larger
            // Bits, or the write below would run past the array.
            QVERIFY(n < 16 * 64);
            // Number 70, for example, lands in word 1, bit 6.
            bits[n / 64] |= quint64(1) << (n % 64);
        }
        bitsOf.push_back(bits);
    }

    QList<int> systems;
    // Each mask is one choice of installed systems, with bit i standing for codes[i]. Mask 0 is
    // the case with no guarded system at all.
    for (quint32 mask = 0; mask < (quint32(1) << codes.size()); ++mask) {
        systems.clear();
        for (int i = 0; i < codes.size(); ++i) {
            if (mask & (quint32(1) << i))
                systems << codes[i];
        }
        const QList<const Step *> walk = Walk(101, systems, profile);
        Bits seen{};
        int advances = 0;
        for (const Step *step : walk) {
            if (step->action == Action::Advance)
                ++advances;
            // The walk points into the list that Steps(101) returns, so the distance from its
            // start is the index of the step. This holds only as long as Walk() hands out pointers
            // into that same list and not into a copy.
            const Bits &bits = bitsOf[std::size_t(step - steps.constData())];
            for (int w = 0; w < 16; ++w) {
                // A bit already in seen means that an earlier step of this walk carried the same
                // table or ran the same reset. The message prints the mask in binary, with the
                // smallest code as the rightmost digit: 101 means codes[0] and codes[2].
                if (seen[w] & bits[w])
                    QFAIL(qPrintable(u"carried twice with systems "_s + QString::number(mask, 2)));
                seen[w] |= bits[w];
            }
        }
        // The count must not depend on the systems, because the gauge is laid out for a fixed
        // number of steps whether or not a block is carried.
        if (advances != 19)
            QFAIL(qPrintable(u"%1 gauge steps with systems %2"_s.arg(advances).arg(mask, 0, 2)));
    }
}

void TestCarryOver::walkOrder_data()
{
    // The table counts are written as sums, starting with the 39 tables that are carried without
    // any guard and followed by what each block adds.
    QTest::addColumn<QList<int>>("systems");
    QTest::addColumn<int>("profile");
    QTest::addColumn<QStringList>("inOrder"); // a subsequence of the trace
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("tables");          // how many tables are carried
    QTest::addColumn<QStringList>("adjacent"); // a run of the trace, nothing between

    // Codes without a block of their own change nothing; Sys03 is not read,
    // only the presence of a row.
    QTest::newRow("no guarded system")
        << QList<int>{101, 201, 150, 999} << 0
        << QStringList{u"Gkeshvar"_s, u"GKindAppendix"_s, u"advance"_s, u"Msath"_s, u"MhesabAria"_s, u"advance"_s,
                       u"reset Mtafsili"_s, u"advance"_s}
        << QStringList{u"reset Amaster"_s, u"Bnbank"_s, u"Hdormitory"_s, u"Fitem"_s, u"RDakType"_s, u"CRanandeh"_s,
                       u"reset HhMashmool"_s}
        << 39
        << QStringList{};
    // With the bank system present its 9 tables already include the three that shares need, so
    // shares add only their own 58: 39 + 9 + 58 = 106.
    QTest::newRow("bank and shares")
        << QList<int>{103, 175} << 0
        << QStringList{u"Bnbank"_s, u"Bsbank"_s, u"Bhadbank"_s, u"Bvouch"_s, u"Btarhcheckvagozari"_s, u"advance"_s,
                       u"Ksahamkind"_s, u"Kdmajma"_s}
        << QStringList{} << 39 + 9 + 58
        << QStringList{};
    // Without the bank system, shares bring Bnbank, Bsbank and Bvouch themselves, directly before
    // their own tables: 39 + 3 + 58 = 100. Bhadbank and Bgvajh stay out.
    QTest::newRow("shares alone")
        << QList<int>{175} << 0 << QStringList{u"Bnbank"_s, u"Bsbank"_s, u"Bvouch"_s, u"Ksahamkind"_s}
        << QStringList{u"Bhadbank"_s, u"Bgvajh"_s} << 39 + 3 + 58
        << QStringList{u"Bnbank"_s, u"Bsbank"_s, u"Bvouch"_s, u"Ksahamkind"_s};
    // Personnel bring 52 tables here, and the resets of HhMashmool and HdMashmool follow their
    // copies at once. The dormitory then adds 1 + 37, with no table of the personnel block
    // repeated, for 129 in all.
    QTest::newRow("personnel and dormitory")
        << QList<int>{132, 105} << 0
        << QStringList{u"Hhmaliat"_s, u"HdtarhFileTatabogh"_s, u"HhMashmool"_s, u"HdMashmool"_s,
                       u"reset HhMashmool"_s, u"reset HdMashmool"_s, u"advance"_s, u"Hdormitory"_s, u"Hmanategh"_s,
                       u"Hdsemat"_s, u"advance"_s}
        << QStringList{} << 39 + 52 + 1 + 37
        << QStringList{u"HdMashmool"_s, u"reset HhMashmool"_s, u"reset HdMashmool"_s, u"advance"_s, u"Hdormitory"_s, u"Hmanategh"_s};
    // The dormitory without personnel brings 45 personnel tables along, placed between Hdormitory
    // and Hmanategh. Both resets have to run on this path too, and no gauge step separates them
    // from Hmanategh, unlike in the row above. The total is 39 + 1 + 45 + 37 = 122.
    QTest::newRow("dormitory alone")
        << QList<int>{132} << 0
        << QStringList{u"Hdormitory"_s, u"Hmohaseb"_s, u"HdMashmool"_s, u"reset HhMashmool"_s, u"reset HdMashmool"_s,
                       u"Hmanategh"_s, u"Hdsemat"_s}
        << QStringList{u"HmohasebEzaf"_s, u"HhtarhFile"_s} << 39 + 1 + 45 + 37
        << QStringList{u"HdMashmool"_s, u"reset HhMashmool"_s, u"reset HdMashmool"_s, u"Hmanategh"_s};
    // The Amaster reset belongs to the guarded warehouse block and comes after its tables. The
    // Mtafsili reset has already run by then.
    QTest::newRow("warehouse")
        << QList<int>{102} << 0 << QStringList{u"reset Mtafsili"_s, u"Afaliat"_s, u"Aebtal"_s, u"reset Amaster"_s}
        << QStringList{} << 39 + 20
        << QStringList{};
    // This profile gives 39 tables for sales against the 34 counted in the next row.
    // FactorMenuSetting and FactorMenuPrintKala must surround FactormenuPrints with nothing in
    // between.
    QTest::newRow("sales under the Tulmerin profile")
        << QList<int>{104} << Profile::Tulmerin
        << QStringList{u"FactorMenuSetting"_s, u"FactormenuPrints"_s, u"FactorMenuPrintKala"_s,
                       u"FactormenuScales"_s, u"Fitem"_s, u"Fdkalaprice"_s}
        << QStringList{} << 39 + 39
        << QStringList{u"FactorMenuSetting"_s, u"FactormenuPrints"_s, u"FactorMenuPrintKala"_s};
    QTest::newRow("sales under another profile")
        << QList<int>{104} << Profile::Roznameh << QStringList{u"RDakType"_s, u"FactormenuScales"_s}
        << QStringList{u"Fitem"_s, u"CRanandeh"_s} << 39 + 6 + 34
        << QStringList{};
    // Fitem needs both the profile and the sales system. The profile alone leaves the 39 unguarded
    // tables and nothing more.
    QTest::newRow("Tulmerin profile without the sales system")
        << QList<int>{} << Profile::Tulmerin << QStringList{u"reset Mtafsili"_s} << QStringList{u"Fitem"_s} << 39
        << QStringList{};
    // These 8 tables depend on the profile alone, as no system is given. They come after the
    // unguarded lists and before the Mtafsili reset.
    QTest::newRow("Pirolund profile")
        << QList<int>{} << Profile::Pirolund
        << QStringList{u"MhesabAria"_s, u"CRanandeh"_s, u"CDnerkh"_s, u"advance"_s, u"reset Mtafsili"_s}
        << QStringList{u"RDakType"_s} << 39 + 8
        << QStringList{};
    // The order carries meaning: the filter on F_hKalaTakhfif depends on the conditions, and
    // detail tables are kept or dropped by their headers. A detail table moved ahead of its header
    // would break that.
    QTest::newRow("distribution: conditions and headers before what they filter")
        << QList<int>{140} << 0
        << QStringList{u"F_Motamem"_s, u"F_TakhfifCondition"_s, u"F_Ezks"_s, u"F_hKalaTakhfif"_s,
                       u"F_dKalaTakhfifReward"_s, u"F_hMosavab"_s, u"F_dMosavabGroup"_s, u"F_dAmalkard"_s}
        << QStringList{} << 39 + 56
        << QStringList{};
    // The tables of 304 follow those of 117 directly, so an added gauge step between the two
    // blocks shows up in the adjacent run.
    QTest::newRow("car reception takes no gauge step")
        << QList<int>{117, 304} << 0
        << QStringList{u"advance"_s, u"R_CarType"_s, u"R_dMosavabeh"_s, u"AnShiftKari"_s, u"ADevice"_s,
                       u"advance"_s}
        << QStringList{} << 39 + 18 + 17
        << QStringList{u"R_dMosavabeh"_s, u"AnShiftKari"_s};
}

void TestCarryOver::walkOrder()
{
    QFETCH(QList<int>, systems);
    QFETCH(int, profile);
    QFETCH(QStringList, inOrder);
    QFETCH(QStringList, absent);
    QFETCH(int, tables);
    QFETCH(QStringList, adjacent);

    const QList<const Step *> walk = Walk(101, systems, profile);
    const QStringList lines = trace(walk);
    // The run is looked up by the first place its first line occurs, so it has to begin with a
    // line that appears once. Starting it with "advance" would compare from the first gauge step
    // of the trace.
    if (!adjacent.isEmpty())
        QCOMPARE(lines.mid(lines.indexOf(adjacent.first()), adjacent.size()), adjacent);
    // The search resumes after the last hit, so lines need not be neighbours but must come in this
    // order. A line listed twice, such as "advance", must also occur twice.
    qsizetype at = 0;
    for (const QString &line : inOrder) {
        const qsizetype found = lines.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line + u" not in order in: "_s + lines.join(u' ')));
        at = found + 1;
    }
    for (const QString &line : absent)
        QVERIFY2(!lines.contains(line), qPrintable(line));
    QCOMPARE(CarriedTables(walk).size(), tables);
    QCOMPARE(lines.count(u"advance"_s), 19);
    // The Mtafsili reset runs on every run, after the unguarded lists.
    QCOMPARE(lines.count(u"reset Mtafsili"_s), 1);
    // Both positions exist at this point: the reset was just counted, and a missing MhesabAria
    // would give -1, which the table counts and the first data row guard against.
    QVERIFY(lines.indexOf(u"reset Mtafsili"_s) > lines.indexOf(u"MhesabAria"_s));
}

void TestCarryOver::singleListSystems_data()
{
    // An empty first and last name stand for a system without a list of its own.
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("tables");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("201") << 201 << 20 << u"ICity"_s << u"IAZamaemEL"_s;
    QTest::newRow("301") << 301 << 19 << u"Arzyabi"_s << u"Tarh"_s;
    QTest::newRow("310") << 310 << 17 << u"SsanadMahsol"_s << u"Sdbom"_s;
    QTest::newRow("any other system") << 102 << 0 << QString() << QString();
    QTest::newRow("distribution") << 140 << 0 << QString() << QString();
}

// The whole list with no guard, three gauge steps; any other system carries
// nothing and moves nothing.
void TestCarryOver::singleListSystems()
{
    QFETCH(int, system);
    QFETCH(int, tables);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // The installed systems and the profile must not matter for these lists, so each is walked
    // once with no system and once with all of them, both under a profile that adds tables
    // elsewhere.
    for (const QList<int> &systems : {QList<int>{}, guardCodes()}) {
        const QList<const Step *> walk = Walk(system, systems, Profile::Tulmerin);
        const QStringList carried = CarriedTables(walk);
        QCOMPARE(carried.size(), tables);
        QCOMPARE(carried.value(0), first);
        QCOMPARE(carried.isEmpty() ? QString() : carried.last(), last);
        const QStringList lines = trace(walk);
        QCOMPARE(lines.count(u"advance"_s), tables ? 3 : 0);
        if (tables) {
            // The gauge moves once before the first table and twice after the last, so all three
            // steps lie outside the copying.
            QCOMPARE(lines.first(), u"advance"_s);
            QCOMPARE(lines.mid(lines.size() - 2), (QStringList{u"advance"_s, u"advance"_s}));
        }
    }
}

// ---------------------------------------------------------------------------
// Against the server
// ---------------------------------------------------------------------------

// Every carried table is made by one of the scripts, under the profile that
// carries it; only the production engineering blocks (systems 107 and 109)
// depend on the Ulvereth extension, and system 301 has no tables at all.
void TestCarryOver::listedTablesExistInTheScripts()
{
    REQUIRE_TEST_SERVER();
    const QString ext = u"co_extensions"_s;
    QString error;
    // The copy has to be made before the connection to m_newTemplate is opened, because PostgreSQL
    // refuses to copy a template that others are using.
    QVERIFY2(createDatabase(ext, &error, m_newTemplate), qPrintable(error));
    m_databases << ext;
    QSqlDatabase base = connectTo(m_newTemplate);
    QVERIFY2(runScripts(ext, {u"TulmerinScript"_s, u"RoznamehScript"_s, u"PirolundScript"_s, u"UlverethScript"_s},
                        &error),
             qPrintable(error));
    QSqlDatabase all = connectTo(ext);
    const auto tablesOf = [](QSqlDatabase db) {
        QSet<QString> names;
        QSqlQuery q(db);
        // The names come back in lower case, as the catalog stores unquoted names. The list's own
        // spelling is therefore lowered before each lookup.
        q.exec(u"SELECT relname FROM pg_class WHERE relnamespace = 'dbo'::regnamespace AND relkind = 'r'"_s);
        while (q.next())
            names.insert(q.value(0).toString());
        return names;
    };
    const QSet<QString> inBase = tablesOf(base);
    const QSet<QString> inAll = tablesOf(all);

    QStringList ulvereth;
    for (const Step &step : Steps(101)) {
        if (step.system == 107 || step.system == 109)
            ulvereth += step.tables;
    }
    for (int profile : {0, Profile::Roznameh, Profile::Pirolund, Profile::Tulmerin}) {
        // Passing every guard code puts all system blocks into the walk, so the only thing that
        // varies between rounds is the profile.
        const QList<const Step *> walk = Walk(101, guardCodes(), profile);
        QStringList missingInBase;
        for (const QString &table : CarriedTables(walk)) {
            QVERIFY2(inAll.contains(table.toLower()), qPrintable(table));
            if (!inBase.contains(table.toLower()))
                missingInBase << table;
        }
        // Tables missing from the plain database must be exactly those of 107 and 109 plus those
        // of steps tied to a profile. Any other name means a table was listed that the basic
        // scripts don't make; a name too few means that a table listed as an extension's exists
        // without it.
        QStringList expected = ulvereth;
        for (const Step *step : walk) {
            if (step->profile != 0)
                expected += step->tables;
        }
        // The two lists are gathered in different orders, so both are sorted before the
        // comparison.
        std::sort(missingInBase.begin(), missingInBase.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(missingInBase, expected);
    }
    for (const QString &table : CarriedTables(Walk(301, {}, 0)))
        QVERIFY2(!inAll.contains(table.toLower()), qPrintable(table));
}

void TestCarryOver::carriesTheListedBaseData()
{
    REQUIRE_TEST_SERVER();
    QString oldDb, newDb;
    QVERIFY(makePair(&oldDb, &newDb));
    QSqlDatabase db = connectTo(newDb);
    QVERIFY(db.isOpen());

    TCarryOver carry({{101, 102, 103, 104, 105, 132, 140, 123, 175, 117}, 0});
    CountingProgress progress;
    progress.start(u"ايجاد دوره"_s, u"انتقال اطلاعات"_s, 100);
    // Starts away from 0 to show that the transfer moves the gauge on from where its caller left
    // it: 9 + 19 = 28.
    progress.setPosition(9);
    QString error;
    QVERIFY(settled(oldDb));
    QVERIFY2(carry.TransferDorehData(101, db, oldDb, kStart, progress, &error), qPrintable(error));
    QCOMPARE(progress.position(), 9 + 19);
    QVERIFY(progress.infos.contains(TableLabel(u"Gkeshvar"_s)));
    // Written out in full, so the wording itself is checked and not only its agreement with
    // TableLabel().
    QVERIFY(progress.infos.contains(u"انتقال اطلاعات (جدول FactormenuPrints )"_s));
    verifyNothingLeft(db, oldDb);

    // Whole tables, each of its guard.
    for (const QString &table : {u"gkeshvar"_s, u"gostan"_s, u"mmoin"_s, u"r_cartype"_s, u"bnbank"_s,
                                 u"ksahamkind"_s, u"hhmaliat"_s, u"hdormitory"_s, u"hmanategh"_s, u"f_motamem"_s})
        QVERIFY2(scalar(db, u"SELECT count(*) FROM dbo."_s + table).toInt() == 3, qPrintable(table));
    // All three columns are compared for every row, which shows that values arrive under the right
    // columns and not just in the right number.
    QCOMPARE(listOf(db, u"SELECT Gkes01 || ':' || Gkes02 || ':' || Gkes99 FROM dbo.Gkeshvar"_s),
             u"1:row 1:1402/06/15 2:row 2:1402/06/15 3:row 3:1402/06/15"_s);
    QCOMPARE(listOf(db, u"SELECT Msat01 || ' ' || Msat02 FROM dbo.Msath"_s), u"1 كل 3 سطح سه"_s);
    // Not listed: stays behind.
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Mhsanad"_s).toInt(), 0);

    // Resets.
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Mtaf01, Mtaf02, Mtaf32, Mtaf33, Mtaf34, Mtaf35, Mtaf36, Mtaf37, Mtaf95)"
                        " FROM dbo.Mtafsili"_s),
             u"100:صندوق:0.000:0.000:0.000:0.000:0.000:0.000:0 200:بانك:0.000:0.000:0.000:0.000:0.000:0.000:0"_s);
    // Only Amas13 and Amas14 are cleared, from 12.5 and 3 to zero, while the two leading columns
    // keep 1 and 10.
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Amas01, Amas02, Amas13, Amas14) FROM dbo.Amaster"_s),
             u"1:10:0.000:0.000"_s);
    // Both dates, 1402/01/01 and 1402/07/01, become the start date, and the texts stay as they
    // were.
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Hhms01, Hhms02, Hhms03) FROM dbo.HhMashmool"_s),
             u"1:1403/01/01:بيمه 2:1403/01/01:ماليات"_s);
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Hdms01, Hdms08) FROM dbo.HdMashmool"_s), u"1:0 2:0"_s);

    // The identity keeps its values, and the next row follows them.
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Fmpr01, Fmpr02, Fmpr04::text, Fmpr07::text) FROM dbo.FactormenuPrints"_s),
             u"41:A5:false:true 5:A4:true:false"_s);
    // 42 follows the highest carried number, 41, not the number of rows. Without moving the
    // sequence on, new rows would sooner or later run into a carried key.
    QCOMPARE(scalar(db, u"INSERT INTO dbo.FactormenuPrints (Fmpr02) VALUES ('new') RETURNING Fmpr01"_s).toInt(), 42);

    // Filtered distribution tables.
    QCOMPARE(listOf(db, u"SELECT Fhmo01::text FROM dbo.F_hMosavab"_s), u"1 2 4 5"_s);
    // Header 3 was filtered out, so its detail row goes with it. Header 1 keeps one row and header
    // 5 keeps two.
    QCOMPARE(listOf(db, u"SELECT Fdmo01 || '.' || Fdmo02 FROM dbo.F_dMosavab"_s), u"1.1 5.1 5.2"_s);
    QCOMPARE(listOf(db, u"SELECT Fdmt01::text FROM dbo.F_dMosavabTaf"_s), u"4"_s);
    // Conditions 1, 2 and 4 are dated from the start on, and only the newest of them, 4 with
    // 1403/05/01, is carried.
    QCOMPARE(listOf(db, u"SELECT Ftkc01::text FROM dbo.F_TakhfifCondition"_s), u"4"_s);
    // 11 falls out by its condition, 12 and 14 by their flag, and 13 by its date, so each part of
    // the filter removes at least one row on its own.
    QCOMPARE(listOf(db, u"SELECT Fhka01::text FROM dbo.F_hKalaTakhfif"_s), u"10"_s);
    QCOMPARE(listOf(db, u"SELECT Fdka01::text FROM dbo.F_dKalaTakhfif"_s), u"10"_s);
    // 100 stays because header 10, which is in force, names it. 104 and 105 stay because their
    // flag is NULL or 0. 106 has the flag but no header names it, so it goes like 101, 102 and
    // 103.
    QCOMPARE(listOf(db, u"SELECT Fezk01::text FROM dbo.F_Ezks"_s), u"100 104 105"_s);

    // The old period is as it was and can go at once.
    {
        QSqlDatabase old = connectTo(oldDb);
        // 1.5 + 7 = 8.5, so the Mtafsili reset touched only the copied rows.
        QCOMPARE(scalar(old, u"SELECT sum(Mtaf32)::text FROM dbo.Mtafsili"_s).toString(), u"8.500"_s);
        QCOMPARE(scalar(old, u"SELECT count(*) FROM dbo.F_hMosavab"_s).toInt(), 5);
    }
    // The block above has already destroyed the handle. The connection must be closed before the
    // drop below, which fails while any session is left in the database.
    Pg::close(m_connections.takeLast());
    QString out;
    QVERIFY2(TestServer::instance().psql(u"postgres"_s, u"DROP DATABASE "_s + Pg::quoteIdent(oldDb) + u";\n"_s, &out),
             qPrintable(out));
}

// A table of one database only and a column whose type changed or is
// missing are left out; a change of length is not a change of type.
void TestCarryOver::skipsWhatIsNotInBoth()
{
    REQUIRE_TEST_SERVER();
    QString oldDb, newDb;
    QVERIFY(makePair(&oldDb, &newDb));
    QString error;
    // An emptied table is still read by the filter of F_Ezks.
    // A column of a type that only the old period has, named as no
    // unquoted text could be, is left out like a column of another type.
    QVERIFY2(TestServer::instance().psql(oldDb, u"DROP TABLE dbo.Gcity;\nTRUNCATE dbo.F_hKalaTakhfif;\n"
                                                "CREATE DOMAIN dbo.\"odd\"\") type\" AS text;\n"
                                                "ALTER TABLE dbo.Mmoin ADD COLUMN Mmoi77 dbo.\"odd\"\") type\" DEFAULT 'x';\n"_s,
                                         &error),
             qPrintable(error));
    // Gkeshvar loses one column to a change of type, Gsvahed changes only in length, and every
    // column that Gvahed could share gets another type. These are the three outcomes checked
    // below: a column left empty, a full copy, and no row at all.
    QVERIFY2(TestServer::instance().psql(newDb,
                                         u"DROP TABLE dbo.Gostan;\n"
                                         "ALTER TABLE dbo.Gkeshvar ALTER COLUMN Gkes02 TYPE text;\n"
                                         "ALTER TABLE dbo.Gsvahed ALTER COLUMN Gsva02 TYPE varchar(200);\n"
                                         "ALTER TABLE dbo.Gvahed ALTER COLUMN Gvah01 TYPE bigint,"
                                         " ALTER COLUMN Gvah02 TYPE text, ALTER COLUMN Gvah98 TYPE integer,"
                                         " ALTER COLUMN Gvah99 TYPE text;\n"_s,
                                         &error),
             qPrintable(error));
    QSqlDatabase db = connectTo(newDb);

    // The Roznameh profile's tables exist in neither database.
    TCarryOver carry({{140}, Profile::Roznameh});
    CountingProgress progress;
    progress.start(QString(), QString(), 100);
    QVERIFY(settled(oldDb));
    QVERIFY2(carry.TransferDorehData(101, db, oldDb, kStart, progress, &error), qPrintable(error));
    // Tables that are left out don't shorten the gauge: it still moves all 19 steps.
    QCOMPARE(progress.position(), 19);
    // The label of a table is shown even when neither database has it.
    QVERIFY(progress.infos.contains(TableLabel(u"RDakType"_s)));
    verifyNothingLeft(db, oldDb);

    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gcity"_s).toInt(), 0);
    // concat_ws drops NULL values without a trace, so coalesce puts a dash where the column was
    // left out. The other two columns of the same rows are carried.
    QCOMPARE(listOf(db, u"SELECT concat_ws(':', Gkes01, coalesce(Gkes02, '-'), Gkes99) FROM dbo.Gkeshvar"_s),
             u"1:-:1402/06/15 2:-:1402/06/15 3:-:1402/06/15"_s);
    QCOMPARE(listOf(db, u"SELECT Gsva02 FROM dbo.Gsvahed"_s), u"row 1 row 2 row 3"_s);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gvahed"_s).toInt(), 0);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Mmoin"_s).toInt(), 3);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.F_hKalaTakhfif"_s).toInt(), 0);
    // With the headers emptied no row is named any more, so 100 drops out as well, and only the
    // rows with no flag or flag 0 remain.
    QCOMPARE(listOf(db, u"SELECT Fezk01::text FROM dbo.F_Ezks"_s), u"104 105"_s);

    // The link's login was let read only what is copied or what a filter
    // reads: not a table the new period lacks, nor one it shares no column with.
    const QString granted = listOf(m_central, u"SELECT unnest(table_names) FROM msdb.link_grant WHERE grant_id = "
                                              "(SELECT max(grant_id) FROM msdb.link_grant WHERE database_name = %1)"_s
                                                  .arg(Pg::quoteLiteral(oldDb)));
    // Splitting gives whole names to compare, so a table can't be found by being part of a longer
    // name.
    const QStringList grantedTables = granted.split(u' ');
    for (const QString &table : {u"mmoin"_s, u"gkeshvar"_s, u"f_hkalatakhfif"_s})
        QVERIFY2(grantedTables.contains(table), qPrintable(table + u" not in: "_s + granted));
    for (const QString &table : {u"gostan"_s, u"gvahed"_s})
        QVERIFY2(!grantedTables.contains(table), qPrintable(table + u" in: "_s + granted));
}

// A period closed read-only is carried over like any other and stays
// read-only: only the link's grants are written in it.
void TestCarryOver::readOnlySourcePeriod()
{
    REQUIRE_TEST_SERVER();
    QString oldDb, newDb;
    QVERIFY(makePair(&oldDb, &newDb));
    QString error;
    QVERIFY2(TestServer::instance().psql(u"postgres"_s,
                                         u"ALTER DATABASE "_s + Pg::quoteIdent(oldDb)
                                             + u" SET default_transaction_read_only = on;\n"_s,
                                         &error),
             qPrintable(error));
    // setrole = 0 selects a setting made for the whole database and not for a single role.
    const QString readOnlySetting =
        u"SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase"
        " WHERE d.datname = ? AND s.setrole = 0 AND 'default_transaction_read_only=on' = ANY (s.setconfig)"_s;
    // A setting made with ALTER DATABASE reaches only sessions that start afterwards, and the
    // transfer's sessions in the old database do.
    QSqlDatabase db = connectTo(newDb);
    TCarryOver carry({{101, 102, 104, 105}, 0});
    CountingProgress progress;
    progress.start(QString(), QString(), 100);
    QVERIFY(settled(oldDb));
    QVERIFY2(carry.TransferDorehData(101, db, oldDb, kStart, progress, &error), qPrintable(error));
    verifyNothingLeft(db, oldDb);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gkeshvar"_s).toInt(), 3);
    QCOMPARE(listOf(db, u"SELECT Msat01::text FROM dbo.Msath"_s), u"1 3"_s);
    // Checked twice: here the stored setting is still in the catalog, and below a new session
    // really starts with it.
    QCOMPARE(scalar(m_central, readOnlySetting, {oldDb}).toInt(), 1);
    QSqlDatabase old = connectTo(oldDb);
    QCOMPARE(scalar(old, u"SELECT current_setting('default_transaction_read_only')"_s).toString(), u"on"_s);
}

void TestCarryOver::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("newSetup");
    QTest::addColumn<bool>("oldMissing");
    QTest::addColumn<QString>("expected"); // in the server's message

    // The generated texts start with "row ", so the new CHECK refuses the first copied row of
    // Mmoin.
    QTest::newRow("constraint of the new period")
        << u"ALTER TABLE dbo.Mmoin ADD CONSTRAINT co_refused CHECK (Mmoi03 NOT LIKE 'row %');\n"_s << false
        << u"co_refused"_s;
    // Key 3 also exists in the old period, so the copy of Msath runs into the primary key.
    QTest::newRow("key already taken") << u"INSERT INTO dbo.Msath VALUES (3, 'x');\n"_s << false << u"pk_msath"_s;
    QTest::newRow("source period missing") << QString() << true << u"does not exist"_s;
}

// A failure in the middle rolls back what was copied before it and still
// removes the link, revokes the grants and leaves the old database free.
void TestCarryOver::failureLeavesNothing()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, newSetup);
    QFETCH(bool, oldMissing);
    QFETCH(QString, expected);

    QString oldDb, newDb;
    QVERIFY(makePair(&oldDb, &newDb));
    QString error;
    if (!newSetup.isEmpty())
        QVERIFY2(TestServer::instance().psql(newDb, newSetup, &error), qPrintable(error));
    // In the third case the pair exists all the same, and only the name given to the transfer
    // points nowhere. The checks on the real old database therefore still work.
    const QString source = oldMissing ? oldDb + u" gone"_s : oldDb;
    QSqlDatabase db = connectTo(newDb);

    TCarryOver carry({{102, 104, 105}, 0});
    CountingProgress progress;
    progress.start(QString(), QString(), 100);
    // psql() above was given the same string, so it is emptied to make sure that the text checked
    // below comes from the transfer.
    error.clear();
    QVERIFY(settled(oldDb));
    QVERIFY(!carry.TransferDorehData(101, db, source, kStart, progress, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    verifyNothingLeft(db, oldDb);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gkeshvar"_s).toInt(), 0);
    // Asks for key 1 alone, because the second data row has put key 3 there itself, and that row
    // must survive the rollback.
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Msath WHERE Msat01 = 1"_s).toInt(), 0);
    // The gauge must not reach the end of its 19 steps when the transfer breaks off.
    QVERIFY(progress.position() < 19);
}

void TestCarryOver::singleListCarryOver_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QStringList>("filled");

    // Added to the rows below that use the ordinary variant. System 301 gets nothing else.
    const QStringList modules{u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s};
    QTest::newRow("201") << 201 << QStringList{u"DabirScript"_s} + modules
                         << QStringList{u"ICity"_s, u"IAZamaemEL"_s};
    QTest::newRow("310") << 310 << QStringList{u"UskaveldScript"_s} + modules
                         << QStringList{u"SsanadMahsol"_s, u"Sdbom"_s};
    // No script of this variant makes the link extension: the carry-over
    // brings it for the copy and takes it away again.
    QTest::newRow("201, distribution variant")
        << 201 << QStringList{u"DabirScript"_s, u"Pakhsh_QuorveshScript"_s, u"CarReceptionScript"_s}
        << QStringList{u"ICity"_s};
    // No script makes the tables of system 301: nothing to carry.
    QTest::newRow("301") << 301 << modules << QStringList{};
}

void TestCarryOver::singleListCarryOver()
{
    REQUIRE_TEST_SERVER();
    QFETCH(int, system);
    QFETCH(QStringList, scripts);
    QFETCH(QStringList, filled);

    ++m_counter;
    const QString oldDb = kOldName.arg(m_counter);
    const QString newDb = kNewName.arg(m_counter);
    QString error;
    // These databases are built from scripts and not from the templates, which belong to system
    // 101. Each name is recorded before its scripts run, so a script that fails still leaves its
    // database to cleanup().
    for (const QString &name : {oldDb, newDb}) {
        QVERIFY2(createDatabase(name, &error), qPrintable(error));
        m_databases << name;
        QVERIFY2(runScripts(name, scripts, &error), qPrintable(error));
    }
    if (!filled.isEmpty())
        QVERIFY2(TestServer::instance().psql(oldDb, fillSql(filled, 4), &error), qPrintable(error));

    QSqlDatabase db = connectTo(newDb);
    const QString extensionQuery = u"SELECT count(*) FROM pg_extension WHERE extname = 'postgres_fdw'"_s;
    // Taken before the transfer and compared at the end, so the test holds both when the scripts
    // made postgres_fdw and when they didn't. It checks that the transfer leaves the extension as
    // it found it.
    const int extension = scalar(db, extensionQuery).toInt();
    // All guard codes are passed on purpose, as the lists of these systems must ignore them.
    TCarryOver carry({guardCodes(), 0});
    CountingProgress progress;
    progress.start(QString(), QString(), 26);
    progress.setPosition(9);
    QVERIFY(settled(oldDb));
    QVERIFY2(carry.TransferDorehData(system, db, oldDb, kStart, progress, &error), qPrintable(error));
    // 9 + 3 = 12. System 301 gets there too, although none of its tables exist.
    QCOMPARE(progress.position(), 12);
    verifyNothingLeft(db, oldDb);
    for (const QString &table : filled)
        QVERIFY2(scalar(db, u"SELECT count(*) FROM dbo."_s + table).toInt() == 4, qPrintable(table));
    QCOMPARE(scalar(db, extensionQuery).toInt(), extension);
}

void TestCarryOver::creationWithCarryOver_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("carried") << false;
    QTest::newRow("refused by the new period") << true;
}

// Hooked into the period creation: a carried period holds the old base data
// and no default Msath row; a refused carry-over fails the creation, which
// leaves no database behind.
void TestCarryOver::creationWithCarryOver()
{
    REQUIRE_TEST_SERVER();
    QFETCH(bool, refused);

    ++m_counter;
    const QString oldDb = kOldName.arg(m_counter);
    // A plain name this time, since it goes with the request's base name "Acc".
    const QString newDb = u"Acc03_%1"_s.arg(m_counter);
    QString error;
    QVERIFY2(createDatabase(oldDb, &error, m_oldTemplate), qPrintable(error));
    // Both names are recorded before the creation starts, so cleanup() covers the new database
    // whichever way the creation ends.
    m_databases << oldDb << newDb;
    if (refused) {
        // An older period whose Msath allowed what the new one refuses.
        QVERIFY2(TestServer::instance().psql(oldDb,
                                             u"ALTER TABLE dbo.Msath DROP CONSTRAINT msath_msat01_check;\n"
                                             "INSERT INTO dbo.Msath VALUES (300, 'x');\n"_s,
                                             &error),
                 qPrintable(error));
    }

    // Kept in a member and not in a local variable, because the new database lives in this folder
    // until cleanup() has dropped it. A local would remove the files while the server still uses
    // them.
    m_folder = std::make_unique<ServerFolder>();
    QVERIFY(!m_folder->path().isEmpty());
    QTemporaryDir output;
    QSqlDatabase server = connectTo(u"CentralDB"_s);
    RecordingMessenger messenger;
    CountingProgress progress;
    // The same systems go to the transfer and to the creation's settings, so the blocks that are
    // carried match the tables that are made.
    const QList<int> systems{101, 104, 105, 123};
    TCarryOver carry({systems, 0});
    TCreateNewDoreh creation(server, TestServer::instance().params(), messenger, progress, carry);
    TCreateNewDoreh::Settings settings;
    settings.outputFolder = output.path();
    settings.systems = systems;
    creation.setSettings(settings);
    TCreateNewDoreh::Request request;
    request.system = 101;
    request.database = newDb;
    request.baseName = u"Acc"_s;
    request.folder = m_folder->path();
    request.startDate = kStart;
    request.carryOver = true;
    request.sourceDatabase = oldDb;

    QVERIFY(settled(oldDb));
    const bool ok = creation.CreateDorehDataBase(request);
    // Asked for on success and on failure alike, so a tablespace left by a failed creation is
    // dropped as well.
    if (!creation.tablespace().isEmpty())
        m_tablespaces << creation.tablespace();
    QCOMPARE(sessionsIn(oldDb), 0);
    const bool exists =
        scalar(server, u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {newDb}).toInt() == 1;
    if (refused) {
        QVERIFY(!ok);
        QVERIFY(!exists);
        // The user must see the server's own reason: the row with key 300 breaks the check on
        // Msat01, and the message has to name that constraint.
        QVERIFY2(messenger.last().caption == u"خطا"_s && messenger.last().text.contains(u"msath_msat01_check"_s),
                 qPrintable(messenger.describe()));
        return;
    }
    QVERIFY2(ok, qPrintable(messenger.describe()));
    QVERIFY(exists);
    QSqlDatabase db = connectTo(newDb);
    // Exactly the two rows of the old period, so no default row was added before or after the
    // transfer.
    QCOMPARE(listOf(db, u"SELECT Msat01::text FROM dbo.Msath"_s), u"1 3"_s);
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gkeshvar"_s).toInt(), 3);
    // oldPeriodRows() writes nothing to Gkind, so these 50 rows stem from the scripts.
    QCOMPARE(scalar(db, u"SELECT count(*) FROM dbo.Gkind"_s).toInt(), 50);
    // The sales tables came along too, with their identity values: 41 is the higher of the two
    // carried keys.
    QCOMPARE(scalar(db, u"SELECT max(Fmpr01) FROM dbo.FactormenuPrints"_s).toInt(), 41);
    QCOMPARE(listOf(db, u"SELECT srvname::text FROM pg_foreign_server"_s), u"centraldb"_s);
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file, which is why the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestCarryOver)
#include "tst_carryover.moc"
