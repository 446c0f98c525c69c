// Times backup and restore as a user waits for them, beside the strongest
// bare PostgreSQL tools, on a period database of about 1.2 GB (--rows N
// makes it smaller for a quick run) on a private server made from the test
// template (VARSKAD_PG_TEMPLATE).
//
//   backup-bench [--rows N] [--runs N] [--durable] [--default-level] [--restores-only]
//
// Each run times every side of a group one right after the other, the order
// rotating from run to run; the figures are the median, min and max of the
// per-run ratios, with the machine's load of each run. Targets (median):
//   backup (flag 1)                        <= 1.1 x bare pg_dump -Fc -Z1 to a file
//                                          <= 1.1 x bare pg_dump -Fc -Z1 into a pipe
//   backup with a password                 <= 1.2 x either bare pg_dump
//   restore as the window does it (the file's check, its safety backup of
//     the old database beside it, the settle step, the swap)
//                                          <= 1.0 x bare pg_restore -j 8
//   restore alone (flag 5)                 <= 1.0 x bare pg_restore -j 8
// The bare restore reads the same file (the program's backup, flag 1) into an
// empty database made untimed beforehand; the program's restores replace the
// period's database. A restore returns before
// the database it replaced is dropped (the drop runs on a thread of its own);
// the bench waits for that drop untimed, as it drops the bare restore's
// database untimed, and prints its time apart.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has fsync and full_page_writes off); the output says which server it measured.
// --default-level adds one bare pg_dump -Fc at zlib's default level, untimed
// against the others, to show what the fast level costs in size.
// --restores-only makes the restores' file with one untimed backup (flag 1)
// and times the restores alone.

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
#include "platform/serverprocedures_p.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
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

// Sides timed one right after the other in each run, the order rotating
// with the run's number; ratios are paired within a run.
struct Group
{
    struct Side
    {
        const char *name;
        std::function<void()> work;
        std::function<void()> after;  // untimed work after it (the deferred drop)
        QList<double> times, afterwards;
    };
    std::function<void()> prepare;
    QList<Side> sides;
    QList<double> loads;

    void time(int run)
    {
        const qsizetype n = sides.size();
        for (qsizetype k = 0; k < n; ++k) {
            Side &side = sides[(k + run) % n];
            if (prepare)
                prepare();
            side.times.append(seconds(side.work));
            if (side.after)
                side.afterwards.append(seconds(side.after));
        }
        loads.append(BenchServer::loadNow());
    }
    const Side &side(const char *name) const
    {
        for (const Side &s : sides) {
            if (qstrcmp(s.name, name) == 0)
                return s;
        }
        die(u"no side "_s + QLatin1StringView(name));
    }
};

struct Row
{
    const Group *group;
    const char *ours;
    const char *theirs;
    double target;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 6000000;
    int runs = 3;
    bool defaultLevel = false;
    bool restoresOnly = false;
    QStringList args = app.arguments();
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--rows"_s && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else if (args[i] == u"--runs"_s && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--default-level"_s)
            defaultLevel = true;
        else if (args[i] == u"--restores-only"_s)
            restoresOnly = true;
        else
            die(u"usage: backup-bench [--rows N] [--runs N] [--durable] [--default-level] [--restores-only]"_s);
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
    std::fflush(stdout);

    const QString bareFile = files.filePath(u"bare.dump"_s);
    const QString pipedFile = files.filePath(u"piped.dump"_s);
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

    const auto bareDump = [&](const QString &file, const QStringList &level) {
        runTool(u"pg_dump"_s, QStringList{u"-F"_s, u"c"_s} + level + PgTools::connectionArguments(params, BenchDb)
                                  + QStringList{u"-f"_s, file});
    };
    // pg_dump writing its standard output into a pipe, read by cat into a
    // file: no seeking back, as a tool that streams the dump on does.
    const QString passFile = files.filePath(u"pgpass"_s);
    {
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            die(u"no password file"_s);
        QString escaped = server.password();
        escaped.replace(u"\\"_s, u"\\\\"_s).replace(u":"_s, u"\\:"_s);
        f.write(u"*:*:*:*:%1\n"_s.arg(escaped).toUtf8());
    }
    QProcessEnvironment dumpEnvironment = QProcessEnvironment::systemEnvironment();
    dumpEnvironment.insert(u"PGPASSFILE"_s, passFile);
    const auto pipedDump = [&] {
        QProcess dump, sink;
        dump.setProcessEnvironment(dumpEnvironment);
        dump.setStandardOutputProcess(&sink);
        sink.setStandardOutputFile(pipedFile, QIODevice::Truncate);
        dump.setStandardErrorFile(QProcess::nullDevice());
        sink.start(u"cat"_s, {});
        dump.start(TestServer::pgTool(u"pg_dump"_s), QStringList{u"-F"_s, u"c"_s, u"-Z"_s, u"1"_s}
                                                        + PgTools::connectionArguments(params, BenchDb));
        if (!dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
            die(u"pg_dump into a pipe failed"_s);
        if (!sink.waitForFinished(-1) || sink.exitCode() != 0)
            die(u"cat failed"_s);
    };
    Group backups;
    backups.sides = {
        {"backup (flag 1)", [&] {
             backup.BackupFileName = plainFile;
             check(procs.Db_Backup_Restore(backup), "flag 1");
         }, {}, {}, {}},
        {"backup with a password", [&] {
             backup.BackupFileName = sealedFile;
             check(procs.Db_Backup_Restore_WithPassword(backup, Password), "flag 1 with password");
         }, {}, {}, {}},
        {"pg_dump -Fc -Z1 to a file", [&] { bareDump(bareFile, {u"-Z"_s, u"1"_s}); }, {}, {}, {}},
        {"pg_dump -Fc -Z1 into a pipe", pipedDump, {}, {}, {}},
    };
    if (restoresOnly) {
        backup.BackupFileName = plainFile;
        check(procs.Db_Backup_Restore(backup), "flag 1");
    } else {
        std::printf("backups...\n");
        std::fflush(stdout);
        for (int i = 0; i < runs; ++i)
            backups.time(i);
    }
    double tightSeconds = 0;
    if (defaultLevel)
        tightSeconds = seconds([&] { bareDump(tightFile, {}); });

    // The restore window's default: the file's check, its safety backup and
    // then the restore, through the same logic the window drives.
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
    const int jobs = 8;
    const auto bareRestore = [&] {
        runTool(u"pg_restore"_s, QStringList{u"-F"_s, u"c"_s, u"-j"_s, QString::number(jobs), u"--exit-on-error"_s,
                                             u"--no-owner"_s}
                                     + PgTools::connectionArguments(params, BarePeriod) + QStringList{plainFile});
    };
    const auto emptyBare = [&] {
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
        sql(u"postgres"_s, u"CREATE DATABASE %1 TABLESPACE bench_space"_s.arg(Pg::quoteIdent(BarePeriod)));
        sql(u"postgres"_s, u"CHECKPOINT"_s);
    };
    // Where the window's restore spends its time: when pg_restore ended, when
    // the safety backup beside it ended, and when the swap began (it waits for both).
    QElapsedTimer windowClock;
    std::atomic<qint64> restoreEnded{-1}, safetyEnded{-1}, swapStarted{-1};
    QObject::connect(&window, &BackupRestore::progress, &window,
                     [&](const QString &step, qint64 done, qint64 total) {
                         const qint64 at = windowClock.elapsed();
                         qint64 unset = -1;
                         if (step == ServerProcDetail::StepRestore && total > 0 && done == total)
                             restoreEnded.compare_exchange_strong(unset, at);
                         else if (step == ServerProcDetail::StepBackup && total > 0 && done == total)
                             safetyEnded.compare_exchange_strong(unset, at);
                         else if (step == ServerProcDetail::StepSwap)
                             swapStarted.compare_exchange_strong(unset, at);
                     }, Qt::DirectConnection);
    Group restores;
    restores.prepare = emptyBare;
    restores.sides = {
        {"restore as the window does it", [&] {
             messenger.clear();
             messenger.queueAnswer(Msg::Yes);
             restoreEnded = safetyEnded = swapStarted = -1;
             windowClock.start();
             if (window.restore(choice).outcome != BackupRestore::Outcome::Done)
                 die(u"restore window: "_s + messenger.texts().join(u" | "_s));
             std::printf("  the window's restore: pg_restore ended at %.2f s, the safety backup at %.2f s,"
                         " the swap began at %.2f s, all done at %.2f s\n",
                         double(restoreEnded) / 1000.0, double(safetyEnded) / 1000.0, double(swapStarted) / 1000.0,
                         double(windowClock.elapsed()) / 1000.0);
             std::fflush(stdout);
         }, WaitForSetAsideDrops, {}, {}},
        {"restore alone (flag 5)", [&] { check(procs.Db_Backup_Restore(restore), "flag 5"); }, WaitForSetAsideDrops,
         {}, {}},
        {"pg_restore -j 8", bareRestore, {}, {}, {}},
    };
    std::printf("restores...\n");
    std::fflush(stdout);
    for (int i = 0; i < runs; ++i)
        restores.time(i);

    const auto mb = [](const QString &path) { return double(QFileInfo(path).size()) / 1048576.0; };
    std::printf("\ndatabase %.1f MB; files: bare -Z1 %.1f MB, piped -Z1 %.1f MB, plain %.1f MB, with password %.1f MB;"
                " %d runs, the order rotating\n",
                double(dbSize) / 1048576.0, mb(bareFile), mb(pipedFile), mb(plainFile), mb(sealedFile), runs);
    if (defaultLevel)
        std::printf("bare pg_dump -Fc at the default level (once): %.2f s, %.1f MB (%.1f %% smaller than -Z1)\n",
                    tightSeconds, mb(tightFile), 100.0 * (1.0 - mb(tightFile) / mb(bareFile)));
    std::printf("load (1 min) during the backups %s, during the restores %s\n",
                BenchServer::spread(backups.loads, 1).constData(), BenchServer::spread(restores.loads, 1).constData());
    std::printf("\nseconds, median (min-max):\n");
    for (const Group *g : {&backups, &restores}) {
        for (const Group::Side &side : g->sides)
            std::printf("  %-32s %s\n", side.name, BenchServer::spread(side.times, 2).constData());
    }
    const QList<Row> table = {
        {&backups, "backup (flag 1)", "pg_dump -Fc -Z1 to a file", 1.10},
        {&backups, "backup (flag 1)", "pg_dump -Fc -Z1 into a pipe", 1.10},
        {&backups, "backup with a password", "pg_dump -Fc -Z1 to a file", 1.20},
        {&backups, "backup with a password", "pg_dump -Fc -Z1 into a pipe", 1.20},
        {&restores, "restore as the window does it", "pg_restore -j 8", 1.00},
        {&restores, "restore alone (flag 5)", "pg_restore -j 8", 1.00},
    };
    std::printf("\n%-32s %-28s %-24s %7s\n", "measured", "beside", "ratio median (min-max)", "target");
    bool allMet = true;
    for (const Row &row : table) {
        if (row.group->loads.isEmpty())
            continue;
        const Group::Side &ours = row.group->side(row.ours);
        const Group::Side &theirs = row.group->side(row.theirs);
        QList<double> r;
        for (qsizetype i = 0; i < ours.times.size(); ++i)
            r.append(ours.times[i] / theirs.times[i]);
        const bool met = BenchServer::median(r) <= row.target;
        allMet = allMet && met;
        std::printf("%-32s %-28s %-24s %7.2f %s\n", row.ours, row.theirs, BenchServer::spread(r).constData(),
                    row.target, met ? "met" : "MISSED");
    }
    for (const Group::Side &side : restores.sides) {
        if (!side.afterwards.isEmpty())
            std::printf("%s: the old database's drop after the call returned, median %.2f s (not waited for)\n",
                        side.name, BenchServer::median(side.afterwards));
    }

    BenchServer::printLoad("at the end");

    WaitForSetAsideDrops();
    sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BarePeriod)));
    sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BenchDb)));
    sql(u"postgres"_s, u"DROP TABLESPACE IF EXISTS bench_space"_s);
    QDir(folder).removeRecursively();
    return allMet ? 0 : 2;
}
