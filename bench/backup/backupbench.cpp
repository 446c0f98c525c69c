// Times backup and restore as a user waits for them, beside the bare
// PostgreSQL tools, on a period database of at least 200 MB on a private
// server made from the test template (VARSKAD_PG_TEMPLATE).
//
//   backup-bench [--rows N] [--runs N] [--durable]
//
// Each run times both sides of a pair one right after the other, the order
// alternating from run to run; the figures are the median, min and max of
// the per-run ratios. Targets (median):
//   backup (flag 1)                        <= 1.1 x bare pg_dump -Fc -Z1
//   backup with a password                 <= 1.2 x bare pg_dump -Fc -Z1
//   restore as the window does it (its safety backup of the old database
//     included, flag 5)                    <= 1.4 x bare single-job pg_restore
//   restore alone (flag 5)                 <= 0.8 x bare single-job pg_restore
// A restore returns before the database it replaced is dropped (the drop
// runs on a thread of its own); the bench waits for that drop untimed, as it
// drops the bare restore's database untimed, and prints its time apart.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has them off); the output says which server it measured.
// A bare pg_dump -Fc at zlib's default level runs once, untimed against
// the others, to show what the fast level costs in size.

#include "benchserver.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "backup/backupcatalog.h"
#include "backup/backuprestore.h"
#include "base/curuser.h"
#include "platform/clock.h"
#include "platform/pgtools.h"
#include "platform/processrunner.h"
#include "platform/serverprocedures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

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

// The tools program is not started by the bench.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

struct Pair
{
    const char *name;
    const char *baseline;
    double target;
    QList<double> ours, theirs;
    QList<double> afterwards;  // untimed work after ours (the deferred drop)

    double median(QList<double> v) const
    {
        std::sort(v.begin(), v.end());
        const qsizetype n = v.size();
        return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
    }
    QList<double> ratios() const
    {
        QList<double> r;
        for (qsizetype i = 0; i < ours.size(); ++i)
            r.append(ours[i] / theirs[i]);
        return r;
    }
    // Both sides, the order alternating with the run's number.
    void time(int run, const std::function<void()> &prepare, const std::function<void()> &mine,
              const std::function<void()> &bare, const std::function<void()> &after = {})
    {
        double a = 0, b = 0;
        const auto ourSide = [&] {
            a = seconds(mine);
            if (after)
                afterwards.append(seconds(after));
        };
        if (run % 2 == 0) {
            prepare();
            b = seconds(bare);
            prepare();
            ourSide();
        } else {
            prepare();
            ourSide();
            prepare();
            b = seconds(bare);
        }
        ours.append(a);
        theirs.append(b);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 1300000;
    int runs = 5;
    QStringList args = app.arguments();
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--rows"_s && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else if (args[i] == u"--runs"_s && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            die(u"usage: backup-bench [--rows N] [--runs N] [--durable]"_s);
    }

    if (const QString why = BenchServer::prepare(durable); !why.isEmpty())
        die(why);
    TestServer &server = TestServer::instance();
    BenchServer::printLoad("at the start");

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
                 "CREATE TABLE dbo.harkat (id bigint PRIMARY KEY, kala integer NOT NULL, qty numeric(18,3));\n"
                 "INSERT INTO dbo.harkat SELECT g, (g % 20000) + 1, g % 997 FROM generate_series(1::bigint, %1 / 2) g;\n"
                 "CREATE INDEX harkat_kala ON dbo.harkat (kala);\n"
                 "VACUUM ANALYZE;"_s.arg(rows));
    const qint64 dbSize = sql(u"postgres"_s, u"SELECT pg_database_size(%1)"_s.arg(Pg::quoteLiteral(BenchDb))).toLongLong();
    std::printf("database %s: %.1f MB\n", qPrintable(BenchDb), double(dbSize) / 1048576.0);
    if (dbSize < 200ll * 1024 * 1024)
        std::printf("warning: smaller than 200 MB; raise --rows\n");

    const QString bareFile = files.filePath(u"bare.dump"_s);
    const QString tightFile = files.filePath(u"tight.dump"_s);
    const QString plainFile = files.filePath(u"plain.dat"_s);
    const QString sealedFile = files.filePath(u"sealed.dat"_s);
    const QString backupFolder = files.filePath(u"back"_s);
    QDir().mkpath(backupFolder);
    ServerProcedures procs(params);

    BackupRestoreParams backup;
    backup.Flag = 1;
    backup.SourceDBName = BenchDb;
    backup.DescriptionFile = u"bench"_s;

    Pair backupPair{"backup (flag 1)", "bare pg_dump -Fc -Z1", 1.10, {}, {}, {}};
    Pair sealedPair{"backup with a password", "bare pg_dump -Fc -Z1", 1.20, {}, {}, {}};
    const auto nothing = [] {};
    const auto bareDump = [&](const QString &file, const QStringList &level) {
        runTool(u"pg_dump"_s, QStringList{u"-F"_s, u"c"_s} + level + PgTools::connectionArguments(params, BenchDb)
                                  + QStringList{u"-f"_s, file});
    };
    const auto fastDump = [&] { bareDump(bareFile, {u"-Z"_s, u"1"_s}); };
    for (int i = 0; i < runs; ++i) {
        backupPair.time(i, nothing, [&] {
            backup.BackupFileName = plainFile;
            check(procs.Db_Backup_Restore(backup), "flag 1");
        }, fastDump);
        sealedPair.time(i, nothing, [&] {
            backup.BackupFileName = sealedFile;
            check(procs.Db_Backup_Restore_WithPassword(backup, Password), "flag 1 with password");
        }, fastDump);
    }
    const double tightSeconds = seconds([&] { bareDump(tightFile, {}); });

    // The restore window's default: its safety backup and then the restore,
    // through the same logic the window drives.
    CurUser.LoginDate = u"1403/02/15"_s;
    RecordingMessenger messenger;
    NoRunner runner;
    BackupRestore window(params, files.path(), SystemClock::instance(), messenger, runner);
    BackupRestore::Choice choice;
    choice.system = BackupCatalog::System{101, u"حسابداري"_s, u"Acc"_s};
    choice.period = BackupCatalog::Period{101, 1, u"دوره"_s, BenchDb, folder, backupFolder};
    choice.fileName = plainFile;
    choice.replace = true;
    choice.safetyBackup = true;

    BackupRestoreParams restore;
    restore.Flag = 5;
    restore.DBName = u"Acc"_s;
    restore.DestDBName = BenchDb;
    restore.DestFilePath = folder;
    restore.BackupFileName = plainFile;
    const auto bareRestore = [&] {
        runTool(u"pg_restore"_s, QStringList{u"-F"_s, u"c"_s, u"--exit-on-error"_s, u"--no-owner"_s}
                                     + PgTools::connectionArguments(params, BarePeriod) + QStringList{bareFile});
    };
    const auto emptyBare = [&] {
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
        sql(u"postgres"_s, u"CREATE DATABASE %1 TABLESPACE bench_space"_s.arg(Pg::quoteIdent(BarePeriod)));
    };
    Pair windowPair{"restore as the window does it", "bare single-job pg_restore", 1.40, {}, {}, {}};
    Pair alonePair{"restore alone (flag 5)", "bare single-job pg_restore", 0.80, {}, {}, {}};
    for (int i = 0; i < runs; ++i) {
        windowPair.time(i, emptyBare, [&] {
            messenger.clear();
            messenger.queueAnswer(Msg::Yes);
            if (window.restore(choice).outcome != BackupRestore::Outcome::Done)
                die(u"restore window: "_s + messenger.texts().join(u" | "_s));
        }, bareRestore, WaitForSetAsideDrops);
        alonePair.time(i, emptyBare, [&] { check(procs.Db_Backup_Restore(restore), "flag 5"); }, bareRestore,
                       WaitForSetAsideDrops);
    }

    const auto mb = [](const QString &path) { return double(QFileInfo(path).size()) / 1048576.0; };
    std::printf("\nfiles: bare -Z1 %.1f MB, plain %.1f MB, with password %.1f MB; %d paired runs\n", mb(bareFile),
                mb(plainFile), mb(sealedFile), runs);
    std::printf("bare pg_dump -Fc at the default level (once): %.2f s, %.1f MB (%.1f %% smaller than -Z1)\n",
                tightSeconds, mb(tightFile), 100.0 * (1.0 - mb(tightFile) / mb(bareFile)));
    std::printf("\n%-32s %-28s %9s %9s %8s %8s %8s %7s\n", "measured", "beside", "ours s", "theirs s", "ratio",
                "min", "max", "target");
    bool allMet = true;
    for (const Pair *p : {&backupPair, &sealedPair, &windowPair, &alonePair}) {
        const QList<double> r = p->ratios();
        const double med = p->median(r);
        const bool met = med <= p->target;
        allMet = allMet && met;
        std::printf("%-32s %-28s %9.2f %9.2f %8.3f %8.3f %8.3f %7.2f %s\n", p->name, p->baseline, p->median(p->ours),
                    p->median(p->theirs), med, *std::min_element(r.begin(), r.end()),
                    *std::max_element(r.begin(), r.end()), p->target, met ? "met" : "MISSED");
    }
    for (const Pair *p : {&windowPair, &alonePair}) {
        if (!p->afterwards.isEmpty())
            std::printf("%s: the old database's drop after the call returned, median %.2f s (not waited for)\n",
                        p->name, p->median(p->afterwards));
    }

    BenchServer::printLoad("at the end");

    WaitForSetAsideDrops();
    sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
    sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BenchDb)));
    sql(u"postgres"_s, u"DROP TABLESPACE IF EXISTS bench_space"_s);
    QDir(folder).removeRecursively();
    return allMet ? 0 : 2;
}
