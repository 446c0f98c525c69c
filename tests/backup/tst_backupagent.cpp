// The server-job window against the real server: the maintenance switches and
// the parameters of STRMakeJOB, the window's controls and folder buttons, a
// job saved, listed, loaded back, replaced, refused and run by the job runner.
#include "modestandin.h"
#include "recordingmessenger.h"
#include "testserver.h"
#include "platform/jobagentunit.h"

#include "backup/backupagent.h"
#include "backup/gui/fmbackupagent.h"
#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmlistbackup.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmtimer.h"
#include "backup/jobrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "platform/strmakejob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The expected texts are compared character for character, so a change of spelling in the window,
// even of one Persian letter form, has to be made here too.
const QString kNoName = u"نام پشتيبان را مشخص كنيد."_s;
const QString kNoDatabase = u"نام بانك اطلاعاتي را مشخص كنيد."_s;
// Saving makes no backup: the message says the job was saved and who runs it.
const QString kCreated = BackupAgent::JobSavedText + u'\n' + BackupAgent::RunnerEnabledText;
// Only the first line of the failure message. failedCreationKeepsTheSavedRow() checks it with
// startsWith(), because the reason follows after a line break.
const QString kNotCreated = u"ساخت پشتيبان موفقيت آميز نبود!"_s;

// Time stands still until a test assigns "at". The tests hand m_clock to the windows, to
// makeJobParams() and to the job runner, so a job saved and then run sees one and the same time.
// init() does not set the clock back, so a time assigned by one test holds for the tests after it.
class SetClock final : public Clock
{
public:
    QDateTime now() const override { return at; }
    QDateTime at = QDateTime(QDate(2024, 4, 20), QTime(12, 0));
};

// Records every command: systemctl, sendmail, and the program's own start.
class RecordingRunner final : public ProcessRunner
{
public:
    // With failWith set, a command counts as started but ends with exit code 1. That stands for a
    // program that ran and refused, not for one that could not be found.
    ProcessResult run(const ProcessRequest &request) override
    {
        // Program and arguments are joined by single blanks without quotes, so a path with a blank
        // in it looks like two words. The expected texts have to be built the same way.
        calls << (QStringList{request.program} + request.arguments).join(u' ');
        ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        if (!failWith.isEmpty()) {
            result.exitCode = 1;
            result.standardError = failWith;
        }
        return result;
    }
    // Nothing is launched and nothing is noted here, so "calls" holds just what went through
    // run().
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override
    {
        return false;
    }
    QStringList calls;
    QByteArray failWith; // every command fails with this on its standard error
};

// Call this before the click that opens the dialog. The click does not return while the dialog is
// open, so the zero timer is what gets fn running, inside the dialog's own event loop. fn has to
// close the dialog by accept(), reject() or a button, or the test hangs in the click.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    // fn is captured by value because whenModal() has long returned when the timer fires.
    QTimer::singleShot(0, qApp, [fn] {
        // Keeps processing events until the active modal widget is a T. If none appears in time
        // the macro fails the test and leaves the lambda, so fn is not called with a null pointer.
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        fn(qobject_cast<T *>(QApplication::activeModalWidget()));
    });
}

// Callers use the result at once without a check, so the warning is what names the missing control
// if a name in the form changes.
template<typename T>
T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}

// The least a job needs: a name, a database, one folder and a start. The test rows change single
// fields of it, and what is not set here keeps the default of AgentSettings. The Persian start
// date 1387/01/01 is 20 March 2008, which the expected parameters show as 20080320.
AgentSettings baseSettings()
{
    AgentSettings s;
    s.jobName = u"Daily1"_s;
    s.database = u"Mali87_1"_s;
    s.folders = {u"/srv/bak"_s};
    s.timer.dateBegin = u"1387/01/01"_s;
    s.timer.timeBegin = u"08:00:00"_s;
    return s;
}

} // namespace

// The data columns carry whole AgentSettings values through the meta-type system. The macro
// specialises a Qt template, so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(AgentSettings)

class TestBackupAgent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well as each test function, so
    // even the rows that only compare texts connect to the server first.
    void init();
    void cleanup();

    void buildMaintCommand_data();
    void buildMaintCommand();
    void jobParameters_data();
    void jobParameters();

    void kindAgeAndDatabases();
    void folderButtons();
    void checksStopBeforeAnythingIsWritten_data();
    void checksStopBeforeAnythingIsWritten();
    void jobSavedListedLoadedReplacedAndRun();
    void unreachableServiceManagerIsExplained();
    void runningRunnerNeedsNoAdvice();
    void failedCreationKeepsTheSavedRow();

private:
    // Returns the first column of the first row, with the values bound in order to the ? marks.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    QString folder(const QString &name) const { return m_root.filePath(name); }

    // Program folder, configuration, backups and reports lie under this one folder, which is
    // deleted with the test object.
    QTemporaryDir m_root;
    RecordingMessenger m_messenger;
    SetClock m_clock;
    RecordingRunner m_runner;
    // Owns the object that the global CentralDm points to during one test. The global is just a
    // borrowed pointer.
    std::unique_ptr<TCentralDm> m_dm;
};

void TestBackupAgent::initTestCase()
{
    REQUIRE_TEST_SERVER();
    TestServer &server = TestServer::instance();
    QVERIFY(m_root.isValid());
    // The same root becomes CurUser.AppPath in init() and is handed to the JobRunner later.
    QVERIFY(server.writeProgramFolder(m_root.path()));
    // Whatever looks up the XDG configuration folder from here on finds one in the temporary root,
    // not that of the account running the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(u"config"_s)));
    // Four rows for a list of two databases: Mali03_1 stands in two rows and must be listed once,
    // and the row with NULL must not be listed. kindAgeAndDatabases() checks this.
    QVERIFY(server.psql(u"CentralDB"_s,
                        u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor06) VALUES (101, 1, 'a', 'Mali03_1'), "
                        "(102, 1, 'b', 'Mali03_1'), (301, 1, 'c', 'Anbar03_1'), (310, 1, 'd', NULL)"_s));
    // Mali03_1 has to exist as a database because the job runner makes a backup of it. Anbar03_1
    // is a name in the list and no more. A second CREATE DATABASE would fail, so this belongs in
    // the set-up that runs once.
    QVERIFY(server.psql(u"postgres"_s, u"CREATE DATABASE \"Mali03_1\""_s));
}

void TestBackupAgent::init()
{
    m_messenger.clear();
    m_runner.calls.clear();
    m_runner.failWith.clear();
    // CurUser is a global. Starting from a fresh value keeps a setting of one test from reaching
    // the next.
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    // Published after connecting and configuring have succeeded. A failed QVERIFY above leaves the
    // function before this line, and the global stays as cleanup() left it, null.
    CentralDm = m_dm.get();
    // Cleared a second time, because messages shown while connecting would spoil the tests that
    // expect exactly one message.
    m_messenger.clear();
    // Later checks count rows and read single values without a WHERE clause, which gives the right
    // answer only if no job or settings row is left from an earlier test.
    QVERIFY(TestServer::instance().psql(
        u"CentralDB"_s, u"DELETE FROM msdb.sysjobs; DELETE FROM CBbackupMachine; DELETE FROM CBbackupAgentFiles;"_s));
}

void TestBackupAgent::cleanup()
{
    // The global goes first, so that it does not point to a destroyed object.
    CentralDm = nullptr;
    m_dm.reset();
}

QVariant TestBackupAgent::scalar(const QString &sql, const QVariantList &values)
{
    QSqlDatabase db = TestServer::instance().connect(u"check"_s);
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    // An SQL error and an empty result end the same way, in an invalid QVariant that reads as 0 or
    // as an empty string. The warning tells such a 0 from a counted one.
    if (!q.exec() || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.value(0);
}

// -- the job's texts and parameters --------------------------------------------------

void TestBackupAgent::buildMaintCommand_data()
{
    QTest::addColumn<AgentSettings>("settings");
    QTest::addColumn<QString>("command");

    AgentSettings plain = baseSettings();
    // The comparison is exact, down to the two blanks after -WriteHistory. Switches for parts that
    // are off are left out altogether, not sent with an empty value.
    QTest::newRow("full backup, nothing else")
        << plain << u" -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpDB \"/srv/bak\" -BkExt \"BAK\""_s;

    AgentSettings all = baseSettings();
    // Two folders, but the command names only the first. The others are copy folders, which a
    // saved job keeps in CBbackupAgentFiles.
    all.folders = {u"/srv/bak dir"_s, u"/mnt/copy"_s};
    // The blanks around the path, and those around the extension below, must be gone in the
    // command, while the case of "Bak" is kept.
    all.errFile.path = u" /var/log/rep.txt "_s;
    all.errFile.deleteOld = true;
    all.errFile.age = 2;
    // The units count from 0: days, weeks, months. So age 2 with unit 1 gives 2WEEKS here, and
    // count 3 with unit 2 gives 3MONTHS for the old backups.
    all.errFile.unit = 1;
    all.deleteOld = true;
    all.deleteCount = 3;
    all.deleteUnit = 2;
    all.subFolder = true;
    all.extension = u" Bak "_s;
    QTest::newRow("report, its clean-up, old backups, subfolders")
        << all
        << u" -Rpt \"/var/log/rep.txt\"  -DelTxtRpt 2WEEKS -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpDB "
           "\"/srv/bak dir\" -DelBkUps 3MONTHS -CrBkSubDir  -BkExt \"Bak\""_s;

    // Kind 1 swaps -BkUpDB for -BkUpLog. The report has a path but no clean-up, so -Rpt comes
    // without -DelTxtRpt. Only the text is checked here; the window refuses to save a job of this
    // kind.
    AgentSettings log = baseSettings();
    log.kind = 1;
    log.extension = u"TRN"_s;
    log.errFile.path = u"/var/log/rep.txt"_s;
    log.deleteOld = true;
    log.deleteCount = 10;
    log.deleteUnit = 0;
    QTest::newRow("log backup, report kept")
        << log
        << u" -Rpt \"/var/log/rep.txt\"  -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpLog \"/srv/bak\" "
           "-DelBkUps 10DAYS -BkExt \"TRN\""_s;
}

void TestBackupAgent::buildMaintCommand()
{
    QFETCH(AgentSettings, settings);
    QFETCH(QString, command);
    QCOMPARE(BackupAgent::BuildMaintCommand(settings), command);
}

void TestBackupAgent::jobParameters_data()
{
    QTest::addColumn<AgentSettings>("settings");
    QTest::addColumn<QString>("expected"); // type interval factor subtype subinterval start time schedule end-time

    // Read as: type 4 is daily, interval 1, factor 1, and a dash stands for a parameter that is
    // not set. Times become plain numbers, so 08:00:00 turns into 80000 without its leading zero.
    // With no schedule name SCH plus the job name is used, and with no end time 235959.
    QTest::newRow("daily without a schedule name")
        << baseSettings() << u"4 1 1 - - 20080320 80000 SCHDaily1 235959"_s;
    AgentSettings weekly = baseSettings();
    weekly.timer.frequency = 1;
    // One bit for each weekday, starting with Sunday as 1, so Monday is 2 and Saturday 64.
    // Together they give 66, which goes out as the interval, while "every 2 weeks" goes out as the
    // factor.
    weekly.timer.weekMask = 64 | 2;
    weekly.timer.weeklyEvery = 2;
    weekly.timer.name = u"هفتگي"_s;
    QTest::newRow("weekly on Saturday and Monday every 2 weeks")
        << weekly << u"8 66 2 - - 20080320 80000 هفتگي 235959"_s;
    AgentSettings monthly = baseSettings();
    monthly.timer.frequency = 2;
    // For a monthly job, type 16, the interval is the day of the month and the factor the number
    // of months.
    monthly.timer.monthDay = 15;
    monthly.timer.monthlyEvery = 3;
    QTest::newRow("monthly on the 15th every 3 months") << monthly << u"16 15 3 - - 20080320 80000 SCHDaily1 235959"_s;
    AgentSettings minutes = baseSettings();
    minutes.timer.repeat = true;
    minutes.timer.repeatCount = 30;
    // Unit 0 is minutes and is sent as subday type 4, followed by the count of 30. Unit 1, in the
    // next row, is hours and is sent as 8.
    minutes.timer.repeatUnit = 0;
    QTest::newRow("every 30 minutes") << minutes << u"4 1 1 4 30 20080320 80000 SCHDaily1 235959"_s;
    AgentSettings hours = baseSettings();
    hours.timer.repeat = true;
    hours.timer.repeatCount = 2;
    hours.timer.repeatUnit = 1;
    hours.timer.timeBegin = u"22:15:00"_s;
    QTest::newRow("every 2 hours") << hours << u"4 1 1 8 2 20080320 221500 SCHDaily1 235959"_s;
    AgentSettings noDay = baseSettings();
    noDay.timer.frequency = 1;
    // A mask of 0 leaves the interval unset instead of sending 0. failedCreationKeepsTheSavedRow()
    // relies on the server refusing such a job.
    noDay.timer.weekMask = 0;
    QTest::newRow("weekly without a weekday: the mask is sent empty")
        << noDay << u"8 - 1 - - 20080320 80000 SCHDaily1 235959"_s;
    // An end time left in the greyed-out field plays no part without repetition.
    AgentSettings staleEnd = baseSettings();
    // 25:00:00 is no time of day, so the row would show it if the field were read at all. Expected
    // is the usual 235959.
    staleEnd.timer.timeEnd = u"25:00:00"_s;
    QTest::newRow("a stale end time without repetition") << staleEnd << u"4 1 1 - - 20080320 80000 SCHDaily1 235959"_s;
    // Copied from the repeating row, because the end time counts only with repetition: 12:00:00
    // becomes 120000.
    AgentSettings until = minutes;
    until.timer.timeEnd = u"12:00:00"_s;
    QTest::newRow("every 30 minutes until noon") << until << u"4 1 1 4 30 20080320 80000 SCHDaily1 120000"_s;
    AgentSettings longName = baseSettings();
    // SCH and 30 letters would make 33 characters. The name is cut to 30, which leaves room for 27
    // letters of the job name.
    longName.jobName = QString(30, u'J');
    QTest::newRow("the default schedule name fits its parameter")
        << longName << u"4 1 1 - - 20080320 80000 SCH"_s + QString(27, u'J') + u" 235959"_s;
}

void TestBackupAgent::jobParameters()
{
    QFETCH(AgentSettings, settings);
    QFETCH(QString, expected);
    // The program path has a blank in it to show that Command2 puts it in quotes. 12 is the job's
    // code, which must come next to last in that command.
    const StrMakeJobParams p = BackupAgent::makeJobParams(settings, u"."_s, u"/opt/v dir/varskad"_s, 12, m_clock);
    // An unset parameter prints as a dash, so it cannot be mistaken for one that is set to 0.
    const auto text = [](const std::optional<int> &v) { return v ? QString::number(*v) : u"-"_s; };
    // All nine values are compared as one line, so a failure shows the whole schedule and not just
    // the first value that differs.
    QCOMPARE(QStringList({QString::number(p.FregType), text(p.FregInterval), text(p.freqrecurrencefactor),
                          text(p.FregSubdayType), text(p.FregSubDayInterval), text(p.StartDate),
                          text(p.StartTime), p.SchName, text(p.EndTime)})
                 .join(u' '),
             expected);
    QCOMPARE(p.ServerName, u"(Local)"_s);
    // The expected value is two quote characters, an empty SQL literal, and not an empty string.
    QCOMPARE(p.Email, u"''"_s);
    QCOMPARE(p.NetSend, u"''"_s);
    // No row sets an end date, so all of them get the last day of the year 9999, which means
    // without end.
    QCOMPARE(p.EndDate, std::optional<int>(99991231));
    QCOMPARE(p.Command, BackupAgent::BuildMaintCommand(settings));
    QVERIFY2(p.Command2.contains(u"\"/opt/v dir/varskad\" Zip_File"_s) && p.Command2.endsWith(u" 12 0"_s),
             qPrintable(p.Command2));
}

// -- the window ------------------------------------------------------------------------

void TestBackupAgent::kindAgeAndDatabases()
{
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    auto *databases = child<QComboBox>(&window, u"CMBDatabases"_s);
    QStringList names;
    for (int i = 0; i < databases->count(); ++i)
        names << databases->itemText(i);
    QCOMPARE(names, (QStringList{u"Anbar03_1"_s, u"Mali03_1"_s}));

    auto *fam = child<QLineEdit>(&window, u"EDFam"_s);
    QCOMPARE(fam->text(), u"BAK"_s);
    child<QRadioButton>(&window, u"RDLog"_s)->setChecked(true);
    QCOMPARE(fam->text(), u"TRN"_s);
    child<QRadioButton>(&window, u"RDFull"_s)->setChecked(true);
    // Going back to a full backup writes "Bak", not the "BAK" the window opened with. File names
    // on Linux tell the two apart, so the difference is pinned here.
    QCOMPARE(fam->text(), u"Bak"_s);

    auto *del = child<QCheckBox>(&window, u"CHBDelBackup"_s);
    auto *num = child<QSpinBox>(&window, u"SPNum"_s);
    auto *unit = child<QComboBox>(&window, u"CMBKindDel"_s);
    QVERIFY(!num->isEnabled() && !unit->isEnabled());
    del->setChecked(true);
    QVERIFY(num->isEnabled() && unit->isEnabled());
    // Pairs of unit index and highest count: 12 months, 52 weeks or 365 days, about a year in each
    // unit.
    const QList<QPair<int, int>> limits = {{2, 12}, {1, 52}, {0, 365}};
    for (const auto &[index, maximum] : limits) {
        unit->setCurrentIndex(index);
        QCOMPARE(num->maximum(), maximum);
    }
}

void TestBackupAgent::folderButtons()
{
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    const QString chosen = folder(u"chosen"_s);
    QVERIFY(QDir().mkpath(chosen));
    whenModal<TFmSetBackFile>([chosen](TFmSetBackFile *d) {
        d->setDirectory(chosen);
        d->accept();
    });
    child<QToolButton>(&window, u"SpeedButton1"_s)->click();
    // A cancelled dialog must add nothing, so two clicks on the button leave one folder in the
    // list.
    whenModal<TFmSetBackFile>([](TFmSetBackFile *d) { d->reject(); });
    child<QToolButton>(&window, u"SpeedButton1"_s)->click();
    auto *address = child<QListWidget>(&window, u"EDAddress"_s);
    QCOMPARE(address->count(), 1);
    QCOMPARE(address->item(0)->text(), chosen);

    address->setCurrentRow(0);
    // The answer is queued before the click, since the question is asked and answered while the
    // click is still being handled. No must keep the folder, and Yes further down must remove it.
    m_messenger.queueAnswer(Msg::No);
    child<QToolButton>(&window, u"SpeedButton3"_s)->click();
    QCOMPARE(address->count(), 1);
    QCOMPARE(m_messenger.last().caption, u"حذف آدرس"_s);
    QCOMPARE(m_messenger.last().text, u"آيا مايل به حذف آدرس انتخاب شده مي باشيد؟"_s);
    m_messenger.queueAnswer(Msg::Yes);
    child<QToolButton>(&window, u"SpeedButton3"_s)->click();
    QCOMPARE(address->count(), 0);
}

void TestBackupAgent::checksStopBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("logKind");
    // An enabled schedule that would never run: "start" without a start
    // time, "weekday" weekly with no weekday ticked, "date" every 2 days with
    // no start date; "" as the window has it.
    QTest::addColumn<QString>("never");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The name is two blanks, not an empty text: a name of blanks alone counts as missing.
    QTest::newRow("no name") << u"  "_s << u"Mali03_1"_s << false << QString() << kNoName << u"EDJobName"_s;
    QTest::newRow("no database") << u"Nightly"_s << QString() << false << QString() << kNoDatabase << u"CMBDatabases"_s;
    QTest::newRow("transaction-log backup") << u"Nightly"_s << u"Mali03_1"_s << true << QString()
                                            << StrMakeJob::logBackupRefusedText() << u"RDLog"_s;
    // It would never run.
    QTest::newRow("enabled schedule without a start time") << u"Nightly"_s << u"Mali03_1"_s << false << u"start"_s
                                            << u"ساعت شروع زمان سنج را مشخص كنيد."_s << u"BitBtn4"_s;
    QTest::newRow("weekly with no weekday") << u"Nightly"_s << u"Mali03_1"_s << false << u"weekday"_s
                                            << u"روزهاي هفته زمان سنج را مشخص كنيد."_s << u"BitBtn4"_s;
    // Every second day needs a first day to count from, so here the start date may not stay empty.
    QTest::newRow("every 2 days with no start date") << u"Nightly"_s << u"Mali03_1"_s << false << u"date"_s
        << u"براي تكرار هر چند روز، هفته يا ماه، تاريخ شروع زمان سنج را مشخص كنيد."_s << u"BitBtn4"_s;
    QTest::newRow("end date before the start date") << u"Nightly"_s << u"Mali03_1"_s << false << u"range"_s
        << u"تاريخ خاتمه زمان سنج نمي تواند قبل از تاريخ شروع آن باشد."_s << u"BitBtn4"_s;
}

void TestBackupAgent::checksStopBeforeAnythingIsWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, database);
    QFETCH(bool, logKind);
    QFETCH(QString, never);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    // A saved job of that name stays as it was.
    QVERIFY(TestServer::instance().psql(
        u"CentralDB"_s, u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm04, CBbm05, CBbm09, CBbm33) "
                        "VALUES (4, 'Nightly', '/srv/a\r\n', 0, 'BAK', 0)"_s));
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    // QApplication::focusWidget() knows only the focus of the active window. Without this line it
    // could be null when the focus is checked at the end.
    QApplication::setActiveWindow(&window);
    // Starts from what the window itself shows, so that the row's own fields are the ones that
    // differ from its defaults.
    AgentSettings s = window.settings();
    s.jobName = name;
    s.database = database;
    s.folders = {folder(u"back"_s)};
    s.kind = logKind ? 1 : 0;
    if (!never.isEmpty()) {
        s.timer.name = u"شبانه"_s;
        s.timer.enabled = true;
        s.timer.timeBegin = u"22:15:00"_s;
        // Emptied before the cases below, because "range" sets the start date again.
        s.timer.dateBegin.clear();
        if (never == u"start"_s)
            s.timer.timeBegin.clear();
        if (never == u"weekday"_s) {
            s.timer.frequency = 1;
            s.timer.weekMask = 0;
        }
        if (never == u"date"_s) {
            s.timer.frequency = 0;
            s.timer.dailyEvery = 2;
        }
        if (never == u"range"_s) {
            // Both dates can be read, but the end lies more than 170 years before the start.
            s.timer.dateBegin = u"1405/09/27"_s;
            s.timer.dateEnd = u"1229/06/14"_s;
        }
    }
    window.setSettings(s);
    child<QPushButton>(&window, u"BitBtn1"_s)->click();
    // Exactly one message: saving stops at the first check that fails and does not go on to the
    // next.
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, message);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // "1 4" is the row count and the highest code, so the row inserted above is still the only
    // one. The two checks after it make sure that no job was created and no command was run.
    QCOMPARE(scalar(u"SELECT format('%s %s', count(*), max(CBbm01)) FROM CBbackupMachine"_s).toString(),
             u"1 4"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobs"_s).toInt(), 0);
    QVERIFY(m_runner.calls.isEmpty());
}

// Without a reachable user service manager the job is saved all the same;
// the warning says in Persian what failed and what to do, not systemctl's words.
void TestBackupAgent::unreachableServiceManagerIsExplained()
{
    m_runner.failWith = "Failed to connect to bus: No medium found";
    // The unit is written before systemctl is asked: the next test starts without it.
    const auto removeUnit = qScopeGuard([] { QFile::remove(JobAgentUnit::unitPath()); });
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    // The blank in the folder name is deliberate, as the program path ends up in command lines and
    // in the unit.
    window.setProgramPath(folder(u"prog dir"_s) + u"/varskad"_s);
    window.show();
    AgentSettings s = window.settings();
    s.jobName = u"NoBus"_s;
    s.database = u"Mali03_1"_s;
    s.folders = {folder(u"no bus"_s)};
    s.timer.dateBegin = u"1403/02/01"_s;
    s.timer.timeBegin = u"22:15:00"_s;
    window.setSettings(s);
    child<QPushButton>(&window, u"BitBtn1"_s)->click();
    // One message: saved, but nothing will run it.
    QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
    const QString warning = m_messenger.calls()[0].text;
    QCOMPARE(m_messenger.calls()[0].caption, u"هشدار"_s);
    QVERIFY2(warning.startsWith(u"كار پشتيبان ذخيره شد، ولي اجراي خودكار كارهاي پشتيبان فعال نشد.\n"_s),
             qPrintable(warning));
    // U+2066 and U+2069 are the Unicode marks that isolate left-to-right text. They keep the Latin
    // command readable in its right place inside the Persian sentence.
    QVERIFY(warning.contains(u"\u2066loginctl enable-linger\u2069"_s));
    QVERIFY2(!warning.contains(u"systemctl --user"_s) && !warning.contains(u"Failed to connect"_s),
             qPrintable(warning));
    // These are the opening words of kNotCreated. The job was saved, so the warning must not read
    // as if creating it had failed.
    QVERIFY(!warning.contains(u"ساخت پشتيبان"_s));
    QVERIFY(window.RelCode() > 0);
}

// No service manager, but a runner of this program is at work already (as
// scripts/run starts one): the message says so, with no advice to start one.
void TestBackupAgent::runningRunnerNeedsNoAdvice()
{
    m_runner.failWith = "Failed to connect to bus: No medium found";
    // The guard also runs when a failed check returns from the test early, so the unit file does
    // not reach the next test.
    const auto removeUnit = qScopeGuard([] { QFile::remove(JobAgentUnit::unitPath()); });
    const QString program = folder(u"running"_s) + u"/varskad"_s;
    ModeStandIn runner(program, u"ZOLTA JOB AGENT"_s);
    QVERIFY2(runner.error().isEmpty(), qPrintable(runner.error()));
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    window.setProgramPath(program);
    window.show();
    QCOMPARE(window.windowTitle(), u"تنظيمات پشتيبان با SQL Server Agent"_s);
    AgentSettings s = window.settings();
    s.jobName = u"Running"_s;
    s.database = u"Mali03_1"_s;
    s.folders = {folder(u"running back"_s)};
    s.timer.dateBegin = u"1403/02/01"_s;
    s.timer.timeBegin = u"22:15:00"_s;
    window.setSettings(s);
    child<QPushButton>(&window, u"BitBtn1"_s)->click();
    QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
    // The caption is that of a plain message and not the warning of the test before, although
    // systemctl fails here in the same way.
    QCOMPARE(m_messenger.last().caption, u"پيام"_s);
    QCOMPARE(m_messenger.last().text, BackupAgent::JobSavedText + u'\n' + BackupAgent::RunnerRunningText);
}

// The stages build on one another: the saved code is used for loading, the loaded window for
// replacing, and the replaced job for deleting. A failed check ends the test there, and the later
// stages do not run.
void TestBackupAgent::jobSavedListedLoadedReplacedAndRun()
{
    const QString back = folder(u"agent back"_s);
    const QString copy = folder(u"agent copy"_s);
    const QString program = folder(u"prog dir"_s) + u"/varskad"_s;

    TFmBackupAgent first(nullptr, m_messenger, m_clock, m_runner);
    first.setProgramPath(program);
    first.show();
    AgentSettings s = first.settings();
    s.jobName = u"Shabaneh"_s;
    s.note = u"پشتيبان شبانه"_s;
    s.database = u"Mali03_1"_s;
    // The first folder takes the backup, the second is a copy folder.
    s.folders = {back, copy};
    s.deleteOld = true;
    s.deleteCount = 2;
    s.deleteUnit = 1;
    s.subFolder = true;
    s.zip = true;
    s.timer.enabled = true;
    s.timer.frequency = 1;
    s.timer.weekMask = 64 | 2;
    s.timer.weeklyEvery = 2;
    // 1403/02/01 is Saturday 20 April 2024, one of the ticked weekdays, and 1403/12/30 is 20 March
    // 2025. The schedule in msdb must show them as 20240420 and 20250320.
    s.timer.dateBegin = u"1403/02/01"_s;
    s.timer.dateEnd = u"1403/12/30"_s;
    s.timer.timeBegin = u"22:15:00"_s;
    s.timer.timeEnd = u"23:59:59"_s;
    s.errFile.path = folder(u"reports"_s) + u"/err.txt"_s;
    s.errFile.deleteOld = true;
    s.errFile.age = 1;
    s.errFile.unit = 2;
    s.email = u"admin@example.org"_s;
    s.emailLevel = 2;
    s.computer = u"pc-7"_s;
    s.computerLevel = 3;
    first.setSettings(s);
    child<QPushButton>(&first, u"BitBtn1"_s)->click();
    QVERIFY2(m_messenger.count() == 1 && m_messenger.last().text == kCreated, qPrintable(m_messenger.describe()));
    // The order counts: daemon-reload makes systemd read the unit file before enable --now starts
    // the service from it.
    QCOMPARE(m_runner.calls, (QStringList{u"systemctl --user daemon-reload"_s,
                                          u"systemctl --user enable --now varskad-jobs.service"_s}));

    // Saved: the job row with its copy folder, and the job in msdb.
    const int code = first.RelCode();
    QVERIFY(code > 0);
    // CBbm04 keeps all folders in one text, each ended by a carriage return and line feed, the
    // last one too. rtrim() takes off the padding of the name column.
    QCOMPARE(scalar(u"SELECT format('%s|%s|%s|%s|%s|%s|%s', rtrim(CBbm02), CBbm04, CBbm15, CBbm17, CBbm33, CBbm29, "
                    "CBbm30) FROM CBbackupMachine WHERE CBbm01 = ?"_s,
                    {code})
                 .toString(),
             u"Shabaneh|%1\r\n%2\r\n|66|22:15:00|0|2|pc-7"_s.arg(back, copy));
    // string_agg joins whatever rows there are, so a wrongly listed first folder would show up as
    // well.
    QCOMPARE(scalar(u"SELECT string_agg(Cagf03, '|') FROM CBbackupAgentFiles WHERE Cagf02 = ?"_s, {code}).toString(),
             copy);
    QCOMPARE(scalar(u"SELECT format('%s %s %s %s %s %s', s.freq_type, s.freq_interval, s.freq_recurrence_factor, "
                    "s.active_start_date, s.active_start_time, s.active_end_date) FROM msdb.sysschedules s"_s)
                 .toString(),
             u"8 66 2 20240420 221500 20250320"_s);

    // Listed, and loaded back into a fresh window as it was saved.
    TFmBackupAgent second(nullptr, m_messenger, m_clock, m_runner);
    second.setProgramPath(program);
    second.show();
    whenModal<TFMListBackup>([](TFMListBackup *d) {
        QCOMPARE(d->model()->rowCount(), 1);
        // The column "exist" gives the name of the job in msdb. After the job is deleted further
        // down, it gives 0 instead.
        QCOMPARE(d->model()->record(0).value(u"exist"_s).toString(), u"Shabaneh"_s);
        auto *grid = d->findChild<QTableView *>(u"DBGrid1"_s);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // The button takes the current row and closes the dialog, which lets the click on BitBtn2
        // below return.
        QTest::mouseClick(d->findChild<QPushButton *>(u"BitBtn3"_s), Qt::LeftButton);
    });
    child<QPushButton>(&second, u"BitBtn2"_s)->click();
    QCOMPARE(second.RelCode(), code);
    const AgentSettings loaded = second.settings();
    QCOMPARE(loaded.jobName, s.jobName);
    QCOMPARE(loaded.note, s.note);
    QCOMPARE(loaded.database, s.database);
    QCOMPARE(loaded.folders, s.folders);
    QCOMPARE(loaded.extension, u"BAK"_s);
    // The switches turn into 1 in a list of int, so the line reads: clean-up on, 2, unit 1 for
    // weeks, subfolder on, zip on.
    QCOMPARE((QList<int>{loaded.deleteOld, loaded.deleteCount, loaded.deleteUnit, loaded.subFolder, loaded.zip}),
             (QList<int>{1, 2, 1, 1, 1}));
    QCOMPARE((QList<int>{loaded.timer.frequency, loaded.timer.weekMask, loaded.timer.weeklyEvery}),
             (QList<int>{1, 66, 2}));
    QCOMPARE(loaded.timer.timeBegin, s.timer.timeBegin);
    QCOMPARE(loaded.timer.dateBegin, s.timer.dateBegin);
    QCOMPARE(loaded.errFile.path, s.errFile.path);
    QCOMPARE((QList<int>{loaded.errFile.deleteOld, loaded.errFile.age, loaded.errFile.unit}), (QList<int>{1, 1, 2}));
    QCOMPARE(loaded.email, s.email);
    QCOMPARE(loaded.emailLevel, 2);
    QCOMPARE(loaded.computer, s.computer);
    QCOMPARE(loaded.computerLevel, 3);
    QCOMPARE(second.BuildMaintCommand(), first.BuildMaintCommand());

    // The job runner runs it on its first due day, a Saturday.
    {
        // The runner is made while the clock still stands at noon. Then the clock moves three
        // seconds past the start time of 22:15, and one tick must run exactly one job.
        JobRunner runner(TestServer::instance().params(), m_root.path(), program, m_clock, m_runner);
        m_runner.calls.clear();
        m_clock.at = QDateTime(QDate(2024, 4, 20), QTime(22, 15, 3));
        QCOMPARE(runner.tick(), 1);
        // The folder named after the database comes from the subfolder switch. The stamp is year,
        // month, day, hour and minute: 2024-04-20 22:15:03 gives 202404202215, and the seconds are
        // dropped.
        QVERIFY(QFile::exists(back + u"/Mali03_1/Mali03_1_db_202404202215.BAK"_s));
        QCOMPARE(m_runner.calls.filter(u"Zip_File"_s),
                 QStringList{program + u" Zip_File "_s + back + u"/Mali03_1/Mali03_1_db_202404202215.BAK "_s
                             + QString::number(code) + u" 1"_s});
        // The report gets the same stamp, put in front of the extension: err.txt becomes
        // err_202404202215.txt.
        QVERIFY(QFile::exists(folder(u"reports"_s) + u"/err_202404202215.txt"_s));
    }

    // Replaced under the same name: one row and one job, with the new values;
    // the copy folder that went is no longer listed.
    m_messenger.clear();
    AgentSettings changed = second.settings();
    // Differs from the saved name in case alone and must still count as the same job: the row and
    // the job are replaced, not added to.
    changed.jobName = u"SHABANEH"_s;
    changed.folders = {back};
    changed.timer.timeBegin = u"23:00:00"_s;
    second.setSettings(changed);
    child<QPushButton>(&second, u"BitBtn1"_s)->click();
    QVERIFY2(m_messenger.count() == 1 && m_messenger.last().text == kCreated, qPrintable(m_messenger.describe()));
    QCOMPARE(scalar(u"SELECT count(*) FROM CBbackupMachine"_s).toInt(), 1);
    QCOMPARE(scalar(u"SELECT count(*) FROM CBbackupAgentFiles WHERE Cagf02 = ?"_s, {second.RelCode()}).toInt(), 0);
    QCOMPARE(scalar(u"SELECT format('%s %s', count(*), max(name)) FROM msdb.sysjobs"_s).toString(), u"1 SHABANEH"_s);
    QCOMPARE(scalar(u"SELECT active_start_time FROM msdb.sysschedules"_s).toInt(), 230000);
    // The job has just been run, but replacing it leaves no history of the old one behind.
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobhistory"_s).toInt(), 0);

    // Deleted from msdb: the list still shows the settings row, marked as
    // having no job.
    QString error;
    // Deleted by the old spelling although the job is now called SHABANEH, so case is ignored here
    // too.
    QVERIFY2(DeleteAgentJob(TestServer::instance().params(), u"Shabaneh"_s, &error), qPrintable(error));
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobs"_s).toInt(), 0);
    whenModal<TFMListBackup>([](TFMListBackup *d) {
        QCOMPARE(d->model()->record(0).value(u"exist"_s).toString(), u"0"_s);
        d->reject();
    });
    child<QPushButton>(&second, u"BitBtn2"_s)->click();
    // Closing the list without a choice leaves the window's settings as they were.
    QCOMPARE(second.settings().timer.timeBegin, u"23:00:00"_s);
}

// The settings row is written before the job is created. Weekly with no weekday is refused by the
// window's own checks when the schedule is enabled, but this test does not switch it on, so saving
// gets as far as the server and fails there. The row stays, no job exists, and systemctl is not
// called.
void TestBackupAgent::failedCreationKeepsTheSavedRow()
{
    TFmBackupAgent window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    AgentSettings s = window.settings();
    s.jobName = u"Haftegi"_s;
    s.database = u"Mali03_1"_s;
    s.folders = {folder(u"back"_s)};
    s.timer.frequency = 1;
    s.timer.weekMask = 0;
    s.timer.dateBegin = u"1403/02/01"_s;
    s.timer.timeBegin = u"08:00:00"_s;
    window.setSettings(s);
    child<QPushButton>(&window, u"BitBtn1"_s)->click();
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY2(m_messenger.last().text.startsWith(kNotCreated + u'\n'), qPrintable(m_messenger.describe()));
    QCOMPARE(m_messenger.last().kind, int(Msg::Error));
    QCOMPARE(scalar(u"SELECT rtrim(CBbm02) FROM CBbackupMachine"_s).toString(), u"Haftegi"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM msdb.sysjobs"_s).toInt(), 0);
    QVERIFY(m_runner.calls.isEmpty());
}

// The macro supplies main() with a QApplication, which widgets need. The class is declared in a
// .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestBackupAgent)
#include "tst_backupagent.moc"
