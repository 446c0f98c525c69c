// The protection window's ways out: the rights copy popup, and the main
// window, whose commands follow the grants made here at the next login. The
// first administrator grants itself the periods and backup tools and opens
// those windows.
#include "recordingmessenger.h"
#include "testserver.h"

#include "app/mainfm.h"
#include "app/toolwindows.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "protection/gui/fmtakhsis.h"
#include "protection/gui/userfm.h"
#include "protection/protectioneditors.h"
#include "protection/rightscopy.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/rightcode.h"
#include "users/firstadmin.h"
#include "users/login.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Protection;

namespace {

// Checks the granting of menu rights at two levels: the copy routine run directly against the test
// database, and the windows that lead to it, driven through widgets found by object name. Each
// test starts from four users and emptied rights tables, and most then open the program's own
// connection through the global CentralDm, which cleanup deletes. Results are read back over a
// separate connection, and message texts are taken from a recording messenger. Windows that block
// their caller are handled by a callback that must be queued before the action that opens them.
const QString kNotFound = u"كد كاربر پيدا نشد."_s;
const QString kEnterCode = u"كد شناسـايي را وارد كنيد."_s;

// Lets the windows be built without starting a program: run() gives back a default result and
// startDetached() reports success while leaving the process id untouched.
class NoProcesses final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

// Runs fn on the next modal window of type T once it is up.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    // Queue this before the statement that opens the window. That statement blocks in the window's
    // own event loop, and the zero timer fires inside it. fn is copied into the timer's lambda,
    // but whatever fn captures by reference must live until the window closes.
    QTimer::singleShot(0, qApp, [fn] {
        // A failure here returns from the lambda only: fn is then not run and the calling test
        // goes on. The retry also covers a T opened from another modal window, which stays the
        // active one until T is up.
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        T *window = qobject_cast<T *>(QApplication::activeModalWidget());
        // Window shortcuts need the window active, which offscreen does not do.
        QApplication::setActiveWindow(window);
        fn(window);
    });
}

} // namespace

// Qt Test calls the private slots in the order they are declared, with init and cleanup around
// each test and each data row. The messenger and the runner are members, so they outlive the
// windows and the CentralDm that are given references to them.
class TestProtectionPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void grantAllOfTickedKinds();
    void copyFromSourceUser();
    void rightsCopyWindow();
    void rightsCopyLooksUpOnEveryExit_data();
    void rightsCopyLooksUpOnEveryExit();
    void rightsCopyFromProtectionWindow();
    void firstAdministratorGrantsItselfTools();

private:
    QSqlQuery sql(const QString &text);
    int count(const QString &text);
    QVariant value(const QString &text);
    void addUser(int code, const QString &family, const QString &name, const QString &loginId);
    void connectProgram();
    bool login(const QString &loginId);

    QTemporaryDir m_dir;
    // Ends in a slash, and goes in that form both to CurUser.AppPath and to the login check.
    QString m_appPath;
    RecordingMessenger m_messenger;
    NoProcesses m_runner;
    QSqlDatabase m_db;
};

void TestProtectionPaths::initTestCase()
{
    // Set before the program code runs, so that configuration look-ups which follow this variable
    // land in the temporary folder and not in the home of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_dir.filePath(u"prog"_s)));
    m_appPath = m_dir.filePath(u"prog"_s) + u'/';
    m_db = TestServer::instance().connect(u"test"_s);
    QVERIFY(m_db.isOpen());
}

void TestProtectionPaths::init()
{
    m_messenger.clear();
    // CurUser is global: without the reset, the rights and user code set by one test would carry
    // over into the next.
    CurUser = TCurUser();
    ClearTerminateRequest();
    // Users is emptied last, after UserSys and UserTool, whose rows carry user codes.
    for (const QString &table : {u"DUsers"_s, u"UserTool"_s, u"UserSys"_s, u"Users"_s})
        sql(u"DELETE FROM "_s + table);
    addUser(1, u"احمدي"_s, u"علي"_s, u"ali"_s);
    addUser(2, u"كريمي"_s, u"مريم"_s, u"maryam"_s);
    addUser(3, u"رضايي"_s, u"حسن"_s, u"hasan"_s);
    // The user without a family name is there for the look-ups that must answer "not found"
    // although the code exists.
    addUser(4, QString(), u"بي نام"_s, u"noname"_s);
}

// Also runs after a failed test. The pointer is set back to null because a test that creates no
// CentralDm would otherwise have the old one deleted a second time; deleting null does nothing.
void TestProtectionPaths::cleanup()
{
    delete CentralDm;
    CentralDm = nullptr;
    ClearTerminateRequest();
}

// A failing statement does not stop the test: it prints a warning and returns a query without
// rows, which value() turns into an invalid QVariant and count() into 0.
QSqlQuery TestProtectionPaths::sql(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        qWarning("%s: %s", qPrintable(text), qPrintable(q.lastError().text()));
    return q;
}

// Takes everything that follows FROM, so the table name comes first and a condition may follow, as
// in "UserTool WHERE Utl02 = 2".
int TestProtectionPaths::count(const QString &text)
{
    return value(u"SELECT count(*) FROM "_s + text).toInt();
}

QVariant TestProtectionPaths::value(const QString &text)
{
    QSqlQuery q = sql(text);
    return q.next() ? q.value(0) : QVariant();
}

void TestProtectionPaths::addUser(int userCode, const QString &family, const QString &name, const QString &loginId)
{
    QSqlQuery q(m_db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use04, Use06, Use09) VALUES (?, ?, ?, ?, 0, ?)"_s);
    q.addBindValue(userCode);
    // An empty family is stored as a typed NULL, not as an empty string.
    q.addBindValue(family.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(family));
    q.addBindValue(name);
    // Every user gets the password that login() passes to the check, so the two must change
    // together.
    q.addBindValue(PasswordCode(u"pw"_s));
    q.addBindValue(loginId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// Fills CurUser before the connection calls, which take no arguments of their own. Call it once
// per test: a second call would overwrite the CentralDm pointer and leak the first object. A
// failed check leaves only this helper, not the test that called it.
void TestProtectionPaths::connectProgram()
{
    CurUser.AppPath = m_appPath;
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    CurUser.UserCode = 1;
    CurUser.LoginDate = u"1403/02/15"_s;
    CentralDm = new TCentralDm(m_messenger);
    QVERIFY(CentralDm->ConnectCentralDb());
    QVERIFY(CentralDm->RunSqlConfig());
}

bool TestProtectionPaths::login(const QString &loginId)
{
    LoginCheck check(m_messenger, SystemClock::instance(), {});
    return check.run(loginId, u"pw"_s, m_appPath, loginId).accepted;
}

void TestProtectionPaths::grantAllOfTickedKinds()
{
    connectProgram();
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 2)"_s);
    // A menu item already held keeps its rights, whatever the grant gives.
    sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) VALUES (101, 2, 1, 1, 0, 0, 0, 0)"_s);

    // System 101, receiving user 2, the ticked kinds, source user 0, then the granting user and
    // the date, which come back in Utl98 and Utl99. Source 0 means no source: every item of the
    // ticked kinds is given.
    RightsCopyRequest request{101, 2, {EditForms, Features}, 0, 1, u"1403/02/15"_s};
    int added = 0;
    QSqlError error;
    QVERIFY2(RunRightsCopy(CentralDm->CentralAdoConnection(), request, &error, &added), qPrintable(error.text()));
    QCOMPARE(added, 3); // items 2 and 3 of the editing forms, 40 of the features
    // Utl04 holds the kind of the item. 2 and 4 are the kinds left unticked, so no row of theirs
    // may appear.
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl04 IN (2, 4)"_s), 0);
    // The held item was stored with four zero rights. A sum still at zero shows that its row was
    // skipped, not overwritten with full rights.
    QCOMPARE(value(u"SELECT Utl05 + Utl06 + Utl07 + Utl08 FROM UserTool WHERE Utl03 = 1"_s).toInt(), 0);
    QSqlQuery rows = sql(u"SELECT Utl03, Utl05, Utl06, Utl07, Utl08, Utl96, Utl98, Utl99 FROM UserTool"
                         " WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 <> 1"_s);
    while (rows.next()) {
        const int menu = rows.value(0).toInt();
        // A right is a number computed from system, user, item and column, not a flag. Utl05 to
        // Utl08 stand for view, insert, delete and edit, in that order.
        QCOMPARE(rows.value(1).toInt(), RightCode(101, 2, menu, RightColumn::View));
        QCOMPARE(rows.value(2).toInt(), RightCode(101, 2, menu, RightColumn::Insert));
        QCOMPARE(rows.value(3).toInt(), RightCode(101, 2, menu, RightColumn::Delete));
        QCOMPARE(rows.value(4).toInt(), RightCode(101, 2, menu, RightColumn::Edit));
        QCOMPARE(rows.value(5).toInt(), 100);
        QCOMPARE(rows.value(6).toInt(), 1);
        QCOMPARE(rows.value(7).toString(), u"1403/02/15"_s);
    }
    // Again: nothing more to add.
    QVERIFY(RunRightsCopy(CentralDm->CentralAdoConnection(), request, &error, &added));
    // Items already held are skipped, so repeating a request is harmless and the count goes back
    // to 0.
    QCOMPARE(added, 0);
}

void TestProtectionPaths::copyFromSourceUser()
{
    connectProgram();
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 2), (101, 3)"_s);
    // The source: item 1 fully granted; item 2 with a value copied from
    // another row (no right) and one right revoked; a report.
    sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) VALUES"
        " (101, 3, 1, 1, rightcode(101, 3, 1, 5), rightcode(101, 3, 1, 6), rightcode(101, 3, 1, 7), rightcode(101, 3, 1, 8)),"
        " (101, 3, 2, 1, rightcode(101, 3, 1, 5), 0, rightcode(101, 3, 2, 7), rightcode(101, 3, 2, 8)),"
        " (101, 3, 20, 2, rightcode(101, 3, 20, 5), 0, 0, 0)"_s);

    RightsCopyRequest request{101, 2, {EditForms}, 3, 1, u"1403/02/15"_s};
    int added = 0;
    QSqlError error;
    QVERIFY2(RunRightsCopy(CentralDm->CentralAdoConnection(), request, &error, &added), qPrintable(error.text()));
    // Items 1 and 2 only: the source does not hold item 3, and its report is of a kind that is not
    // ticked.
    QCOMPARE(added, 2);
    // The right is computed anew for user 2. The source's own number would not count as a right in
    // another user's row.
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 1"_s).toInt(),
             RightCode(101, 2, 1, RightColumn::Insert));
    // The source's item 2 carries the view number of item 1, rightcode(101, 3, 1, 5), where only
    // rightcode(101, 3, 2, 5) would be a right. It therefore arrives as 0.
    QCOMPARE(value(u"SELECT Utl05 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 2"_s).toInt(), 0);
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 2"_s).toInt(), 0);
    // Each column is judged by itself: the delete right of the same row is genuine and is carried
    // over, although view and insert are not.
    QCOMPARE(value(u"SELECT Utl07 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 2"_s).toInt(),
             RightCode(101, 2, 2, RightColumn::Delete));
    QCOMPARE(count(u"UserTool WHERE Utl02 = 2 AND Utl03 = 20"_s), 0);

    // Copying from oneself, or from a user with nothing in the system, adds nothing.
    for (int source : {2, 1}) {
        request.sourceUser = source;
        // All four kinds are ticked, so that a count of 0 can come only from the source and not
        // from a kind left out.
        request.kinds = {EditForms, Reports, Features, SideFeatures};
        QVERIFY(RunRightsCopy(CentralDm->CentralAdoConnection(), request, &error, &added));
        QCOMPARE(added, 0);
    }
}

void TestProtectionPaths::rightsCopyWindow()
{
    connectProgram();
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 2), (101, 3)"_s);
    sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) VALUES"
        " (101, 3, 20, 2, rightcode(101, 3, 20, 5), 0, 0, 0)"_s);

    // No kind ticked: the window closes and writes nothing.
    {
        TFmTakhsis copy(m_messenger, 101, 2, nullptr);
        copy.show();
        copy.findChild<QPushButton *>(u"BitBtn1"_s)->click();
        QCOMPARE(copy.result(), int(QDialog::Rejected));
        // result() is Rejected before any button is pressed as well, so only the visibility shows
        // that the window has closed.
        QVERIFY(!copy.isVisible());
    }
    QCOMPARE(count(u"UserTool WHERE Utl02 = 2"_s), 0);

    TFmTakhsis copy(m_messenger, 101, 2, nullptr);
    copy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&copy));
    auto *edit = copy.findChild<QLineEdit *>(u"UserDigitEdit"_s);
    auto *name = copy.findChild<QLabel *>(u"UserNameLabel"_s);
    // With a kind ticked, the confirm has something to grant, and only the failed look-up can stop
    // it.
    copy.findChild<QCheckBox *>(u"ReportCheckBox"_s)->setChecked(true);

    // A code nobody has, and a user without a family name, are not found;
    // the confirm stops and the window stays.
    for (const QString &typed : {u"55"_s, u"4"_s}) {
        edit->clear();
        QTest::keyClicks(edit, typed);
        m_messenger.clear();
        copy.findChild<QPushButton *>(u"BitBtn1"_s)->click();
        // The whole list is compared, so a second copy of the message would fail as well.
        QCOMPARE(m_messenger.texts(), QStringList{kNotFound});
        QVERIFY(copy.isVisible());
        QCOMPARE(QApplication::focusWidget(), edit);
    }
    QCOMPARE(count(u"UserTool WHERE Utl02 = 2"_s), 0);

    // The source user's report is copied; the name shows first name and family.
    edit->clear();
    QTest::keyClicks(edit, u"3"_s);
    m_messenger.clear();
    copy.findChild<QPushButton *>(u"BitBtn1"_s)->click();
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QCOMPARE(name->text(), u"حسن رضايي"_s);
    QCOMPARE(copy.result(), int(QDialog::Accepted));
    // The user's report arrives with a view number computed for user 2, as in the direct copy.
    QCOMPARE(value(u"SELECT Utl05 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 20"_s).toInt(),
             RightCode(101, 2, 20, RightColumn::View));
}

// Each row gives the typed code, the exact messages expected and the name shown. An empty message
// list also means that the code was found, which decides where the focus must end up.
void TestProtectionPaths::rightsCopyLooksUpOnEveryExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown code") << u"77"_s << QStringList{kNotFound} << QString();
    QTest::newRow("no family name") << u"4"_s << QStringList{kNotFound} << QString();
    QTest::newRow("known code") << u"2"_s << QStringList() << u"مريم كريمي"_s;
}

void TestProtectionPaths::rightsCopyLooksUpOnEveryExit()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    QFETCH(QString, name);
    connectProgram();
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 3)"_s);
    // As the protection window shows it: modal.
    TFmTakhsis copy(m_messenger, 101, 3, nullptr);
    // Modality is set by hand and the window shown with show(), because exec() would block the
    // test here.
    copy.setWindowModality(Qt::ApplicationModal);
    copy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&copy));
    QApplication::setActiveWindow(&copy);
    auto *edit = copy.findChild<QLineEdit *>(u"UserDigitEdit"_s);
    auto *confirm = copy.findChild<QPushButton *>(u"BitBtn1"_s);
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);

    // Tab leads from the code to the confirm button: the look-up runs all the same.
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    // The retrying compare leaves room for a look-up that runs only after the key event has
    // returned.
    QTRY_COMPARE(m_messenger.texts(), messages);
    QTRY_COMPARE(copy.findChild<QLabel *>(u"UserNameLabel"_s)->text(), name);
    // A found code lets the focus move on to the button; a failed one brings it back to the edit.
    // The cast gives both branches a common pointer type.
    QCOMPARE(QApplication::focusWidget(), messages.isEmpty() ? static_cast<QWidget *>(confirm) : edit);
    QVERIFY(copy.isVisible());
    QCOMPARE(count(u"UserTool WHERE Utl02 = 3"_s), 0);

    // A click on the confirm button runs the look-up once, not once more
    // for the exit from the code.
    m_messenger.clear();
    // Puts the focus back in the code, so that the click below causes an exit from it.
    edit->setFocus();
    // A simulated mouse press moves the focus as a real one does, which click() would not do; only
    // so do the exit and the confirm meet.
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Gives a second, delayed look-up time to leave its message before the list is compared.
    QTest::qWait(50);
    QCOMPARE(m_messenger.texts(), messages);
    copy.reject();
}

void TestProtectionPaths::rightsCopyFromProtectionWindow()
{
    connectProgram();
    CurUser.Rights[2] = {1, 1, 1, 1};
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 2)"_s);
    TUserFm window(m_messenger, m_runner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.admissions().openSystem(101));
    auto *tabs = window.findChild<QTabWidget *>(u"UserPC"_s);
    tabs->setCurrentWidget(window.findChild<QWidget *>(u"EditorPg"_s));

    // Without the edit right F9 does nothing.
    CurUser.Rights[2] = {1, 1, 0, 1};
    window.findChild<QAction *>(u"EmkanAction"_s)->trigger();
    // No callback is queued here, so a copy window opened by mistake would block in trigger()
    // above.
    QVERIFY(QApplication::activeModalWidget() == nullptr || QApplication::activeModalWidget() == &window);
    // The right is read when the action is triggered, not when the window is built, so changing
    // CurUser in between takes effect.
    CurUser.Rights[2] = {1, 1, 1, 1};

    // A new admission without a code: the message, and the focus to the code.
    window.findChild<QAction *>(u"UsersysInsert"_s)->trigger();
    window.findChild<QAction *>(u"EmkanAction"_s)->trigger();
    QCOMPARE(m_messenger.last().text, kEnterCode);
    // Drops the unfinished admission, so that the grant below goes to user 2's existing one.
    window.findChild<QAction *>(u"UsersysCancel"_s)->trigger();

    // Every editing form, granted from the button; the grid reads them again.
    whenModal<TFmTakhsis>([](TFmTakhsis *copy) {
        copy->findChild<QCheckBox *>(u"EditCheckBox"_s)->setChecked(true);
        copy->confirm();
    });
    // Returns only once the copy window has closed, so the rows can be counted straight away.
    window.findChild<QPushButton *>(u"TakhsisBitBtn"_s)->click();
    // No source user is typed, so all three editing forms of system 101 are given: items 1, 2 and
    // 3.
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl04 = 1"_s), 3);
    QCOMPARE(window.rights().rowCount(), 3);
    QCOMPARE(window.findChild<QTableView *>(u"EditGD"_s)->model()->index(2, 4).data().toString(), u"✔"_s);
}

void TestProtectionPaths::firstAdministratorGrantsItselfTools()
{
    QSqlDatabase db = TestServer::instance().connect(u"grant"_s);
    // The grant has to come before the login, since the main window's commands follow the rights
    // held at that moment. connectProgram() is not used here: the user signs in through the login
    // check.
    QCOMPARE(GrantFirstAdmin(db, 1, 1, u"1403/02/15"_s), FirstAdminResult::Granted);
    QVERIFY(login(u"ali"_s));

    TMainFm main(m_messenger, m_runner);
    RegisterToolWindows(main);
    main.ShowByProgram();
    auto *hefazat = main.findChild<QAction *>(u"HefazatAction"_s);
    auto *newDoreh = main.findChild<QAction *>(u"NewDorehAction"_s);
    auto *backup = main.findChild<QAction *>(u"BackupAction"_s);
    QVERIFY(hefazat->isEnabled());
    QVERIFY(!newDoreh->isEnabled());
    QVERIFY(!backup->isEnabled());

    // In the protection window: the periods tool as a new editing-forms row
    // (opened from the tool button, that page comes first), then every
    // feature through the rights copy.
    bool done = false;
    // Capturing by reference is sound here, because the click that opens the window does not
    // return before the window is closed.
    whenModal<TUserFm>([&](TUserFm *window) {
        QCOMPARE(window->currentSystem(), 100);
        auto *tabs = window->findChild<QTabWidget *>(u"UserPC"_s);
        QCOMPARE(tabs->currentIndex(), int(TUserFm::EditorPage));
        auto *grid = window->findChild<QTableView *>(u"EditGD"_s);
        QCOMPARE(window->rights().rowCount(), 2);
        grid->setFocus();
        // Row 1 is the last of the two existing rows; Return from this cell opens a new row at
        // index 2, in insert mode.
        grid->setCurrentIndex(grid->model()->index(1, 4));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(window->rights().mode(), RecordEditor::Mode::Insert);
        QVERIFY(grid->model()->setData(grid->model()->index(2, 0), 2));
        // Ctrl+Space posts the new row. If it is refused, the editor stays in edit mode and the
        // recorded messages are printed as the reason.
        QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY2(!window->rights().isEditing(), qPrintable(m_messenger.describe()));

        whenModal<TFmTakhsis>([](TFmTakhsis *copy) {
            copy->findChild<QCheckBox *>(u"EmkanCheckBox"_s)->setChecked(true);
            copy->confirm();
        });
        // The copy window opens on top of this one, so its callback is queued inside the outer
        // one, before the key is sent.
        QTest::keyClick(grid, Qt::Key_F9);
        QCOMPARE(count(u"UserTool WHERE Utl01 = 100 AND Utl02 = 1 AND Utl04 = 3"_s), 6);
        // Closes the protection window and so lets the click that opened it return.
        window->findChild<QAction *>(u"ExitAction"_s)->trigger();
        done = true;
    });
    main.findChild<QToolButton *>(u"HefazatSpeedButton"_s)->click();
    // Shows that the callback ran to its end. A failed check inside it leaves only the lambda, and
    // the flag would stay false.
    QVERIFY(done);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));

    // The main window follows the grants at the next login, not before.
    QVERIFY(!newDoreh->isEnabled());
    // Set before the action below, which asks for a new login; the handler signs the same user in
    // again without a login window.
    main.setLoginHandler([this] { return login(u"ali"_s); });
    main.findChild<QAction *>(u"N14"_s)->trigger();
    QVERIFY(newDoreh->isEnabled());
    QVERIFY(backup->isEnabled());
    QVERIFY(main.findChild<QToolButton *>(u"NewDorehSpeedButton"_s)->isEnabled());

    // And the windows open.
    QString opened;
    // Accepts any dialog, so the class name is recorded to show which window really opened.
    whenModal<QDialog>([&](QDialog *window) {
        opened += QString::fromLatin1(window->metaObject()->className()) + u' ';
        window->close();
    });
    newDoreh->trigger();
    whenModal<QDialog>([&](QDialog *window) {
        opened += QString::fromLatin1(window->metaObject()->className());
        window->close();
    });
    backup->trigger();
    // Both names in this order show that each command opened its own window, and that each
    // callback ran once.
    QCOMPARE(opened, u"TNewDorehFm TFmBackup"_s);
}

// Creates the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProtectionPaths)
#include "tst_protectionpaths.moc"
