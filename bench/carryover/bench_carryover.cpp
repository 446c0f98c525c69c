// Times the carry-over of base data beside the plainest server-side copy, on
// a private server made from the test template (VARSKAD_PG_TEMPLATE).
//
//   bench_carryover [--rows N] [--runs N] [--durable]    (1,000,000 rows, 8 runs by default)
//
// The source period (financial family, every guarded system present) gets
// at least N rows (1,000,000 by default) spread over the tables the
// carry-over copies whole. Each run copies it into two fresh new periods:
// once by TransferDorehData (grants, link, import, look-up, copies, resets,
// clean-up all counted) and once by one INSERT ... SELECT per carried table
// as a user would do it by hand, its grants, link and clean-up counted too.
// Both read through the same kind of link with the same fetch size. Target: the carry-over
// moves at least 0.9 of the rows per second of the plain copy, as the median
// of the runs' paired ratios (each pair ran under the same load), printed
// with its min and max and the machine's load of each run; the best runs of
// each are printed too. The order of the two alternates.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has fsync and full_page_writes off); the output says which server it measured.

#include "benchserver.h"
#include "testserver.h"
#include "tst_carryover_support.h"

#include "periods/carryover.h"
#include "periods/carryoverlists.h"
#include "periods/periodscripts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString OldDb = u"AccBench01"_s;
const QString NewTemplate = u"AccBenchTemplate"_s;
const QString Start = u"1402/01/01"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_carryover: %s\n", qPrintable(why));
    std::exit(1);
}

QString sql(const QString &database, const QString &text)
{
    QString out;
    if (!TestServer::instance().psql(database, text, &out))
        die(out);
    return out.trimmed();
}

QList<int> allGuards()
{
    QList<int> codes;
    for (const CarryOverLists::Step &step : CarryOverLists::Steps(101)) {
        if (step.system != 0 && !codes.contains(step.system))
            codes << step.system;
    }
    return codes;
}

QString literalList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << Pg::quoteLiteral(n.toLower());
    return quoted.join(u", "_s);
}

// The carried tables that exist in the source period, as named there.
QStringList carriedTables(const QStringList &listed)
{
    return sql(OldDb, u"SELECT relname FROM pg_class WHERE relnamespace = 'dbo'::regnamespace AND relkind = 'r'"
                      " AND relname = ANY (ARRAY[%1]::text[]) ORDER BY relname;\n"_s.arg(literalList(listed)))
        .split(u'\n', Qt::SkipEmptyParts);
}

qint64 rowsIn(QSqlDatabase db, const QStringList &tables)
{
    QStringList counts;
    for (const QString &t : tables)
        counts << u"(SELECT count(*) FROM dbo.%1)"_s.arg(Pg::quoteIdent(t));
    QSqlQuery q(db);
    if (!q.exec(u"SELECT "_s + counts.join(u" + "_s)) || !q.next())
        die(q.lastError().text());
    return q.value(0).toLongLong();
}

void exec(QSqlDatabase db, const QString &text)
{
    QSqlQuery q(db);
    if (!q.exec(text))
        die(text + u": "_s + q.lastError().text());
}

struct Timing
{
    double seconds = 0;
    qint64 rows = 0;
    double rate() const { return seconds > 0 ? double(rows) / seconds : 0; }
};

Timing runCarryOver(const QString &newDb, const QStringList &tables)
{
    sql(u"postgres"_s, u"CHECKPOINT;\n"_s);
    QSqlDatabase db = TestServer::instance().connect(u"carry"_s, newDb);
    TCarryOver carry({allGuards(), 0});
    CarryOverTest::CountingProgress progress;
    progress.start(QString(), QString(), 26);
    QString error;
    QElapsedTimer t;
    t.start();
    if (!carry.TransferDorehData(101, db, OldDb, Start, progress, &error))
        die(u"carry-over: "_s + error);
    Timing timing{double(t.nsecsElapsed()) / 1e9, 0};
    timing.rows = rowsIn(db, tables);
    db = QSqlDatabase();
    Pg::close(u"carry"_s);
    return timing;
}

// The same copy as a user would make it by hand, timed as the carry-over is,
// from the new period's open session: a session in the source period for
// the grants, the link (server, user mapping, IMPORT FOREIGN SCHEMA of the
// carried tables), the copies in one transaction, and the link, the grants
// and that session gone again.
Timing runPlain(const QString &newDb, const QStringList &tables)
{
    const QString role = u"zolta_link"_s;
    QStringList qualified;
    for (const QString &t : tables)
        qualified << u"dbo."_s + Pg::quoteIdent(t);
    QStringList limit;
    for (const QString &t : tables)
        limit << Pg::quoteIdent(t);

    QSqlDatabase db = TestServer::instance().connect(u"plain"_s, newDb);
    QSqlQuery q(db);
    if (!q.exec(u"SELECT btrim(split_part(current_setting('unix_socket_directories'), ',', 1)),"
                " current_setting('port')"_s)
        || !q.next())
        die(q.lastError().text());
    const QString socketDir = q.value(0).toString();
    const QString port = q.value(1).toString();
    q.finish();

    sql(u"postgres"_s, u"CHECKPOINT;\n"_s);
    QElapsedTimer t;
    t.start();
    {
        QSqlDatabase old = TestServer::instance().connect(u"plain-old"_s, OldDb);
        exec(old, u"GRANT USAGE ON SCHEMA dbo TO %1; GRANT SELECT ON %2 TO %1"_s.arg(role, qualified.join(u", "_s)));
    }
    exec(db, u"SET client_min_messages = warning"_s);
    exec(db, u"CREATE SERVER plain_link FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host %1, port %2, dbname %3,"
             " keep_connections 'off', fetch_size '10000')"_s.arg(Pg::quoteLiteral(socketDir), Pg::quoteLiteral(port),
                                                                 Pg::quoteLiteral(OldDb)));
    exec(db, u"CREATE USER MAPPING FOR CURRENT_USER SERVER plain_link OPTIONS (user 'zolta_link',"
             " password_required 'false')"_s);
    exec(db, u"CREATE SCHEMA plain_src"_s);
    exec(db, u"IMPORT FOREIGN SCHEMA dbo LIMIT TO (%1) FROM SERVER plain_link INTO plain_src"_s.arg(
                 limit.join(u", "_s)));
    if (!db.transaction())
        die(db.lastError().text());
    for (const QString &table : tables)
        exec(db, u"INSERT INTO dbo.%1 SELECT * FROM plain_src.%1"_s.arg(Pg::quoteIdent(table)));
    if (!db.commit())
        die(db.lastError().text());
    exec(db, u"DROP SCHEMA plain_src CASCADE"_s);
    exec(db, u"DROP SERVER plain_link CASCADE"_s);
    {
        QSqlDatabase old = QSqlDatabase::database(u"plain-old"_s, false);
        exec(old, u"REVOKE SELECT ON %2 FROM %1; REVOKE USAGE ON SCHEMA dbo FROM %1"_s.arg(role, qualified.join(u", "_s)));
    }
    Pg::close(u"plain-old"_s);
    Timing timing{double(t.nsecsElapsed()) / 1e9, 0};
    timing.rows = rowsIn(db, tables);
    db = QSqlDatabase();
    Pg::close(u"plain"_s);
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    int runs = 8; // even: each order counts as often
    QStringList args = app.arguments();
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rows"_s)
            rows = args[i + 1].toLongLong();
        else if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
        else
            die(u"usage: bench_carryover [--rows N] [--runs N] [--durable]"_s);
    }

    if (const QString why = BenchServer::prepare(durable); !why.isEmpty())
        die(why);

    // Background vacuums of the freshly filled tables would land in either
    // timing at random.
    sql(u"postgres"_s, u"ALTER SYSTEM SET autovacuum = off;\nSELECT pg_reload_conf();\n"_s);

    const QStringList scripts = PeriodScripts::RunOrder(101, 0, {101, 123});
    QString error;
    for (const QString &db : {OldDb, NewTemplate}) {
        if (!CarryOverTest::createDatabase(db, &error) || !CarryOverTest::runScripts(db, scripts, &error))
            die(error);
    }

    // The tables the carry-over copies whole: the filtered ones would carry
    // fewer rows than the plain copy reads.
    const QList<const CarryOverLists::Step *> walk = CarryOverLists::Walk(101, allGuards(), 0);
    QStringList whole;
    for (const CarryOverLists::Step *step : walk) {
        if (step->action != CarryOverLists::Action::Copy)
            continue;
        for (const QString &t : step->tables) {
            if (!CarryOverLists::DistributionFilter(t))
                whole << t;
        }
    }
    const QStringList tables = carriedTables(CarryOverLists::CarriedTables(walk));
    // Filled: tables whose key is integers only, so that generated keys stay distinct.
    const QStringList fillable =
        sql(OldDb, u"SELECT c.relname FROM pg_class c JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary"
                   " WHERE c.relnamespace = 'dbo'::regnamespace AND c.relname = ANY (ARRAY[%1]::text[])"
                   " AND NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid"
                   "  AND a.attnum = ANY (i.indkey) AND a.atttypid NOT IN ('integer'::regtype, 'bigint'::regtype))"
                   " ORDER BY c.relname;\n"_s.arg(literalList(whole)))
            .split(u'\n', Qt::SkipEmptyParts);
    if (fillable.isEmpty())
        die(u"no table to fill"_s);
    const int perTable = int((rows + fillable.size() - 1) / fillable.size());
    QElapsedTimer fillTime;
    fillTime.start();
    sql(OldDb, CarryOverTest::fillSql(fillable, perTable));
    sql(OldDb, u"VACUUM ANALYZE;\n"_s);
    std::printf("source period: %lld rows in %lld of the %lld carried tables (%d each), filled in %.1f s\n",
                static_cast<long long>(qint64(perTable) * fillable.size()), static_cast<long long>(fillable.size()),
                static_cast<long long>(tables.size()), perTable, double(fillTime.elapsed()) / 1000.0);

    BenchServer::printLoad("at the start");
    Timing bestCarry, bestPlain;
    QList<double> ratios, carrySeconds, plainSeconds, loads;
    for (int run = 0; run < runs; ++run) {
        const QString carryDb = u"AccBenchCarry%1"_s.arg(run);
        const QString plainDb = u"AccBenchPlain%1"_s.arg(run);
        for (const QString &db : {carryDb, plainDb}) {
            if (!CarryOverTest::createDatabase(db, &error, NewTemplate))
                die(error);
        }
        Timing carry, plain;
        if (run % 2 == 0) {
            plain = runPlain(plainDb, tables);
            carry = runCarryOver(carryDb, tables);
        } else {
            carry = runCarryOver(carryDb, tables);
            plain = runPlain(plainDb, tables);
        }
        if (carry.rows != plain.rows)
            die(u"the carry-over moved %1 rows, the plain copy %2"_s.arg(carry.rows).arg(plain.rows));
        ratios << carry.rate() / plain.rate();
        carrySeconds << carry.seconds;
        plainSeconds << plain.seconds;
        loads << BenchServer::loadNow();
        std::printf("run %d: carry-over %.2f s (%.0f rows/s), plain INSERT ... SELECT %.2f s (%.0f rows/s), ratio %.2f,"
                    " load %.1f%s\n",
                    run + 1, carry.seconds, carry.rate(), plain.seconds, plain.rate(), ratios.last(), loads.last(),
                    run % 2 ? " (carry-over first)" : "");
        std::fflush(stdout);
        if (bestCarry.rows == 0 || carry.seconds < bestCarry.seconds)
            bestCarry = carry;
        if (bestPlain.rows == 0 || plain.seconds < bestPlain.seconds)
            bestPlain = plain;
        CarryOverTest::dropDatabase(carryDb);
        CarryOverTest::dropDatabase(plainDb);
    }
    // The machine is shared: each run's pair ran under the same load, so the
    // median of the paired ratios is the figure that counts.
    const double ratio = BenchServer::median(ratios);
    std::printf("best runs: carry-over %.0f rows/s, plain copy %.0f rows/s, ratio %.2f\n", bestCarry.rate(),
                bestPlain.rate(), bestPlain.rate() > 0 ? bestCarry.rate() / bestPlain.rate() : 0);
    std::printf("seconds, median (min-max): carry-over %s, plain copy %s; load (1 min) %s\n",
                BenchServer::spread(carrySeconds, 2).constData(), BenchServer::spread(plainSeconds, 2).constData(),
                BenchServer::spread(loads, 1).constData());
    std::printf("rate carry-over / plain copy, paired: %s (target >= 0.90): %s\n", BenchServer::spread(ratios).constData(),
                ratio >= 0.9 ? "met" : "MISSED");
    BenchServer::printLoad("at the end");
    CarryOverTest::dropDatabase(OldDb);
    CarryOverTest::dropDatabase(NewTemplate);
    return ratio >= 0.9 ? 0 : 2;
}
