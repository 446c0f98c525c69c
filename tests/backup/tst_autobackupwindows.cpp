// The settings window of the scheduled backup with its service, and the
// status windows over what the backups left.
#include "keyscript.h"
#include "modestandin.h"
#include "recordingmessenger.h"
#include "testserver.h"

#include "backup/autobackupsettings.h"
#include "backup/gui/fmbackupauto.h"
#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmlistdoreh.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmstatus.h"
#include "backup/gui/fmtimer.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "platform/processrunner.h"
#include "platform/serviceunit.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The dialogs open in a nested event loop that blocks the caller, so this has to be called before
// the click that opens one. The click then returns only when fn has closed the dialog, which is
// why the callbacks end in accept() or a click on a closing button. Locals captured by reference
// stay alive, because the click blocks inside the scope that owns them.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    // The zero timer cannot fire until an event loop runs, which is normally the dialog's own. The
    // window may still not be active at that moment, or another one may be, so the lambda polls
    // until the active modal widget is a T and only then looks it up again for fn.
    QTimer::singleShot(0, qApp, [fn] {
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        fn(qobject_cast<T *>(QApplication::activeModalWidget()));
    });
}

// systemctl and loginctl cannot run here: their calls are recorded.
class ServiceRunner final : public ProcessRunner
{
public:
    // Stores program and arguments as one flat list, so tests can compare whole calls and their
    // order. The exit code is 1 when failOn is set and occurs in the call joined by blanks. With
    // failOn "enable", "systemctl --user enable ZOLTA.service" fails, as would "loginctl
    // enable-linger", while "daemon-reload" and "disable" pass.
    ProcessResult run(const ProcessRequest &request) override
    {
        // Recorded before the result is chosen, so a call that is made to fail appears in the list
        // too, and calls.last() below is the current one.
        calls << (QStringList{request.program} + request.arguments);
        ProcessResult r;
        // Even a failing call counts as started: the tests simulate a command that ran and
        // returned an error, not one that could not be launched.
        r.started = true;
        r.exitCode = failOn.isEmpty() || !calls.last().join(u' ').contains(failOn) ? 0 : 1;
        if (r.exitCode != 0)
            r.standardError = "Failed to connect to bus";
        return r;
    }
    // Detached starts are refused and not recorded, so an empty calls list says nothing about
    // them.
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
    QList<QStringList> calls;
    QString failOn;
};

// The expected calls, word for word. They are compared inside ordered lists, so swapping two steps
// of an install or a removal fails a test just as a wrong argument does.
const QStringList kReload{u"systemctl"_s, u"--user"_s, u"daemon-reload"_s};
const QStringList kEnable{u"systemctl"_s, u"--user"_s, u"enable"_s, u"ZOLTA.service"_s};
const QStringList kDisable{u"systemctl"_s, u"--user"_s, u"disable"_s, u"ZOLTA.service"_s};

} // namespace

// Every test gets a new TCentralDm, emptied backup tables, no unit file and a cleared messenger
// and runner from init(), while the two temporary folders and the rows added by initTestCase()
// last for the whole run. The windows receive m_dm, m_messenger and m_runner, so a test acts on
// widgets and then checks three places: the table rows, the recorded messages and the recorded
// service calls.
class TestAutoBackupWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unitText();
    void unitFileVerifies();
    void installAndRemoveCalls();

    void windowLoadsEditsAndSaves();
    void failedSaveLosesNothing();
    void extensionThatClimbsIsRefusedAtSave();
    void failedServiceStepKeepsSettings();
    void runningResidentNeedsNoAdvice();
    void saveRefusesScheduleThatNeverRuns_data();
    void saveRefusesScheduleThatNeverRuns();

    void statusShowsNewestBackupAndErrors();
    void statusListOpensAndDeletesErrors();

private:
    // Runs SQL through the test server's psql rather than through the connection of m_dm, so rows
    // are prepared independently of the code under test.
    bool exec(const QString &sql);

    QTemporaryDir m_root;
    // Stands in for the user's configuration folder, so unit files written by the tests land here.
    QTemporaryDir m_config;
    RecordingMessenger m_messenger;
    ServiceRunner m_runner;
    std::unique_ptr<TCentralDm> m_dm;
};

// The server's output is logged on failure, because the QVERIFY around a call would show only that
// it returned false.
bool TestAutoBackupWindows::exec(const QString &sql)
{
    QString out;
    const bool ok = TestServer::instance().psql(u"CentralDB"_s, sql, &out);
    if (!ok)
        qWarning("%s", qPrintable(out));
    return ok;
}

void TestAutoBackupWindows::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_root.path()));
    // Set before anything asks for the unit path. Without it, installing would write into the
    // configuration folder of whoever runs the tests, and init() would delete a unit from there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // These two periods are what the period list offers. init() does not clear Doreh, so
    // windowLoadsEditsAndSaves can count on exactly two rows, with Dab03_1 as the second.
    QVERIFY(exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES "
                 "(101, 1, 'دوره يك', '1403/01/01', '1403/12/30', 'Acc03_1'), "
                 "(201, 1, 'دبيرخانه', '1403/01/01', '1403/12/30', 'Dab03_1')"_s));
    QVERIFY(exec(u"INSERT INTO Users (Use01, Use02, Use03, Use09, Use11) VALUES (11, 'رضايي', 'رضا', 'reza', '10.0.0.11')"_s));
}

void TestAutoBackupWindows::init()
{
    m_messenger.clear();
    m_runner.calls.clear();
    m_runner.failOn.clear();
    // CurUser is global, so it is reset to its defaults first and then filled; otherwise values
    // set during one test would be carried into the next.
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    CentralDm = m_dm.get();
    // Leftover rows would change results: an old task row would fill the settings window, and an
    // old ErrorLog row would make the error label visible.
    QVERIFY(exec(u"DELETE FROM CBbackupMachine; DELETE FROM CBbackupDataBase; DELETE FROM CBBackupFiles; "
                 "DELETE FROM NetSend; DELETE FROM ErrorLog; DELETE FROM msdb.backupset"_s));
    // Whether the unit file exists decides what a removal calls: with no file there,
    // ServiceUnit::remove calls nothing. A file left by an earlier test would therefore change the
    // recorded list.
    QFile::remove(ServiceUnit::unitFilePath());
}

void TestAutoBackupWindows::cleanup()
{
    // The global is cleared before the object is destroyed, so it does not point at freed memory
    // in between.
    CentralDm = nullptr;
    m_dm.reset();
}

// -- the service -------------------------------------------------------------------

void TestAutoBackupWindows::unitText()
{
    // The path holds each character that needs care in a unit file. A percent sign starts a
    // specifier and a dollar sign a variable, so both are doubled; the quote and the backslash get
    // a backslash in front. Thus 100% becomes 100%% and $HOME becomes $$HOME, while the blank is
    // covered by the surrounding quotes.
    const QString text = ServiceUnit::unitText(u"/opt/zolta 100%/$HOME/a\"b\\c/varskad"_s);
    QVERIFY2(text.contains(u"ExecStart=\"/opt/zolta 100%%/$$HOME/a\\\"b\\\\c/varskad\" \"RUN ZOLTA AUTO BACKUP\"\n"_s),
             qPrintable(text));
    // With this type systemd takes the service as started once the launched process exits and
    // leaves a child running, so the program has to go to the background by itself.
    QVERIFY(text.contains(u"Type=forking\n"_s));
    // A resident that dies is started again, within a limit; a second one
    // refused by the first is not.
    for (const QString &line : {u"Restart=on-failure"_s, u"StartLimitIntervalSec=600"_s, u"StartLimitBurst=5"_s,
                                u"RestartPreventExitStatus=4"_s})
        QVERIFY2(text.contains(u'\n' + line + u'\n'), qPrintable(text));
    QVERIFY(text.contains(u"WantedBy=default.target\n"_s));
    // A line break would end the ExecStart line and turn the rest of the path into a directive of
    // its own. No escaping is tried: the text comes back empty.
    QVERIFY(ServiceUnit::unitText(u"/opt/a\nExecStartPre=/bin/evil"_s).isEmpty());
    // Holds only because initTestCase() pointed XDG_CONFIG_HOME at m_config.
    QCOMPARE(ServiceUnit::unitFilePath(), m_config.filePath(u"systemd/user/ZOLTA.service"_s));
}

void TestAutoBackupWindows::unitFileVerifies()
{
    const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    // The program at a path with blanks and a "%": the unit must still name it exactly.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"program folder 100%"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(u"varskad"_s);
    // A real copy of the program is needed here, since systemd-analyze checks that the file named
    // by ExecStart exists and can be executed.
    QVERIFY(QFile::copy(qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s, program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // The unit file is really written, but systemctl goes to the recording runner, so the user's
    // service manager is left alone. Only the verify step below starts a real process.
    const ServiceUnit::Result result = ServiceUnit::install(m_runner, program, false);
    QVERIFY2(result.ok, qPrintable(result.error));
    QProcess verify;
    verify.start(analyze, {u"verify"_s, ServiceUnit::unitFilePath()});
    QVERIFY(verify.waitForFinished(60000));
    // Both streams are joined, so the checks below do not depend on which one a complaint was
    // written to.
    const QString output = QString::fromUtf8(verify.readAllStandardOutput() + verify.readAllStandardError());
    // Without a running manager verify can complain about its own set-up;
    // what counts is that the unit itself has no error.
    QVERIFY2(!output.contains(u"ZOLTA.service:"_s), qPrintable(output));
    // These two words are searched without the unit's name, so they fail the test even in a line
    // that does not mention ZOLTA.
    QVERIFY2(!output.contains(u"Invalid"_s) && !output.contains(u"not executable"_s), qPrintable(output));
    // A non-zero exit code alone is accepted; it counts as a failure only when the output also
    // names ZOLTA.
    QVERIFY2(verify.exitCode() == 0 || !output.contains(u"ZOLTA"_s), qPrintable(output));
}

void TestAutoBackupWindows::installAndRemoveCalls()
{
    const QString program = m_root.filePath(u"varskad"_s);
    ServiceUnit::Result result = ServiceUnit::install(m_runner, program, false);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The reload comes first, so the manager has read the new file before the unit is enabled.
    QCOMPARE(m_runner.calls, (QList<QStringList>{kReload, kEnable}));
    QFile unit(ServiceUnit::unitFilePath());
    QVERIFY(unit.open(QIODevice::ReadOnly));
    // Checks the file on disk, not just the calls: the program path must stand in quotes, followed
    // by the mode argument as a second quoted word.
    QVERIFY(QString::fromUtf8(unit.readAll()).contains(u"ExecStart=\""_s + program + u"\" \"RUN ZOLTA AUTO BACKUP\""_s));
    unit.close();

    // Installed again (a second save): still one unit; at boot the user lingers.
    m_runner.calls.clear();
    // The last argument asks for a start at boot. It adds the loginctl call after the two usual
    // ones; with false, as above, that call is absent.
    QVERIFY(ServiceUnit::install(m_runner, program, true).ok);
    QCOMPARE(m_runner.calls, (QList<QStringList>{kReload, kEnable, {u"loginctl"_s, u"enable-linger"_s}}));
    QCOMPARE(QDir(m_config.filePath(u"systemd/user"_s)).entryList(QDir::Files), QStringList{u"ZOLTA.service"_s});

    m_runner.calls.clear();
    QVERIFY(ServiceUnit::remove(m_runner).ok);
    // The reverse of installing: the unit is disabled first, and the reload afterwards lets the
    // manager forget the deleted file.
    QCOMPARE(m_runner.calls, (QList<QStringList>{kDisable, kReload}));
    QVERIFY(!QFileInfo::exists(ServiceUnit::unitFilePath()));
    // Removing what is not there is no failure and calls nothing.
    m_runner.calls.clear();
    QVERIFY(ServiceUnit::remove(m_runner).ok);
    QVERIFY(m_runner.calls.isEmpty());

    // A failing systemctl is reported with its own words.
    m_runner.failOn = u"enable"_s;
    // The reload still passes, as its text does not contain "enable"; the second step is the one
    // that fails and supplies the error text.
    result = ServiceUnit::install(m_runner, program, false);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(u"Failed to connect to bus"_s), qPrintable(result.error));
}

// -- the settings window -------------------------------------------------------------

void TestAutoBackupWindows::windowLoadsEditsAndSaves()
{
    const QString program = m_root.filePath(u"varskad"_s);
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, program);
    window.show();
    // No task row: every field empty, the schedule on its daily page.
    QVERIFY(window.findChild<QLineEdit *>(u"EDJobName"_s)->text().isEmpty());
    QVERIFY(window.findChild<QLineEdit *>(u"EDFam"_s)->text().isEmpty());
    QCOMPARE(window.timerDialog()->values().frequency, 0);
    QVERIFY(window.timerDialog()->values().timeBegin.isEmpty());

    // A database from the period list, a folder from the folder chooser.
    whenModal<TFMListDoreh>([](TFMListDoreh *list) {
        // Waits until both periods from initTestCase() are loaded, since index(1, 1) would be
        // invalid in a shorter model. Row 1 is the second period, Dab03_1.
        QTRY_VERIFY(list->model()->rowCount() == 2);
        auto *grid = list->findChild<QTableView *>(u"DBGrid1"_s);
        grid->setCurrentIndex(grid->model()->index(1, 1));
        list->accept();
    });
    // Does not return until the callback queued above has accepted the list, so the database model
    // can be checked right after it.
    QTest::mouseClick(window.findChild<QToolButton *>(u"SpeedButton1"_s), Qt::LeftButton);
    QCOMPARE(window.databases()->rowCount(), 1);
    QCOMPARE(window.databases()->index(0, 1).data().toString(), u"Dab03_1"_s);
    QTemporaryDir target;
    whenModal<TFmSetBackFile>([&target](TFmSetBackFile *chooser) {
        chooser->setDirectory(target.path());
        chooser->accept();
    });
    QTest::mouseClick(window.findChild<QToolButton *>(u"SpeedButton3"_s), Qt::LeftButton);
    QCOMPARE(window.folders()->rowCount(), 1);
    // The chooser was given the path without a final slash; the stored text has one added. The
    // check below covers the root folder, where adding another would give "//".
    QCOMPARE(window.folders()->index(0, 2).data().toString(), target.path() + u'/');
    // A folder that already ends with "/" is kept as it is.
    QCOMPARE(AutoBackupSettings::folderText(u"/"_s), u"/"_s);

    window.findChild<QLineEdit *>(u"EDJobName"_s)->setText(u"شبانه"_s);
    window.findChild<QLineEdit *>(u"EDFam"_s)->setText(u"BAK"_s);
    window.findChild<QCheckBox *>(u"CHBZip"_s)->setChecked(true);
    window.findChild<QCheckBox *>(u"CHBDel"_s)->setChecked(true);
    auto *unit = window.findChild<QComboBox *>(u"CMBDelNum"_s);
    // The unit is chosen before the number, because the upper limit goes with it: index 2 must
    // give a maximum of 12, and the 3 entered next lies within that.
    unit->setCurrentIndex(2);
    QCOMPARE(window.findChild<QSpinBox *>(u"SPDelNum"_s)->maximum(), 12);
    window.findChild<QSpinBox *>(u"SPDelNum"_s)->setValue(3);
    TimerValues schedule;
    schedule.name = u"هر شب"_s;
    schedule.enabled = true;
    schedule.timeBegin = u"22:15:00"_s;
    schedule.dateBegin = u"1403/01/01"_s;
    // Sets the schedule directly on the dialog object the window keeps; saving reads the values
    // from there without the dialog having been shown.
    window.timerDialog()->setValues(schedule);
    window.noticeDialog()->setUsersLevel(2);

    QTest::mouseClick(window.findChild<QPushButton *>(u"BitBtn1"_s), Qt::LeftButton);
    // Saved, no backup made: the service will start the resident.
    QCOMPARE(m_messenger.last().text, AutoBackupSettings::SavedText + u"\n"_s + AutoBackupSettings::ServiceEnabledText);
    QCOMPARE(m_messenger.last().caption, u"پيام"_s);
    // No loginctl call is expected, as nothing in this test asked for a start at boot.
    QCOMPARE(m_runner.calls, (QList<QStringList>{kReload, kEnable}));
    std::optional<BackupMachineRow> row = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    QVERIFY(row);
    QCOMPARE(row->CBbm02, u"شبانه"_s);
    // Shows where the widget values go: CBbm07 holds the number 3 and CBbm08 the index 2 of its
    // unit. The fallback of -1 makes a null column fail the comparison instead of passing as some
    // valid value.
    QCOMPARE(row->CBbm07.value_or(-1), 3);
    QCOMPARE(row->CBbm08.value_or(-1), 2);
    QCOMPARE(row->CBbm12, 1);
    // The start time is stored as it was entered. CBbm31, checked next, is the level 2 given to
    // the notice dialog, and CBbm33 = 1 marks the row as the task row.
    QCOMPARE(row->CBbm17, u"22:15:00"_s);
    QCOMPARE(row->CBbm31, 2);
    QCOMPARE(row->CBbm33, 1);
    QCOMPARE(row->CBbm34, 1);
    QVERIFY(!row->CBbm22 && !row->CBbm28.size());

    // Opened again, the window shows the row; saved switched off, the unit goes.
    TFmBackupAuto again(*m_dm, m_messenger, m_runner, program);
    again.show();
    QCOMPARE(again.findChild<QLineEdit *>(u"EDJobName"_s)->text(), u"شبانه"_s);
    QVERIFY(again.findChild<QCheckBox *>(u"CHBZip"_s)->isChecked());
    QCOMPARE(again.findChild<QSpinBox *>(u"SPDelNum"_s)->value(), 3);
    QCOMPARE(again.timerDialog()->values().name, u"هر شب"_s);
    QCOMPARE(again.noticeDialog()->usersLevel(), 2);
    schedule.enabled = false;
    again.timerDialog()->setValues(schedule);
    // Drops the reload and enable calls of the first save, so the list holds only what switching
    // off causes. The disable call is expected because that first save left a unit file behind.
    m_runner.calls.clear();
    QVERIFY(again.SaveTaskSettings());
    QCOMPARE(m_runner.calls, (QList<QStringList>{kDisable, kReload}));
    row = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    // Switching off changes the flag but keeps the row and its name, so the settings are still
    // there when the schedule is switched on again.
    QVERIFY(row && row->CBbm12 == 0 && row->CBbm02 == u"شبانه"_s);
    QSqlQuery count(m_dm->CentralAdoConnection());
    // The second save must replace the task row, not add another: two rows with CBbm33 = 1 would
    // leave it open which one is the task.
    QVERIFY(count.exec(u"SELECT count(*) FROM CBbackupMachine WHERE CBbm33 = 1"_s) && count.next());
    QCOMPARE(count.value(0).toInt(), 1);

    // Deleting the database keeps its folder rows.
    QTest::mouseClick(again.findChild<QToolButton *>(u"SpeedButton2"_s), Qt::LeftButton);
    QCOMPARE(again.databases()->rowCount(), 0);
    QVERIFY(count.exec(u"SELECT count(*) FROM CBBackupFiles"_s) && count.next());
    QCOMPARE(count.value(0).toInt(), 1);
}

void TestAutoBackupWindows::failedSaveLosesNothing()
{
    // Only row 4 is the task row. Row 9 has the higher number but CBbm33 = 0, so a lookup that
    // simply took the latest row would be caught here.
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm12, CBbm17, CBbm33) VALUES "
                 "(4, 'old', 1, '08:00:00', 1), (9, 'job', 0, '08:00:00', 0)"_s));
    // The server refuses the new row (a name longer than its column).
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, m_root.filePath(u"varskad"_s));
    window.show();
    // Starts from a row the window built itself and changes only the name, so the 35 characters of
    // that name are the one thing the server can object to.
    BackupMachineRow row = window.taskRow();
    row.CBbm02 = u"a-name-much-too-long-for-its-column"_s;
    const AutoBackupSettings::SaveResult result =
        AutoBackupSettings::SaveTaskSettings(m_dm->CentralAdoConnection(), row, m_runner, u"/x"_s, false);
    QCOMPARE(result.outcome, AutoBackupSettings::SaveResult::Outcome::SaveFailed);
    // The service is touched only after the row is stored: a save refused by the server must leave
    // the unit as it was.
    QVERIFY(m_runner.calls.isEmpty());
    const auto kept = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    QVERIFY(kept);
    // The number is compared as well as the name. A save that succeeds gives the row another
    // number, so 4 shows that the old row survived rather than being written anew.
    QCOMPARE(kept->CBbm01, 4);
    QCOMPARE(kept->CBbm02, u"old"_s);

    // Through the window: the message, and the old row still there.
    QVERIFY(exec(u"CREATE OR REPLACE FUNCTION refuse_task() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
                 "CREATE TRIGGER refuse_task BEFORE INSERT ON CBbackupMachine FOR EACH ROW EXECUTE FUNCTION refuse_task()"_s));
    // The guard runs even when a QVERIFY below leaves the function early. init() empties tables
    // but does not drop triggers, so without it the saves of later tests would be refused too.
    const auto dropTrigger = qScopeGuard([this] {
        exec(u"DROP TRIGGER refuse_task ON CBbackupMachine; DROP FUNCTION refuse_task()"_s);
    });
    QVERIFY(!window.SaveTaskSettings());
    QVERIFY(m_messenger.last().text.startsWith(u"ساخت پشتيبان موفقيت آميز نبود!"_s));
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(BackupMachine::readTaskRow(m_dm->CentralAdoConnection())->CBbm02, u"old"_s);
    QVERIFY(m_runner.calls.isEmpty());
}

// An extension is part of every backup's name: one that is not letters and
// digits (here one that climbs out of the target folder) is refused with the
// window's message, and nothing is saved.
void TestAutoBackupWindows::extensionThatClimbsIsRefusedAtSave()
{
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm09, CBbm12, CBbm33) VALUES (4, 'old', 'BAK', 0, 1)"_s));
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, m_root.filePath(u"varskad"_s));
    window.show();
    auto *extension = window.findChild<QLineEdit *>(u"EDFam"_s);
    extension->setText(u"/../../ab"_s);
    window.findChild<QLineEdit *>(u"EDJobName"_s)->setText(u"new"_s);
    QVERIFY(!window.SaveTaskSettings());
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, AutoBackupSettings::ExtensionRefused);
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    QCOMPARE(extension->text(), u"/../../ab"_s);
    const auto kept = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    QVERIFY(kept);
    QCOMPARE(kept->CBbm02.trimmed(), u"old"_s);
    QCOMPARE(kept->CBbm09, u"BAK"_s);
    QVERIFY(m_runner.calls.isEmpty());
}

void TestAutoBackupWindows::failedServiceStepKeepsSettings()
{
    // Lets the reload pass and the enable call fail, so the failure comes after the settings have
    // been stored.
    m_runner.failOn = u"enable"_s;
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, m_root.filePath(u"varskad"_s));
    window.show();
    window.findChild<QLineEdit *>(u"EDJobName"_s)->setText(u"new"_s);
    TimerValues schedule;
    schedule.enabled = true;
    window.timerDialog()->setValues(schedule);
    QVERIFY(window.SaveTaskSettings());
    // An error caption together with a true result: the return value speaks for the settings, the
    // message for the service. The text checked next wraps the command in U+2066 and U+2069, which
    // keep it in left-to-right order inside the Persian sentence.
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    // What failed and what to do, in Persian; systemctl's own words go to the log.
    QVERIFY2(m_messenger.last().text.startsWith(u"تنظيمات پشتيبان ذخيره شد ولي سرويس ZOLTA تنظيم نشد.\n"_s)
                 && m_messenger.last().text.contains(u"\u2066loginctl enable-linger\u2069"_s)
                 && !m_messenger.last().text.contains(u"Failed to connect to bus"_s),
             qPrintable(m_messenger.describe()));
    QCOMPARE(BackupMachine::readTaskRow(m_dm->CentralAdoConnection())->CBbm02, u"new"_s);
}

// No service manager, but a resident of this program is at work already (as
// scripts/run starts one): saved, it is running, and no advice to start it.
void TestAutoBackupWindows::runningResidentNeedsNoAdvice()
{
    m_runner.failOn = u"enable"_s;
    // A path in a subfolder of its own, and the window below gets the same one, so the resident
    // that is found belongs to this program and not to the varskad path used by the other tests.
    const QString program = m_root.filePath(u"running/varskad"_s);
    ModeStandIn resident(program, u"ZOLTA AUTO BACKUP"_s);
    QVERIFY2(resident.error().isEmpty(), qPrintable(resident.error()));
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, program);
    window.show();
    // Its own title, apart from the server jobs' window.
    QCOMPARE(window.windowTitle(), u"تنظيمات پشتيبان با Windows Task"_s);
    window.findChild<QLineEdit *>(u"EDJobName"_s)->setText(u"new"_s);
    TimerValues schedule;
    schedule.enabled = true;
    schedule.timeBegin = u"22:15:00"_s;
    window.timerDialog()->setValues(schedule);
    QVERIFY(window.SaveTaskSettings());
    // Exactly one message: the failed enable call must not add an error next to the confirmation.
    QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
    QCOMPARE(m_messenger.last().caption, u"پيام"_s);
    QCOMPARE(m_messenger.last().text, AutoBackupSettings::SavedText + u"\n"_s + AutoBackupSettings::ResidentRunningText);
}

// A schedule that would never run, or has nothing set, is not saved: the
// window says why, and the saved row stays as it was.
void TestAutoBackupWindows::saveRefusesScheduleThatNeverRuns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("start");   // the digits typed; "" leaves the field empty
    QTest::addColumn<QString>("dates");   // typed from the start date's year on, across both dates
    QTest::addColumn<QString>("message"); // "" when it is saved

    QTest::newRow("enabled without a start time") << u"هر شب"_s << true << QString() << QString()
        << u"ساعت شروع زمان سنج را مشخص كنيد."_s;
    // With both name and start time missing the message is the same whether the schedule is
    // enabled or not, as the next row shows. Having just one of them leads to other results.
    QTest::newRow("nothing set") << QString() << false << QString() << QString()
        << u"زمان سنج تنظيم نشده است: نام و ساعت شروع آن را مشخص كنيد."_s;
    QTest::newRow("enabled, nothing else set") << QString() << true << QString() << QString()
        << u"زمان سنج تنظيم نشده است: نام و ساعت شروع آن را مشخص كنيد."_s;
    // Typed into the field, the digits read 25:00:00, an hour that does not exist.
    QTest::newRow("a start time that is not a time") << u"هر شب"_s << true << u"250000"_s << QString()
        << u"ساعت شروع زمان سنج معتبر نيست."_s;
    // The sixteen digits are two dates of eight each: 1405/09/27 for the start and 1404/01/01 for
    // the end, which lies before it.
    QTest::newRow("an end date before the start date") << u"هر شب"_s << true << u"221500"_s
        << u"1405092714040101"_s << u"تاريخ خاتمه زمان سنج نمي تواند قبل از تاريخ شروع آن باشد."_s;
    // A start time is required only of an enabled schedule; switched off, the name alone is
    // enough. The next row is the counterpart: enabled, with a time but no name.
    QTest::newRow("switched off with a name: saved") << u"هر شب"_s << false << QString() << QString() << QString();
    QTest::newRow("enabled with a start time: saved") << QString() << true << u"221500"_s << QString() << QString();
    QTest::newRow("both dates typed in one go: saved")
        << QString() << true << u"221500"_s << u"1405092714061229"_s << QString();
}

void TestAutoBackupWindows::saveRefusesScheduleThatNeverRuns()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(QString, start);
    QFETCH(QString, dates);
    QFETCH(QString, message);
    // Row 4 is the reference for both outcomes: a refused save must leave it untouched, an
    // accepted one must replace it.
    QVERIFY(exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm12, CBbm17, CBbm33) VALUES (4, 'old', 1, '08:00:00', 1)"_s));
    TFmBackupAuto window(*m_dm, m_messenger, m_runner, m_root.filePath(u"varskad"_s));
    window.show();

    // The schedule as the user leaves it in the schedule dialog.
    whenModal<TFMTimer>([&](TFMTimer *timer) {
        timer->findChild<QLineEdit *>(u"EDTimeName"_s)->setText(name);
        timer->findChild<QCheckBox *>(u"CHBEnable"_s)->setChecked(enabled);
        auto *begin = timer->findChild<QLineEdit *>(u"TimeBegin"_s);
        // The field is emptied and the cursor moved to the front, so the digits fill it from its
        // first position. With an empty start nothing is typed and the field stays empty.
        begin->clear();
        begin->home(false);
        QTest::keyClicks(begin, start);
        if (!dates.isEmpty()) {
            // Over the dates the dialog shows, by the keyboard: Tab into the
            // start date, then the digits of both dates without a pause.
            auto *first = timer->findChild<TDateEdit *>(u"DateBegin"_s);
            auto *last = timer->findChild<TDateEdit *>(u"DateEnd"_s);
            // Dates are put in beforehand so that the typing has to overwrite something; digits
            // that were merely inserted or dropped would show in the comparison below.
            first->setDate(u"1403/01/01"_s);
            last->setDate(u"1403/12/29"_s);
            auto *timeEnd = timer->findChild<QLineEdit *>(u"TimeEnd"_s);
            // A disabled widget cannot take the focus, and the Tab into the start date has to
            // begin from this field.
            timeEnd->setEnabled(true);
            // Keyboard focus exists only in the active window, so without this and the wait that
            // follows, the check on hasFocus() could fail.
            QApplication::setActiveWindow(timer);
            QVERIFY(QTest::qWaitForWindowActive(timer));
            timeEnd->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(timeEnd, Qt::Key_Tab);
            QVERIFY(first->yearPart()->hasFocus());
            TypeKeys(dates);
            // Both dates are compared as one string cut from the digits. For 1405092714061229 the
            // pieces are 1405, 09, 27 and 1406, 12, 29, giving "1405/09/271406/12/29". This proves
            // that the focus moved on from the first date to the second by itself.
            QCOMPARE(first->Date() + last->Date(), dates.left(4) + u'/' + dates.mid(4, 2) + u'/' + dates.mid(6, 2)
                                                       + dates.mid(8, 4) + u'/' + dates.mid(12, 2) + u'/'
                                                       + dates.mid(14, 2));
        }
        QTest::mouseClick(timer->findChild<QPushButton *>(u"BitBtn3"_s), Qt::LeftButton);
    });
    QTest::mouseClick(window.findChild<QPushButton *>(u"BitBtn4"_s), Qt::LeftButton);
    // Closing the dialog must not reject the input: a schedule that cannot be saved is still
    // handed over, and the refusal comes at the save.
    QCOMPARE(window.timerDialog()->values().enabled, enabled);

    // Messages from the dialog step are dropped, so the count of one below belongs to the save
    // alone.
    m_messenger.clear();
    QTest::mouseClick(window.findChild<QPushButton *>(u"BitBtn1"_s), Qt::LeftButton);
    QCOMPARE(m_messenger.count(), 1);
    const std::optional<BackupMachineRow> row = BackupMachine::readTaskRow(m_dm->CentralAdoConnection());
    QVERIFY(row);
    if (!message.isEmpty()) {
        QCOMPARE(m_messenger.last().caption, u"خطا"_s);
        QCOMPARE(m_messenger.last().text, message);
        QCOMPARE(row->CBbm01, 4);
        QCOMPARE(row->CBbm02, u"old"_s);
        QVERIFY(m_runner.calls.isEmpty());
    } else {
        // A schedule that is switched off gets the plain confirmation, since no service was
        // enabled that could be mentioned.
        QCOMPARE(m_messenger.last().text, enabled ? AutoBackupSettings::SavedText + u"\n"_s
                                                        + AutoBackupSettings::ServiceEnabledText
                                                  : AutoBackupSettings::SavedText);
        // An accepted save writes a new row with its own number in place of row 4.
        QVERIFY(row->CBbm01 != 4);
        QCOMPARE(row->CBbm12, enabled ? 1 : 0);
        if (!dates.isEmpty())
            QCOMPARE(row->CBbm19.trimmed() + row->CBbm20.trimmed(), u"1405/09/271406/12/29"_s);
    }
}

// -- the status windows --------------------------------------------------------------

void TestAutoBackupWindows::statusShowsNewestBackupAndErrors()
{
    {
        // Nothing recorded: empty labels, no error label, an empty list.
        TFMStatus status(*m_dm, m_messenger);
        status.show();
        // With no backups the label must be empty rather than show placeholder text.
        QVERIFY(status.findChild<QLabel *>(u"DBTextDatabase"_s)->text().isEmpty());
        QVERIFY(!status.findChild<QLabel *>(u"LBError"_s)->isVisible());
        whenModal<TFmStatusList>([](TFmStatusList *list) {
            QCOMPARE(list->findChild<QTableView *>(u"DBGBackupList"_s)->model()->rowCount(), 0);
            QVERIFY(!list->findChild<QWidget *>(u"PNError"_s)->isVisible());
            list->accept();
        });
        QTest::mouseClick(status.findChild<QPushButton *>(u"BitBtn2"_s), Qt::LeftButton);
    }
    // The rows are deliberately out of date order: 29, 30, 28 and 27 April. The third has another
    // description and must be left out, so the last one recorded is also the oldest, which tells
    // order of recording apart from order of date.
    QVERIFY(exec(u"INSERT INTO msdb.backupset (database_name, backup_start_date, backup_finish_date, "
                 "physical_device_name, backup_size, description) VALUES "
                 "('Acc03_1', '2024-04-29 22:15:00', '2024-04-29 22:15:02', '/b/Acc03_1_14030210_221500.BAK', 10, "
                 "'ZOLTA AUTO BACKUP DESCRIPTION'), "
                 "('Dab03_1', '2024-04-30 22:15:00', '2024-04-30 22:15:02', '/b/Dab03_1_14030211_221500.BAK', 10, "
                 "'ZOLTA AUTO BACKUP DESCRIPTION'), "
                 "('Acc03_1', '2024-04-28 10:00:00', '2024-04-28 10:00:01', '/b/manual.dat', 10, 'by hand'), "
                 "('Acc03_1', '2024-04-27 22:15:00', '2024-04-27 22:15:02', '/b/Acc03_1_14030208_221500.BAK', 10, "
                 "'ZOLTA AUTO BACKUP DESCRIPTION'); "
                 "INSERT INTO ErrorLog VALUES (1, 'Acc03_1', '/nowhere/Acc03_1_14030210_221500.txt', '2024-04-29_22:15:00')"_s));
    TFMStatus status(*m_dm, m_messenger);
    status.show();
    // The newest in the order recorded: the last row.
    QCOMPARE(status.findChild<QLabel *>(u"DBTextDatabase"_s)->text(), u"Acc03_1"_s);
    QCOMPARE(status.findChild<QLabel *>(u"DBTextPath"_s)->text(), u"/b/Acc03_1_14030208_221500.BAK"_s);
    QVERIFY(status.findChild<QLabel *>(u"LBError"_s)->isVisible());
    QCOMPARE(status.backups()->rowCount(), 3); // not the manual backup

    // Sorted by date in the list, the window returns to the last row of that order.
    whenModal<TFmStatusList>([](TFmStatusList *list) {
        auto *grid = list->findChild<QTableView *>(u"DBGBackupList"_s);
        QVERIFY(grid->isVisible());
        QVERIFY(!list->findChild<QTableView *>(u"DBGErrorLog"_s)->isVisible());
        // Emitting the signal stands for a click on the header of column 1, the date. Ascending
        // order puts the backup of 30 April last, and that is the row the status window must show
        // afterwards.
        emit grid->horizontalHeader()->sectionClicked(1);
        list->accept();
    });
    QTest::mouseClick(status.findChild<QPushButton *>(u"BitBtn2"_s), Qt::LeftButton);
    QCOMPARE(status.findChild<QLabel *>(u"DBTextDatabase"_s)->text(), u"Dab03_1"_s);
    QCOMPARE(status.findChild<QLabel *>(u"DBTextPath"_s)->text(), u"/b/Dab03_1_14030211_221500.BAK"_s);
}

void TestAutoBackupWindows::statusListOpensAndDeletesErrors()
{
    QTemporaryDir logs;
    // Of the two error rows added below, only this one names a file that exists, so one list
    // covers both ways of opening an error.
    const QString present = logs.filePath(u"Acc03_1_14030210_221500.txt"_s);
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("pg_dump: error");
    file.close();
    QVERIFY(exec(u"INSERT INTO ErrorLog VALUES (1, 'Acc03_1', %1, '2024-04-29_22:15:00'), "
                 "(2, 'Dab03_1', '/nowhere/Dab03_1_14030210_221500.txt', '2024-04-29_22:15:01')"_s
                     .arg(Pg::quoteLiteral(present))));
    TFMStatus status(*m_dm, m_messenger);
    QStringList viewed;
    // Replaces the viewer with one that notes the path. The list opened from this window uses it
    // too, so the test learns what would have been shown without another window opening.
    status.setFileViewer([&viewed](QWidget *, const QString &path) { viewed << path; });
    status.show();
    auto *label = status.findChild<QLabel *>(u"LBError"_s);
    QVERIFY(label->isVisible());

    // Opened through the error label, the list shows the error grid and its panel; opened through
    // the button, as in the test before, it shows the backups.
    whenModal<TFmStatusList>([&](TFmStatusList *list) {
        auto *grid = list->findChild<QTableView *>(u"DBGErrorLog"_s);
        QVERIFY(grid->isVisible());
        QVERIFY(list->findChild<QWidget *>(u"PNError"_s)->isVisible());
        QCOMPARE(grid->model()->rowCount(), 2);
        // An existing file opens in the view.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::mouseClick(list->findChild<QPushButton *>(u"BitBtn2"_s), Qt::LeftButton);
        QCOMPARE(viewed, QStringList{present});
        // A file gone from the disk: the warning, then the offer to delete its row.
        grid->setCurrentIndex(grid->model()->index(1, 1));
        // The answer is queued before the call, because the recording messenger must have it ready
        // when the question about deleting is asked.
        m_messenger.queueAnswer(Msg::Yes);
        list->showErrorFile();
        QCOMPARE(m_messenger.calls().size(), 2);
        QCOMPARE(m_messenger.calls()[0].caption, u"هشدار"_s);
        QCOMPARE(m_messenger.calls()[0].text, u"فايل از روي هارد حذف شده است"_s);
        QCOMPARE(m_messenger.calls()[1].text, u"آيا مايل به حذف ركورد فوق مي باشيد؟"_s);
        // The row of the missing file is gone, so the one left at index 0 belongs to the file that
        // exists.
        QCOMPARE(grid->model()->rowCount(), 1);
        // "حذف ركورد" asks, and on no keeps the row.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        m_messenger.queueAnswer(Msg::No);
        list->deleteRecord();
        QCOMPARE(grid->model()->rowCount(), 1);
        m_messenger.queueAnswer(Msg::Yes);
        list->deleteRecord();
        QCOMPARE(grid->model()->rowCount(), 0);
        // Deleting a record removes it from ErrorLog only; the error text on disk is not touched.
        QVERIFY(QFileInfo::exists(present)); // the file itself stays
        list->accept();
    });
    QTest::mouseClick(label, Qt::LeftButton);
    // The label stays until the window is opened again.
    QVERIFY(label->isVisible());
    // Asks the table itself, because the row counts above came from the grid's model and would not
    // prove that the deletions reached the database.
    QSqlQuery q(m_dm->CentralAdoConnection());
    QVERIFY(q.exec(u"SELECT count(*) FROM ErrorLog"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// Creates the QApplication that widgets need. The moc output is included below it because a class
// with Q_OBJECT defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TestAutoBackupWindows)
#include "tst_autobackupwindows.moc"
