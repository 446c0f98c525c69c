// Times the text output of the financial export beside a plain COPY ... TO
// of the same rows in CSV, on a private server made from the test template
// (VARSKAD_PG_TEMPLATE).
//
//   bench_export [--documents N] [--runs N] [--durable]
//                (360,000 documents, over 1,000,000 lines; 7 runs)
//
// The period is a financial period built by its scripts with N generated
// documents of three lines each (and the hand-made edge rows of the tests).
// Each run writes the text file twice, in alternating order:
// - the export: TransferData::run with the output "CSV", timed whole (its
//   connection, the COPY of the lines, the code page 1256 encoding, the
//   temporary file and its rename);
// - COPY (the same select of the same rows, same joins, filter and order) TO
//   STDOUT (FORMAT csv, DELIMITER ';') through libpq on an open connection,
//   written to a file as it comes.
// It prints the median of each and the median of the runs' paired ratios,
// held against the target of at most 1.5; exit status 2 when it is missed.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has them off); the output says which server it measured.

#include "benchserver.h"
#include "testserver.h"
#include "tst_transferdata_support.h"

#include "exports/transferdata.h"
#include "platform/pgcopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char *BaselineQuery =
    "COPY (SELECT h.Mhsa01, h.Mhsa02, h.Mhsa07, CASE h.Mhsa07 WHEN 1 THEN 'افتتاحيه' WHEN 2 THEN 'اختتاميه'"
    " WHEN 3 THEN 'موقت' WHEN 4 THEN 'عادي' END, h.Mhsa03, d.Mdsa08, d.Mdsa07, d.Mdsa02, k.Mkol03, d.Mdsa03,"
    " m.Mmoi03, d.Mdsa04, t.Mtaf02, d.Mdsa09, r.Mrta02, d.Mdsa05, d.Mdsa06"
    " FROM dbo.Mhsanad h"
    " LEFT OUTER JOIN dbo.Mdsanad d ON d.Mdsa01 = h.Mhsa01"
    " LEFT OUTER JOIN dbo.Mkol k ON k.Mkol02 = d.Mdsa02"
    " LEFT OUTER JOIN dbo.Mmoin m ON m.Mmoi01 = d.Mdsa02 AND m.Mmoi02 = d.Mdsa03"
    " LEFT OUTER JOIN dbo.Mtafsili t ON t.Mtaf01 = d.Mdsa04"
    " LEFT OUTER JOIN dbo.Mrtafsili r ON r.Mrta01 = d.Mdsa09"
    " WHERE h.Mhsa94 > 0 ORDER BY h.Mhsa01, d.Mdsa08) TO STDOUT (FORMAT csv, DELIMITER ';')";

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
        if (!Pg::copyOut(db, QString::fromUtf8(BaselineQuery),
                         [&](QByteArrayView chunk) {
                             *bytes += chunk.size();
                             return file.write(chunk.data(), chunk.size()) == chunk.size();
                         },
                         &why))
            die(u"COPY failed: "_s + why);
        file.close();
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // One run of each first, untimed, so both start from a warm cache.
    qint64 rows = 0;
    qint64 bytes = 0;
    timeExport(&rows);
    timeCopy(&bytes);
    std::printf("bench_export: %lld lines (%lld bytes of CSV), %d runs\n", static_cast<long long>(rows),
                static_cast<long long>(bytes), runs);
    std::printf("%4s  %12s  %12s  %7s\n", "run", "export ms", "COPY ms", "ratio");
    QList<double> exports, copies, ratios;
    for (int run = 0; run < runs; ++run) {
        double e = 0;
        double c = 0;
        if (run % 2 == 0) {
            e = timeExport(&rows);
            c = timeCopy(&bytes);
        } else {
            c = timeCopy(&bytes);
            e = timeExport(&rows);
        }
        exports << e;
        copies << c;
        ratios << e / c;
        std::printf("%4d  %12.1f  %12.1f  %7.3f%s\n", run + 1, e, c, e / c, run % 2 ? "  (COPY first)" : "");
    }
    const double ratio = median(ratios);
    std::printf("median: export %.1f ms, COPY %.1f ms; median of paired ratios %.3f (target at most 1.5)\n",
                median(exports), median(copies), ratio);
    db = QSqlDatabase();
    Pg::close(u"baseline"_s);
    return ratio <= 1.5 ? 0 : 2;
}
