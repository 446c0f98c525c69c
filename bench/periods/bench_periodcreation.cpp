// Times the save of a new financial period without carry-over, from the save
// to the commit (the checks, the Doreh row, the tablespace look-up, CREATE
// DATABASE, the scripts by psql, Gkind, Msath, the link, the sibling rows and
// the commit), beside the same database built by hand in the same run:
// CREATE DATABASE and psql runs of the same scripts, one after another.
//
//   bench_periodcreation [--runs N] [--durable]     (5 runs by default)
//
// A private server is made from the test template (VARSKAD_PG_TEMPLATE). A
// warm-up run of each comes first and is not counted; the order of the two
// alternates; a checkpoint precedes each timing (dropping the previous
// databases forces one anyway). Target: the program takes at most 1.3 times
// the hand run, as the median of the runs' paired ratios. Exit status 2 when
// the target is missed. --durable turns fsync, synchronous_commit and
// full_page_writes on (the test template has fsync and full_page_writes off); the output says
// which server it measured.

#include "benchserver.h"
#include "recordingmessenger.h"
#include "testserver.h"
#include "tst_periodcreation_support.h"

#include "periods/doreheditor.h"
#include "periods/periodscripts.h"
#include "periods/periodsserver.h"
#include "platform/pgtools.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/menurights.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_periodcreation: %s\n", qPrintable(why));
    std::exit(1);
}

void exec(QSqlDatabase db, const QString &text)
{
    QSqlQuery q(db);
    if (!q.exec(text))
        die(text + u": "_s + q.lastError().text());
}

class Bench
{
public:
    Bench()
    {
        TestServer &server = TestServer::instance();
        if (!server.isRunning())
            die(server.error());
        if (!m_folders.isValid() || !server.writeProgramFolder(m_app.path()))
            die(u"no folders"_s);
        m_data = m_folders.make(u"data"_s);

        CurUser = TCurUser();
        CurUser.AppPath = m_app.path() + u'/';
        CurUser.OutPutPath = m_app.filePath(u"OutPut"_s);
        CurUser.ServerLogin = server.login();
        CurUser.ServerPassword = server.password();
        CurUser.UserCode = 1;
        CurUser.LoginDate = u"1402/03/11"_s;
        for (auto &rights : CurUser.Rights)
            rights = {1, 1, 1, 1};
        CurMenu = 2;
        m_dm = std::make_unique<TCentralDm>(m_messenger);
        CentralDm = m_dm.get();
        if (!m_dm->ConnectCentralDb())
            die(u"no central connection: "_s + m_messenger.describe());
        QString error;
        if (!m_server.open(m_dm->connectionParams(), &error))
            die(error);
        m_admin = server.connect(u"admin"_s, u"postgres"_s);
        if (!m_admin.isOpen())
            die(u"no admin connection"_s);

        // The hand run's scripts, written once.
        m_scripts = PeriodScripts::RunOrder(101, 0, scriptsSystems());
        for (const QString &script : std::as_const(m_scripts)) {
            const QString file = m_work.filePath(script + u".sql"_s);
            if (!PeriodScripts::SaveResourceToFile(script, file, &error))
                die(error);
            m_files << file;
        }
        m_psql = PgTools::find(u"psql"_s, Pg::serverMajorVersion(m_admin), &error);
        if (m_psql.isEmpty())
            die(error);
        m_pass = std::make_unique<PgPassFile>(server.password());
    }

    ~Bench()
    {
        m_admin = QSqlDatabase();
        Pg::close(u"admin"_s);
        m_server.close();
        CentralDm = nullptr;
        m_dm.reset();
    }

    QList<int> scriptsSystems()
    {
        QList<int> systems;
        for (const SystemRow &row : ReadAllSystems(m_dm->CentralAdoConnection()))
            systems << row.Sys01;
        return systems;
    }

    // The window's save of a new period of system 101, timed from the save.
    double program(const QString &database)
    {
        DorehEditor editor(*m_dm, m_messenger, m_server, m_runner, m_clock, 101);
        if (!editor.open() || !editor.insert())
            die(u"insert: "_s + m_messenger.describe());
        editor.setValue(u"Dor03"_s, QString(u"دوره "_s + database));
        editor.setValue(u"Dor06"_s, database);
        editor.setValue(u"Dor07"_s, m_data);
        exec(m_admin, u"CHECKPOINT"_s);
        QElapsedTimer t;
        t.start();
        if (!editor.post())
            die(u"save: "_s + m_messenger.describe());
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        m_codes << editor.value(u"Dor02"_s).toInt();
        return seconds;
    }

    // The same database by hand: CREATE DATABASE in the folder's tablespace,
    // then psql on each script with the same options.
    double byHand(const QString &database)
    {
        const QString tablespace = PeriodTablespace(m_data);
        exec(m_admin, u"CHECKPOINT"_s);
        QElapsedTimer t;
        t.start();
        exec(m_admin, u"CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0 TABLESPACE %2"_s.arg(
                          Pg::quoteIdent(database), Pg::quoteIdent(tablespace)));
        QProcessEnvironment env = m_pass->environment();
        env.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
        // The password file is an open descriptor of this process: handed
        // to psql as the program's tool runner hands it.
        const QString passFile = env.value(u"PGPASSFILE"_s);
        const int passFd = passFile.startsWith(u"/proc/self/fd/"_s) ? passFile.mid(14).toInt() : -1;
        for (const QString &file : std::as_const(m_files)) {
            QProcess psql;
            psql.setProcessEnvironment(env);
            psql.setChildProcessModifier([passFd] {
                if (passFd >= 0)
                    ::fcntl(passFd, F_SETFD, 0);
            });
            psql.setStandardOutputFile(m_work.filePath(u"out.txt"_s));
            psql.start(m_psql, QStringList{u"-X"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s}
                                   + PgTools::connectionArguments(m_dm->connectionParams(), database)
                                   + QStringList{u"-f"_s, file});
            if (!psql.waitForFinished(-1) || psql.exitCode() != 0)
                die(file + u": "_s + QString::fromLocal8Bit(psql.readAllStandardError()));
        }
        return double(t.nsecsElapsed()) / 1e9;
    }

    QString PeriodTablespace(const QString &folder)
    {
        QSqlQuery q(m_admin);
        q.prepare(u"SELECT spcname FROM pg_tablespace WHERE pg_tablespace_location(oid) = ?"_s);
        q.addBindValue(folder);
        if (!q.exec() || !q.next())
            die(u"no tablespace at "_s + folder);
        return q.value(0).toString();
    }

    void dropAll(const QStringList &databases)
    {
        for (const QString &database : databases)
            exec(m_admin, u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(database)));
        QSqlQuery q(m_dm->CentralAdoConnection());
        for (int code : std::as_const(m_codes))
            q.exec(u"DELETE FROM Doreh WHERE Dor02 = %1 AND (Dor01 BETWEEN 101 AND 199 OR Dor01 = 360)"_s.arg(code));
        m_codes.clear();
    }

private:
    QTemporaryDir m_app;
    QTemporaryDir m_work;
    ServerFolders m_folders;
    QString m_data;
    RecordingMessenger m_messenger;
    RecordingRunner m_runner;
    FixedClock m_clock;
    std::unique_ptr<TCentralDm> m_dm;
    PeriodsServer m_server;
    QSqlDatabase m_admin;
    QStringList m_scripts;
    QStringList m_files;
    QString m_psql;
    std::unique_ptr<PgPassFile> m_pass;
    QList<int> m_codes;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QStringList args = app.arguments();
    const bool durable = BenchServer::takeDurable(args);
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (args[i] == u"--runs"_s && i + 1 < args.size())
            runs = std::max(1, args[i + 1].toInt());
        else
            die(u"usage: bench_periodcreation [--runs N] [--durable]"_s);
    }
    if (const QString why = BenchServer::prepare(durable); !why.isEmpty())
        die(why);

    Bench bench;
    // Warm-up: the first save also makes the folder's tablespace.
    bench.program(u"Warm_P"_s);
    bench.byHand(u"Warm_H"_s);
    bench.dropAll({u"Warm_P"_s, u"Warm_H"_s});

    QList<double> ratios;
    double bestProgram = 1e9;
    double bestHand = 1e9;
    std::printf("%-5s %12s %12s %8s\n", "run", "program (s)", "by hand (s)", "ratio");
    for (int run = 1; run <= runs; ++run) {
        const QString p = u"BenchP_%1"_s.arg(run);
        const QString h = u"BenchH_%1"_s.arg(run);
        double programSeconds = 0;
        double handSeconds = 0;
        if (run % 2) {
            programSeconds = bench.program(p);
            handSeconds = bench.byHand(h);
        } else {
            handSeconds = bench.byHand(h);
            programSeconds = bench.program(p);
        }
        bench.dropAll({p, h});
        const double ratio = programSeconds / handSeconds;
        ratios << ratio;
        bestProgram = std::min(bestProgram, programSeconds);
        bestHand = std::min(bestHand, handSeconds);
        std::printf("%-5d %12.3f %12.3f %8.3f\n", run, programSeconds, handSeconds, ratio);
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.at(ratios.size() / 2);
    std::printf("best: program %.3f s, by hand %.3f s, ratio %.3f\n", bestProgram, bestHand, bestProgram / bestHand);
    std::printf("median ratio %.3f (target at most 1.3): %s\n", median, median <= 1.3 ? "met" : "MISSED");
    return median <= 1.3 ? 0 : 2;
}
