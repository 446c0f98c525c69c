// Server backup jobs against the real server: STRMakeJOB writes the job, its
// steps and schedule into msdb; the job runner runs it when due (from a set
// clock), backs up through the server procedures, starts the program's own
// "Zip_File" mode for real, removes old backups, writes the history and sends
// notices (sendmail and the network notice command are recorded); the runner
// mode starts without a display; the systemd unit is written and enabled.
#include "childrun.h"
#include "localzone.h"
#include "testserver.h"

#include "app/startoptions.h"
#include "backup/jobrunner.h"
#include "platform/clock.h"
#include "platform/instancelock.h"
#include "platform/jobagentunit.h"
#include "platform/processrunner.h"
#include "platform/strmakejob.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTimeZone>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include <functional>
#include <utility>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 60000; // a bound for waiting on another process, not a speed check

class SetClock final : public Clock
{
public:
    QDateTime now() const override { return at; }
    QDateTime at;
};

// Runs the program itself for real; records every other command (sendmail,
// the notice command, systemctl) and answers it with `otherExit`.
class JobProcessRunner final : public ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        QByteArray input;
    };
    ProcessResult run(const ProcessRequest &request) override
    {
        calls.append({request.program, request.arguments, request.standardInput});
        if (request.program == ownProgram) {
            if (beforeOwnProgram)
                std::exchange(beforeOwnProgram, nullptr)();
            const ProcessResult result = SystemProcessRunner().run(request);
            if (afterOwnProgram)
                std::exchange(afterOwnProgram, nullptr)();
            return result;
        }
        ProcessResult result;
        result.started = true;
        result.exitCode = otherExit;
        if (otherExit != 0)
            result.standardError = "refused";
        return result;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override
    {
        return false;
    }
    QList<Call> callsOf(const QString &program) const
    {
        QList<Call> found;
        for (const Call &c : calls) {
            if (c.program == program)
                found << c;
        }
        return found;
    }
    QString ownProgram;
    int otherExit = 0;
    QList<Call> calls;
    // Called once the program's own run has ended (a fault injected there).
    std::function<void()> afterOwnProgram;
    // Called just before the program's own run starts.
    std::function<void()> beforeOwnProgram;
};

// The job's settings row as the job window saves it.
struct JobRow
{
    int code = 0;
    QString name;
    QString database = u"Mali03_1"_s;
    QStringList folders;
    int kind = 0;
    QString extension = u"BAK"_s;
    bool subFolder = true;
    std::optional<int> deleteDays;
    QString reportFile;
    bool zip = true;
};

JobRow jobRow(int code, const QString &name, const QStringList &folders)
{
    JobRow row;
    row.code = code;
    row.name = name;
    row.folders = folders;
    return row;
}

StrMakeJobParams dailyAt(const QString &name, const QString &database, int time, int startDate = 20240501)
{
    StrMakeJobParams p;
    p.Name = name;
    p.Description = u"شرح"_s;
    p.Command = u" -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpDB \"/x\""_s;
    p.DataBaseName = database;
    p.ServerName = u"(Local)"_s;
    p.FregType = 4;
    p.StartDate = startDate;
    p.StartTime = time;
    p.FregInterval = 1;
    p.freqrecurrencefactor = 1;
    p.EndDate = 20991231;
    p.EndTime = 235959;
    p.Enabled = 1;
    p.Email = u"''"_s;
    p.NetSend = u"''"_s;
    return p;
}

QString programPath(const QString &folder)
{
    return QDir(folder).filePath(u"varskad"_s);
}

// ---- The child: the job runner of another process, held at the zip step.

// Holds before it starts the program's "Zip_File" run; never returns there
// when the test kills it.
class HoldingRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &request) override
    {
        ChildRun::holdAt("zip");
        return SystemProcessRunner().run(request);
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

// args: --child, program, clock time (ISO)
int runChild(const QStringList &args)
{
    SetClock clock;
    clock.at = QDateTime::fromString(args.value(3), Qt::ISODate);
    HoldingRunner holding;
    ConnectionParams params = ChildRun::serverParams();
    params.database = u"CentralDB"_s;
    JobRunner runner(params, QFileInfo(args.value(2)).absolutePath(), args.value(2), clock, holding);
    std::printf("runs %d\n", runner.tick());
    std::fflush(stdout);
    return 0;
}

// What the process writes to standard error meanwhile: the system log's copy.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file = std::tmpfile();
        if (m_saved >= 0 && m_file)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StandardErrorCapture() { finish(); }
    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        if (m_file) {
            std::rewind(m_file);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
                m_text.append(buffer, qsizetype(n));
            std::fclose(m_file);
            m_file = nullptr;
        }
        return QString::fromUtf8(m_text);
    }

private:
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QByteArray m_text;
};

} // namespace

class TestJobRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void makeJobRefusals_data();
    void makeJobRefusals();
    void makeJobWritesStepsScheduleAndReplacesByName();
    void runsWhenDueOnceZipsCopiesAndRemovesOldBackups();
    void failingJobIsRecordedNoticedAndRunsAgain();
    void reportIsPrivateEscapedAndChecked_data();
    void reportIsPrivateEscapedAndChecked();
    void interruptedRunIsRecordedAndRunsAgain_data();
    void interruptedRunIsRecordedAndRunsAgain();
    void endOfRunKeptThroughALongOutage();
    void missingCopyFolderFailsTheZipStep();
    void todaysBackupIsZippedAndCopiedDespite_data();
    void todaysBackupIsZippedAndCopiedDespite();
    void agentModeNeedsNoDisplayAndLeavesTheLock();
    void unitIsWrittenAndEnabled();

    void runsOnceWhateverTheZones_data();
    void runsOnceWhateverTheZones();
    void cutRunRunsAgainOnlyWhileDue_data();
    void cutRunRunsAgainOnlyWhileDue();
    void agentStartedBeforeTheServerRunsTheDueJob();

private:
    bool openRun(qint64 jobId, const QDateTime &due, const QDateTime &started);
    bool insertJobRow(const JobRow &row);
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    QString folder(const QString &name) const { return m_root.filePath(name); }
    std::unique_ptr<JobRunner> makeRunner();

    QTemporaryDir m_root;
    QString m_program;
    SetClock m_clock;
    JobProcessRunner m_runner;
};

void TestJobRunner::initTestCase()
{
    REQUIRE_TEST_SERVER();
    TestServer &server = TestServer::instance();
    QVERIFY(m_root.isValid());
    // A program folder of its own with the program in it, so that the
    // "Zip_File" start finds the server's configuration beside itself.
    const QString programFolder = folder(u"program folder"_s);
    QVERIFY(QDir().mkpath(programFolder));
    QVERIFY(server.writeProgramFolder(programFolder));
    m_program = programPath(programFolder);
    const QString built = qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s;
    QVERIFY(QFile::copy(built, m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::permissions(built)));
    m_runner.ownProgram = m_program;
    QVERIFY(server.psql(u"postgres"_s, u"CREATE DATABASE \"Mali03_1\""_s));
    QVERIFY(server.psql(u"Mali03_1"_s, u"CREATE SCHEMA dbo; CREATE TABLE dbo.Kala (id int PRIMARY KEY); "
                                       "INSERT INTO dbo.Kala SELECT generate_series(1, 20);"_s));
}

void TestJobRunner::init()
{
    m_runner.calls.clear();
    m_runner.otherExit = 0;
    m_clock.at = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    QVERIFY(TestServer::instance().psql(
        u"CentralDB"_s, u"DELETE FROM msdb.sysjobs; DELETE FROM CBbackupMachine; DELETE FROM CBbackupAgentFiles; "
                        "DELETE FROM msdb.backupset;"_s));
}

QVariant TestJobRunner::scalar(const QString &sql, const QVariantList &values)
{
    QSqlDatabase db = TestServer::instance().connect(u"check"_s);
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.value(0);
}

bool TestJobRunner::insertJobRow(const JobRow &row)
{
    QSqlDatabase db = TestServer::instance().connect(u"rows"_s);
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm04, CBbm05, CBbm06, CBbm07, CBbm08, CBbm09, "
              "CBbm10, CBbm24, CBbm25, CBbm32, CBbm33, CBbm34) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?)"_s);
    q.addBindValue(row.code);
    q.addBindValue(row.name);
    q.addBindValue(row.folders.isEmpty() ? QString() : row.folders.join(u"\r\n"_s) + u"\r\n"_s);
    q.addBindValue(row.kind);
    q.addBindValue(row.deleteDays ? 1 : 0);
    q.addBindValue(row.deleteDays ? QVariant(*row.deleteDays) : QVariant(QMetaType::fromType<int>()));
    q.addBindValue(row.deleteDays ? QVariant(0) : QVariant(QMetaType::fromType<int>()));
    q.addBindValue(row.extension);
    q.addBindValue(row.subFolder ? 1 : 0);
    q.addBindValue(row.reportFile);
    q.addBindValue(row.database);
    q.addBindValue(row.zip ? 1 : 0);
    if (!q.exec()) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return false;
    }
    for (qsizetype i = 1; i < row.folders.size(); ++i) {
        QSqlQuery f(db);
        f.prepare(u"INSERT INTO CBbackupAgentFiles (Cagf01, Cagf02, Cagf03) "
                  "SELECT COALESCE(max(Cagf01), 0) + 1, ?, ? FROM CBbackupAgentFiles"_s);
        f.addBindValue(row.code);
        f.addBindValue(row.folders.at(i));
        if (!f.exec())
            return false;
    }
    return true;
}

// A run that a killed runner left, its row written as the runner writes it.
bool TestJobRunner::openRun(qint64 jobId, const QDateTime &due, const QDateTime &started)
{
    QSqlDatabase db = TestServer::instance().connect(u"rows"_s);
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO msdb.sysjobactivity (job_id, run_requested_date, start_execution_date) VALUES (?, ?, ?)"_s);
    q.addBindValue(jobId);
    q.addBindValue(due);
    q.addBindValue(started);
    if (!q.exec())
        qWarning("%s", qPrintable(q.lastError().text()));
    return !q.lastError().isValid();
}

std::unique_ptr<JobRunner> TestJobRunner::makeRunner()
{
    return std::make_unique<JobRunner>(TestServer::instance().params(), QFileInfo(m_program).absolutePath(),
                                       m_program, m_clock, m_runner);
}

// -- STRMakeJOB ---------------------------------------------------------------

void TestJobRunner::makeJobRefusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    QTest::newRow("transaction-log backup") << u"kind 1"_s << StrMakeJob::logBackupRefusedText();
    QTest::newRow("weekly without a weekday") << u"weekly 0"_s << u"هيچ روزي از هفته انتخاب نشده است"_s;
    QTest::newRow("e-mail without @") << u"email"_s << u"آدرس ايميل معتبر نمي باشد!"_s;
    QTest::newRow("computer that reads as an option") << u"netsend"_s << u"نام سيستم معتبر نمي باشد."_s;
    QTest::newRow("extension with a path") << u"extension"_s << u"پسوند فايلهاي پشتيبان معتبر نيست"_s;
    QTest::newRow("relative folder") << u"folder"_s << u"مسير پشتيبان بايد كامل باشد"_s;
    QTest::newRow("no settings row") << u"no row"_s << u"ذخيره نشده است"_s;
    QTest::newRow("database name longer than the parameter") << u"long database"_s << u"@DataBaseName"_s;
    QTest::newRow("end date before start") << u"dates"_s << u"تاريخ خاتمه پيش از تاريخ شروع است"_s;
}

void TestJobRunner::makeJobRefusals()
{
    QFETCH(QString, change);
    QFETCH(QString, message);

    // A job of that name exists; a refused replacement leaves it as it was.
    QVERIFY(insertJobRow(jobRow(5, u"Nightly"_s, {folder(u"back"_s)})));
    StrMakeJobParams p = dailyAt(u"Nightly"_s, u"Mali03_1"_s, 220000);
    const StrMakeJobReply first = STRMakeJOB(TestServer::instance().params(), p, &m_clock);
    QVERIFY2(first.Result == 0, qPrintable(first.message));

    p = dailyAt(u"Nightly"_s, u"Mali03_1"_s, 230000);
    QString rowChange;
    if (change == u"kind 1"_s)
        rowChange = u"UPDATE CBbackupMachine SET CBbm05 = 1, CBbm09 = 'TRN'"_s;
    else if (change == u"extension"_s)
        rowChange = u"UPDATE CBbackupMachine SET CBbm09 = '../x'"_s;
    else if (change == u"folder"_s)
        rowChange = u"UPDATE CBbackupMachine SET CBbm04 = E'back\\r\\n'"_s;
    else if (change == u"no row"_s)
        rowChange = u"DELETE FROM CBbackupMachine"_s;
    else if (change == u"weekly 0"_s)
        p.FregType = 8, p.FregInterval = std::nullopt;
    else if (change == u"email"_s)
        p.Levmail = 2, p.Email = u"admin.example.org"_s;
    else if (change == u"netsend"_s)
        p.LevNetSend = 1, p.NetSend = u"-oProxyCommand"_s;
    else if (change == u"long database"_s)
        p.DataBaseName = QString(26, u'd');
    else if (change == u"dates"_s)
        p.EndDate = 20240401;
    if (!rowChange.isEmpty())
        QVERIFY(TestServer::instance().psql(u"CentralDB"_s, rowChange));

    p.Result = 0;
    const StrMakeJobReply reply = STRMakeJOB(TestServer::instance().params(), p, &m_clock);
    QCOMPARE(reply.Result, 1);
    QCOMPARE(p.Result, 1);
    QVERIFY2(reply.message.contains(message), qPrintable(reply.message));
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobs"_s).toInt(), 1);
    QCOMPARE(scalar(u"SELECT job_id FROM msdb.sysjobs"_s).toLongLong(), first.jobId);
    QCOMPARE(scalar(u"SELECT active_start_time FROM msdb.sysschedules"_s).toInt(), 220000);
}

void TestJobRunner::makeJobWritesStepsScheduleAndReplacesByName()
{
    const QString back = folder(u"back"_s);
    JobRow row = jobRow(7, u"Daily1"_s, {back, folder(u"copy"_s)});
    row.deleteDays = 3;
    row.reportFile = u"/var/tmp/rep.txt"_s;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"Daily1"_s, u"Mali03_1"_s, 80000, 20080320);
    p.FregSubdayType = 4;
    p.FregSubDayInterval = 30;
    p.Levmail = 2;
    p.Email = u"admin@example.org"_s;
    p.Command2 = u"zip step"_s;
    const StrMakeJobReply reply = STRMakeJOB(TestServer::instance().params(), p, &m_clock);
    QCOMPARE(reply.Result, 0);
    QCOMPARE(p.Result, 0);

    // Without a schedule name the schedule is "SCH" and the job's name.
    QCOMPARE(scalar(u"SELECT name FROM msdb.sysschedules WHERE job_id = ?"_s, {reply.jobId}).toString(),
             u"SCHDaily1"_s);
    QCOMPARE(scalar(u"SELECT format('%s %s %s %s %s %s', freq_type, freq_interval, freq_subday_type, "
                    "freq_subday_interval, active_start_date, active_start_time) FROM msdb.sysschedules"_s)
                 .toString(),
             u"4 1 4 30 20080320 80000"_s);
    QCOMPARE(scalar(u"SELECT format('%s|%s|%s|%s|%s|%s|%s', subsystem, database_name, backup_folder, "
                    "file_extension, sub_folder, delete_age, report_file) FROM msdb.sysjobsteps WHERE step_id = 1"_s)
                 .toString(),
             u"BACKUP|Mali03_1|%1|BAK|t|3|/var/tmp/rep.txt"_s.arg(back));
    QCOMPARE(scalar(u"SELECT format('%s|%s|%s|%s', subsystem, copy_code, zip, command) FROM msdb.sysjobsteps "
                    "WHERE step_id = 2"_s)
                 .toString(),
             u"ZIPCOPY|7|t|zip step"_s);
    QCOMPARE(scalar(u"SELECT notify_email_address FROM msdb.sysjobs"_s).toString(), u"admin@example.org"_s);

    // Saved again under the same name in other letters: one job, the new values.
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"UPDATE CBbackupMachine SET CBbm02 = 'DAILY1', CBbm01 = 8"_s));
    StrMakeJobParams again = dailyAt(u"DAILY1"_s, u"Mali03_1"_s, 213000);
    again.SchName = u"شبانه"_s;
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), again, &m_clock).Result, 0);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobs"_s).toInt(), 1);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobsteps"_s).toInt(), 2);
    QCOMPARE(scalar(u"SELECT format('%s %s %s', name, active_start_time, freq_subday_type) FROM msdb.sysschedules"_s)
                 .toString(),
             u"شبانه 213000 1"_s);
    QCOMPARE(scalar(u"SELECT copy_code FROM msdb.sysjobsteps WHERE step_id = 2"_s).toInt(), 8);
    QCOMPARE(scalar(u"SELECT notify_email_address IS NULL FROM msdb.sysjobs"_s).toBool(), true);

    // Deleted: the job goes with its steps, schedule and history.
    QVERIFY(TestServer::instance().psql(
        u"CentralDB"_s, u"INSERT INTO msdb.sysjobhistory (job_id, step_id, step_name, run_status, run_date, run_time, "
                        "run_duration, run_requested_date) SELECT job_id, 0, 'x', 1, 20240101, 0, 0, now() FROM msdb.sysjobs"_s));
    QString error;
    QVERIFY2(DeleteAgentJob(TestServer::instance().params(), u"daily1"_s, &error), qPrintable(error));
    QCOMPARE(scalar(u"SELECT (SELECT count(*) FROM msdb.sysjobs) + (SELECT count(*) FROM msdb.sysjobsteps) + "
                    "(SELECT count(*) FROM msdb.sysschedules) + (SELECT count(*) FROM msdb.sysjobhistory)"_s)
                 .toInt(),
             0);
}

// -- the runner -----------------------------------------------------------------

void TestJobRunner::runsWhenDueOnceZipsCopiesAndRemovesOldBackups()
{
    const QString back = folder(u"run back"_s);
    const QString copyA = folder(u"copy A"_s);
    const QString copyB = folder(u"copy B"_s);
    const QString reports = folder(u"reports"_s);
    for (const QString &f : {back, copyA, copyB})
        QVERIFY(QDir().mkpath(f));
    JobRow row = jobRow(11, u"Nightly"_s, {back, copyA, copyB});
    row.deleteDays = 1;
    row.reportFile = reports + u"/report.txt"_s;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"Nightly"_s, u"Mali03_1"_s, 221500);
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    const QString target = back + u"/Mali03_1"_s;
    // A manual backup in the same folder, older than the limit, is not the job's.
    QVERIFY(QDir().mkpath(target));
    const QString manual = target + u"/C_Mali03_1_1403-02-01_10-00.dat"_s;
    QVERIFY(QFile(manual).open(QIODevice::WriteOnly));
    QVERIFY(TestServer::instance().psql(
        u"CentralDB"_s, u"INSERT INTO msdb.backupset (database_name, backup_start_date, backup_finish_date, "
                        "physical_device_name, backup_size) VALUES ('Mali03_1', '2024-04-01', '2024-04-01', %1, 0)"_s
                            .arg(Pg::quoteLiteral(manual))));

    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 13, 0));
    QCOMPARE(runner->tick(), 0);
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 14, 10));
    QCOMPARE(runner->tick(), 0);
    QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{QFileInfo(manual).fileName()});

    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 15, 5));
    QCOMPARE(runner->tick(), 1);
    const QString first = target + u"/Mali03_1_db_202405042215.BAK"_s;
    const QString firstZip = target + u"/Mali03_1_db_202405042215.Zip"_s;
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(firstZip));
    QVERIFY(QFile::exists(copyA + u"/Mali03_1_db_202405042215.Zip"_s));
    QVERIFY(QFile::exists(copyB + u"/Mali03_1_db_202405042215.Zip"_s));
    const QList<JobProcessRunner::Call> zipCalls = m_runner.callsOf(m_program);
    QCOMPARE(zipCalls.size(), 1);
    QCOMPARE(zipCalls.first().arguments, (QStringList{u"Zip_File"_s, first, u"11"_s, u"1"_s}));
    QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', step_id, run_status), ' ' ORDER BY instance_id) "
                    "FROM msdb.sysjobhistory"_s)
                 .toString(),
             u"1:1 2:1 0:1"_s);
    QCOMPARE(scalar(u"SELECT format('%s %s', run_date, run_time) FROM msdb.sysjobhistory WHERE step_id = 0"_s).toString(),
             u"20240504 221505"_s);
    QVERIFY(QFile::exists(reports + u"/report_202405042215.txt"_s));

    // The same due time is not run again: later in the minute, nor by a
    // runner started afresh.
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 15, 50));
    QCOMPARE(runner->tick(), 0);
    runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 15, 55));
    QCOMPARE(runner->tick(), 0);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory"_s).toInt(), 3);

    // The next day: a new backup, and the one older than a day goes with its
    // archive; the copies and the manual backup stay.
    m_clock.at = QDateTime(QDate(2024, 5, 5), QTime(22, 15, 30));
    QCOMPARE(runner->tick(), 1);
    QVERIFY(QFile::exists(target + u"/Mali03_1_db_202405052215.BAK"_s));
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(firstZip));
    QVERIFY(QFile::exists(manual));
    QVERIFY(QFile::exists(copyA + u"/Mali03_1_db_202405042215.Zip"_s));
    QVERIFY(QFile::exists(copyA + u"/Mali03_1_db_202405052215.Zip"_s));
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 0 AND run_status = 1"_s).toInt(), 2);
    QVERIFY(m_runner.callsOf(u"sendmail"_s).isEmpty());
}

void TestJobRunner::failingJobIsRecordedNoticedAndRunsAgain()
{
    const QString back = folder(u"fail back"_s);
    JobRow row = jobRow(21, u"Missing"_s, {back});
    row.database = u"Nabood03_1"_s;
    row.subFolder = false;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"Missing"_s, u"Nabood03_1"_s, 30000);
    p.Levmail = 2;
    p.Email = u"admin@example.org"_s;
    p.LevNetSend = 3;
    p.NetSend = u"pc-12"_s;
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);

    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 6, 1), QTime(3, 0, 10));
    m_runner.otherExit = 1; // the notice commands fail too: that is noted, not fatal
    QCOMPARE(runner->tick(), 1);
    QCOMPARE(scalar(u"SELECT run_status FROM msdb.sysjobhistory WHERE step_id = 0"_s).toInt(), 0);
    const QString outcome = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0"_s).toString();
    QVERIFY2(outcome.contains(u"Nabood03_1"_s), qPrintable(outcome));
    QVERIFY2(outcome.contains(u"NOTE: Failed to notify admin@example.org"_s), qPrintable(outcome));
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 2"_s).toInt(), 0);
    QVERIFY(m_runner.callsOf(m_program).isEmpty());
    const QList<JobProcessRunner::Call> mails = m_runner.callsOf(u"sendmail"_s);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().arguments, (QStringList{u"-oi"_s, u"--"_s, u"admin@example.org"_s}));
    QVERIFY(mails.first().input.startsWith("To: admin@example.org\n"));
    QVERIFY(mails.first().input.contains("STATUS:\tFailed"));
    const QList<JobProcessRunner::Call> notices = m_runner.callsOf(u"smbclient"_s);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().arguments, (QStringList{u"-N"_s, u"-M"_s, u"pc-12"_s}));

    // The database appears; the next due time runs, succeeds and, at these
    // levels, reaches the computer but not the mailbox.
    QVERIFY(TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE \"Nabood03_1\""_s));
    m_runner.calls.clear();
    m_runner.otherExit = 0;
    m_clock.at = QDateTime(QDate(2024, 6, 2), QTime(3, 0, 5));
    QCOMPARE(runner->tick(), 1);
    QCOMPARE(scalar(u"SELECT string_agg(run_status::text, ' ' ORDER BY instance_id) FROM msdb.sysjobhistory "
                    "WHERE step_id = 0"_s)
                 .toString(),
             u"0 1"_s);
    QVERIFY(QFile::exists(back + u"/Nabood03_1_db_202406020300.BAK"_s));
    QVERIFY(m_runner.callsOf(u"sendmail"_s).isEmpty());
    QCOMPARE(m_runner.callsOf(u"smbclient"_s).size(), 1);
    QVERIFY(m_runner.callsOf(u"smbclient"_s).first().input.contains("STATUS:\tSucceeded"));
    QVERIFY(TestServer::instance().psql(u"postgres"_s, u"DROP DATABASE \"Nabood03_1\""_s));
}

void TestJobRunner::reportIsPrivateEscapedAndChecked_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("link at the report's name") << u"link"_s;
    QTest::newRow("full disk") << u"full disk"_s;
}

// A job's report lies in a folder that others may write: a link planted at
// its name is replaced, never written through; only its owner reads it; the
// lines of a job's name stay on its own line, in the report and in the
// system log; and a report that a full disk refused is said so in the job's
// history, with no empty file left.
void TestJobRunner::reportIsPrivateEscapedAndChecked()
{
    QFETCH(QString, fault);
    const QString name = u"N\n[Service]\nExecStartPre=x"_s;
    const QString back = folder(u"escaped back "_s + fault);
    const QString reports = folder(u"escaped reports "_s + fault);
    QVERIFY(QDir().mkpath(reports));
    JobRow row = jobRow(31, name, {back});
    row.database = u"Nabood03_2"_s;
    row.subFolder = false;
    row.reportFile = reports + u"/report.txt"_s;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(name, u"Nabood03_2"_s, 40000);
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    const QString report = reports + u"/report_202406010400.txt"_s;
    const QString victim = folder(u"victim "_s + fault);
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("private, keep");
    }
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (fault == u"link"_s)
        QVERIFY(QFile::link(victim, report));

    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 6, 1), QTime(4, 0, 10));
    if (fault == u"full disk"_s) {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved;
        full.rlim_cur = 1;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        const int ran = runner->tick();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
        QCOMPARE(ran, 1);
        QVERIFY(!QFileInfo::exists(report));
        QCOMPARE(QDir(reports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        const QString outcome = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0"_s).toString();
        QVERIFY2(outcome.contains(u"NOTE: the report "_s + report + u" was not written"_s), qPrintable(outcome));
        return;
    }
    StandardErrorCapture log;
    QCOMPARE(runner->tick(), 1);
    // Nor in the system log: each line the runner logs is a line of its own.
    const QString logged = log.finish();
    QVERIFY2(logged.contains(u"job \"N\\n[Service]\\nExecStartPre=x\": started"_s), qPrintable(logged));
    for (const QString &line : logged.split(u'\n'))
        QVERIFY2(!line.startsWith(u"[Service]"_s) && !line.startsWith(u"ExecStartPre"_s), qPrintable(logged));
    QFile kept(victim);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("private, keep"));
    QVERIFY(!QFileInfo(report).isSymLink());
    QCOMPARE(QFile::permissions(report) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile text(report);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    QVERIFY2(written.startsWith(u"Job: N\\n[Service]\\nExecStartPre=x\n"_s), qPrintable(written));
    for (const QString &line : written.split(u'\n'))
        QVERIFY2(!line.startsWith(u"[Service]"_s) && !line.startsWith(u"ExecStartPre"_s), qPrintable(written));
}

void TestJobRunner::interruptedRunIsRecordedAndRunsAgain_data()
{
    QTest::addColumn<bool>("killed"); // else the server goes down as the zip step ends
    QTest::newRow("runner killed at the zip step") << true;
    QTest::newRow("server down as the zip step ends") << false;
}

void TestJobRunner::interruptedRunIsRecordedAndRunsAgain()
{
    QFETCH(bool, killed);
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobactivity"_s));
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    const QString copy = dir.filePath(u"copy"_s);
    QVERIFY(QDir().mkpath(back) && QDir().mkpath(copy));
    QVERIFY(insertJobRow(jobRow(31, u"Interrupted"_s, {back, copy})));
    StrMakeJobParams p = dailyAt(u"Interrupted"_s, u"Mali03_1"_s, 221500);
    const StrMakeJobReply made = STRMakeJOB(TestServer::instance().params(), p, &m_clock);
    QCOMPARE(made.Result, 0);

    // Yesterday's run: the older backup and its copy.
    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 15, 5));
    QCOMPARE(runner->tick(), 1);
    runner.reset();
    const QString older = back + u"/Mali03_1/Mali03_1_db_202405042215"_s;
    const QString olderCopy = copy + u"/Mali03_1_db_202405042215.Zip"_s;
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray olderBak = bytes(older + u".BAK"_s), olderZip = bytes(older + u".Zip"_s),
                     olderCopied = bytes(olderCopy);
    QVERIFY(!olderBak.isEmpty() && !olderZip.isEmpty() && olderCopied == olderZip);
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobhistory"_s));
    const QDateTime due(QDate(2024, 5, 5), QTime(22, 15));

    if (killed) {
        ChildRun child;
        const QString started = child.start({m_program, QDateTime(QDate(2024, 5, 5), QTime(22, 15, 5)).toString(Qt::ISODate)});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QCOMPARE(child.waitForLine(u"at"_s), u"zip"_s);
        child.process().kill();
        QVERIFY(child.ended());
        // The run is open, with its backup step only.
        QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 1);
        QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', step_id, run_status), ' ' ORDER BY instance_id) "
                        "FROM msdb.sysjobhistory"_s).toString(),
                 u"1:1"_s);
        // Its server session ends a moment after it.
        QTRY_COMPARE_WITH_TIMEOUT(scalar(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                         "AND classid::bigint = %1"_s.arg(0x564B4A52)).toInt(),
                                  0, kWaitMs);
        // The next start of the runner closes it and runs it again.
        runner = makeRunner();
        m_clock.at = QDateTime(QDate(2024, 5, 5), QTime(22, 16, 10));
        QCOMPARE(runner->recoverOpenRuns(), 1);
        QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', step_id, run_status), ' ' ORDER BY instance_id) "
                        "FROM msdb.sysjobhistory WHERE run_requested_date = ?"_s, {due}).toString(),
                 u"1:1 0:0 1:1 2:1 0:1"_s);
        const QString outcome = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0 AND run_status = 0"_s)
                                    .toString();
        QVERIFY2(outcome.contains(u"did not end"_s), qPrintable(outcome));
        QVERIFY(QFile::exists(copy + u"/Mali03_1_db_202405052216.Zip"_s));
    } else {
        // The server goes as the zip step ends and is back two seconds later:
        // the step and the outcome are still recorded, the run closed.
        QThread *restarter = nullptr;
        m_runner.afterOwnProgram = [&restarter] {
            // (The test server commits without waiting for the disk: what is
            // written so far is made durable, as a real server does.)
            TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
            QVERIFY(TestServer::instance().stopImmediately());
            restarter = QThread::create([] {
                QThread::sleep(2);
                TestServer::instance().startAgain();
            });
            restarter->start();
        };
        runner = makeRunner();
        m_clock.at = QDateTime(QDate(2024, 5, 5), QTime(22, 15, 5));
        QCOMPARE(runner->tick(), 1);
        QVERIFY(restarter);
        restarter->wait();
        delete restarter;
        QVERIFY(TestServer::instance().isRunning());
        QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', step_id, run_status), ' ' ORDER BY instance_id) "
                        "FROM msdb.sysjobhistory WHERE run_requested_date = ?"_s, {due}).toString(),
                 u"1:1 2:1 0:1"_s);
        QVERIFY(QFile::exists(copy + u"/Mali03_1_db_202405052215.Zip"_s));
    }
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 0);
    // The older backup and its copy are whole; nothing half-written stays.
    QCOMPARE(bytes(older + u".BAK"_s), olderBak);
    QCOMPARE(bytes(older + u".Zip"_s), olderZip);
    QCOMPARE(bytes(olderCopy), olderCopied);
    for (const QString &f : {QString(back + u"/Mali03_1"_s), copy})
        QCOMPARE(QDir(f).entryList(QDir::Files | QDir::Hidden).filter(u".part"_s), QStringList());

    // The next due time runs as always.
    m_clock.at = QDateTime(QDate(2024, 5, 6), QTime(22, 15, 5));
    QCOMPARE(runner->tick(), 1);
    QCOMPARE(scalar(u"SELECT run_status FROM msdb.sysjobhistory WHERE step_id = 0 ORDER BY instance_id DESC LIMIT 1"_s)
                 .toInt(),
             1);
    QVERIFY(QFile::exists(copy + u"/Mali03_1_db_202405062215.Zip"_s));
}

// The server goes as the zip step ends and stays away longer than the run
// waits for it: the run still ends (its e-mail sent once), keeps its history
// and its end, and hands them over once the server is back. The run is then
// recorded once, as it went, and nothing runs it again: not the same runner,
// not one started afresh.
void TestJobRunner::endOfRunKeptThroughALongOutage()
{
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobactivity; "
                                                        "DELETE FROM msdb.sysjobhistory"_s));
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    const QString copy = dir.filePath(u"copy"_s);
    QVERIFY(QDir().mkpath(back) && QDir().mkpath(copy));
    QVERIFY(insertJobRow(jobRow(47, u"Outage"_s, {back, copy})));
    StrMakeJobParams p = dailyAt(u"Outage"_s, u"Mali03_1"_s, 221500);
    p.Levmail = 1;
    p.Email = u"admin@example.org"_s;
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    const QDateTime due(QDate(2024, 5, 4), QTime(22, 15));
    const QString history = u"SELECT coalesce(string_agg(format('%s:%s', step_id, run_status), ' ' "
                            "ORDER BY instance_id), '') FROM msdb.sysjobhistory WHERE run_requested_date = ?"_s;

    auto runner = makeRunner();
    // The outage below lasts longer than this.
    runner->setServerWait(1500);
    bool stopped = false;
    m_runner.afterOwnProgram = [&stopped] {
        // (What is committed so far made durable, as a real server does.)
        TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
        Pg::close(u"check"_s);
        Pg::close(u"rows"_s);
        stopped = TestServer::instance().stopImmediately();
    };
    auto serverBack = qScopeGuard([] { TestServer::instance().startAgain(); });
    m_clock.at = due.addSecs(5);
    QCOMPARE(runner->tick(), 1);
    QVERIFY(stopped);
    // The zip step's history, the outcome and the end of the run wait.
    QCOMPARE(runner->keptRecords(), 3);
    // A minute later the server is still away: nothing is lost, nothing runs.
    m_clock.at = due.addSecs(65);
    QCOMPARE(runner->tick(), 0);
    QCOMPARE(runner->keptRecords(), 3);

    serverBack.dismiss();
    QVERIFY(TestServer::instance().startAgain());
    // Back, but not yet told: the run is open, only its backup step recorded.
    QCOMPARE(scalar(history, {due}).toString(), u"1:1"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 1);

    m_clock.at = due.addSecs(125);
    QCOMPARE(runner->tick(), 0);
    QCOMPARE(runner->keptRecords(), 0);
    QCOMPARE(scalar(history, {due}).toString(), u"1:1 2:1 0:1"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 0);
    // The end is the run's own, not the moment the server took it.
    QVERIFY(scalar(u"SELECT stop_execution_date < ? FROM msdb.sysjobactivity"_s, {due.addSecs(60)}).toBool());
    const QString outcome = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0"_s).toString();
    QVERIFY2(!outcome.contains(u"did not end"_s), qPrintable(outcome));

    // Not run again, by this runner nor by one started afresh.
    m_clock.at = due.addSecs(185);
    QCOMPARE(runner->tick(), 0);
    runner = makeRunner();
    QCOMPARE(runner->recoverOpenRuns(), 0);
    QCOMPARE(runner->tick(), 0);
    QCOMPARE(scalar(history, {due}).toString(), u"1:1 2:1 0:1"_s);
    QCOMPARE(m_runner.callsOf(m_program).size(), 1);
    QCOMPARE(m_runner.callsOf(u"sendmail"_s).size(), 1);
    QCOMPARE(QDir(back + u"/Mali03_1"_s).entryList({u"*.BAK"_s}, QDir::Files).size(), 1);
    QVERIFY(QFile::exists(copy + u"/Mali03_1_db_202405042215.Zip"_s));
}

void TestJobRunner::missingCopyFolderFailsTheZipStep()
{
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    const QString gone = dir.filePath(u"gone copy"_s);
    const QString reports = dir.filePath(u"reports"_s);
    QVERIFY(QDir().mkpath(back));
    JobRow row = jobRow(41, u"NoCopy"_s, {back, gone});
    row.reportFile = reports + u"/report.txt"_s;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"NoCopy"_s, u"Mali03_1"_s, 101500);
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 5, 7), QTime(10, 15, 5));
    QCOMPARE(runner->tick(), 1);
    // The step fails and says which folder; so does the report.
    QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', h.step_id, h.run_status), ' ' ORDER BY h.instance_id) "
                    "FROM msdb.sysjobhistory h JOIN msdb.sysjobs j USING (job_id) WHERE j.name = 'NoCopy'"_s)
                 .toString(),
             u"1:1 2:0 0:0"_s);
    const QString step = scalar(u"SELECT h.message FROM msdb.sysjobhistory h JOIN msdb.sysjobs j USING (job_id) "
                                "WHERE j.name = 'NoCopy' AND h.step_id = 2"_s).toString();
    QVERIFY2(step.contains(gone), qPrintable(step));
    QFile report(reports + u"/report_202405071015.txt"_s);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    QVERIFY2(text.contains(u"Status: Failed"_s) && text.contains(gone), qPrintable(text));
}

void TestJobRunner::todaysBackupIsZippedAndCopiedDespite_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("history");   // step:status of the second day's run

    // A folder stands at yesterday's backup's name: it cannot be removed.
    QTest::newRow("an old backup that cannot be removed") << u"old backup"_s << u"1:0 2:1 0:0"_s;
    // The server is down as "Zip_File" starts, and back three seconds later.
    QTest::newRow("the server restarts as the zip step starts") << u"server"_s << u"1:1 2:1 0:1"_s;
    // The server goes as "Zip_File" starts and is back once the archive is
    // made: the archive needs no server, the copies wait for it.
    QTest::newRow("the server is away while the archive is made") << u"archive"_s << u"1:1 2:1 0:1"_s;
}

void TestJobRunner::todaysBackupIsZippedAndCopiedDespite()
{
    QFETCH(QString, fault);
    QFETCH(QString, history);

    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    const QString copy = dir.filePath(u"copy"_s);
    for (const QString &f : {back, copy})
        QVERIFY(QDir().mkpath(f));
    JobRow row = jobRow(45, u"Despite"_s, {back, copy});
    row.deleteDays = 1;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"Despite"_s, u"Mali03_1"_s, 221500);
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    auto runner = makeRunner();
    m_clock.at = QDateTime(QDate(2024, 5, 4), QTime(22, 15, 5));
    QCOMPARE(runner->tick(), 1);
    const QString target = back + u"/Mali03_1"_s;
    const QString oldBackup = target + u"/Mali03_1_db_202405042215.BAK"_s;
    const QString oldArchive = target + u"/Mali03_1_db_202405042215.Zip"_s;
    QVERIFY(QFile::exists(oldBackup) && QFile::exists(oldArchive));
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobhistory"_s));

    QThread *restarter = nullptr;
    const auto restarterGone = qScopeGuard([&restarter] {
        if (restarter) {
            restarter->wait();
            delete restarter;
        }
    });
    const QString today = u"Mali03_1_db_202405052215"_s;
    const QString todaysArchive = target + u'/' + today + u".Zip"_s;
    bool archivedWhileAway = false;
    if (fault == u"old backup"_s) {
        QVERIFY(QFile::remove(oldBackup));
        QVERIFY(QDir().mkpath(oldBackup + u"/kept"_s));
    } else if (fault == u"archive"_s) {
        m_runner.beforeOwnProgram = [&restarter, &archivedWhileAway, todaysArchive] {
            TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
            Pg::close(u"check"_s);
            Pg::close(u"rows"_s);
            if (!TestServer::instance().stopImmediately())
                return;
            restarter = QThread::create([&archivedWhileAway, todaysArchive] {
                QDeadlineTimer deadline(kWaitMs);
                while (!QFile::exists(todaysArchive) && !deadline.hasExpired())
                    QThread::msleep(50);
                archivedWhileAway = QFile::exists(todaysArchive);
                TestServer::instance().startAgain();
            });
            restarter->start();
        };
    } else {
        m_runner.beforeOwnProgram = [&restarter] {
            // (What is committed so far made durable, as a real server does.)
            TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
            Pg::close(u"check"_s);
            Pg::close(u"rows"_s);
            if (!TestServer::instance().stopImmediately())
                return;
            restarter = QThread::create([] {
                QThread::sleep(3);
                TestServer::instance().startAgain();
            });
            restarter->start();
        };
    }

    m_clock.at = QDateTime(QDate(2024, 5, 5), QTime(22, 15, 30));
    QCOMPARE(runner->tick(), 1);
    if (fault != u"old backup"_s)
        QVERIFY(restarter);
    if (fault == u"archive"_s) {
        restarter->wait();
        QVERIFY(archivedWhileAway);
    }
    QVERIFY(QFile::exists(target + u'/' + today + u".BAK"_s));
    QVERIFY(QFile::exists(target + u'/' + today + u".Zip"_s));
    QVERIFY(QFile::exists(copy + u'/' + today + u".Zip"_s));
    QCOMPARE(m_runner.callsOf(m_program).size(), 2);
    QCOMPARE(scalar(u"SELECT string_agg(format('%s:%s', step_id, run_status), ' ' ORDER BY instance_id) "
                    "FROM msdb.sysjobhistory"_s)
                 .toString(),
             history);
    // Yesterday's archive went either way; a folder at the backup's name is
    // said in the step's history and the outcome, and left as it is.
    QVERIFY(!QFile::exists(oldArchive));
    const QString step = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 1"_s).toString();
    const QString outcome = scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0"_s).toString();
    if (fault == u"old backup"_s) {
        QVERIFY(QFileInfo::exists(oldBackup + u"/kept"_s));
        for (const QString &message : {step, outcome})
            QVERIFY2(message.contains(u"cannot remove "_s + oldBackup), qPrintable(message));
    } else {
        QVERIFY(!QFile::exists(oldBackup));
    }
}

// -- the runner's mode and its unit -------------------------------------------------

void TestJobRunner::agentModeNeedsNoDisplayAndLeavesTheLock()
{
    const StartOptions options = ParseStartOptions({u" ZOLTA JOB AGENT "_s});
    QCOMPARE(options.mode, StartOptions::Mode::JobAgent);
    QVERIFY(!options.needsWindows());
    QVERIFY(!options.interactiveForLock);
    QCOMPARE(ParseStartOptions({u"ZOLTA JOB AGENT"_s, u"x"_s}).mode, StartOptions::Mode::Unknown);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    agent.setProcessEnvironment(env);
    agent.start(m_program, {u"ZOLTA JOB AGENT"_s});
    QVERIFY(agent.waitForStarted(kWaitMs));
    QString output;
    QDeadlineTimer deadline(kWaitMs);
    while (!output.contains(u"job runner started"_s) && agent.state() == QProcess::Running
           && !deadline.hasExpired()) {
        agent.waitForReadyRead(1000);
        output += QString::fromUtf8(agent.readAllStandardError());
    }
    QVERIFY2(output.contains(u"job runner started"_s), qPrintable(output));
    QCOMPARE(agent.state(), QProcess::Running);

    // An interactive start beside the runner is not refused.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    InstanceLock lock;
    const InstanceLock::State state = lock.tryAcquire();
    lock.release();
    if (runtimeBefore.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    QCOMPARE(state, InstanceLock::State::Owned);

    agent.terminate();
    QVERIFY(agent.waitForFinished(kWaitMs));
}

void TestJobRunner::unitIsWrittenAndEnabled()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString program = u"/opt/my programs/100%/var\"skad"_s;
    QString error;
    QVERIFY2(JobAgentUnit::install(program, m_runner, &error), qPrintable(error));
    QFile unit(config.path() + u"/systemd/user/varskad-jobs.service"_s);
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    QVERIFY2(text.contains(u"\nExecStart=\"/opt/my programs/100%%/var\\\"skad\" \"ZOLTA JOB AGENT\"\n"_s),
             qPrintable(text));
    QVERIFY(text.contains(u"\nWantedBy=default.target\n"_s));
    // A runner that dies is started again, within a limit.
    for (const QString &line : {u"Restart=on-failure"_s, u"StartLimitIntervalSec=900"_s, u"StartLimitBurst=5"_s})
        QVERIFY2(text.contains(u'\n' + line + u'\n'), qPrintable(text));
    const auto systemctlCalls = [this] {
        QStringList lines;
        for (const auto &c : m_runner.callsOf(u"systemctl"_s))
            lines << c.arguments.join(u' ');
        return lines;
    };
    QCOMPARE(systemctlCalls(),
             (QStringList{u"--user daemon-reload"_s, u"--user enable --now varskad-jobs.service"_s}));

    // The same unit again: only enabled; a refusal is reported.
    m_runner.calls.clear();
    QVERIFY(JobAgentUnit::install(program, m_runner, &error));
    QCOMPARE(systemctlCalls(), QStringList{u"--user enable --now varskad-jobs.service"_s});
    m_runner.otherExit = 1;
    QVERIFY(!JobAgentUnit::install(program, m_runner, &error));
    QVERIFY2(error.contains(u"enable --now"_s) && error.contains(u"refused"_s), qPrintable(error));
    qunsetenv("XDG_CONFIG_HOME");
}

// -- time zones, cut runs, a late server ----------------------------------------

// The runner in one zone and the server in another: a due time runs once,
// also across a new start of the runner, and a run cut short is recorded and
// closed once.
void TestJobRunner::runsOnceWhateverTheZones_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("server");
    QTest::newRow("program Asia/Tehran, server UTC") << QByteArray("Asia/Tehran") << u"UTC"_s;
    QTest::newRow("program America/New_York, server UTC") << QByteArray("America/New_York") << u"UTC"_s;
    QTest::newRow("program UTC, server Asia/Kolkata") << QByteArray("UTC") << u"Asia/Kolkata"_s;
    QTest::newRow("program Australia/Adelaide, server UTC") << QByteArray("Australia/Adelaide") << u"UTC"_s;
}

void TestJobRunner::runsOnceWhateverTheZones()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, server);
    const LocalZone local(program);
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"ALTER DATABASE \"CentralDB\" SET TimeZone TO "_s
                                                            + Pg::quoteLiteral(server)));
    const auto serverZoneBack = qScopeGuard([] {
        TestServer::instance().psql(u"CentralDB"_s, u"ALTER DATABASE \"CentralDB\" RESET TimeZone"_s);
    });
    Pg::close(u"check"_s);
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobactivity; "
                                                        "DELETE FROM msdb.sysjobhistory"_s));
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    QVERIFY(QDir().mkpath(back));
    JobRow row = jobRow(41, u"Zones"_s, {back});
    row.zip = false;
    QVERIFY(insertJobRow(row));
    m_clock.at = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    StrMakeJobParams zones = dailyAt(u"Zones"_s, u"Mali03_1"_s, 221500);
    const StrMakeJobReply made = STRMakeJOB(TestServer::instance().params(), zones, &m_clock);
    QCOMPARE(made.Result, 0);
    const qint64 jobId = scalar(u"SELECT job_id FROM msdb.sysjobs WHERE name = 'Zones'"_s).toLongLong();

    auto runner = makeRunner();
    const QDateTime due(QDate(2024, 5, 4), QTime(22, 15));
    m_clock.at = due.addSecs(5);
    QCOMPARE(runner->tick(), 1);
    QCOMPARE(scalar(u"SELECT extract(epoch FROM run_requested_date)::bigint FROM msdb.sysjobactivity"_s).toLongLong(),
             due.toSecsSinceEpoch());
    // Not again: later in the minute, nor by a runner started afresh.
    m_clock.at = due.addSecs(40);
    QCOMPARE(runner->tick(), 0);
    runner = makeRunner();
    QCOMPARE(runner->recoverOpenRuns(), 0);
    QCOMPARE(runner->tick(), 0);

    // The next day's run is cut short; the next two starts of the runner
    // record and close it once, and run it once.
    const QDateTime nextDue = due.addDays(1);
    QVERIFY(openRun(jobId, nextDue, nextDue.addSecs(5)));
    m_clock.at = nextDue.addSecs(70);
    runner = makeRunner();
    QCOMPARE(runner->recoverOpenRuns(), 1);
    runner = makeRunner();
    QCOMPARE(runner->recoverOpenRuns(), 0);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 0);
    const QString outcome =
        scalar(u"SELECT string_agg(message, ' | ') FROM msdb.sysjobhistory WHERE step_id = 0 AND run_status = 0"_s)
            .toString();
    QVERIFY2(outcome.contains(u"The run that started at 2024-05-05 22:15:05 did not end"_s), qPrintable(outcome));
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 0"_s).toInt(), 3);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 1 AND run_status = 1"_s).toInt(), 2);
}

// A run cut short runs again at the runner's next start only while its due
// time is still the job's latest, and only once; else it is recorded as missed.
void TestJobRunner::cutRunRunsAgainOnlyWhileDue_data()
{
    QTest::addColumn<int>("minutesLater"); // the runner's start after the due time
    QTest::addColumn<bool>("cutBefore");   // the run was cut short and run again before
    QTest::addColumn<bool>("runsAgain");
    QTest::newRow("the next start of the runner, the same evening") << 3 << false << true;
    QTest::newRow("days later") << 3 * 24 * 60 << false << false;
    QTest::newRow("after the next due time") << 24 * 60 + 1 << false << false;
    QTest::newRow("cut short a second time") << 5 << true << false;
}

void TestJobRunner::cutRunRunsAgainOnlyWhileDue()
{
    QFETCH(int, minutesLater);
    QFETCH(bool, cutBefore);
    QFETCH(bool, runsAgain);
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobactivity; "
                                                        "DELETE FROM msdb.sysjobhistory"_s));
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    QVERIFY(QDir().mkpath(back));
    JobRow row = jobRow(42, u"Cut"_s, {back});
    row.zip = false;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams cut = dailyAt(u"Cut"_s, u"Mali03_1"_s, 221500);
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), cut, &m_clock).Result, 0);
    const qint64 jobId = scalar(u"SELECT job_id FROM msdb.sysjobs WHERE name = 'Cut'"_s).toLongLong();
    const QDateTime due(QDate(2024, 5, 4), QTime(22, 15));
    QVERIFY(openRun(jobId, due, due.addSecs(5)));
    if (cutBefore) {
        QVERIFY(TestServer::instance().psql(
            u"CentralDB"_s, u"INSERT INTO msdb.sysjobhistory (job_id, step_id, step_name, run_status, run_date, "
                            "run_time, run_duration, run_requested_date, message) VALUES (%1, 0, '(Job outcome)', 0, "
                            "20240504, 221505, 0, %2, 'The run that started at 2024-05-04 22:15:05 did not end: "
                            "the job runner or its computer stopped during it. It is run again.')"_s
                                .arg(jobId)
                                .arg(Pg::quoteLiteral(due.toUTC().toString(Qt::ISODate)))));
    }
    auto runner = makeRunner();
    m_clock.at = due.addSecs(60 * minutesLater);
    QCOMPARE(runner->recoverOpenRuns(), 1);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobactivity WHERE stop_execution_date IS NULL"_s).toInt(), 0);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 1"_s).toInt(), runsAgain ? 1 : 0);
    const QString last =
        scalar(u"SELECT message FROM msdb.sysjobhistory WHERE step_id = 0 AND run_status = 0 "
               "ORDER BY instance_id DESC LIMIT 1"_s)
            .toString();
    QVERIFY2(last.contains(runsAgain ? u"It is run again."_s : u"It is not run again"_s), qPrintable(last));
    // Nothing is left to close at the start after.
    runner = makeRunner();
    QCOMPARE(runner->recoverOpenRuns(), 0);
}

// The runner started while the server is down, the program in another zone
// than the server: it does not give up, and the job that fell due meanwhile
// runs once the server is up.
void TestJobRunner::agentStartedBeforeTheServerRunsTheDueJob()
{
    const QTimeZone tehran("Asia/Tehran");
    QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(tehran);
    // The due time: the next full minute at least 20 s ahead, on the runner's wall clock.
    QDateTime due = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), tehran).addSecs(60);
    if (now.secsTo(due) < 20)
        due = due.addSecs(60);
    if (due.date() != now.date() || due.time() > QTime(23, 50))
        QSKIP("too close to midnight on the runner's clock for a due time today");
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s, u"DELETE FROM msdb.sysjobactivity; "
                                                        "DELETE FROM msdb.sysjobhistory"_s));
    QTemporaryDir dir;
    const QString back = dir.filePath(u"back"_s);
    QVERIFY(QDir().mkpath(back));
    JobRow row = jobRow(43, u"Late server"_s, {back});
    row.zip = false;
    QVERIFY(insertJobRow(row));
    StrMakeJobParams p = dailyAt(u"Late server"_s, u"Mali03_1"_s, JobScheduling::timeNumber(due.time()),
                                 JobScheduling::dateNumber(due.date()));
    QCOMPARE(STRMakeJOB(TestServer::instance().params(), p, &m_clock).Result, 0);
    Pg::close(u"check"_s);
    Pg::close(u"rows"_s);

    // (The test server commits without waiting for the disk: the job is made
    // durable first, as a real server does at each commit.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().stopImmediately());
    auto serverBack = qScopeGuard([] { TestServer::instance().startAgain(); });
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"TZ"_s, u"Asia/Tehran"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(m_program, {u"ZOLTA JOB AGENT"_s});
    QVERIFY(agent.waitForStarted(kWaitMs));
    const auto agentGone = qScopeGuard([&agent] {
        agent.kill();
        agent.waitForFinished();
    });
    QString output;
    const auto readOutput = [&] {
        agent.waitForReadyRead(200);
        output += QString::fromUtf8(agent.readAll());
        return output;
    };
    // It says that the server is not there and keeps running, past the due time.
    QTRY_VERIFY2_WITH_TIMEOUT(readOutput().contains(u"no connection to CentralDB"_s), qPrintable(output), kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > due.addSecs(5), qPrintable(readOutput()),
                              3 * kWaitMs);
    QCOMPARE(agent.state(), QProcess::Running);

    serverBack.dismiss();
    QVERIFY(TestServer::instance().startAgain());
    QTRY_VERIFY2_WITH_TIMEOUT(
        scalar(u"SELECT count(*) FROM msdb.sysjobhistory WHERE step_id = 0"_s).toInt() == 1,
        qPrintable(readOutput()), 3 * kWaitMs);
    QCOMPARE(scalar(u"SELECT run_status FROM msdb.sysjobhistory WHERE step_id = 1"_s).toInt(), 1);
    QCOMPARE(scalar(u"SELECT extract(epoch FROM run_requested_date)::bigint FROM msdb.sysjobhistory "
                    "WHERE step_id = 0"_s)
                 .toLongLong(),
             due.toSecsSinceEpoch());
    QCOMPARE(QDir(back + u"/Mali03_1"_s).entryList({u"*.BAK"_s}, QDir::Files).size(), 1);
    QCOMPARE(agent.state(), QProcess::Running);
}

CHILDRUN_TEST_MAIN(TestJobRunner, runChild)
#include "tst_jobrunner.moc"
