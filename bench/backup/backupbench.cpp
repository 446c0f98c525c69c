// Times the server procedures' backup and restore beside the bare tools on a
// period database of at least 200 MB, on a private server made from the
// test template (VARSKAD_PG_TEMPLATE).
//
//   backup-bench [--rows N] [--runs N]
//
// Targets: backup (flag 1) at most 1.1 times a bare pg_dump -Fc; restore
// (flag 5, the drop of the old database included) at most 1.25 times a bare
// pg_restore into an empty database; the password variant at most 1.2 times
// the plain one. Each figure is the best of --runs runs.

#include "testserver.h"

#include "platform/pgtools.h"
#include "platform/serverprocedures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString BenchDb = u"AccBench"_s;
const QString BarePeriod = u"AccBenchBare"_s;
const QString Password = u"bench-password"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "backup-bench: %s\n", qPrintable(why));
    std::exit(1);
}

QString sql(const QString &database, const QString &text)
{
    QString out;
    if (!TestServer::instance().psql(database, text, &out))
        die(out);
    return out.trimmed();
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

void runTool(const QString &name, const QStringList &args)
{
    PgPassFile pass(TestServer::instance().password());
    ToolRun run;
    run.program = TestServer::pgTool(name);
    run.arguments = args;
    run.environment = pass.environment();
    const ToolResult r = RunTool(run);
    if (!r.ok())
        die(name + u": "_s + r.describe());
}

void check(const BackupRestoreReply &r, const char *what)
{
    if (!r.ok())
        die(u"%1: result %2 %3"_s.arg(QLatin1StringView(what)).arg(r.Result).arg(r.message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1300000;
    int runs = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rows"_s)
            rows = args[i + 1].toLongLong();
        else if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
        else
            die(u"usage: backup-bench [--rows N] [--runs N]"_s);
    }

    TestServer &server = TestServer::instance();
    if (!server.isRunning())
        die(server.error());
    const ConnectionParams params = server.params();
    QTemporaryDir files;
    QByteArray tsDir = "/tmp/vkbench-ts-XXXXXX";
    if (!files.isValid() || !::mkdtemp(tsDir.data()))
        die(u"no temporary folders"_s);
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam(server.osUser().toLocal8Bit().constData());
        if (!pw || ::chown(tsDir.constData(), pw->pw_uid, pw->pw_gid) != 0)
            die(u"cannot give the tablespace folder to the server"_s);
    }
    const QString folder = QString::fromLocal8Bit(tsDir);

    std::printf("making the period database (%lld rows)...\n", static_cast<long long>(rows));
    std::fflush(stdout);
    sql(u"postgres"_s, u"CREATE TABLESPACE bench_space LOCATION %1"_s.arg(Pg::quoteLiteral(folder)));
    sql(u"postgres"_s, u"CREATE DATABASE %1 TABLESPACE bench_space"_s.arg(Pg::quoteIdent(BenchDb)));
    sql(BenchDb, u"CREATE SCHEMA dbo;\n"
                 "CREATE TABLE dbo.sanad (id bigint PRIMARY KEY, doc_date date NOT NULL, account integer NOT NULL,\n"
                 "  amount numeric(18,2) NOT NULL, description text, created timestamp NOT NULL);\n"
                 "INSERT INTO dbo.sanad SELECT g, date '2020-03-20' + (g % 1500)::integer, ((g * 7919) % 50000)::integer,\n"
                 "  ((g * 104729) % 100000000) / 100.0, md5(g::text) || ' ' || md5((g * 31)::text),\n"
                 "  timestamp '2020-03-20' + g * interval '1 second' FROM generate_series(1::bigint, %1) g;\n"
                 "CREATE INDEX sanad_account ON dbo.sanad (account, doc_date);\n"
                 "CREATE INDEX sanad_date ON dbo.sanad (doc_date);\n"
                 "CREATE TABLE dbo.kala (id integer PRIMARY KEY, name text NOT NULL);\n"
                 "INSERT INTO dbo.kala SELECT g, 'كالا ' || g FROM generate_series(1, 20000) g;\n"
                 "VACUUM ANALYZE;"_s.arg(rows));
    const qint64 dbSize = sql(u"postgres"_s, u"SELECT pg_database_size(%1)"_s.arg(Pg::quoteLiteral(BenchDb))).toLongLong();
    std::printf("database %s: %.1f MB\n", qPrintable(BenchDb), double(dbSize) / 1048576.0);
    if (dbSize < 200ll * 1024 * 1024)
        std::printf("warning: smaller than 200 MB; raise --rows\n");

    const QString bareFile = files.filePath(u"bare.dump"_s);
    const QString plainFile = files.filePath(u"plain.dat"_s);
    const QString sealedFile = files.filePath(u"sealed.dat"_s);
    ServerProcedures procs(params);

    BackupRestoreParams backup;
    backup.Flag = 1;
    backup.SourceDBName = BenchDb;
    backup.DescriptionFile = u"bench"_s;

    // Runs alternate between the bare tool and the procedures, so that a
    // busy machine weighs on both alike; each figure is the best run.
    double bareDump = 1e300, plainBackup = 1e300, sealedBackup = 1e300;
    for (int i = 0; i < runs; ++i) {
        // pg_dump syncs its file itself unless told not to.
        bareDump = std::min(bareDump, seconds([&] {
            runTool(u"pg_dump"_s, QStringList{u"-F"_s, u"c"_s} + PgTools::connectionArguments(params, BenchDb)
                                      + QStringList{u"-f"_s, bareFile});
        }));
        backup.BackupFileName = plainFile;
        plainBackup = std::min(plainBackup, seconds([&] { check(procs.Db_Backup_Restore(backup), "flag 1"); }));
        backup.BackupFileName = sealedFile;
        sealedBackup = std::min(sealedBackup, seconds([&] {
            check(procs.Db_Backup_Restore_WithPassword(backup, Password), "flag 1 with password");
        }));
    }

    BackupRestoreParams restore;
    restore.Flag = 5;
    restore.DBName = u"Acc"_s;
    restore.DestDBName = BenchDb;
    restore.DestFilePath = folder;
    double bareRestore = 1e300, plainRestore = 1e300, sealedRestore = 1e300;
    for (int i = 0; i < runs; ++i) {
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
        sql(u"postgres"_s, u"CREATE DATABASE %1 TABLESPACE bench_space"_s.arg(Pg::quoteIdent(BarePeriod)));
        bareRestore = std::min(bareRestore, seconds([&] {
            runTool(u"pg_restore"_s, QStringList{u"-F"_s, u"c"_s, u"--exit-on-error"_s, u"--no-owner"_s}
                                         + PgTools::connectionArguments(params, BarePeriod) + QStringList{bareFile});
        }));
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
        restore.BackupFileName = plainFile;
        plainRestore = std::min(plainRestore, seconds([&] { check(procs.Db_Backup_Restore(restore), "flag 5"); }));
        restore.BackupFileName = sealedFile;
        sealedRestore = std::min(sealedRestore, seconds([&] {
            check(procs.Db_Backup_Restore_WithPassword(restore, Password), "flag 5 with password");
        }));
    }

    const auto mb = [](const QString &path) { return double(QFileInfo(path).size()) / 1048576.0; };
    std::printf("\n%-38s %10s %10s\n", "step", "seconds", "file MB");
    std::printf("%-38s %10.2f %10.1f\n", "bare pg_dump -Fc", bareDump, mb(bareFile));
    std::printf("%-38s %10.2f %10.1f\n", "flag 1 (backup)", plainBackup, mb(plainFile));
    std::printf("%-38s %10.2f %10.1f\n", "flag 1 with password", sealedBackup, mb(sealedFile));
    std::printf("%-38s %10.2f\n", "bare pg_restore into an empty db", bareRestore);
    std::printf("%-38s %10.2f\n", "flag 5 (restore, replace)", plainRestore);
    std::printf("%-38s %10.2f\n", "flag 5 with password", sealedRestore);

    struct Ratio { const char *name; double value; double target; };
    const Ratio ratios[] = {
        {"backup / bare dump", plainBackup / bareDump, 1.10},
        {"restore / bare restore", plainRestore / bareRestore, 1.25},
        {"password backup / plain backup", sealedBackup / plainBackup, 1.20},
        {"password restore / plain restore", sealedRestore / plainRestore, 1.20},
    };
    bool allMet = true;
    std::printf("\n%-38s %10s %10s\n", "ratio", "value", "target");
    for (const Ratio &r : ratios) {
        const bool met = r.value <= r.target;
        allMet = allMet && met;
        std::printf("%-38s %10.3f %10.2f %s\n", r.name, r.value, r.target, met ? "met" : "MISSED");
    }

    sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BenchDb)));
    sql(u"postgres"_s, u"DROP TABLESPACE IF EXISTS bench_space"_s);
    QDir(folder).removeRecursively();
    return allMet ? 0 : 2;
}
