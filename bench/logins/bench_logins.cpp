// Times a login as a user waits for it (the login check of the OK button:
// the connect, the session's set-up, the look at the journals of
// interrupted work, the user's row) with many clients logging in at once,
// beside one client alone, on a private server made from the test template
// (VARSKAD_PG_TEMPLATE). Each client is a process of its own, as each
// program is. Two phases: nothing else on the server, then a backup and a
// restore running beside both sides throughout, as on a busy server
// (--idle keeps the first only, --busy the second only).
//
//   bench_logins [--clients N] [--logins N] [--runs N] [--durable] [--idle|--busy]
//
// Each run times both sides, one client alone and N clients at once, one
// right after the other, the order alternating from run to run; a side's
// figure is the median of its logins. Printed: the medians of the runs,
// the median, min and max of the per-run ratios, the load of each run, and
// how many server sessions one login opens (counted by the server's
// statistics over the logins of one client alone, nothing else running).
// Target (median), in each phase:
//   a login among 20 clients              <= 3 x a login alone
// (20 logins at once on 8 cores cannot be cheaper than about 2.5 x.)
// Beside each side, the floor the server sets: a bare connection (connect,
// SELECT 1, close, as the program's login with the program's driver) timed
// the same way, among N clients and alone.
// --durable turns fsync, synchronous_commit and full_page_writes on (the
// test template has fsync and full_page_writes off); the output says which server it measured.

#include "benchserver.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/messenger.h"
#include "platform/clock.h"
#include "platform/pgconnection.h"
#include "platform/serverprocedures.h"
#include "users/login.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString LoginId = u"bench"_s;
const QString LoginPassword = u"bench-pw"_s;
const QString BusyDb = u"AccLoginBusy"_s;
const QString RestoredDb = u"AccLoginRestored"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_logins: %s\n", qPrintable(why));
    std::exit(1);
}

// A refused login is a broken bench: every message goes to standard error.
class StderrMessenger final : public Messenger
{
public:
    void showMsg(const QString &caption, const QString &text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void showZoltaMsg(const QString &caption, const QString &text, int kind) override { showMsg(caption, text, kind); }
    int askYesNo(const QString &, const QString &) override { return Msg::No; }
};

// One client: waits for "go" on standard input, then logs in `logins` times,
// each as the login dialog's OK button does, and prints each login's time
// in milliseconds.
int clientMain(const QString &appPath, int logins)
{
    StderrMessenger messenger;
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    QList<double> times;
    for (int i = 0; i < logins; ++i) {
        delete CentralDm;
        CentralDm = nullptr;
        LoginCheck check(messenger, SystemClock::instance(), {});
        QElapsedTimer t;
        t.start();
        const bool accepted = check.run(LoginId, LoginPassword, appPath, LoginId).accepted;
        times.append(double(t.nsecsElapsed()) / 1e6);
        if (!accepted)
            return 2;
    }
    delete CentralDm;
    CentralDm = nullptr;
    for (const double ms : std::as_const(times))
        std::printf("%.4f\n", ms);
    return 0;
}

// A bare client: the connection's settings on one line of standard input
// (never on a command line), then as clientMain, each round a connection
// opened, one SELECT 1 and closed.
int bareClientMain(int logins)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[4096] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const QStringList fields = QString::fromUtf8(line).trimmed().split(u'\t');
    if (fields.size() != 5)
        return 1;
    ConnectionParams params;
    params.server.host = fields[0];
    params.server.port = fields[1].toInt();
    params.server.valid = true;
    params.login = fields[2];
    params.password = fields[3];
    params.database = fields[4];
    QList<double> times;
    for (int i = 0; i < logins; ++i) {
        QElapsedTimer t;
        t.start();
        {
            QSqlError error;
            QSqlDatabase db = Pg::open(u"bare"_s, params, &error);
            QSqlQuery q(db);
            if (!db.isOpen() || !q.exec(u"SELECT 1"_s) || !q.next()) {
                std::fprintf(stderr, "bare connection: %s\n", qPrintable(error.text() + q.lastError().text()));
                return 2;
            }
        }
        Pg::close(u"bare"_s);
        times.append(double(t.nsecsElapsed()) / 1e6);
    }
    for (const double ms : std::as_const(times))
        std::printf("%.4f\n", ms);
    return 0;
}

// Which clients a round starts: logins as the dialog does them, or bare connections.
enum class Kind { Login, Bare };

// `clients` processes log in at once; the times of all their logins.
QList<double> round(int clients, int logins, const QString &appPath, const QString &configHome,
                    Kind kind = Kind::Login)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    env.insert(u"XDG_STATE_HOME"_s, configHome);
    for (int i = 0; i < clients; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 kind == Kind::Login ? QStringList{u"--client"_s, appPath, QString::number(logins)}
                                     : QStringList{u"--bare"_s, QString::number(logins)});
        if (!p->waitForStarted())
            die(u"a client did not start: "_s + p->errorString());
        processes.push_back(std::move(p));
    }
    // Every client started and loaded first, so their own start is not timed.
    for (auto &p : processes) {
        if (!p->canReadLine() && !p->waitForReadyRead(600000))
            die(u"a client did not get ready"_s);
        p->readLine();
    }
    if (kind == Kind::Bare) {
        const ConnectionParams params = TestServer::instance().params();
        const QByteArray line = QStringList{params.server.host, QString::number(params.server.port), params.login,
                                            params.password, params.database}
                                    .join(u'\t')
                                    .toUtf8()
                                + '\n';
        for (auto &p : processes)
            p->write(line);
    }
    for (auto &p : processes) {
        p->write("go\n");
        p->waitForBytesWritten(10000);
    }
    QList<double> times;
    for (auto &p : processes) {
        if (!p->waitForFinished(600000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            die(u"a client failed (exit %1)"_s.arg(p->exitCode()));
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                times.append(line.toDouble());
        }
    }
    if (times.size() != qsizetype(clients) * logins)
        die(u"the clients reported %1 logins of %2"_s.arg(times.size()).arg(clients * logins));
    return times;
}

void sql(const QString &database, const QString &text)
{
    QString out;
    if (!TestServer::instance().psql(database, text, &out))
        die(out);
}

// A backup and a restore, each over and over on a thread of its own, until
// stopped: the load of a server where others back up and restore.
class BusyServer
{
public:
    BusyServer(const ConnectionParams &params, const QString &folder, const QString &files)
        : m_params(params), m_folder(folder), m_files(files)
    {
    }
    ~BusyServer() { stop(); }

    void start()
    {
        m_threads.emplace_back([this] { loop(true); });
        m_threads.emplace_back([this] { loop(false); });
    }
    void stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }
    int backups() const { return m_backups; }
    int restores() const { return m_restores; }
    QString failure() const { return m_failure; }

private:
    void loop(bool backingUp)
    {
        ServerProcedures procs(m_params);
        BackupRestoreParams p;
        if (backingUp) {
            p.Flag = 1;
            p.SourceDBName = BusyDb;
            p.BackupFileName = m_files + u"/busy-backup.dat"_s;
            p.DescriptionFile = u"bench"_s;
        } else {
            p.Flag = 5;
            p.DBName = u"Acc"_s;
            p.DestDBName = RestoredDb;
            p.DestFilePath = m_folder;
            p.BackupFileName = m_files + u"/busy-source.dat"_s;
        }
        while (!m_stop) {
            const BackupRestoreReply r = procs.Db_Backup_Restore(p);
            if (!r.ok()) {
                m_failure = r.message;
                return;
            }
            ++(backingUp ? m_backups : m_restores);
        }
    }

    ConnectionParams m_params;
    QString m_folder, m_files;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_backups{0}, m_restores{0};
    QString m_failure;
    std::vector<std::thread> m_threads;
};


// The sessions the server has seen start, over all its databases.
qint64 sessionsSoFar()
{
    QString out;
    if (!TestServer::instance().psql(u"postgres"_s, u"SELECT sum(sessions) FROM pg_stat_database"_s, &out))
        die(out);
    return out.trimmed().toLongLong();
}

struct Phase
{
    QList<double> alone, crowd, ratios, loads;
    QList<double> bareAlone, bareCrowd, bareRatios; // the floor, timed in the same runs
};

Phase measure(int clients, int logins, int runs, const QString &appPath, const QString &configHome)
{
    Phase phase;
    for (int i = 0; i < runs; ++i) {
        double a = 0, c = 0, ba = 0, bc = 0;
        const auto time = [&](int n, Kind kind) {
            return BenchServer::median(round(n, logins, appPath, configHome, kind));
        };
        if (i % 2 == 0) {
            a = time(1, Kind::Login);
            c = time(clients, Kind::Login);
            ba = time(1, Kind::Bare);
            bc = time(clients, Kind::Bare);
        } else {
            bc = time(clients, Kind::Bare);
            ba = time(1, Kind::Bare);
            c = time(clients, Kind::Login);
            a = time(1, Kind::Login);
        }
        phase.alone << a;
        phase.crowd << c;
        phase.ratios << c / a;
        phase.bareAlone << ba;
        phase.bareCrowd << bc;
        phase.bareRatios << bc / ba;
        phase.loads << BenchServer::loadNow();
        std::printf("run %d: alone %.2f ms, among %d %.2f ms, ratio %.2f; bare connection alone %.2f ms, among %d "
                    "%.2f ms, ratio %.2f; load %.1f%s\n",
                    i + 1, a, clients, c, c / a, ba, clients, bc, bc / ba, phase.loads.last(),
                    i % 2 ? " (crowds first)" : "");
        std::fflush(stdout);
    }
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--client"_s)
        return clientMain(args[2], args[3].toInt());
    if (args.size() == 3 && args[1] == u"--bare"_s)
        return bareClientMain(args[2].toInt());

    int clients = 20;
    int logins = 20;
    int runs = 5;
    bool idlePhase = true;
    bool busyPhase = true;
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--clients"_s && i + 1 < args.size())
            clients = std::max(2, args[++i].toInt());
        else if (args[i] == u"--logins"_s && i + 1 < args.size())
            logins = std::max(1, args[++i].toInt());
        else if (args[i] == u"--runs"_s && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--idle"_s)
            busyPhase = false;
        else if (args[i] == u"--busy"_s)
            idlePhase = false;
        else
            die(u"usage: bench_logins [--clients N] [--logins N] [--runs N] [--durable] [--idle|--busy]"_s);
    }

    if (const QString why = BenchServer::prepare(durable); !why.isEmpty())
        die(why);
    BenchServer::printLoad("at the start");
    TestServer &server = TestServer::instance();

    QTemporaryDir files;
    if (!files.isValid())
        die(u"no temporary folder"_s);
    const QString appFolder = files.filePath(u"prog"_s);
    const QString configHome = files.filePath(u"home"_s);
    QDir().mkpath(configHome);
    if (!server.writeProgramFolder(appFolder))
        die(u"the program folder could not be written"_s);
    const QString appPath = appFolder + u'/';
    sql(u"CentralDB"_s, u"INSERT INTO Users (Use01, Use02, Use04, Use05, Use06, Use09) VALUES (1, 'bench', %1, "
                        "'bench', 1, %2);\nINSERT INTO UserSys (Uss01, Uss02) VALUES (100, 1);\n"_s
                            .arg(PasswordCode(LoginPassword))
                            .arg(Pg::quoteLiteral(LoginId)));

    // Sessions per login, with nothing else on the server: the difference
    // less the one session of the first count itself.
    round(1, 1, appPath, configHome);
    const qint64 before = sessionsSoFar();
    round(1, logins, appPath, configHome);
    QThread::msleep(500);
    const double perLogin = double(sessionsSoFar() - before - 1) / logins;
    std::printf("server sessions a login opens: %.2f (over %d logins of one client)\n", perLogin, logins);
    std::fflush(stdout);

    constexpr double Target = 3.0;
    struct Result
    {
        const char *name;
        Phase phase;
    };
    QList<Result> results;
    if (idlePhase) {
        std::printf("\nnothing else runs on the server; %d clients of %d logins each against one client alone, "
                    "%d paired runs\n", clients, logins, runs);
        std::fflush(stdout);
        results.append({"nothing beside", measure(clients, logins, runs, appPath, configHome)});
    }

    if (busyPhase) {
        QString why;
        const QString tsFolder = server.makeServerFolder(u"vkbench-login"_s, &why);
        if (tsFolder.isEmpty())
            die(why);
        std::printf("\nmaking the database of the backup and the restore beside...\n");
        std::fflush(stdout);
        sql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(Pg::quoteIdent(BusyDb)));
        sql(BusyDb, u"CREATE SCHEMA dbo;\n"
                    "CREATE TABLE dbo.sanad (id bigint PRIMARY KEY, account integer NOT NULL, amount numeric(18,2),\n"
                    "  description text);\n"
                    "INSERT INTO dbo.sanad SELECT g, (g * 7919) % 50000, ((g * 104729) % 100000000) / 100.0,\n"
                    "  md5(g::text) || md5((g * 31)::text) FROM generate_series(1::bigint, 400000) g;\n"
                    "CREATE INDEX sanad_account ON dbo.sanad (account);\n"_s);
        // The restore puts a period's own backup back, over and over.
        sql(u"postgres"_s,
            u"CREATE DATABASE %1 TEMPLATE %2"_s.arg(Pg::quoteIdent(RestoredDb), Pg::quoteIdent(BusyDb)));
        ServerProcedures procs(server.params());
        BackupRestoreParams p;
        p.Flag = 1;
        p.SourceDBName = RestoredDb;
        p.BackupFileName = files.filePath(u"busy-source.dat"_s);
        if (const BackupRestoreReply r = procs.Db_Backup_Restore(p); !r.ok())
            die(u"backup: "_s + r.message);
        BusyServer busy(server.params(), tsFolder, files.path());
        busy.start();
        std::printf("a backup and a restore run beside, over and over; %d clients of %d logins each against one "
                    "client alone, %d paired runs\n", clients, logins, runs);
        std::fflush(stdout);
        results.append({"a backup and a restore beside", measure(clients, logins, runs, appPath, configHome)});
        busy.stop();
        if (!busy.failure().isEmpty())
            die(u"the backup or restore beside failed: "_s + busy.failure());
        std::printf("beside: %d backups and %d restores\n", busy.backups(), busy.restores());
        WaitForSetAsideDrops();
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(RestoredDb)));
        sql(u"postgres"_s, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(BusyDb)));
        QDir(tsFolder).removeRecursively();
    }
    BenchServer::printLoad("at the end");

    std::printf("\n%-30s %-20s %-20s %-22s %-16s %6s\n", "a login among clients, ms", "alone ms",
                "ratio (min-max)", "load (min-max)", "sessions/login", "target");
    bool met = true;
    for (const Result &r : std::as_const(results)) {
        const bool ok = BenchServer::median(r.phase.ratios) <= Target;
        met = met && ok;
        std::printf("%-30s\n  %-28s %-20s %-20s %-22s %-16.2f %6.2f %s\n", r.name,
                    BenchServer::spread(r.phase.crowd, 2).constData(), BenchServer::spread(r.phase.alone, 2).constData(),
                    BenchServer::spread(r.phase.ratios).constData(), BenchServer::spread(r.phase.loads, 1).constData(),
                    perLogin, Target, ok ? "met" : "MISSED");
    }
    std::printf("\n%-30s %-20s %-20s %-22s\n", "bare connection among clients", "alone ms", "ratio (min-max)",
                "login / bare, among clients");
    for (const Result &r : std::as_const(results)) {
        QList<double> share;
        for (qsizetype i = 0; i < r.phase.crowd.size(); ++i)
            share << r.phase.crowd[i] / r.phase.bareCrowd[i];
        std::printf("%-30s\n  %-28s %-20s %-20s %-22s\n", r.name, BenchServer::spread(r.phase.bareCrowd, 2).constData(),
                    BenchServer::spread(r.phase.bareAlone, 2).constData(),
                    BenchServer::spread(r.phase.bareRatios).constData(), BenchServer::spread(share).constData());
    }
    return met ? 0 : 2;
}
