/*
 * Presses the actions of the backup, restore, re-index, history and server-session windows on a
 * live PostgreSQL test server, then reads the messages, files and databases they leave. The
 * program folder, the periods and their databases are made once; the data module is rebuilt and
 * the recorders are cleared before each test or data row. The windows receive a recording
 * messenger, a clock and a process runner from the test, so answers are queued beforehand and file
 * names can be computed. Databases, backup files and settings carry over between tests, so a test
 * first sets the marker or removes the file it will look at.
 */
#include "recordingmessenger.h"
#include "testserver.h"

#include "backup/backupnames.h"
#include "backup/backuprestore.h"
#include "backup/gui/fmbackup.h"
#include "backup/gui/fmbackuprestorelist.h"
#include "backup/gui/fmmanageserver.h"
#include "backup/gui/fmreindex.h"
#include "backup/gui/fmrestore.h"
#include "backup/gui/systemperiodcombos.h"
#include "backup/reindex.h"
#include "backup/serverconnections.h"
#include "platform/processrunner.h"
#include "platform/serverprocedures.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractButton>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives one moment for the whole run, so a proposed or safety file name can be worked out before
// the window makes it. The price is that two safety backups of one database get the same name,
// which is why tests remove that file first.
class FixedClock final : public Clock
{
public:
    // 4 May 2024 is 1403/02/15 in the Persian calendar, the same day as kLoginDate. File names
    // carry hours and minutes, so 14:05:37 appears in them as 14-05 and the 37 seconds are
    // dropped.
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 4), QTime(14, 5, 37)); }
};

// The tools program cannot run here: its starts are recorded.
class RecordingRunner final : public ProcessRunner
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    // Starts nothing and answers with a default-constructed result.
    ProcessResult run(const ProcessRequest &) override { return {}; }
    // The unnamed last pointer is left unwritten, so code under test that passes one finds its own
    // old value there. The answer true makes the caller go on as after a successful start.
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, qint64 * = nullptr) override
    {
        starts.append({program, arguments, workingDirectory});
        return true;
    }
    // In order of starting. init() empties it, so starts[0] is the first start of the current data
    // row.
    QList<Start> starts;
};

// A clock at a chosen moment.
class SetClock final : public Clock
{
public:
    // Takes the moment as a parameter, for rows that need different times, such as one just after
    // midnight.
    explicit SetClock(const QDateTime &at) : m_at(at) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

// The Persian date of FixedClock's day, put into CurUser by init().
const QString kLoginDate = u"1403/02/15"_s;
// The date and minute part of a name proposed under FixedClock. It has to be changed together with
// FixedClock::now().
const QString kStamp = u"1403-02-15_14-05"_s;

// The texts below are compared whole, character by character. The doubled space in kNoPeriod, the
// stretched letters of the re-index texts and the choice between the Arabic and Persian forms of
// kaf and yeh all count, so retyping one on another keyboard can break a test while it looks the
// same.
const QString kNoSystem = u"عنوان سيستم را مشخص كنيد."_s;
const QString kNoPeriod = u"دوره  مرتبط با سيستم را مشخص كنيد."_s;
const QString kNoFile = u"نام فايل پشتيبان اطلاعات را مشخص كنيد."_s;
const QString kBackupDone = u"تهيه نسخه پشتيبان اطلاعات انجام شد."_s;
const QString kBackupFailed = u"تهيه نسخه پشتيبان اطلاعات مقدور نمي باشد."_s;
const QString kNoDatabaseFolder = u"مسير بانك اطلاعاتي مشخص نشده است."_s;
const QString kAskRestore = u"آيا نسخه پشتيبان بر روي دوره انتخاب شده بازيابي شود ؟"_s;
const QString kNoBackupFolder =
    u"مسيري جهت تهيه نسخه پشتيبان براي اين دوره مشخص نشده است. ادامه عمليات بازيابي امکان پذير نمي باشد."_s;
const QString kWrongFile = u"فايل پشتيبان با دوره انتخاب شده سازگار نمي باشد."_s;
const QString kRestoreDone = u"بازيابي نسخه پشتيبان اطلاعات انجام شد."_s;
const QString kUnreadable = u"خواندن فايل پشتيبان شكست خورد. صحيح بودن رمز را بررسي نماييد."_s;
// The file's name stands isolated left to right inside these.
const QString kNotBackup = u"فايل %1 نسخه پشتيبان اين برنامه نيست و بازيابي نمي شود. فايل پشتيبان ديگري انتخاب كنيد."_s;
const QString kCannotOpen = u"فايل %1 خوانده نشد. وجود فايل و اجازه خواندن آن را بررسي كنيد."_s;
const QString kDamaged = u"فايل پشتيبان %1 خراب يا ناقص است و بازيابي نمي شود."_s;
// Puts the value between U+2066 (left-to-right isolate) and U+2069 (pop isolate). The marks are
// invisible, but they are part of the text that the comparisons see.
QString isolated(const QString &value)
{
    return QChar(0x2066) + value + QChar(0x2069);
}

// A path in a message: isolated and between quotes.
QString quoted(const QString &value)
{
    // The quotes stand outside the isolating marks, so they follow the direction of the Persian
    // sentence while the path inside keeps its own.
    return u'"' + isolated(value) + u'"';
}
const QString kInUse = u"كاربر ديگري در حال كاركردن با دوره مالي انتخاب شده مي باشد."_s;
const QString kRestoreFailed = u"بازيابي نسخه پشتيبان اطلاعات شكست خورد."_s;
const QString kKillFailed = u"قطع ارتباط اين پردازش امكان پذير نيست."_s;
const QString kReindexDone = u"بـازسـازي اطلاعـات انجـام شـد."_s;
const QString kReindexFailed = u"بـازسـازي اطلاعـات شكسـت خـورد."_s;
const QString kReindexInUse = u"كاربر ديگري در حال كاركردن با دوره انتخاب شده مي باشد."_s;

// Periods of the fixture: (system, code, name, database).
struct PeriodRow
{
    // The system and the period's code together pick a period: code 1 exists under both 101 and
    // 201.
    int sys;
    int code;
    QString name;
    QString database; // empty: no database
};

} // namespace

// Each data row runs between init() and cleanup(), while the server, its databases and m_root last
// for the whole class. Tests tell a restored database from an untouched one by the single value in
// dbo.Marker, which they set themselves before acting.
class TestBackupWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void proposedFileName_data();
    void proposedFileName();
    void backupWindowProposesAndChecks_data();
    void backupWindowProposesAndChecks();
    void backupOfCentralSystemAndHistory();
    void backupPasswordTypedTwice();

    void restoreChecks_data();
    void restoreChecks();
    void restoreMakesSafetyBackupFirstAndStartsTools();
    void restoreOutcomes_data();
    void restoreOutcomes();
    void restoreRefusesFileOfAnotherSystem();
    void restoreRefusesFileThatIsNoBackup_data();
    void restoreRefusesFileThatIsNoBackup();
    void failedSafetyBackupCancelsRestore();

    void reindex_data();
    void reindex();
    void historyFailures_data();
    void historyFailures();
    void longWorkKeepsWindowAliveWithoutInput_data();
    void longWorkKeepsWindowAliveWithoutInput();

    void monitorEndsProcesses_data();
    void monitorEndsProcesses();
    void monitorListsClientSessionsOnly();

private:
    // Lies under m_root and is entered as the backup folder of the periods, except the one with
    // code 4. Safety backups go into a subfolder of it.
    QString backupFolder() const { return m_root.filePath(u"back"_s); }
    QString databaseFolder() const { return m_tablespace; }
    void setBackupWithPassword(bool on);
    QString marker(const QString &database);
    void setMarker(const QString &database, const QString &value);
    // A backup made through the backup window; empty on failure.
    QString makeBackup(int sys, int period, const QString &password = {});
    // Returns null after a warning when the window has no such action. Callers use the pointer
    // straight away, so the warning is what names the missing action.
    static QAction *action(QWidget *window, const QString &name);
    QString dumpText(const QString &file);

    // The program folder, with the backup and database folders inside it. QTemporaryDir deletes
    // the tree when the test object goes.
    QTemporaryDir m_root;
    QString m_tablespace;
    RecordingMessenger m_messenger;
    FixedClock m_clock;
    RecordingRunner m_runner;
    // Owned here, while the global CentralDm points at the same object between init() and
    // cleanup().
    std::unique_ptr<TCentralDm> m_dm;
};

// Builds what the tests share: the program folder, the rows of the periods in the central database
// and a real database for each period that names one. Nothing here is repeated between tests, so
// changes a test makes to these databases stay for the next one.
void TestBackupWindows::initTestCase()
{
    REQUIRE_TEST_SERVER();
    TestServer &server = TestServer::instance();
    QVERIFY(m_root.isValid());
    QVERIFY(server.writeProgramFolder(m_root.path()));
    QVERIFY(QDir().mkpath(backupFolder()));
    // The folder of the periods' database files belongs to the server's account.
    m_tablespace = m_root.filePath(u"data"_s);
    QVERIFY(QDir().mkpath(m_tablespace));
    // PostgreSQL refuses to run as root, so under a root test run the server has another account.
    // That account must own the folder in which it is to keep database files.
    if (::geteuid() == 0) {
        QVERIFY(QProcess::execute(u"chown"_s, {server.osUser(), m_tablespace}) == 0);
        // QTemporaryDir makes its folder for the owner alone. Without the execute bit for others
        // the server's account could not pass through m_root to reach the data folder, even though
        // it owns that one.
        QFile::setPermissions(m_root.path(), QFile::permissions(m_root.path()) | QFileDevice::ExeOther);
    }

    // Periods 1 and 2 of system 101 are the usual source and target. Period 3 has no database
    // folder and period 4 no backup folder, each for one refusal in restoreChecks(). System 201
    // supplies a backup that does not belong to system 101.
    const QList<PeriodRow> periods = {
        {101, 1, u"دوره اول"_s, u"Acc03_1"_s},
        {101, 2, u"دوره دوم"_s, u"Acc03_2"_s},
        {101, 3, u"بدون مسير بانك"_s, {}},
        {101, 4, u"بدون مسير پشتيبان"_s, u"Acc03_4"_s},
        {201, 1, u"دبيرخانه"_s, u"Dab03_1"_s},
    };
    QSqlDatabase central = server.connect(u"fixture"_s);
    QVERIFY(central.isOpen());
    for (const PeriodRow &p : periods) {
        QSqlQuery q(central);
        q.prepare(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07, Dor10) "
                  "VALUES (:s, :c, :n, '1403/01/01', '1403/12/29', :d, :f, :b)"_s);
        q.bindValue(u":s"_s, p.sys);
        q.bindValue(u":c"_s, p.code);
        q.bindValue(u":n"_s, p.name);
        // Period 3 still gets a database name, Acc03_3, though no such database is created. Its
        // row therefore fails the restore check for the folder and not one for the name.
        q.bindValue(u":d"_s, p.database.isEmpty() ? u"Acc03_3"_s : p.database);
        q.bindValue(u":f"_s, p.database.isEmpty() ? QString(u""_s) : databaseFolder());
        // Code 4 occurs once in the list, so this leaves just that period without a backup folder.
        q.bindValue(u":b"_s, p.code == 4 ? QString(u""_s) : backupFolder());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        if (p.database.isEmpty())
            continue;
        QVERIFY(server.psql(u"postgres"_s, u"CREATE DATABASE "_s + Pg::quoteIdent(p.database)));
        // Marker holds the value that tells one state of the database from another. The primary
        // keys and kala_name give the re-index something to rebuild, and these two tables are the
        // ones that reindex_data() expects by name.
        QVERIFY(server.psql(p.database,
                            u"CREATE SCHEMA dbo; CREATE TABLE dbo.Marker (v text PRIMARY KEY); "
                            "CREATE TABLE dbo.Kala (id int PRIMARY KEY, name text); "
                            "CREATE INDEX kala_name ON dbo.Kala (name); "
                            "INSERT INTO dbo.Marker VALUES ('start'); "
                            "INSERT INTO dbo.Kala SELECT g, 'k' || g FROM generate_series(1, 50) g;"_s));
    }
    // Qt wants no QSqlDatabase copy to be alive when a connection is removed, so the handle is
    // emptied before the name is closed. The queries of the loop went with their scope.
    central = QSqlDatabase();
    Pg::close(u"fixture"_s);

    // The tools program's access code comes from the installation settings.
    QSettings ini(QDir(m_root.path()).filePath(InstallSettings::fileName()), QSettings::IniFormat);
    // Comes back as the first argument of the tools program in
    // restoreMakesSafetyBackupFirstAndStartsTools().
    ini.setValue(u"Installation/ToolsAccessCode"_s, u"TEST-CODE"_s);
}

// Resets the global user, the menu number and the recorders, then connects a new data module.
// QtTest calls it before each data row too, so rows do not see each other's messages or starts.
void TestBackupWindows::init()
{
    m_messenger.clear();
    m_runner.starts.clear();
    CurUser = TCurUser();
    CurUser.AppPath = m_root.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    CurUser.LoginDate = kLoginDate;
    CurMenu = 0;
    // The setting lives in a file that outlasts a test. Without this line a row that turned
    // passwords on would show password fields to the rows after it.
    setBackupWithPassword(false);
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    QVERIFY(m_dm->ConnectCentralDb());
    QVERIFY(m_dm->RunSqlConfig());
    CentralDm = m_dm.get();
    // Drops whatever connecting and the configuration step may have said, so that texts() in a
    // test starts with the window's first message.
    m_messenger.clear();
}

void TestBackupWindows::cleanup()
{
    // A restore's replaced database is dropped after it returned.
    WaitForSetAsideDrops();
    // The global is cleared before the object it points at is destroyed, so it never points at a
    // dead data module.
    CentralDm = nullptr;
    m_dm.reset();
}

// The QSettings destructor writes the value out, so the call has to come before the window that
// should follow it is built.
void TestBackupWindows::setBackupWithPassword(bool on)
{
    QSettings ini(QDir(m_root.path()).filePath(InstallSettings::fileName()), QSettings::IniFormat);
    ini.setValue(u"Installation/BackupWithPassword"_s, on);
}

// Returns the marker values in sorted order, joined by commas; with one row that is just its
// value. A failed query gives a text that no test uses as a marker, so the caller's comparison
// fails visibly and does not pass by chance.
QString TestBackupWindows::marker(const QString &database)
{
    QString out;
    if (!TestServer::instance().psql(database, u"SELECT string_agg(v, ',' ORDER BY v) FROM dbo.Marker"_s,
                                     &out))
        return u"<unreadable>"_s;
    return out.trimmed();
}

// Deletes first, so exactly one row is left whatever was there. The QVERIFY marks the test as
// failed but returns from this helper alone; the calling test runs on.
void TestBackupWindows::setMarker(const QString &database, const QString &value)
{
    QVERIFY(TestServer::instance().psql(
        database, u"DELETE FROM dbo.Marker; INSERT INTO dbo.Marker VALUES (%1)"_s.arg(
                      Pg::quoteLiteral(value))));
}

QAction *TestBackupWindows::action(QWidget *window, const QString &name)
{
    auto *a = window->findChild<QAction *>(name);
    if (!a)
        qWarning("no action %s", qPrintable(name));
    return a;
}

// Works through the backup window and not the server procedures, so the file is made the way a
// user makes it. It adds a message to m_messenger, which callers clear before they count their
// own.
QString TestBackupWindows::makeBackup(int sys, int period, const QString &password)
{
    // Kept across tests: made-1.dat, made-2.dat and so on. Since a name is not used twice in a
    // run, finding the file at the end proves that this call wrote it.
    static int serial = 0;
    TFmBackup window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    window.combos().chooseSystem(sys);
    window.combos().choosePeriod(period);
    const QString file = QDir(backupFolder()).filePath(u"made-%1.dat"_s.arg(++serial));
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
    window.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(password);
    // Both fields get the same text, or the window would refuse the mismatch. An empty password
    // gives an unencrypted file.
    window.findChild<QLineEdit *>(u"PasswordRepeatEdit"_s)->setText(password);
    const qsizetype before = m_messenger.count();
    action(&window, u"Select"_s)->trigger();
    // Success is exactly one new message, and that one the success text. The count can be taken
    // here because trigger() does not return until the backup has ended.
    const bool done = m_messenger.count() == before + 1 && m_messenger.last().text == kBackupDone;
    if (!done)
        qWarning("backup failed: %s", qPrintable(m_messenger.describe()));
    return done && QFile::exists(file) ? file : QString();
}

// Has pg_restore turn the archive into SQL text on standard output ("-f -") without touching a
// database. If the tool fails, the text is empty or short, so a contains() check on it fails.
QString TestBackupWindows::dumpText(const QString &file)
{
    QProcess p;
    p.start(TestServer::pgTool(u"pg_restore"_s), {u"--data-only"_s, u"-f"_s, u"-"_s, file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// -- backup ----------------------------------------------------------------

void TestBackupWindows::proposedFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    // 4 May 2008 is 1387-02-15 in the Persian calendar; with 14:05 it gives the stamp
    // 1387-02-15_14-05.
    const QDateTime afternoon(QDate(2008, 5, 4), QTime(14, 5, 37));
    // Folder, slash, "C_", database, Persian date, hour and minute. The next row shows that a
    // folder already ending in a slash does not get a second one.
    QTest::newRow("plain") << u"/srv/back"_s << u"X8701"_s << afternoon
                           << u"/srv/back/C_X8701_1387-02-15_14-05.dat"_s;
    QTest::newRow("folder with closing slash") << u"/srv/back/"_s << u"Acc92_4"_s << afternoon
                                               << u"/srv/back/C_Acc92_4_1387-02-15_14-05.dat"_s;
    // Without a folder the slash stays, so the proposal begins with "/C_".
    QTest::newRow("no folder") << QString() << u"Acc92_4"_s << afternoon << u"/C_Acc92_4_1387-02-15_14-05.dat"_s;
    // Logged in the day before: the name carries the day it is proposed on.
    QTest::newRow("just after midnight") << u"/srv/back"_s << u"X8701"_s
                                         << QDateTime(QDate(2008, 5, 5), QTime(0, 0, 40))
                                         << u"/srv/back/C_X8701_1387-02-16_00-00.dat"_s;
}

void TestBackupWindows::proposedFileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, database);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // The login date is day 15 in each row. The midnight row expects day 16, so it fails if the
    // name takes its date from the login and not from the clock.
    CurUser.LoginDate = u"1387/02/15"_s;
    const SetClock clock(now);
    QCOMPARE(BackupNames::proposedFileName(folder, database, clock), expected);
    // The safety name has no "C_" and lies in a subfolder, but carries the same stamp. Counting
    // fields from the end picks the stamp even when the database name has an underscore: from
    // ".../C_Acc92_4_1387-02-15_14-05.dat" the last two fields are "1387-02-15" and "14-05.dat".
    QCOMPARE(BackupNames::safetyFileName(u"/srv/back"_s, database, clock),
             u"/srv/back/ZoltaBackupDef/"_s + database + u'_' + expected.section(u'_', -2, -1));
}

// The rows fix the order of the checks: system, then period, then file name. Rows with more than
// one thing missing expect the message for the earliest of them.
void TestBackupWindows::backupWindowProposesAndChecks_data()
{
    QTest::addColumn<int>("system");  // 0: none chosen
    QTest::addColumn<int>("period");  // 0: none chosen
    QTest::addColumn<bool>("emptyFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no system") << 0 << 0 << false << kNoSystem << u"SystemCB"_s;
    QTest::newRow("system chosen, period emptied") << 101 << 0 << false << kNoPeriod << u"CycleCB"_s;
    QTest::newRow("no system before empty file") << 0 << 0 << true << kNoSystem << u"SystemCB"_s;
    QTest::newRow("no period before empty file") << 201 << 0 << true << kNoPeriod << u"CycleCB"_s;
    QTest::newRow("empty file") << 101 << 1 << true << kNoFile << u"BackupFileNameEdit"_s;
    QTest::newRow("program's system needs no period")
        << 100 << 0 << true << kNoFile << u"BackupFileNameEdit"_s;
}

// First looks at the name proposed for the period shown and for another one, then triggers the
// backup with something missing. One message must come, and the focus must land on the field it
// speaks of.
void TestBackupWindows::backupWindowProposesAndChecks()
{
    QFETCH(int, system);
    QFETCH(int, period);
    QFETCH(bool, emptyFile);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    TFmBackup window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *fileEdit = window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s);
    // Shown on system 101 and its first period, with that period's proposal.
    QCOMPARE(window.combos().system()->Sys01, 101);
    QCOMPARE(window.combos().period()->Dor06, u"Acc03_1"_s);
    QCOMPARE(fileEdit->text(), backupFolder() + u"/C_Acc03_1_"_s + kStamp + u".dat"_s);
    QVERIFY(!window.findChild<QLineEdit *>(u"PasswordEdit"_s)->isVisible());

    // Another period proposes its own name.
    window.combos().choosePeriod(2);
    QCOMPARE(fileEdit->text(), backupFolder() + u"/C_Acc03_2_"_s + kStamp + u".dat"_s);

    auto *systemCB = window.findChild<QComboBox *>(u"SystemCB"_s);
    if (system == 0)
        systemCB->setCurrentIndex(-1);
    else
        window.combos().chooseSystem(system);
    // Choosing a system empties the period, even when that system was already shown. Rows with
    // period 0 rely on this: period 2 was chosen above, yet they expect the complaint about a
    // missing period.
    if (period != 0)
        window.combos().choosePeriod(period);
    // Blanks and not an empty text: a name made of spaces has to count as missing.
    if (emptyFile)
        fileEdit->setText(u"  "_s);

    action(&window, u"Select"_s)->trigger();
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, message);
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
             focus);
}

// The backup file is encrypted with its password: the backup window asks for
// it twice and refuses a mismatch before anything is written; the restore
// window asks once.
void TestBackupWindows::backupPasswordTypedTwice()
{
    // Has to precede the first window, which decides from this setting whether to show the
    // password fields.
    setBackupWithPassword(true);
    const QString file = QDir(backupFolder()).filePath(u"twice.dat"_s);
    // Removed so that its absence after the mismatch, and its presence after the matching try,
    // both come from this test.
    QFile::remove(file);
    {
        TFmBackup window(nullptr, m_messenger, m_clock, m_runner);
        window.show();
        // QApplication::focusWidget() knows only the focus of the active window, and the focus is
        // compared after the mismatch.
        QApplication::setActiveWindow(&window);
        auto *repeat = window.findChild<QLineEdit *>(u"PasswordRepeatEdit"_s);
        QVERIFY(repeat->isVisible());
        QVERIFY(window.findChild<QLabel *>(u"PasswordRepeatLabel"_s)->isVisible());
        QCOMPARE(repeat->echoMode(), QLineEdit::Password);
        window.combos().chooseSystem(101);
        window.combos().choosePeriod(1);
        window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
        window.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"secret-1"_s);
        repeat->setText(u"secret-2"_s);
        m_messenger.clear();
        action(&window, u"Select"_s)->trigger();
        QCOMPARE(m_messenger.texts(), QStringList{u"تكرار كلمه رمز صحيح نمي باشد."_s});
        QCOMPARE(m_messenger.last().caption, u"خطا"_s);
        QCOMPARE(QApplication::focusWidget(), repeat);
        QVERIFY(!QFile::exists(file));

        repeat->setText(u"secret-1"_s);
        m_messenger.clear();
        action(&window, u"Select"_s)->trigger();
        QCOMPARE(m_messenger.texts(), QStringList{kBackupDone});
        QVERIFY(QFile::exists(file));
    }
    TFmRestore restore(nullptr, m_messenger, m_clock, m_runner);
    restore.show();
    QVERIFY(restore.findChild<QLineEdit *>(u"PasswordEdit"_s)->isVisible());
    // The restore window has no such field at all, so the search returns null. The backup window
    // below does have one and merely hides it.
    QVERIFY(!restore.findChild<QLineEdit *>(u"PasswordRepeatEdit"_s));

    // Without the password setting neither field shows.
    setBackupWithPassword(false);
    TFmBackup plain(nullptr, m_messenger, m_clock, m_runner);
    plain.show();
    QVERIFY(!plain.findChild<QLineEdit *>(u"PasswordRepeatEdit"_s)->isVisible());
}

// Backs up the program's own system, for which no period is chosen, then tries two names that must
// be refused. The history list is read afterwards on the same server, so its contents follow from
// what happened in the first half.
void TestBackupWindows::backupOfCentralSystemAndHistory()
{
    setBackupWithPassword(false);
    const QString file = QDir(backupFolder()).filePath(u"central.dat"_s);
    {
        TFmBackup window(nullptr, m_messenger, m_clock, m_runner);
        window.show();
        window.combos().chooseSystem(100);
        window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
        // An empty description sends the program's own.
        window.findChild<QLineEdit *>(u"DescriptionFileNameEdit"_s)->clear();
        action(&window, u"Select"_s)->trigger();
        QCOMPARE(m_messenger.texts(), QStringList{kBackupDone});
        QCOMPARE(m_messenger.last().caption, u"پيام"_s);
        QVERIFY(QFile::exists(file));

        // A backup into a folder that does not exist fails and says why,
        // under the window's own text, the folder isolated left to right.
        window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)
            ->setText(m_root.filePath(u"پوشه گم/folder/x.dat"_s));
        action(&window, u"Select"_s)->trigger();
        QCOMPARE(m_messenger.last().text, kBackupFailed + u"\nپوشه \"\u2066"_s + m_root.filePath(u"پوشه گم/folder"_s)
                                              + u"\u2069\" وجود ندارد."_s);
        QCOMPARE(m_messenger.last().caption, u"خطا"_s);

        // A name longer than the procedures take is refused, never cut.
        const QString tooLong = QDir(backupFolder()).filePath(QString(150, u'x') + u".dat"_s);
        window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(tooLong);
        action(&window, u"Select"_s)->trigger();
        QVERIFY2(m_messenger.last().text.startsWith(kBackupFailed), qPrintable(m_messenger.describe()));
        QCOMPARE(window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->text(), tooLong);
        // Looks for the beginning of the name, so a file written under a shortened name would be
        // found as well.
        QVERIFY(QDir(backupFolder()).entryList({u"xxxx*"_s}).isEmpty());
    }

    // The history of the one database, then of every database, then of the one again.
    TFmBackupRestoreList list(nullptr, m_messenger, m_clock, m_runner);
    // Tag 0 makes the window list backups, tag 1 restores. Tag and database name are set before
    // show(), which is when the contents are expected to be there.
    list.setTag(0);
    list.setDatabaseName(u"CentralDB"_s);
    list.show();
    QCOMPARE(list.windowTitle(), u"ليست نسخه هاي پشتيبان تهيه شده"_s);
    QTableView *grid = list.findChild<QTableView *>(u"BackupDBGrid"_s);
    QVERIFY(grid->isVisible());
    QVERIFY(!list.findChild<QTableView *>(u"RestoreDBGrid"_s)->isVisible());
    QStandardItemModel *rows = list.rows();
    // Reads the model and not the view, so hidden columns can be checked too. It is evaluated anew
    // at each call, after the list has been filled again.
    auto column = [&](int c) {
        QStringList values;
        for (int r = 0; r < rows->rowCount(); ++r)
            values << rows->item(r, c)->text();
        return values;
    };
    // One row: the two refused backups above left nothing in the history.
    QCOMPARE(column(0), QStringList{u"CentralDB"_s});
    // The path stands isolated left to right in the right-to-left grid, so
    // none of its slashes moves.
    QCOMPARE(column(3), QStringList{isolated(file)});
    QCOMPARE(column(5), QStringList{u"پشتيبان ورسكاد"_s});
    QVERIFY(grid->isColumnHidden(2));

    // Gives another database a history row. Without it the list of every database would look the
    // same as the list of CentralDB alone.
    const QString other = makeBackup(101, 1);
    QVERIFY(!other.isEmpty());
    // Title 0 switches between the one database and all of them; the second click further down
    // switches back.
    list.titleClicked(0);
    QVERIFY(list.listsAllDatabases());
    QVERIFY2(column(0).contains(u"Acc03_1"_s), qPrintable(column(0).join(u',') + m_messenger.describe()));
    QVERIFY(column(0).contains(u"CentralDB"_s));
    list.titleClicked(0);
    QCOMPARE(column(0), QStringList{u"CentralDB"_s});

    // Title 1 opens the hidden column 2 at a width of 180, and title 2 hides it again. Title 4 is
    // a column that does not affect it.
    list.titleClicked(1);
    QVERIFY(!grid->isColumnHidden(2));
    QCOMPARE(grid->columnWidth(2), 180);
    list.titleClicked(2);
    QVERIFY(grid->isColumnHidden(2));
    list.titleClicked(4);
    QVERIFY(grid->isColumnHidden(2));
    // None of the refills caused by the clicks may have failed; a failure would have been reported
    // with this text.
    QVERIFY(!m_messenger.hasText(u"تهيه ليست پشتيبان شكست خورد."_s));
}

// -- restore ---------------------------------------------------------------

void TestBackupWindows::restoreChecks_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("emptyFile");
    QTest::addColumn<bool>("safetyBackup");
    // 0 means that the question is not reached, so no answer is queued for it.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("no system") << 0 << 0 << true << true << 0 << QStringList{kNoSystem};
    QTest::newRow("period emptied by the system") << 101 << 0 << false << true << 0
                                                  << QStringList{kNoPeriod};
    QTest::newRow("empty file") << 101 << 1 << true << true << 0 << QStringList{kNoFile};
    // The texts contain no question: the missing database folder is found before the user is
    // asked.
    QTest::newRow("no database folder") << 101 << 3 << false << true << 0
                                        << QStringList{kNoDatabaseFolder};
    QTest::newRow("answered no") << 101 << 1 << false << true << int(Msg::No)
                                 << QStringList{kAskRestore};
    QTest::newRow("no backup folder for the safety backup")
        << 101 << 4 << false << true << int(Msg::Yes) << QStringList{kAskRestore, kNoBackupFolder};
}

// The rows follow a restore up to the point where it is refused, in the order system, period, file
// name, database folder, question, backup folder. Afterwards nothing may have changed, whichever
// check stopped it.
void TestBackupWindows::restoreChecks()
{
    QFETCH(int, system);
    QFETCH(int, period);
    QFETCH(bool, emptyFile);
    QFETCH(bool, safetyBackup);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);

    setMarker(u"Acc03_1"_s, u"kept"_s);
    // Removed beforehand so that its absence at the end shows that this row made no safety backup.
    // Earlier tests may have left it.
    QDir(BackupNames::safetyFolder(backupFolder())).removeRecursively();
    TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    // The program's own system is not offered for a restore.
    auto *systemCB = window.findChild<QComboBox *>(u"SystemCB"_s);
    QCOMPARE(systemCB->findData(100), -1);
    // The defaults: no replacing, but a safety backup.
    QVERIFY(!window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->isChecked());
    QVERIFY(window.findChild<QCheckBox *>(u"BackupCB"_s)->isChecked());

    if (system == 0)
        systemCB->setCurrentIndex(-1);
    else
        window.combos().chooseSystem(system);
    if (period != 0)
        window.combos().choosePeriod(period);
    // A file that exists: the checks after it are what is looked at here.
    const QString file = m_root.filePath(u"checked.dat"_s);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A failing QVERIFY or QCOMPARE returns from the function at once, so the file is removed by a
    // guard and not by a last line.
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(emptyFile ? QString() : file);
    window.findChild<QCheckBox *>(u"BackupCB"_s)->setChecked(safetyBackup);
    // Queued before the trigger, because the question comes up while trigger() is still running.
    if (answer)
        m_messenger.queueAnswer(answer);

    action(&window, u"Select"_s)->trigger();
    QCOMPARE(m_messenger.texts(), texts);
    if (answer)
        QCOMPARE(m_messenger.calls(RecordingMessenger::Box::YesNo).first().caption, u"اخطار"_s);
    // Nothing was backed up, restored or started.
    QVERIFY(!QDir(BackupNames::safetyFolder(backupFolder())).exists());
    QCOMPARE(marker(u"Acc03_1"_s), u"kept"_s);
    QVERIFY(m_runner.starts.isEmpty());
}

// Uses two marker values to keep two states apart: the file holds "in the file" and the database
// holds "before the restore". Afterwards the safety backup must contain the second and the
// database the first, which fails if the safety backup is taken after the swap.
void TestBackupWindows::restoreMakesSafetyBackupFirstAndStartsTools()
{
    setMarker(u"Acc03_1"_s, u"in the file"_s);
    const QString file = makeBackup(101, 1);
    QVERIFY(!file.isEmpty());
    setMarker(u"Acc03_1"_s, u"before the restore"_s);
    // The same clock that the window gets makes this name predictable. A file left by an earlier
    // test would have the same name and could stand in for a backup that was not made.
    const QString safety = BackupNames::safetyFileName(backupFolder(), u"Acc03_1"_s, m_clock);
    QFile::remove(safety);
    m_messenger.clear();

    TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    QStringList steps;
    // The connections are made before the trigger; the signals come during the work and are
    // recorded in one list, so that their order can be compared.
    BackupRestore &logic = window.logic();
    connect(&logic, &BackupRestore::copyWaitShown, this, [&] { steps << u"copy+"_s; });
    connect(&logic, &BackupRestore::copyWaitHidden, this, [&] { steps << u"copy-"_s; });
    connect(&logic, &BackupRestore::checkWaitShown, this, [&] { steps << u"check+"_s; });
    connect(&logic, &BackupRestore::checkWaitHidden, this, [&] { steps << u"check-"_s; });
    connect(&logic, &BackupRestore::toolsWaitShown, this, [&] { steps << u"tools+"_s; });
    connect(&logic, &BackupRestore::toolsWaitHidden, this, [&] { steps << u"tools-"_s; });

    window.combos().chooseSystem(101);
    window.combos().choosePeriod(1);
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
    window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->setChecked(true);
    m_messenger.queueAnswer(Msg::Yes);
    action(&window, u"Select"_s)->trigger();

    QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, kBackupDone, kRestoreDone}));
    QCOMPARE(m_messenger.last().caption, u"پيام"_s);
    // The file is checked first; the safety backup runs beside the restore
    // and is complete before the period's database is replaced.
    QCOMPARE(steps, (QStringList{u"check+"_s, u"check-"_s, u"copy+"_s, u"copy-"_s, u"tools+"_s, u"tools-"_s}));
    QVERIFY(dumpText(safety).contains(u"before the restore"_s));
    QCOMPARE(marker(u"Acc03_1"_s), u"in the file"_s);
    QCOMPARE(window.logic().lastSafetyBackup(), safety);

    // The tools program of the program's folder, by argument list: the access
    // code, action 1, the database and the period's name.
    QCOMPARE(m_runner.starts.size(), 1);
    // InstallSettings works out the path from the program folder in CurUser.AppPath. The next line
    // checks on its own that the result lies directly in that folder.
    QCOMPARE(m_runner.starts[0].program, InstallSettings(CurUser.AppPath).toolsProgram());
    QCOMPARE(QFileInfo(m_runner.starts[0].program).absolutePath(), QDir(m_root.path()).absolutePath());
    QCOMPARE(m_runner.starts[0].arguments,
             (QStringList{u"TEST-CODE"_s, u"1"_s, u"Acc03_1"_s, u"دوره اول"_s}));

    // The restore is in the history, under the restore window's list.
    TFmBackupRestoreList list(nullptr, m_messenger, m_clock, m_runner);
    // Tag 1 is the list of restores, which has its own title and its own grid.
    list.setTag(1);
    list.setDatabaseName(u"Acc03_1"_s);
    list.show();
    QCOMPARE(list.windowTitle(), u"ليست نسخه هاي بازيابي شده"_s);
    QVERIFY(list.findChild<QTableView *>(u"RestoreDBGrid"_s)->isVisible());
    QVERIFY(list.rows()->rowCount() >= 1);
    QCOMPARE(list.rows()->item(0, 0)->text(), u"Acc03_1"_s);
}

// Each row backs up period 1 and restores it into period 1 or 2, with one thing varied: replacing,
// the password, or a foreign session. The message and the marker are both checked, so a success
// message over an unchanged database would fail.
void TestBackupWindows::restoreOutcomes_data()
{
    QTest::addColumn<int>("sourcePeriod");
    QTest::addColumn<int>("targetPeriod");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("withPassword");
    QTest::addColumn<QString>("password");      // of the backup
    QTest::addColumn<QString>("typed");         // typed for the restore
    // An open session in the target database is enough for the restore to be refused, whether or
    // not replacing is ticked.
    QTest::addColumn<bool>("holdConnection");   // another session in the target
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restored");

    QTest::newRow("replace into the same database") << 1 << 1 << true << false << QString()
                                                    << QString() << false << kRestoreDone << true;
    QTest::newRow("without replace into the same database")
        << 1 << 1 << false << false << QString() << QString() << false << kRestoreDone << true;
    // Flag 7 refuses a database of another name than the one in the file; flag 5 replaces it.
    QTest::newRow("without replace into another database")
        << 1 << 2 << false << false << QString() << QString() << false << kRestoreFailed << false;
    QTest::newRow("replace into another database")
        << 1 << 2 << true << false << QString() << QString() << false << kRestoreDone << true;
    QTest::newRow("right password") << 1 << 1 << true << true << u"geheim-1"_s << u"geheim-1"_s
                                    << false << kRestoreDone << true;
    // A wrong password and a missing one give the same message, the one that asks to check the
    // password.
    QTest::newRow("wrong password") << 1 << 1 << true << true << u"geheim-1"_s << u"geheim-2"_s
                                    << false << kUnreadable << false;
    QTest::newRow("no password for an encrypted file")
        << 1 << 1 << true << true << u"geheim-1"_s << QString() << false << kUnreadable << false;
    // The file was made without a password, so whatever is typed for the restore does no harm.
    QTest::newRow("plain file read by the password variant")
        << 1 << 1 << true << true << QString() << u"anything"_s << false << kRestoreDone << true;
    QTest::newRow("in use, replace") << 1 << 1 << true << false << QString() << QString() << true
                                     << kInUse << false;
    QTest::newRow("in use, without replace") << 1 << 1 << false << false << QString() << QString()
                                             << true << kInUse << false;
}

void TestBackupWindows::restoreOutcomes()
{
    QFETCH(int, sourcePeriod);
    QFETCH(int, targetPeriod);
    QFETCH(bool, replace);
    QFETCH(bool, withPassword);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, holdConnection);
    QFETCH(QString, message);
    QFETCH(bool, restored);

    const QString source = u"Acc03_%1"_s.arg(sourcePeriod);
    const QString target = u"Acc03_%1"_s.arg(targetPeriod);
    setBackupWithPassword(withPassword);
    setMarker(source, u"from the file"_s);
    const QString file = makeBackup(101, sourcePeriod, password);
    QVERIFY(!file.isEmpty());
    // Set after the backup was made. For period 1, source and target are the same database, and
    // without this line it would show "from the file" whether or not the restore worked.
    setMarker(target, u"as it was"_s);
    m_messenger.clear();

    QSqlDatabase other;
    // The connection has to stay open through the whole restore, so its handle is declared outside
    // the window's scope.
    if (holdConnection) {
        other = TestServer::instance().connect(u"other-session"_s, target);
        QVERIFY(other.isOpen());
    }
    {
        TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
        window.show();
        QCOMPARE(window.findChild<QLineEdit *>(u"PasswordEdit"_s)->isVisible(), withPassword);
        QCOMPARE(window.findChild<QLabel *>(u"PasswordLabel"_s)->isVisible(), withPassword);
        window.combos().chooseSystem(101);
        window.combos().choosePeriod(targetPeriod);
        window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
        window.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(typed);
        window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->setChecked(replace);
        // Without a safety backup the messages are just the question and the outcome.
        window.findChild<QCheckBox *>(u"BackupCB"_s)->setChecked(false);
        m_messenger.queueAnswer(Msg::Yes);
        action(&window, u"Select"_s)->trigger();
    }
    // Closed before the comparisons. A failing comparison returns at once, and the session left
    // behind would then make later restores into this database fail as being in use.
    if (holdConnection) {
        other = QSqlDatabase();
        Pg::close(u"other-session"_s);
    }

    QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, message}));
    QCOMPARE(m_messenger.last().caption, restored ? u"پيام"_s : u"خطا"_s);
    QCOMPARE(marker(target), restored ? u"from the file"_s : u"as it was"_s);
    QCOMPARE(m_runner.starts.size(), restored ? 1 : 0);
    // mid(2) skips the access code and the action number and leaves the database and the name of
    // the target period. For a restore of period 1 into period 2 these must be Acc03_2 and its
    // name, not those of the source.
    if (restored)
        QCOMPARE(m_runner.starts[0].arguments.mid(2), (QStringList{target, targetPeriod == 1
                                                                                ? u"دوره اول"_s
                                                                                : u"دوره دوم"_s}));
    // The password never reaches the tools program.
    for (const auto &start : std::as_const(m_runner.starts))
        QVERIFY(password.isEmpty() || !start.arguments.contains(password));
}

// Replacing is ticked, and with that a file of Acc03_1 may go into Acc03_2, as restoreOutcomes()
// shows. A file of system 201 is still refused for system 101.
void TestBackupWindows::restoreRefusesFileOfAnotherSystem()
{
    setMarker(u"Acc03_1"_s, u"untouched"_s);
    const QString file = makeBackup(201, 1);
    QVERIFY(!file.isEmpty());
    // Removed first, so that the file found at the end was made by this restore.
    const QString safety = BackupNames::safetyFileName(backupFolder(), u"Acc03_1"_s, m_clock);
    QFile::remove(safety);
    m_messenger.clear();

    TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    window.combos().chooseSystem(101);
    window.combos().choosePeriod(1);
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
    window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->setChecked(true);
    m_messenger.queueAnswer(Msg::Yes);
    action(&window, u"Select"_s)->trigger();

    QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, kBackupDone, kWrongFile}));
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(marker(u"Acc03_1"_s), u"untouched"_s);
    // The safety backup made before the check stays.
    QVERIFY(QFile::exists(safety));
    QVERIFY(m_runner.starts.isEmpty());
}

// A file that cannot be restored is refused before anything is made: no
// safety backup, and a message that says what is wrong with the file (no
// word of a password for a file that has none).
void TestBackupWindows::restoreRefusesFileThatIsNoBackup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file") << u"text"_s << kNotBackup;
    QTest::newRow("an empty file") << u"empty"_s << kNotBackup;
    QTest::newRow("a folder") << u"folder"_s << kNotBackup;
    QTest::newRow("a missing file") << u"missing"_s << kCannotOpen;
    // Half of a real archive: its beginning is readable, so it gets further than the other rows.
    QTest::newRow("a backup cut short") << u"cut"_s << kDamaged;
}

// Makes the bad file for the row, tries to restore it and checks how far the restore went: no
// question for a missing file, no safety backup for one that is plainly no backup, and a safety
// backup for one that proves damaged later on.
void TestBackupWindows::restoreRefusesFileThatIsNoBackup()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    setMarker(u"Acc03_1"_s, u"untouched"_s);
    const QString file = m_root.filePath(u"not a backup/"_s + kind + u".dat"_s);
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // The folder itself bears the file's name, so the path exists but cannot be read as a file.
    if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind != u"missing"_s) {
        // Opening for writing already creates the file, which is all the empty row needs. The row
        // for the cut backup also passes here and fills the file further down.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (kind == u"text"_s)
            f.write("Name,Amount\nrent,535.17\n");
    }
    // Removes the parent folder with whatever the row put there, also when a check returns early.
    const auto removeFile = qScopeGuard([&] { QDir(QFileInfo(file).absolutePath()).removeRecursively(); });
    if (kind == u"cut"_s) {
        // The archive's header is whole, its data is not.
        const QString whole = makeBackup(101, 1);
        QVERIFY(!whole.isEmpty());
        // Copies the first half of the backup. Both files are closed at the end of this block, so
        // the buffered output is on disk before the restore window reads it.
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(in.read(in.size() / 2));
    }
    const QString safety = BackupNames::safetyFileName(backupFolder(), u"Acc03_1"_s, m_clock);
    QFile::remove(safety);
    m_messenger.clear();

    TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    window.combos().chooseSystem(101);
    window.combos().choosePeriod(1);
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
    window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->setChecked(true);
    QVERIFY(window.findChild<QCheckBox *>(u"BackupCB"_s)->isChecked());
    m_messenger.queueAnswer(Msg::Yes);
    action(&window, u"Select"_s)->trigger();

    if (kind == u"cut"_s) {
        // Its header passes the check: the restore itself finds the damage,
        // after the safety backup it asked for.
        QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, kBackupDone, message.arg(quoted(file))}));
        QFile::remove(safety);
    } else if (kind == u"missing"_s) {
        // Said before the question, which is not asked.
        QCOMPARE(m_messenger.texts(), (QStringList{message.arg(quoted(file))}));
    } else {
        QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, message.arg(quoted(file))}));
        QVERIFY(!QFile::exists(safety));
        // The window's logic must agree with the disk: it may not name a safety backup that was
        // not made.
        QVERIFY(window.logic().lastSafetyBackup().isEmpty());
    }
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(marker(u"Acc03_1"_s), u"untouched"_s);
    QVERIFY(m_runner.starts.isEmpty());
}

// The safety backup runs beside the restore; when it fails, the restore is
// cancelled before its swap and the period's database stays as it was.
void TestBackupWindows::failedSafetyBackupCancelsRestore()
{
    setMarker(u"Acc03_2"_s, u"in the file"_s);
    const QString file = makeBackup(101, 2);
    QVERIFY(!file.isEmpty());
    setMarker(u"Acc03_2"_s, u"as it was"_s);
    // A folder where the safety backup's file would go: it cannot be written.
    const QString safety = BackupNames::safetyFileName(backupFolder(), u"Acc03_2"_s, m_clock);
    QFile::remove(safety);
    // A folder at exactly the path of the file. Writing there fails whatever the account's rights
    // are, also for root, where taking away write permission would not help.
    QVERIFY(QDir().mkpath(safety));
    m_messenger.clear();

    TFmRestore window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    window.combos().chooseSystem(101);
    window.combos().choosePeriod(2);
    window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
    window.findChild<QCheckBox *>(u"ReplaceCheckBox"_s)->setChecked(true);
    m_messenger.queueAnswer(Msg::Yes);
    action(&window, u"Select"_s)->trigger();
    // Removed before the comparisons, which may return early.
    // longWorkKeepsWindowAliveWithoutInput() makes a safety backup of the same database under the
    // same name and would fail on a folder left here.
    QDir(safety).removeRecursively();

    QCOMPARE(m_messenger.texts(), (QStringList{kAskRestore, kBackupFailed}));
    QCOMPARE(marker(u"Acc03_2"_s), u"as it was"_s);
    QVERIFY(m_runner.starts.isEmpty());
    QString out;
    // The restore works in a database whose name begins with "varskad_"; after the cancelled run
    // none may be left. The backslash makes the underscore a plain character, since LIKE takes a
    // bare one for any character.
    QVERIFY(TestServer::instance().psql(u"postgres"_s,
                                        u"SELECT count(*) FROM pg_database WHERE datname LIKE 'varskad\\_%'"_s, &out));
    QCOMPARE(out.trimmed(), u"0"_s);
}

// -- re-index --------------------------------------------------------------

void TestBackupWindows::reindex_data()
{
    QTest::addColumn<int>("period"); // 0: none chosen
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("holdConnection");
    // "?" stands for the question, which reindex() puts in before comparing.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("tables");
    // By name, ketab falls between kala and marker. The row expects labels for kala and ketab but
    // none for marker, which shows that the run reached the failing table and stopped there.
    QTest::addColumn<bool>("brokenTable"); // a table between the two whose index cannot be rebuilt

    QTest::newRow("runs over every table") << 1 << int(Msg::Yes) << false
                                           << QStringList{u"?"_s, kReindexDone}
                                           << QStringList{u"kala"_s, u"marker"_s} << false;
    QTest::newRow("no period") << 0 << 0 << false << QStringList{kNoPeriod} << QStringList{} << false;
    QTest::newRow("answered no") << 1 << int(Msg::No) << false << QStringList{u"?"_s}
                                 << QStringList{} << false;
    QTest::newRow("in use") << 1 << int(Msg::Yes) << true << QStringList{u"?"_s, kReindexInUse}
                            << QStringList{} << false;
    // The failing table stops the run: the tables after it are left, the
    // failure shows, and the database is given back.
    QTest::newRow("one table fails") << 1 << int(Msg::Yes) << false << QStringList{u"?"_s, kReindexFailed}
                                     << QStringList{u"kala"_s, u"ketab"_s} << true;
}

// Takes the wait labels as the record of the tables that were reached, and the messages as the
// outcome.
void TestBackupWindows::reindex()
{
    QFETCH(int, period);
    QFETCH(int, answer);
    QFETCH(bool, holdConnection);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, tables);
    QFETCH(bool, brokenTable);
    const QString question = u"آيـا بازسازي ايندكس هاي دوره انتخاب شده انجام شود ؟"_s;
    // The function compares the start of the running statement with REINDEX. Creating the index
    // runs it under a statement that begins with CREATE, so it just returns its argument; a
    // rebuild raises the exception. PostgreSQL accepts only IMMUTABLE functions in an index, hence
    // that word.
    if (brokenTable) {
        // An index whose expression fails when it is rebuilt (and only then).
        QVERIFY(TestServer::instance().psql(u"Acc03_1"_s, uR"(
            CREATE FUNCTION dbo.ketab_key(v integer) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $$
            BEGIN
                IF current_query() ILIKE 'REINDEX%' THEN
                    RAISE EXCEPTION 'the index of ketab cannot be rebuilt';
                END IF;
                RETURN v;
            END $$;
            CREATE TABLE dbo.ketab (v integer);
            INSERT INTO dbo.ketab VALUES (1);
            CREATE INDEX ketab_key ON dbo.ketab (dbo.ketab_key(v));)"_s));
    }
    // Acc03_1 is used by later tests. With ketab left in it, the re-index in
    // longWorkKeepsWindowAliveWithoutInput() would end in a failure message.
    const auto dropBroken = qScopeGuard([brokenTable] {
        if (brokenTable)
            TestServer::instance().psql(u"Acc03_1"_s,
                                        u"DROP TABLE dbo.ketab; DROP FUNCTION dbo.ketab_key(integer);"_s);
    });
    // The pattern matches an entry that is nothing but "?", so the other messages stay as they
    // are.
    texts.replaceInStrings(QRegularExpression(u"^\\?$"_s), question);

    QSqlDatabase other;
    if (holdConnection) {
        other = TestServer::instance().connect(u"other-session"_s, u"Acc03_1"_s);
        QVERIFY(other.isOpen());
    }
    TFmReindex window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    // Shown on the first system and its first period.
    QCOMPARE(window.combos().system()->Sys01, 101);
    QCOMPARE(window.combos().period()->Dor02, 1);
    // Choosing the system again empties the period that the window had filled in by itself.
    if (period == 0)
        window.combos().chooseSystem(101);
    if (answer)
        m_messenger.queueAnswer(answer);

    QStringList labels;
    // An empty label is no table, so it is left out of the record.
    connect(&window.logic(), &Reindex::waitLabelChanged, this, [&](const QString &label) {
        if (!label.isEmpty())
            labels << label;
    });
    action(&window, u"Select"_s)->trigger();
    // The second session ends before the comparisons, so that a failing one does not leave the
    // database in use for the tests that follow.
    if (holdConnection) {
        other = QSqlDatabase();
        Pg::close(u"other-session"_s);
    }
    QCOMPARE(m_messenger.texts(), texts);
    // Compared in lower case and sorted, so neither the spelling of the labels nor the order of
    // the tables is checked, just which tables were reached.
    QStringList lowered;
    for (const QString &l : std::as_const(labels))
        lowered << l.toLower();
    lowered.sort();
    QCOMPARE(lowered, tables);
    if (brokenTable) {
        // Given back: another session may use the period again.
        QSqlDatabase after = TestServer::instance().connect(u"after-reindex"_s, u"Acc03_1"_s);
        QVERIFY(after.isOpen());
        after = QSqlDatabase();
        Pg::close(u"after-reindex"_s);
    }
}

// A restore (with its safety backup) and a re-index run off the window's
// thread: a timer of the test fires again and again meanwhile, and a click on
// the window's buttons does nothing until the work has ended.
void TestBackupWindows::longWorkKeepsWindowAliveWithoutInput_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("restore") << u"restore"_s;
    QTest::newRow("re-index") << u"reindex"_s;
}

void TestBackupWindows::longWorkKeepsWindowAliveWithoutInput()
{
    QFETCH(QString, work);
    // Held as a plain dialog, since the two windows share the rest of the test. The calls that
    // need the real type, such as combos(), are made before the pointer is moved here.
    std::unique_ptr<QDialog> window;
    QStringList expected;
    if (work == u"restore"_s) {
        const QString file = makeBackup(101, 2);
        QVERIFY(!file.isEmpty());
        m_messenger.clear();
        auto restore = std::make_unique<TFmRestore>(nullptr, m_messenger, m_clock, m_runner);
        restore->show();
        restore->combos().chooseSystem(101);
        restore->combos().choosePeriod(2);
        restore->findChild<QLineEdit *>(u"BackupFileNameEdit"_s)->setText(file);
        expected = {kAskRestore, kBackupDone, kRestoreDone};
        window = std::move(restore);
    } else {
        auto reindex = std::make_unique<TFmReindex>(nullptr, m_messenger, m_clock, m_runner);
        reindex->show();
        expected = {u"آيـا بازسازي ايندكس هاي دوره انتخاب شده انجام شود ؟"_s, kReindexDone};
        window = std::move(reindex);
    }
    m_messenger.queueAnswer(Msg::Yes);

    int ticksWhileBusy = 0;
    int selects = 0;
    // Counts how often the action fires. The trigger() below accounts for one; a click that got
    // through during the work would add another.
    connect(action(window.get(), u"Select"_s), &QAction::triggered, this, [&] { ++selects; });
    QTimer timer;
    timer.setInterval(1);
    // Fires on the window's thread, so it runs during the work only if that thread still handles
    // events. A disabled window is the sign that work is going on, and ticks outside that time are
    // ignored.
    connect(&timer, &QTimer::timeout, this, [&] {
        if (window->isEnabled())
            return;
        ++ticksWhileBusy;
        // Clicks on "select" and "exit" while the work runs.
        for (const char *name : {"SelectBitBtn", "ExitBitBtn"}) {
            if (auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(name)))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    timer.start();
    // Returns after the work has ended, so the ticks counted by then belong to the time between
    // the two timer calls.
    action(window.get(), u"Select"_s)->trigger();
    timer.stop();

    // Two ticks show that events were handled more than once. The real number depends on the speed
    // of the machine, so nothing larger is asked for.
    QVERIFY2(ticksWhileBusy >= 2, qPrintable(QString::number(ticksWhileBusy)));
    QCOMPARE(selects, 1);
    // Still visible means that the clicks on the exit button did not close the window; enabled
    // means that it takes input again.
    QVERIFY(window->isVisible());
    QVERIFY(window->isEnabled());
    QCOMPARE(m_messenger.texts(), expected);
}

void TestBackupWindows::historyFailures_data()
{
    // The same tag as in the other tests: 0 reads the backups, 1 the restores, each with its own
    // table and failure text.
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    QTest::newRow("backups") << 0 << u"backupset"_s << u"تهيه ليست پشتيبان شكست خورد."_s;
    QTest::newRow("restores") << 1 << u"restorehistory"_s << u"تهيه ليست بازيابي پشتيبان شكست خورد."_s;
}

// A history that cannot be read says so in the list's own words and leaves
// the list empty.
void TestBackupWindows::historyFailures()
{
    QFETCH(int, tag);
    QFETCH(QString, table);
    QFETCH(QString, text);
    // Renaming the table makes the list's query fail while the connection stays good. For tag 0,
    // msdb.backupset becomes msdb.backupset_away.
    QVERIFY(TestServer::instance().psql(u"CentralDB"_s,
                                        u"ALTER TABLE msdb.%1 RENAME TO %1_away"_s.arg(table)));
    // The history tables serve the whole run, so the old name has to come back even when a check
    // below returns early.
    const auto putBack = qScopeGuard([table] {
        TestServer::instance().psql(u"CentralDB"_s, u"ALTER TABLE msdb.%1_away RENAME TO %1"_s.arg(table));
    });

    TFmBackupRestoreList list(nullptr, m_messenger, m_clock, m_runner);
    list.setTag(tag);
    list.setDatabaseName(u"Acc03_1"_s);
    list.show();
    QCOMPARE(m_messenger.texts(), QStringList{text});
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(list.rows()->rowCount(), 0);
}

// -- server connections ----------------------------------------------------

void TestBackupWindows::monitorEndsProcesses_data()
{
    QTest::addColumn<bool>("deleteRight");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("ended");

    const QString ask = u"آيا از قطع ارتباط اين پردازش با سرور اطمينان داريد ؟"_s;
    QTest::newRow("another session ended") << true << false << int(Msg::Yes) << QStringList{ask}
                                           << true;
    QTest::newRow("answered no") << true << false << int(Msg::No) << QStringList{ask} << false;
    // An answer is queued but no text expected: without the right the question is not even asked.
    QTest::newRow("without the delete right") << false << false << int(Msg::Yes) << QStringList{}
                                              << false;
    // The refusal comes after the question. Ending this session would cut the program's own
    // connection.
    QTest::newRow("own session asked, then refused") << true << true << int(Msg::Yes)
                                                     << QStringList{ask, kKillFailed} << false;
    QTest::newRow("own session, answered no") << true << true << int(Msg::No) << QStringList{ask}
                                              << false;
}

// Opens a second session as the victim and finds it in the list by its process id. Whether it
// ended is checked twice: in the refreshed list and by a query over the session itself.
void TestBackupWindows::monitorEndsProcesses()
{
    QFETCH(bool, deleteRight);
    QFETCH(bool, own);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, ended);

    // The row of rights that counts for this window is 8, while the window sets CurMenu to 9.
    CurUser.Rights[8][int(Right::View)] = 1;
    CurUser.Rights[8][int(Right::Delete)] = deleteRight ? 1 : 0;
    QSqlDatabase other = TestServer::instance().connect(u"second"_s, u"Acc03_2"_s);
    QVERIFY(other.isOpen());
    // The server's id for this session, which is what the list shows as the process to end. The
    // query goes out of scope right after, so it holds nothing on the connection.
    int otherPid = 0;
    {
        QSqlQuery q(other);
        QVERIFY(q.exec(u"SELECT pg_backend_pid()"_s) && q.next());
        otherPid = q.value(0).toInt();
    }
    int ownPid = 0;
    {
        QSqlQuery q(m_dm->CentralAdoConnection());
        QVERIFY(q.exec(u"SELECT pg_backend_pid()"_s) && q.next());
        ownPid = q.value(0).toInt();
    }

    TFmManageServer window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    QCOMPARE(CurMenu, 9);
    ServerProcessModel &model = window.connections().model();
    const int otherRow = model.rowOfPid(otherPid);
    QVERIFY(otherRow >= 0);
    QCOMPARE(model.text(otherRow, u"dbname"_s), u"Acc03_2"_s);
    // The program's own session is listed too; the rows that try to end it depend on that.
    QVERIFY(model.rowOfPid(ownPid) >= 0);
    // The state in Persian words, not the server's "idle" and "active".
    const int statusColumn = int(std::find_if(ServerProcessModel::columns().cbegin(), ServerProcessModel::columns().cend(),
                                              [](const auto &c) { return c.field == u"status"_s; })
                                 - ServerProcessModel::columns().cbegin());
    QCOMPARE(model.index(otherRow, statusColumn).data().toString(), u"بيكار"_s);
    // The program's own session shows as running because the list is read over that same
    // connection, so its query is active at that moment.
    QCOMPARE(model.text(model.rowOfPid(ownPid), u"status"_s), u"در حال اجرا"_s);
    QVERIFY(m_messenger.isEmpty());

    const int target = own ? ownPid : otherPid;
    // Rows are looked up by process id because their place in the list is not fixed. The label
    // below then shows the database of the current row.
    window.setCurrentRow(model.rowOfPid(target));
    QCOMPARE(window.findChild<QLabel *>(u"DBText3"_s)->text(),
             own ? u"CentralDB"_s : u"Acc03_2"_s);
    m_messenger.queueAnswer(answer);
    action(&window, u"KillAction"_s)->trigger();

    QCOMPARE(m_messenger.texts(), texts);
    QCOMPARE(model.rowOfPid(target) < 0, ended);
    QSqlQuery probe(other);
    // A query on an ended session fails, so the result of exec() is the opposite of "ended".
    QCOMPARE(probe.exec(u"SELECT 1"_s), !ended);
    QSqlQuery mine(m_dm->CentralAdoConnection());
    // The program's own connection must go on working in each row, also after the attempt to end
    // it.
    QVERIFY(mine.exec(u"SELECT 1"_s));
    // Both the handle and the query refer to the connection, so both are let go before it is
    // closed by name.
    other = QSqlDatabase();
    probe = QSqlQuery();
    Pg::close(u"second"_s);

    // The refreshed list keeps its columns.
    action(&window, u"RefreshAction"_s)->trigger();
    QCOMPARE(window.findChild<QTableView *>(u"ClientDataSetGrid1"_s)->model()->columnCount(), 21);
}

// The server's own processes (checkpointer, WAL writer, autovacuum launcher)
// are not sessions that anyone can end: the list holds client sessions.
void TestBackupWindows::monitorListsClientSessionsOnly()
{
    CurUser.Rights[8][int(Right::View)] = 1;
    CurUser.Rights[8][int(Right::Delete)] = 1;
    // What the server says of its processes, by process id, taken before the window reads its
    // list.
    QHash<int, QString> kinds;
    {
        QSqlQuery q(m_dm->CentralAdoConnection());
        QVERIFY(q.exec(u"SELECT pid, backend_type FROM pg_stat_activity"_s));
        while (q.next())
            kinds.insert(q.value(0).toInt(), q.value(1).toString());
    }
    // Makes sure that the look above contains at least one process of the server itself. Without
    // one, the last loop would have nothing to check and would pass without proving anything.
    QVERIFY2(kinds.values().contains(u"checkpointer"_s), "the server shows no checkpointer");

    TFmManageServer window(nullptr, m_messenger, m_clock, m_runner);
    window.show();
    ServerProcessModel &model = window.connections().model();
    QVERIFY(model.rowCount() > 0);
    for (int row = 0; row < model.rowCount(); ++row) {
        const int pid = model.row(row).spid;
        // A session that started after the look above is a client's too.
        QVERIFY2(kinds.value(pid, u"client backend"_s) == u"client backend"_s,
                 qPrintable(u"listed: %1 (%2)"_s.arg(pid).arg(kinds.value(pid))));
    }
    // The other direction: the processes seen above that are no client sessions must be missing
    // from the list.
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (it.value() != u"client backend"_s)
            QVERIFY2(model.rowOfPid(it.key()) < 0, qPrintable(it.value()));
    }
    QVERIFY(m_messenger.isEmpty());
}

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
