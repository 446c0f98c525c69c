// Times the text output of the financial export beside psql's \copy of
// the same query to a file, on a private server made from the test template
// (VARSKAD_PG_TEMPLATE).
//
//   bench_export [--documents N] [--runs N] [--durable]
//                (360,000 documents, over 1,000,000 lines; 7 runs)
//
// The period is a financial period built by its scripts with N generated
// documents of three lines each (and the hand-made edge rows of the tests).
// Each run writes the text file three times, the order rotating:
// - the export: TransferData::run with the output "CSV", timed whole (its
//   connections, the COPY of the lines, the code page 1256 encoding, the
//   temporary file and its rename);
// - psql -c "\copy (the same select of the same rows, same joins, filter
//   and order) to FILE (format csv, delimiter ';')", the process timed whole
//   (its start and connection included), writing UTF-8 as the server sends it;
// - the same COPY TO STDOUT through libpq on a connection already open,
//   written to a file as it comes (the floor: no start, no connection).
// It prints the medians with min and max, the load, and the runs' paired
// ratios export / psql \copy held against the target of at most 1.0; exit
// status 2 when it is missed.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has fsync and full_page_writes off); the output says which server it measured.

#include "benchserver.h"
#include "testserver.h"
#include "tst_transferdata_support.h"

#include "exports/transferdata.h"
#include "platform/pgcopy.h"
#include "platform/pgtools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString Db = u"AccExportBench"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_export: %s\n", qPrintable(why));
    std::exit(1);
}

const char *SelectQuery =
    "SELECT h.Mhsa01, h.Mhsa02, h.Mhsa07, CASE h.Mhsa07 WHEN 1 THEN 'افتتاحيه' WHEN 2 THEN 'اختتاميه'"
    " WHEN 3 THEN 'موقت' WHEN 4 THEN 'عادي' END, h.Mhsa03, d.Mdsa08, d.Mdsa07, d.Mdsa02, k.Mkol03, d.Mdsa03,"
    " m.Mmoi03, d.Mdsa04, t.Mtaf02, d.Mdsa09, r.Mrta02, d.Mdsa05, d.Mdsa06"
    " FROM dbo.Mhsanad h"
    " LEFT OUTER JOIN dbo.Mdsanad d ON d.Mdsa01 = h.Mhsa01"
    " LEFT OUTER JOIN dbo.Mkol k ON k.Mkol02 = d.Mdsa02"
    " LEFT OUTER JOIN dbo.Mmoin m ON m.Mmoi01 = d.Mdsa02 AND m.Mmoi02 = d.Mdsa03"
    " LEFT OUTER JOIN dbo.Mtafsili t ON t.Mtaf01 = d.Mdsa04"
    " LEFT OUTER JOIN dbo.Mrtafsili r ON r.Mrta01 = d.Mdsa09"
    " WHERE h.Mhsa94 > 0 ORDER BY h.Mhsa01, d.Mdsa08";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int documents = 360000;
    int runs = 7;
    QStringList args = app.arguments();
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--documents"_s)
            documents = args[i + 1].toInt();
        else if (args[i] == u"--runs"_s)
            runs = args[i + 1].toInt();
    }
    if (const QString why = BenchServer::prepare(durable); !why.isEmpty())
        die(why);
    TestServer &server = TestServer::instance();
    QString error;
    if (!ExportTest::makePeriodDatabase(Db, &error))
        die(error);
    if (!server.psql(Db, ExportTest::financialRowsSql(documents) + u"VACUUM ANALYZE;"_s, &error))
        die(error);

    QTemporaryDir dir;
    TransferRequest request;
    request.content = TransferContent::Mali;
    request.kind = TransferKind::Csv;
    request.period = {1, u"bench"_s, u"1402/01/01"_s, u"1402/12/29"_s, Db};
    request.fileName = dir.filePath(u"export.csv"_s);
    const QString baselineFile = dir.filePath(u"copy.csv"_s);

    QSqlError err;
    QSqlDatabase db = Pg::open(u"baseline"_s, server.params(Db), &err);
    if (!db.isValid())
        die(err.text());

    const auto timeExport = [&](qint64 *rows) {
        QElapsedTimer timer;
        timer.start();
        const TransferResult r = TransferData(server.params()).run(request);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (r.outcome != TransferResult::Done)
            die(u"export failed: "_s + r.error);
        *rows = r.rows;
        return ms;
    };
    const auto timeCopy = [&](qint64 *bytes) {
        QElapsedTimer timer;
        timer.start();
        QFile file(baselineFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            die(file.errorString());
        *bytes = 0;
        QString why;
        if (!Pg::copyOut(db, u"COPY ("_s + QString::fromUtf8(SelectQuery) + u") TO STDOUT (FORMAT csv, DELIMITER ';')"_s,
                         [&](QByteArrayView chunk) {
                             *bytes += chunk.size();
                             return file.write(chunk.data(), chunk.size()) == chunk.size();
                         },
                         &why))
            die(u"COPY failed: "_s + why);
        file.close();
        return double(timer.nsecsElapsed()) / 1e6;
    };

    const QString psqlFile = dir.filePath(u"psql.csv"_s);
    // psql finds the password in a file of the bench's own temporary folder.
    const QString passFile = dir.filePath(u"pgpass"_s);
    {
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            die(u"no password file"_s);
        QString escaped = server.password();
        escaped.replace(u"\\"_s, u"\\\\"_s).replace(u":"_s, u"\\:"_s);
        f.write(u"*:*:*:*:%1\n"_s.arg(escaped).toUtf8());
    }
    QProcessEnvironment psqlEnvironment = QProcessEnvironment::systemEnvironment();
    psqlEnvironment.insert(u"PGPASSFILE"_s, passFile);
    const ConnectionParams dbParams = server.params(Db);
    const auto timePsql = [&] {
        QProcess psql;
        psql.setProcessEnvironment(psqlEnvironment);
        psql.setStandardOutputFile(QProcess::nullDevice());
        psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments = QStringList{u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s}
                                      + PgTools::connectionArguments(dbParams, Db)
                                      + QStringList{u"-c"_s, u"\\copy ("_s + QString::fromUtf8(SelectQuery) + u") to "_s
                                                                 + Pg::quoteLiteral(psqlFile)
                                                                 + u" (format csv, delimiter ';')"_s};
        QElapsedTimer timer;
        timer.start();
        psql.start(TestServer::pgTool(u"psql"_s), arguments);
        if (!psql.waitForFinished(-1) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
            die(u"psql \\copy failed"_s);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // One run of each first, untimed, so all start from a warm cache.
    qint64 rows = 0;
    qint64 bytes = 0;
    timeExport(&rows);
    timeCopy(&bytes);
    timePsql();
    std::printf("bench_export: %lld lines (%lld bytes of CSV), %d runs, the order rotating\n",
                static_cast<long long>(rows), static_cast<long long>(bytes), runs);
    BenchServer::printLoad("at the start");
    std::printf("%4s  %12s  %12s  %12s  %7s  %6s\n", "run", "export ms", "psql ms", "libpq ms", "ratio", "load");
    QList<double> exports, psqls, copies, ratios, loads;
    for (int run = 0; run < runs; ++run) {
        double e = 0, p = 0, c = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((k + run) % 3) {
            case 0: e = timeExport(&rows); break;
            case 1: p = timePsql(); break;
            default: c = timeCopy(&bytes); break;
            }
        }
        exports << e;
        psqls << p;
        copies << c;
        ratios << e / p;
        loads << BenchServer::loadNow();
        std::printf("%4d  %12.1f  %12.1f  %12.1f  %7.3f  %6.1f\n", run + 1, e, p, c, e / p, loads.last());
    }
    const double ratio = BenchServer::median(ratios);
    std::printf("ms, median (min-max): export %s, psql \\copy %s, libpq COPY on an open connection %s\n",
                BenchServer::spread(exports, 1).constData(), BenchServer::spread(psqls, 1).constData(),
                BenchServer::spread(copies, 1).constData());
    std::printf("load (1 min) %s\n", BenchServer::spread(loads, 1).constData());
    std::printf("export / psql \\copy, paired: %s (target at most 1.0): %s\n", BenchServer::spread(ratios).constData(),
                ratio <= 1.0 ? "met" : "MISSED");
    BenchServer::printLoad("at the end");
    db = QSqlDatabase();
    Pg::close(u"baseline"_s);
    return ratio <= 1.0 ? 0 : 2;
}
