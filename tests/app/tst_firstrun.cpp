// The README's first run, followed step by step on a private desktop in a
// fresh installation: varskad-setup makes the first administrator as
// scripts/run does; the administrator logs in with the printed password,
// finds the tools disabled, opens "حـفـاظـت", chooses this program and
// presses F9, ticks the four kinds with no source user and confirms; at the
// next login the tools are enabled and the backup window opens. Then, as on
// a machine where no user service manager answers (root without a login
// session), a server job and the scheduled backup are saved, the messages
// name the commands that do the work, and those two commands, started as the
// README says, make both backups at their time and record the runs.
#include "programprocess.h"
#include "recordingmessenger.h"
#include "testserver.h"
#include "xsession.h"

#include "app/mainfm.h"
#include "app/toolwindows.h"
#include "backup/backupagent.h"
#include "backup/gui/fmbackup.h"
#include "backup/gui/fmbackupagent.h"
#include "backup/gui/fmbackupauto.h"
#include "backup/gui/fmtimer.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/persiancalendar.h"
#include "platform/clock.h"
#include "platform/pgconnection.h"
#include "platform/processrunner.h"
#include "platform/serviceunit.h"
#include "protection/gui/fmtakhsis.h"
#include "protection/gui/userfm.h"
#include "users/gui/passwordfm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 60000; // a bound for the X server and the server, not a speed check

class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

// Runs fn on the next modal window of type T once it is up; *seen tells
// whether it came.
template<typename T>
void whenModal(std::function<void(T *)> fn, bool *seen)
{
    QTimer::singleShot(0, qApp, [fn, seen] {
        QElapsedTimer waited;
        waited.start();
        while (!qobject_cast<T *>(QApplication::activeModalWidget()) && waited.elapsed() < kWaitMs)
            QTest::qWait(20);
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            *seen = true;
            fn(window);
        }
    });
}

QAction *action(QObject *window, const QString &name)
{
    return window->findChild<QAction *>(name);
}

// A machine with no user service manager: systemctl --user answers as it
// does for root without a login session.
class NoServiceManager final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override
    {
        ProcessResult result;
        result.started = true;
        result.exitCode = 1;
        result.standardError = "Failed to connect to bus: No medium found";
        return result;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

// A bound for the two unattended processes to make their backups: the job
// and the schedule are due within a minute; the rest is room for a machine
// that runs the whole suite (not a speed check).
constexpr int kRunWaitMs = 300000;

// The processes running this program file (the job runner, the resident its
// launcher started, a "Zip_File" of a job): the file is the test's own.
QList<pid_t> processesOf(const QString &program)
{
    QList<pid_t> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && QFile::symLinkTarget(u"/proc/"_s + entry + u"/exe"_s) == wanted)
            pids << pid;
    }
    return pids;
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"(no file)"_s;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}


} // namespace

class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readmeFirstRun();
    void jobsRunWithoutServiceManager();

private:
    // The login dialog of a start, filled as the administrator types it.
    bool logIn();

    QTemporaryDir m_folder;
    QString m_admin = u"admin"_s;
    QString m_password;
    RecordingMessenger m_messenger;
    NoRunner m_runner;
    bool m_granted = false;
};

void TestFirstRun::initTestCase()
{
    REQUIRE_TEST_SERVER();
    const TestServer &server = TestServer::instance();
    // The set-up as scripts/run calls it: the server password on standard
    // input, a generated administrator password printed once.
    QProcess setup;
    setup.start(qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/tools/varskad-setup"_s,
                {u"--server"_s, server.serverNameLine(), u"--login"_s, server.login(), u"--password-stdin"_s,
                 u"--program-folder"_s, m_folder.path(), u"--admin-login"_s, m_admin,
                 u"--generate-admin-password"_s, u"--grant-first-admin"_s});
    QVERIFY2(setup.waitForStarted(kWaitMs), qPrintable(setup.errorString()));
    setup.write((server.password() + u'\n').toUtf8());
    setup.closeWriteChannel();
    QVERIFY(setup.waitForFinished(kWaitMs));
    const QString out = QString::fromUtf8(setup.readAllStandardOutput());
    QVERIFY2(setup.exitCode() == 0, qPrintable(out + QString::fromUtf8(setup.readAllStandardError())));
    const QRegularExpressionMatch printed =
        QRegularExpression(u"administrator password: (\\S+)"_s).match(out);
    QVERIFY2(printed.hasMatch(), qPrintable(out));
    m_password = printed.captured(1);
}

bool TestFirstRun::logIn()
{
    bool seen = false;
    whenModal<TPasswordFm>(
        [this](TPasswordFm *dialog) {
            dialog->findChild<QLineEdit *>(u"NoEdit"_s)->setText(m_admin);
            dialog->findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(m_password);
            dialog->findChild<QPushButton *>(u"OkBitBtn"_s)->click();
        },
        &seen);
    const bool loggedIn = LoginDialog(m_messenger, m_folder.path() + u'/');
    return seen && loggedIn;
}

void TestFirstRun::readmeFirstRun()
{
    const QString appPath = m_folder.path() + u'/';
    {
        // The first start: the users and protection tools only.
        QVERIFY2(logIn(), qPrintable(m_messenger.describe()));
        TMainFm mainFm(m_messenger, m_runner);
        RegisterToolWindows(mainFm);
        mainFm.ShowByProgram();
        QVERIFY(QTest::qWaitForWindowExposed(&mainFm));
        QVERIFY(action(&mainFm, u"HefazatMenu"_s)->isEnabled());
        QVERIFY(action(&mainFm, u"DefUserMenu"_s)->isEnabled());
        QVERIFY(!action(&mainFm, u"BackupMenu"_s)->isEnabled());

        // "حـفـاظـت", this program's system, F9, the four kinds, no source user, "تـاييد".
        bool protectionSeen = false;
        bool copySeen = false;
        whenModal<TUserFm>(
            [&copySeen](TUserFm *protection) {
                auto *systems = protection->findChild<QComboBox *>(u"SystemDBLookupComboBox"_s);
                const int index = systems->findData(100);
                QVERIFY(index >= 0);
                systems->setCurrentIndex(index);
                emit systems->activated(index);
                QTRY_COMPARE(protection->admissionSystem(), 100);
                QVERIFY(protection->admissionUser() > 0);
                whenModal<TFmTakhsis>(
                    [](TFmTakhsis *copy) {
                        for (const QString &box :
                             {u"EditCheckBox"_s, u"ReportCheckBox"_s, u"EmkanCheckBox"_s, u"SayerCheckBox"_s})
                            copy->findChild<QCheckBox *>(box)->setChecked(true);
                        QVERIFY(copy->findChild<QLineEdit *>(u"UserDigitEdit"_s)->text().isEmpty());
                        copy->findChild<QPushButton *>(u"BitBtn1"_s)->click();
                    },
                    &copySeen);
                // The command of F9 and of the button " تخصيص امكانات ".
                QAction *copyCommand = action(protection, u"EmkanAction"_s);
                QCOMPARE(copyCommand->shortcut(), QKeySequence(Qt::Key_F9));
                copyCommand->trigger();
                protection->close();
            },
            &protectionSeen);
        action(&mainFm, u"HefazatMenu"_s)->trigger();
        QVERIFY(protectionSeen);
        QVERIFY2(copySeen, qPrintable(m_messenger.describe()));
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        mainFm.hide();
    }
    delete CentralDm;
    CentralDm = nullptr;
    CurUser = TCurUser();
    ClearTerminateRequest();

    // The next start: the tools are enabled, and the backup window opens.
    QVERIFY2(logIn(), qPrintable(m_messenger.describe()));
    TMainFm mainFm(m_messenger, m_runner);
    RegisterToolWindows(mainFm);
    mainFm.ShowByProgram();
    QVERIFY(QTest::qWaitForWindowExposed(&mainFm));
    for (const QString &tool : {u"NewDorehMenu"_s, u"BackupMenu"_s, u"RestoreMenu"_s, u"ReindexMenu"_s,
                                u"BackupAgentMenu"_s, u"BackupAutoMenu"_s, u"ManageServerMenu"_s})
        QVERIFY2(action(&mainFm, tool)->isEnabled(), qPrintable(tool));
    bool backupSeen = false;
    whenModal<TFmBackup>([](TFmBackup *backup) { backup->close(); }, &backupSeen);
    action(&mainFm, u"BackupMenu"_s)->trigger();
    QVERIFY(backupSeen);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    mainFm.hide();
    delete CentralDm;
    CentralDm = nullptr;
    m_granted = true;
}

// The installation of the first run, on a machine where no user service
// manager answers: a server job and the scheduled backup, each saved in its
// window, are said to be saved, and the warning names the command, with the
// program's path, that does the work without a service manager. Those two
// commands, started as the README says, run the job and the scheduled
// backup at their time: the files are there and the runs are recorded.
void TestFirstRun::jobsRunWithoutServiceManager()
{
    if (!m_granted)
        QSKIP("the first run did not get as far as the tools");
    // The program of this installation, in its folder as scripts/run has it.
    const QString program = m_folder.filePath(u"varskad"_s);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // systemctl is never reached: the unit files land in a folder of the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    const QString jobFolder = home.filePath(u"job backups"_s);
    const QString scheduleFolder = home.filePath(u"scheduled backups"_s);
    QVERIFY(QDir().mkpath(jobFolder) && QDir().mkpath(scheduleFolder));
    // Both are due at the next full minute: the runner takes up a due time
    // of the minute before its start, the resident a start met later the
    // same day, so neither misses it if the machine is slow to start them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime dueAt = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(60);
    const QString minute = dueAt.time().toString(u"HH:mm:ss"_s);
    const QString dueDay = GregorianToPersianText(dueAt.date());

    QVERIFY2(logIn(), qPrintable(m_messenger.describe()));
    NoServiceManager noManager;
    m_messenger.clear();
    {
        // A server job: a daily full backup of CentralDB from today.
        TFmBackupAgent window(nullptr, m_messenger, SystemClock::instance(), noManager);
        window.setProgramPath(program);
        window.show();
        AgentSettings s = window.settings();
        s.jobName = u"FirstJob"_s;
        s.database = u"CentralDB"_s;
        s.folders = {jobFolder};
        // The schedule dialog's "فعال/غيرفعال": a job whose schedule is off
        // is saved but never runs.
        s.timer.enabled = true;
        s.timer.dateBegin = dueDay;
        s.timer.timeBegin = minute;
        window.setSettings(s);
        window.findChild<QPushButton *>(u"BitBtn1"_s)->click();
        // Saved, and nothing runs it yet: one warning with the command that does.
        QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
        const QString jobCommand = ServiceUnit::commandLine(program, u"ZOLTA JOB AGENT"_s);
        QVERIFY2(m_messenger.calls()[0].text.contains(u'\u2066' + jobCommand + u'\u2069'),
                 qPrintable(m_messenger.describe()));
    }
    m_messenger.clear();
    {
        // The scheduled backup of CentralDB into its folder, daily from today.
        QSqlQuery q(CentralDm->CentralAdoConnection());
        QVERIFY2(q.exec(u"INSERT INTO CBbackupDataBase VALUES (1, 'CentralDB'); "
                        "INSERT INTO CBBackupFiles VALUES (1, 1, %1)"_s.arg(
                            Pg::quoteLiteral(scheduleFolder + u'/'))),
                 qPrintable(q.lastError().text()));
        TFmBackupAuto window(*CentralDm, m_messenger, noManager, program);
        window.show();
        window.findChild<QLineEdit *>(u"EDJobName"_s)->setText(u"nightly"_s);
        TimerValues schedule;
        schedule.enabled = true;
        schedule.dateBegin = dueDay;
        schedule.timeBegin = minute;
        window.timerDialog()->setValues(schedule);
        QVERIFY(window.SaveTaskSettings());
        QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
        const QString residentCommand = ServiceUnit::commandLine(program, u"RUN ZOLTA AUTO BACKUP"_s);
        QVERIFY2(m_messenger.last().text.contains(u'\u2066' + residentCommand + u'\u2069'),
                 qPrintable(m_messenger.describe()));
    }

    // The two commands of the README, started from a shell with no display:
    // the job runner in the background, then the resident's launcher, which
    // starts the resident and ends.
    QVERIFY(PlaceProgram(m_folder.path(), home.path()));
    const QString runtime = home.filePath(u"run"_s);
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment shell = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        shell.remove(name);
    shell.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    shell.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    const QString agentLog = home.filePath(u"agent.log"_s);
    const QString residentLog = home.filePath(u"resident.log"_s);
    QProcess agent;
    QProcess launcher;
    // The runner, the resident and whatever they started end with the test.
    const auto stopAll = qScopeGuard([&program, &agent] {
        for (int round = 0; round < 2; ++round) {
            for (pid_t pid : processesOf(program))
                ::kill(pid, round == 0 ? SIGTERM : SIGKILL);
            QTest::qWait(round == 0 ? 500 : 0);
        }
        agent.waitForFinished(kWaitMs);
    });
    agent.setProcessEnvironment(shell);
    agent.setWorkingDirectory(home.path());
    agent.setStandardOutputFile(agentLog);
    agent.setStandardErrorFile(agentLog, QIODevice::Append);
    agent.start(program, {u"ZOLTA JOB AGENT"_s});
    QVERIFY2(agent.waitForStarted(kWaitMs), qPrintable(agent.errorString()));
    launcher.setProcessEnvironment(shell);
    launcher.setWorkingDirectory(home.path());
    launcher.setStandardOutputFile(residentLog);
    launcher.setStandardErrorFile(residentLog, QIODevice::Append);
    launcher.start(program, {u"RUN ZOLTA AUTO BACKUP"_s});
    QVERIFY2(launcher.waitForFinished(kWaitMs) && launcher.exitCode() == 0, qPrintable(fileText(residentLog)));

    // Each run is done once its outcome is recorded where the user looks:
    // the job's history, the scheduled backup's last run of this machine.
    QSqlDatabase central = CentralDm->CentralAdoConnection();
    const auto jobOutcome = [&central](QString *message) {
        QSqlQuery q(central);
        if (!q.exec(u"SELECT h.run_status, h.message FROM msdb.sysjobhistory h JOIN msdb.sysjobs j "
                    "ON j.job_id = h.job_id WHERE j.name = 'FirstJob' AND h.step_id = 0 "
                    "ORDER BY h.instance_id LIMIT 1"_s)) {
            *message = q.lastError().text();
            return -1;
        }
        if (!q.next())
            return -1;
        *message = q.value(1).toString();
        return q.value(0).toInt();
    };
    const auto scheduleRan = [&central](QString *seen) {
        QSqlQuery q(central);
        if (!q.exec(u"SELECT last_run IS NOT NULL, pending_run IS NULL, coalesce(last_run::text, '-') "
                    "FROM msdb.autobackup_run"_s)) {
            *seen = q.lastError().text();
            return false;
        }
        bool ran = false;
        QStringList rows;
        while (q.next()) {
            rows << q.value(2).toString();
            ran = ran || (q.value(0).toBool() && q.value(1).toBool());
        }
        *seen = rows.isEmpty() ? u"none"_s : rows.join(u", "_s);
        return ran;
    };
    QString jobMessage;
    QString lastRuns;
    const auto seen = [&] {
        QSqlQuery errors(central);
        QStringList errorRows;
        if (errors.exec(u"SELECT Errl02 || ' ' || Errl03 FROM ErrorLog ORDER BY Errl01"_s)) {
            while (errors.next())
                errorRows << errors.value(0).toString();
        }
        QSqlQuery jobs(central);
        QStringList jobRows;
        if (jobs.exec(u"SELECT j.name || ' enabled ' || j.enabled || ', schedule enabled ' || s.enabled || ' from '"
                      " || s.active_start_date || ' ' || s.active_start_time FROM msdb.sysjobs j"
                      " LEFT JOIN msdb.sysschedules s ON s.job_id = j.job_id"_s)) {
            while (jobs.next())
                jobRows << jobs.value(0).toString();
        }
        return u"jobs: [%12]\ndue at %1, now %2\njob outcome: %3 %4\njob folder: [%5]\nscheduled last runs: %6"
               "\nschedule folder: [%7]\nErrorLog: [%8]\njob runner %9, its log:\n%10\nresident's log:\n%11"_s
            .arg(dueAt.toString(Qt::ISODate), QDateTime::currentDateTime().toString(Qt::ISODate))
            .arg(jobOutcome(&jobMessage))
            .arg(jobMessage, filesIn(jobFolder).join(u", "_s))
            .arg(scheduleRan(&lastRuns) ? lastRuns : lastRuns + u" (not run)"_s,
                 filesIn(scheduleFolder).join(u", "_s), errorRows.join(u" | "_s),
                 agent.state() == QProcess::Running ? u"running"_s
                                                    : u"ended with %1"_s.arg(agent.exitCode()),
                 fileText(agentLog), fileText(residentLog))
            .arg(jobRows.join(u" | "_s));
    };
    QElapsedTimer waited;
    waited.start();
    while ((jobOutcome(&jobMessage) < 0 || !scheduleRan(&lastRuns)) && waited.elapsed() < kRunWaitMs)
        QTest::qWait(500);
    QVERIFY2(jobOutcome(&jobMessage) >= 0 && scheduleRan(&lastRuns),
             qPrintable(u"the job and the scheduled backup did not both run within %1 s:\n"_s.arg(kRunWaitMs / 1000)
                        + seen()));
    QVERIFY2(jobOutcome(&jobMessage) == 1, qPrintable(seen()));
    // The job's backup file, named by its database and minute, and the
    // scheduled backup's, named by its database; no error file.
    const QStringList jobFiles = QDir(jobFolder).entryList({u"CentralDB_db_*.BAK"_s}, QDir::Files);
    QVERIFY2(jobFiles.size() == 1 && QFileInfo(QDir(jobFolder).filePath(jobFiles.first())).size() > 0,
             qPrintable(seen()));
    const QStringList scheduled = QDir(scheduleFolder).entryList({u"CentralDB_*"_s}, QDir::Files);
    QVERIFY2(scheduled.size() == 1 && QFileInfo(QDir(scheduleFolder).filePath(scheduled.first())).size() > 0,
             qPrintable(seen()));
    QSqlQuery errors(central);
    QVERIFY(errors.exec(u"SELECT count(*) FROM ErrorLog"_s) && errors.next());
    QVERIFY2(errors.value(0).toInt() == 0, qPrintable(seen()));
    // Neither ran before its time.
    QSqlQuery times(central);
    QVERIFY(times.exec(u"SELECT (SELECT min(start_execution_date) FROM msdb.sysjobactivity), "
                       "(SELECT min(last_run) FROM msdb.autobackup_run)"_s)
            && times.next());
    QVERIFY2(times.value(0).toDateTime() >= dueAt && times.value(1).toDateTime() >= dueAt, qPrintable(seen()));
    QVERIFY2(agent.state() == QProcess::Running, qPrintable(seen()));

    delete CentralDm;
    CentralDm = nullptr;
    CurUser = TCurUser();
}

// The display comes before the application: Qt picks its platform when the
// application is made.
int main(int argc, char *argv[])
{
    XSession x;
    if (!x.start(false)) {
        std::fprintf(stderr, "FAIL: no private desktop for the test: %s\n", qPrintable(x.error()));
        return 1;
    }
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TestFirstRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firstrun.moc"
