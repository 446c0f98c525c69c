// The protection window against the real server, driven through its
// controls by objectName: admissions, the rights grids and their select-all
// boxes, the cascade delete and its guard, the admission lock that a second
// administrator meets, and the keys the desktop would otherwise take.
#include "recordingmessenger.h"
#include "testserver.h"

#include "platform/processrunner.h"
#include "protection/gui/assignmentwindows.h"
#include "protection/gui/userfm.h"
#include "protection/protectioneditors.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/rightcode.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Protection;

namespace {

// The texts below are compared character for character with what the window shows, so their mix of
// Arabic and Persian letters, stretched letters and double spaces must stay as typed; tidying one
// makes its check fail.
const QString kError = u"خطا"_s;
const QString kBusy = u"اطلاعات توسط كاربري ديگر در حال ويرايش است!"_s;
const QString kEnterCode = u"كد شناسـايي را وارد كنيد."_s;
const QString kGuard = u"مجاز به حذف تمامي کاربران نمي باشيد"_s;
const QString kDuplicate = u"كـد  تكراري است."_s;
const QString kUnknownUser = u"اين كد كاربر تعريف نشده و يا از اين كد استفاده شده است  ."_s;
// The tests' SQL checks repeat this date as the literal 1403/02/15, so a change here has to be
// made there as well.
const QString kLoginDate = u"1403/02/15"_s;
// What a rights cell displays for a granted right; a revoked one displays an empty text.
const QString kCheck = u"✔"_s;

// The window's constructor asks for a process runner. This one starts nothing: a run gives a
// default result and a detached start reports failure, leaving the pid pointer untouched.
class NoProcesses final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

// The value a right column of UserTool has to hold to count as granted. It depends on system,
// user, menu item and column, so the tests compare with this and not with 1.
qint32 code(int system, int user, int menu, RightColumn right)
{
    return RightCode(system, user, menu, right);
}

} // namespace

// Three connections meet here: CentralDm's, which the window works through; m_db, which prepares
// rows and reads results; and m_other, which plays a second administrator. init() rewrites the
// tables before each test and cleanup() releases what the window or the second administrator still
// holds, so a test can stop at any check without blocking the next one.
class TestProtection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void admitGrantToggleRevoke();
    void admissionRefusals_data();
    void admissionRefusals();
    void selectAllBoxes();
    void cascadeDeleteKeepsOtherSystems();
    void guardKeepsLastProtectionHolder();
    void secondAdministratorFailsAtOnce();
    void tabsBySystemAndNoAdmission();
    void pendingRowsPostedFirst();
    void keysOfTheWindow();
    void pickAndSearchThroughTheList();
    void tabsShowNoRowsWhileAnAdmissionIsTyped_data();
    void tabsShowNoRowsWhileAnAdmissionIsTyped();
    void wheelScrollsTheAdmissionsNotTheCurrentOne();
    void rightsGridsShowEveryColumn();
    void rightsCopyOpensOnTheScreen_data();
    void rightsCopyOpensOnTheScreen();

private:
    // The helpers sql(), count() and value() work on m_db, outside the window's transaction, so
    // what they see of the window's work has been committed.
    QSqlQuery sql(const QString &text);
    int count(const QString &text);
    QVariant value(const QString &text);
    void addUser(int code, const QString &family, const QString &name);
    void admit(int system, int user);
    void grant(int system, int user, int menu, int kind);
    void openWindow(int system);
    // Searches the whole tree below the window for an object of this type and name, so
    // openWindow() must have run. When there is none, the name goes to the log and the result is
    // null.
    template<typename T>
    T *child(const QString &name) const
    {
        T *found = m_window->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    QAction *action(const QString &name) const { return child<QAction>(name); }
    void selectPage(const QString &page);
    void focusCell(QTableView *grid, int row, int column);
    void key(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QString cell(QTableView *grid, int row, int column) const;

    // CurUser.AppPath points into this folder, so it has to live as long as the tests run.
    QTemporaryDir m_folder;
    // Answers are queued before the action that asks, because the question is put and answered
    // while the action is still running.
    RecordingMessenger m_messenger;
    NoProcesses m_runner;
    QSqlDatabase m_db;
    QSqlDatabase m_other;
    // Made by openWindow() and destroyed by cleanup(). It is handed m_messenger and m_runner,
    // which are declared before it and so are destroyed after it.
    std::unique_ptr<TUserFm> m_window;
};

// CurUser gets the folder and the server login before CentralDm is made and connected. The two
// connections of the tests are opened last, after the program's own configuration SQL has run.
void TestProtection::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_folder.path()));
    CurUser = TCurUser();
    // QTemporaryDir gives its path without a closing slash, so one is added here.
    CurUser.AppPath = m_folder.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    CentralDm = new TCentralDm(m_messenger);
    QVERIFY(CentralDm->ConnectCentralDb());
    QVERIFY(CentralDm->RunSqlConfig());
    m_db = TestServer::instance().connect(u"test"_s);
    QVERIFY(m_db.isOpen());
    m_other = TestServer::instance().connect(u"other"_s);
    QVERIFY(m_other.isOpen());
    // In milliseconds; 0 would mean waiting without limit. The window and this connection share
    // one thread, so a statement waiting here for a row the window has locked would never come
    // back. Set outside a transaction, the value survives the later ROLLBACKs.
    QSqlQuery(m_other).exec(u"SET lock_timeout = 1"_s);
}

// Runs after the last cleanup(), when the window is already gone and no longer needs the
// connection.
void TestProtection::cleanupTestCase()
{
    delete CentralDm;
    CentralDm = nullptr;
}

// Each test, and each data row of a test, starts from the same rows: users 1 to 3, one admission
// (user 1 to system 100) with full rights on item 3, and two periods of system 101 that no user
// holds yet. The row counts in the tests rest on this, so a row added here can change several of
// them.
void TestProtection::init()
{
    m_messenger.clear();
    // DUsers, UserTool and UserSys carry user codes, so they are emptied before Users. DUsers also
    // carries period numbers and goes before Doreh.
    for (const QString &table : {u"DUsers"_s, u"UserTool"_s, u"UserSys"_s, u"Users"_s})
        sql(u"DELETE FROM "_s + table);
    sql(u"DELETE FROM Doreh"_s);
    sql(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05) VALUES "
        "(101, 1, 'دوره يك', '1402/01/01', '1402/12/29'), (101, 2, 'دوره دو', '1403/01/01', '1403/12/29')"_s);
    addUser(1, u"احمدي"_s, u"علي"_s);
    addUser(2, u"كريمي"_s, u"مريم"_s);
    addUser(3, u"رضايي"_s, u"حسن"_s);
    // This admission with its real codes makes user 1 the one full holder of item 3 in system 100,
    // the starting point of guardKeepsLastProtectionHolder().
    admit(100, 1);
    grant(100, 1, 3, 1);
    // The code and the date that posted rows must carry in their writer columns, such as Uss98 and
    // Uss99.
    CurUser.UserCode = 1;
    CurUser.LoginDate = kLoginDate;
    CurUser.clearRights();
    CurUser.Rights[0] = {1, 1, 1, 1};
    // The operator's own rights on the protection window, which runs as menu 3 and so uses index
    // 2. selectAllBoxes() takes one of them away.
    CurUser.Rights[2] = {1, 1, 1, 1};
    // Some tests set openers that capture their local variables by reference. Emptying them here
    // keeps a later test from calling into a function that has already returned.
    for (AssignmentWindow w : {AssignmentWindow::Doreh, AssignmentWindow::Menu, AssignmentWindow::User})
        SetAssignmentOpener(w, {});
}

// Qt Test calls this after a failed check too, so an edit may still be open. An open edit holds a
// lock on the admission's row, and the DELETE statements of the next init() would wait for it;
// cancelling first lets the row go.
void TestProtection::cleanup()
{
    if (m_window) {
        m_window->rights().cancel();
        m_window->periods().cancel();
        m_window->admissions().cancel();
    }
    m_window.reset();
    // Ends the transaction of secondAdministratorFailsAtOnce() if that test stopped before its own
    // ROLLBACK. With no transaction open, PostgreSQL answers with a mere warning.
    QSqlQuery(m_other).exec(u"ROLLBACK"_s);
}

// A failing statement does not fail the test: its error goes to the log and the query comes back
// without rows, which value() turns into an invalid QVariant and count() into 0.
QSqlQuery TestProtection::sql(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        qWarning("%s: %s", qPrintable(text), qPrintable(q.lastError().text()));
    return q;
}

// Takes what follows FROM, a table with an optional condition: "UserTool WHERE Utl01 = 101"
// becomes "SELECT count(*) FROM UserTool WHERE Utl01 = 101".
int TestProtection::count(const QString &text)
{
    return value(u"SELECT count(*) FROM "_s + text).toInt();
}

// The first column of the first row. Without a row the result is an invalid QVariant; like an SQL
// NULL it answers isNull() with true and toInt() with 0.
QVariant TestProtection::value(const QString &text)
{
    QSqlQuery q = sql(text);
    return q.next() ? q.value(0) : QVariant();
}

// Gives user 2 the login name "user2". A failed insert marks the test as failed, but QVERIFY2
// leaves this helper and not its caller, which runs on.
void TestProtection::addUser(int userCode, const QString &family, const QString &name)
{
    QSqlQuery q(m_db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use06, Use09) VALUES (?, ?, ?, 0, ?)"_s);
    q.addBindValue(userCode);
    q.addBindValue(family);
    q.addBindValue(name);
    // The sum of two strings can be a QStringBuilder, depending on how Qt is set up, and bindings
    // take a QVariant; the explicit QString settles the type.
    q.addBindValue(QString(u"user"_s + QString::number(userCode)));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// Names only system and user and leaves the writer columns to the table, so a row with Uss98 and
// Uss99 filled in can be told from one made here.
void TestProtection::admit(int system, int user)
{
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (%1, %2)"_s.arg(system).arg(user));
}

// Writes a row with all four rights granted. The server's rightcode() takes the column number as
// its last argument, 5 to 8 for Utl05 to Utl08 (view, insert, delete, edit): grant(101, 2, 1, 1)
// stores rightcode(101, 2, 1, 6) in Utl06. Kind 1 is an editing form, kind 2 a report.
void TestProtection::grant(int system, int user, int menu, int kind)
{
    sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) "
        "VALUES (%1, %2, %3, %4, rightcode(%1, %2, %3, 5), rightcode(%1, %2, %3, 6), "
        "rightcode(%1, %2, %3, 7), rightcode(%1, %2, %3, 8))"_s.arg(system).arg(user).arg(menu).arg(kind));
}

// Opens the window and chooses a system as a user would. Rows the test needs at the start are
// written before this call; rows added later show up once the window reads again. A failed check
// here leaves this helper only.
void TestProtection::openWindow(int system)
{
    m_window = std::make_unique<TUserFm>(m_messenger, m_runner);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QApplication::setActiveWindow(m_window.get());
    auto *combo = child<QComboBox>(u"SystemDBLookupComboBox"_s);
    // The combo box keeps the system number as item data; -1 means the system is not in the list.
    const int index = combo->findData(system);
    QVERIFY2(index >= 0, "system not installed");
    combo->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is emitted by hand.
    emit combo->activated(index);
    QCOMPARE(m_window->currentSystem(), system);
    // CurMenu tells which entry of CurUser.Rights applies, so the rights set in init() and changed
    // in the tests fit the window only while this is 3.
    QCOMPARE(CurMenu, 3);
}

// Finds the page by objectName, so the tests do not depend on the order of the tabs.
void TestProtection::selectPage(const QString &page)
{
    auto *tabs = child<QTabWidget>(u"UserPC"_s);
    tabs->setCurrentWidget(child<QWidget>(page));
}

void TestProtection::focusCell(QTableView *grid, int row, int column)
{
    // A closed modal picker leaves no active window offscreen; shortcuts need one.
    QApplication::setActiveWindow(m_window.get());
    grid->setFocus();
    // Lets the window react to the focus change first; the cell is made current last and is the
    // one the next key acts on.
    QApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(row, column));
}

// Returns after press and release have been handled. If the key opens a modal dialog, that is
// after the dialog has closed, so whatever is to answer the dialog must be scheduled before this
// call.
void TestProtection::key(QWidget *widget, Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, k, modifiers);
}

// The displayed text, not the stored value: a granted right gives the check mark. A cell outside
// the model gives an empty string, the same as a revoked right.
QString TestProtection::cell(QTableView *grid, int row, int column) const
{
    return grid->model()->index(row, column).data().toString();
}

// Follows one admission through its whole life in one window: the admission itself, a right
// granted, revoked and granted again, a row appended and cancelled, and the deletion. Each part
// starts from the rows the previous one left, so their order matters.
void TestProtection::admitGrantToggleRevoke()
{
    openWindow(101);
    auto *edit = child<QLineEdit>(u"UserDBEdit"_s);

    // Admit user 2: a new admission, the code typed, posted.
    action(u"UsersysInsert"_s)->trigger();
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, u"2"_s);
    // The names follow the typed code at once, before anything is posted: the family name in
    // DBText2, the first name in DBText1.
    QCOMPARE(child<QLabel>(u"DBText2"_s)->text(), u"كريمي"_s);
    QCOMPARE(child<QLabel>(u"DBText1"_s)->text(), u"مريم"_s);
    key(edit, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    // The last two conditions are the writer columns, filled from CurUser's code and login date.
    QCOMPARE(count(u"UserSys WHERE Uss01 = 101 AND Uss02 = 2 AND Uss98 = 1 AND Uss99 = '1403/02/15'"_s), 1);
    QCOMPARE(m_window->admissionUser(), 2);

    // Grant: a rights row in the editing forms; a chosen menu item starts
    // with every right granted.
    selectPage(u"EditorPg"_s);
    auto *grid = child<QTableView>(u"EditGD"_s);
    focusCell(grid, 0, 0);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    key(grid, Qt::Key_Space); // an empty list: the space starts a new row
    QCOMPARE(m_window->rights().mode(), RecordEditor::Mode::Insert);
    // Stands for a choice in the title column: the value set is the menu item's number, while the
    // cell then displays its title.
    QVERIFY(grid->model()->setData(grid->model()->index(0, 0), 2));
    QCOMPARE(cell(grid, 0, 0), u"صدور سند"_s);
    for (int c = 1; c <= 4; ++c)
        QCOMPARE(cell(grid, 0, c), kCheck);
    key(grid, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    // Not just any non-zero number: the stored value must be the code of this very system, user,
    // item and column.
    QCOMPARE(value(u"SELECT Utl05 FROM UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 2"_s).toInt(),
             code(101, 2, 2, RightColumn::View));
    QCOMPARE(value(u"SELECT Utl07 FROM UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 2"_s).toInt(),
             code(101, 2, 2, RightColumn::Delete));
    // Kind, writer and date in one string: 1, then 1, then 1403/02/15. As || gives NULL when one
    // part is NULL, the comparison also shows that none of the three is missing.
    QCOMPARE(value(u"SELECT Utl04::text || '/' || Utl98::text || '/' || Utl99 FROM UserTool WHERE Utl03 = 2"_s)
                 .toString(),
             u"1/1/1403/02/15"_s);

    // Toggle: the space on the insert column revokes, again grants.
    focusCell(grid, 0, 2);
    // The cell changes at once, but the row stays pending until Ctrl+Space posts it.
    key(grid, Qt::Key_Space);
    QCOMPARE(cell(grid, 0, 2), QString());
    key(grid, Qt::Key_Space, Qt::ControlModifier);
    // A revoked right is stored as 0. The check after this one sees that the view right beside it
    // was left alone.
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl03 = 2"_s).toInt(), 0);
    QCOMPARE(cell(grid, 0, 1), kCheck);
    focusCell(grid, 0, 2);
    key(grid, Qt::Key_Space);
    key(grid, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl03 = 2"_s).toInt(), code(101, 2, 2, RightColumn::Insert));
    // Typing does nothing in a rights grid.
    QTest::keyClicks(grid, u"x5"_s);
    QVERIFY(!m_window->rights().isEditing());

    // Enter walks the columns, then appends a row.
    focusCell(grid, 0, 3);
    key(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex().column(), 4);
    // On the last column Enter goes on to a new row, which starts at column 0. rowCount() counts
    // it although it is not posted: 2 here, and 1 again after the cancel.
    key(grid, Qt::Key_Return);
    QCOMPARE(m_window->rights().mode(), RecordEditor::Mode::Insert);
    QCOMPARE(grid->currentIndex().column(), 0);
    QCOMPARE(m_window->rights().rowCount(), 2);
    action(u"UsersysCancel"_s)->trigger();
    QCOMPARE(m_window->rights().rowCount(), 1);

    // Revoke: Ctrl+Y deletes the row of the focused grid after the question.
    focusCell(grid, 0, 0);
    // Queued before the key, since the question is asked and answered inside the key call.
    m_messenger.queueAnswer(Msg::Yes);
    key(grid, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_messenger.last().text, u"امكان  جاري را حذف مي كنيد؟"_s);
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101"_s), 0);
    QCOMPARE(m_window->rights().rowCount(), 0);
}

// Users 1 to 3 exist and the test admits user 1 to system 101, so "1" is a duplicate and 77
// belongs to nobody.
void TestProtection::admissionRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no code") << QString() << kEnterCode;
    QTest::newRow("already admitted") << u"1"_s << kDuplicate;
    QTest::newRow("no such user") << u"77"_s << kUnknownUser;
}

// Each refused code must leave the new row open for correction. The single admission counted at
// the end is the one made here before the window opened.
void TestProtection::admissionRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    admit(101, 1);
    openWindow(101);
    action(u"UsersysInsert"_s)->trigger();
    auto *edit = child<QLineEdit>(u"UserDBEdit"_s);
    QTest::keyClicks(edit, typed);
    action(u"UsersysPost"_s)->trigger();
    QCOMPARE(m_messenger.last().caption, kError);
    QCOMPARE(m_messenger.last().text, message);
    // The row stays as typed, and nothing is left locked or written.
    QCOMPARE(m_window->admissions().mode(), RecordEditor::Mode::Insert);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(count(u"UserSys WHERE Uss01 = 101"_s), 1);
    QVERIFY(!CentralDm->inTransaction());
}

// A select-all box covers the rows of one kind for the admission shown. Items 1 and 2 are editing
// forms, item 20 is a report that the boxes clicked here must leave alone.
void TestProtection::selectAllBoxes()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    grant(101, 2, 2, 1);
    grant(101, 2, 20, 2);
    // Done before the window opens, so that it reads one revoked view right among the editing
    // forms.
    sql(u"UPDATE UserTool SET Utl05 = 0 WHERE Utl03 = 1"_s);
    openWindow(101);
    selectPage(u"EditorPg"_s);
    auto *view = child<QCheckBox>(u"ViewCB"_s);
    auto *insert = child<QCheckBox>(u"InsertCB"_s);
    // A box is checked when no row of its kind lacks the right: view is 0 on item 1, so its box is
    // clear; insert is granted on items 1 and 2, so that box is set.
    QVERIFY(!view->isChecked());
    QVERIFY(insert->isChecked());

    // Checking grants the column on every row of the kind, to each row's own code.
    view->click();
    QVERIFY(view->isChecked());
    QCOMPARE(value(u"SELECT Utl05 FROM UserTool WHERE Utl03 = 1"_s).toInt(), code(101, 2, 1, RightColumn::View));
    QCOMPARE(cell(child<QTableView>(u"EditGD"_s), 0, 1), kCheck);
    // The writer columns stay as they were.
    QVERIFY(value(u"SELECT Utl98 FROM UserTool WHERE Utl03 = 1"_s).isNull());

    // Unchecking asks; "no" keeps the box and the rights.
    m_messenger.queueAnswer(Msg::No);
    view->click();
    QCOMPARE(m_messenger.last().caption, u"تاييد"_s);
    QCOMPARE(m_messenger.last().text, u"آيا از لغو کليه دسترسي ها اطمينان داريد؟"_s);
    // The click itself had cleared the box; after "no" the window has to set it again.
    QVERIFY(view->isChecked());
    QCOMPARE(count(u"UserTool WHERE Utl05 = 0"_s), 0);
    m_messenger.queueAnswer(Msg::Yes);
    view->click();
    QVERIFY(!view->isChecked());
    // The two rows are items 1 and 2, the editing forms of this admission.
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl04 = 1 AND Utl05 = 0"_s), 2);
    // Reports are another kind: untouched.
    QCOMPARE(value(u"SELECT Utl05 FROM UserTool WHERE Utl03 = 20"_s).toInt(), code(101, 2, 20, RightColumn::View));

    // Without the edit right a click is undone and writes nothing.
    CurUser.Rights[2] = {1, 1, 0, 1};
    m_messenger.clear();
    view->click();
    // The box was clear, the click set it, and the window cleared it again without a message.
    QVERIFY(!view->isChecked());
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl04 = 1 AND Utl05 = 0"_s), 2);
    QVERIFY(m_messenger.isEmpty());
}

// User 2 is admitted to systems 101 and 140 with a right in each; user 3 shares system 101.
// Deleting user 2's admission to 101 must take the rows of exactly that system and user out of
// UserSys, UserTool and DUsers.
void TestProtection::cascadeDeleteKeepsOtherSystems()
{
    for (int system : {101, 140}) {
        admit(system, 2);
        grant(system, 2, system == 101 ? 1 : 171, 1);
    }
    sql(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1), (101, 2, 2)"_s);
    admit(101, 3);
    grant(101, 3, 1, 1);
    openWindow(101);
    // The delete acts on the current admission, so user 2 is made current by code and not by its
    // place in the list.
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 2));
    QCOMPARE(m_window->periods().rowCount(), 2);
    QCOMPARE(cell(child<QTableView>(u"DorehGD"_s), 0, 0), u"دوره يك"_s);
    QCOMPARE(cell(child<QTableView>(u"DorehGD"_s), 1, 1), u"1403/01/01"_s);

    m_messenger.queueAnswer(Msg::No);
    action(u"UsersysDelete"_s)->trigger();
    QCOMPARE(count(u"UserSys WHERE Uss01 = 101 AND Uss02 = 2"_s), 1);
    m_messenger.queueAnswer(Msg::Yes);
    action(u"UsersysDelete"_s)->trigger();
    QCOMPARE(m_messenger.last().text, u"كاربر جاري  و تمام امكانات را حذف مي كنيد؟"_s);
    QCOMPARE(count(u"UserSys WHERE Uss01 = 101 AND Uss02 = 2"_s), 0);
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl02 = 2"_s), 0);
    // No system in the condition: the two periods written above, both of system 101, are the only
    // ones user 2 ever had here.
    QCOMPARE(count(u"DUsers WHERE Dus02 = 2"_s), 0);
    // The user's other system and the other user stay.
    QCOMPARE(count(u"UserTool WHERE Utl01 = 140 AND Utl02 = 2"_s), 1);
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl02 = 3"_s), 1);
    QVERIFY(!CentralDm->inTransaction());
    // The window moved on to the remaining admission and its rights.
    QCOMPARE(m_window->admissionUser(), 3);
    QCOMPARE(m_window->rights().rowCount(), 1);
}

// An admission to system 100 may go only while somebody else still fully holds item 3, the
// protection tool. The guard counts real right codes, not just non-zero values.
void TestProtection::guardKeepsLastProtectionHolder()
{
    // User 2 holds values on the protection tool that are not its codes.
    admit(100, 2);
    // Plain ones instead of codes. They fill the row but must not make user 2 count as a holder,
    // which leaves user 1 as the only one.
    sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) "
        "VALUES (100, 2, 3, 1, 1, 1, 1, 1)"_s);
    openWindow(100);
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 1));
    m_messenger.queueAnswer(Msg::Yes);
    action(u"UsersysDelete"_s)->trigger();
    // The question was answered with "yes", so the refusal comes after it and is the last message.
    // The admission stays and no transaction is left open.
    QCOMPARE(m_messenger.last().text, kGuard);
    QCOMPARE(count(u"UserSys WHERE Uss01 = 100 AND Uss02 = 1"_s), 1);
    QVERIFY(!CentralDm->inTransaction());

    // Another full holder lets the admission go.
    admit(100, 3);
    // Written after the window read its rows, with no requery before the next delete: the guard
    // has to judge by the tables as they are at that moment.
    grant(100, 3, 3, 1);
    m_messenger.queueAnswer(Msg::Yes);
    action(u"UsersysDelete"_s)->trigger();
    QCOMPARE(count(u"UserSys WHERE Uss01 = 100 AND Uss02 = 1"_s), 0);
    QCOMPARE(count(u"UserTool WHERE Utl02 = 1"_s), 0);
}

// The row in UserSys serves as the lock for the whole admission. While another connection holds
// it, an edit of a right, of the user code or of a period must be refused when it starts, not when
// it is posted.
void TestProtection::secondAdministratorFailsAtOnce()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    sql(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1)"_s);
    openWindow(101);
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 2));
    selectPage(u"EditorPg"_s);

    // The other administrator edits something of this admission.
    QSqlQuery other(m_other);
    QVERIFY(other.exec(u"BEGIN"_s));
    // The lock lasts until this transaction ends. It conflicts with another lock of the same kind
    // but not with plain reading, so the window can still show the admission.
    QVERIFY(other.exec(u"SELECT * FROM UserSys WHERE Uss01 = 101 AND Uss02 = 2 FOR NO KEY UPDATE"_s));

    auto *grid = child<QTableView>(u"EditGD"_s);
    focusCell(grid, 0, 1);
    key(grid, Qt::Key_Space);
    QCOMPARE(m_messenger.last().text, kBusy);
    QVERIFY(!m_window->rights().isEditing());
    // The refused toggle must not show either: the cell keeps its check mark.
    QCOMPARE(cell(grid, 0, 1), kCheck);

    m_messenger.clear();
    // The first typed character would turn the current admission into an edit, so the refusal
    // comes here and not at posting.
    QTest::keyClicks(child<QLineEdit>(u"UserDBEdit"_s), u"3"_s);
    QCOMPARE(m_messenger.last().text, kBusy);
    QVERIFY(!m_window->admissions().isEditing());

    m_messenger.clear();
    // setValue() reports with false that the edit could not begin.
    QVERIFY(!m_window->periods().setValue(u"Dus03"_s, 2));
    QCOMPARE(m_messenger.last().text, kBusy);
    // PostgreSQL accepts no further work in a transaction after an error until it is rolled back,
    // so one left open here would block the window's next edit.
    QVERIFY(!CentralDm->inTransaction());

    // Once the other one is done, the same toggle goes through.
    QVERIFY(other.exec(u"ROLLBACK"_s));
    m_messenger.clear();
    focusCell(grid, 0, 1);
    key(grid, Qt::Key_Space);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QVERIFY(m_window->rights().isEditing());
    // While this window holds the admission, the other one is refused.
    QVERIFY(!other.exec(u"SELECT * FROM UserSys WHERE Uss01 = 101 AND Uss02 = 2 FOR NO KEY UPDATE"_s));
    // 55P03 is PostgreSQL's lock_not_available, which running into lock_timeout also raises. The
    // window's edit is still open at this point; cleanup() cancels it.
    QCOMPARE(Pg::sqlState(other.lastError()), u"55P03"_s);
}

// Visits three systems in one window: 100, which has a single tab; 140, which has no admissions;
// and 360, whose report grid has one column more.
void TestProtection::tabsBySystemAndNoAdmission()
{
    openWindow(100);
    auto *tabs = child<QTabWidget>(u"UserPC"_s);
    // Pages 0 to 3 are hidden for system 100, which leaves the editing forms as the one tab and
    // therefore the current one.
    for (int page = 0; page < 4; ++page)
        QVERIFY(!tabs->isTabVisible(page));
    QVERIFY(tabs->isTabVisible(TUserFm::EditorPage));
    QCOMPARE(tabs->currentIndex(), int(TUserFm::EditorPage));

    // A system nobody is admitted to: no rights are read, the boxes show as
    // for no rows, and clicks change nothing.
    auto *combo = child<QComboBox>(u"SystemDBLookupComboBox"_s);
    const int index = combo->findData(140);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    for (int page = 0; page < 5; ++page)
        QVERIFY(tabs->isTabVisible(page));
    QCOMPARE(m_window->admissions().rowCount(), 0);
    QVERIFY(!m_window->rights().isOpen());
    QVERIFY(!m_window->periods().isOpen());
    auto *view = child<QCheckBox>(u"ViewCB"_s);
    // With no row there is none that lacks the right, so the box shows as checked; the click below
    // must be undone, as it has no row to act on.
    QVERIFY(view->isChecked());
    view->click();
    QVERIFY(view->isChecked());
    auto *grid = child<QTableView>(u"EditGD"_s);
    grid->setFocus();
    // In an empty list of an existing admission the space starts a new row; without an admission
    // it must not.
    key(grid, Qt::Key_Space);
    QVERIFY(!m_window->rights().isEditing());
    QVERIFY(!CentralDm->inTransaction());

    // Entering the tabs without an admission sends the focus back to the code.
    auto *edit = child<QLineEdit>(u"UserDBEdit"_s);
    // The grid already has the focus from above. It has to leave and come back for the window to
    // see the tab being entered.
    edit->setFocus();
    m_messenger.clear();
    grid->setFocus();
    QCOMPARE(m_messenger.last().text, kEnterCode);
    QCOMPARE(QApplication::focusWidget(), edit);

    // The reports of system 360 show their edit column; other systems do not.
    QVERIFY(child<QTableView>(u"ReportGD"_s)->isColumnHidden(2));
    const int reports = combo->findData(360);
    combo->setCurrentIndex(reports);
    emit combo->activated(reports);
    QVERIFY(!child<QTableView>(u"ReportGD"_s)->isColumnHidden(2));
}

// Three actions must post an open rights row before they do their own work: a select-all box, a
// key that opens an assignment window, and a move to another admission.
void TestProtection::pendingRowsPostedFirst()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    grant(101, 2, 2, 1);
    openWindow(101);
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 2));
    selectPage(u"EditorPg"_s);
    auto *grid = child<QTableView>(u"EditGD"_s);

    // A toggled right is posted before the select-all update runs, so a
    // later cancel cannot undo the update with it.
    focusCell(grid, 0, 2);
    key(grid, Qt::Key_Space);
    QVERIFY(m_window->rights().isEditing());
    // Does not emit clicked(), so nothing is written; it makes sure that the click below is an
    // uncheck.
    child<QCheckBox>(u"ViewCB"_s)->setChecked(true);
    m_messenger.queueAnswer(Msg::Yes);
    child<QCheckBox>(u"ViewCB"_s)->click(); // now unchecked: revoke every view right
    QVERIFY(!m_window->rights().isEditing());
    // There must be nothing left to cancel: the insert right toggled above stays 0 and the view
    // right stays revoked on both rows.
    action(u"UsersysCancel"_s)->trigger();
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl03 = 1"_s).toInt(), 0);
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl05 = 0"_s), 2);

    // An assignment window opens only after the pending row is posted, and
    // the rights are read again when it closes.
    int opened = 0;
    // Takes the place of the real assignment window and is called while the key is handled. A
    // failed QCOMPARE in here leaves just this function, so the count checked afterwards proves
    // that it ran.
    SetAssignmentOpener(AssignmentWindow::Menu, [&](TUserFm &owner) {
        ++opened;
        QCOMPARE(&owner, m_window.get());
        // An open edit would hold a transaction, so this shows that the toggled row was posted
        // before the call.
        QVERIFY(!CentralDm->inTransaction());
        QCOMPARE(owner.admissionSystem(), 101);
        QCOMPARE(owner.admissionUser(), 2);
        QCOMPARE(owner.currentMenuItem(), 2);
        QCOMPARE(owner.currentPageIndex(), int(TUserFm::EditorPage));
        // Stands for what an assignment window writes. The rights grid can reach its three rows
        // only by reading the table again.
        grant(101, 2, 3, 1);
    });
    focusCell(grid, 1, 2);
    key(grid, Qt::Key_Space);
    key(grid, Qt::Key_F8);
    QCOMPARE(opened, 1);
    QCOMPARE(value(u"SELECT Utl06 FROM UserTool WHERE Utl03 = 2"_s).toInt(), 0);
    QCOMPARE(m_window->rights().rowCount(), 3);
    // Reading again must not lose the place: item 2 is still the current one.
    QCOMPARE(m_window->currentMenuItem(), 2);

    // Moving to another admission posts the pending row first too.
    admit(101, 3);
    // The admission was added over m_db, so the window knows it only after reading again.
    m_window->admissions().requery();
    // Grid column 3 shows the edit right, which is stored in Utl08; the grid's order differs from
    // that of the table, where delete in Utl07 comes before edit.
    focusCell(grid, 0, 3);
    key(grid, Qt::Key_Space);
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 3));
    QCOMPARE(value(u"SELECT Utl08 FROM UserTool WHERE Utl02 = 2 AND Utl03 = 1"_s).toInt(), 0);
    QVERIFY(!CentralDm->inTransaction());
    // User 3 holds no rights, so an empty list shows that the grid followed the move.
    QCOMPARE(m_window->rights().rowCount(), 0);
}

// Sends each key to the control that would have the focus, so both the window's shortcuts and the
// grids' own key handling are passed through.
void TestProtection::keysOfTheWindow()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    openWindow(101);
    auto *tabs = child<QTabWidget>(u"UserPC"_s);
    selectPage(u"DorehPg"_s);
    auto *grid = child<QTableView>(u"DorehGD"_s);

    // Ctrl+Tab: the previous tab, wrapping from the first to the last.
    grid->setFocus();
    key(grid, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), int(TUserFm::EditorPage));
    // The grid's page is no longer the current one, so the key goes to the page now shown.
    key(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), int(TUserFm::ReportPage));

    // Enter in the periods grid appends a row; Alt+Backspace cancels it;
    // Esc does not close the window.
    selectPage(u"DorehPg"_s);
    focusCell(grid, 0, 0);
    // User 2 holds no period yet, so the new row is the only one in the grid.
    key(grid, Qt::Key_Return);
    QCOMPARE(m_window->periods().mode(), RecordEditor::Mode::Insert);
    key(grid, Qt::Key_Backspace, Qt::AltModifier);
    QVERIFY(!m_window->periods().isEditing());
    // The cancel must also give back the lock that starting the new row took.
    QVERIFY(!CentralDm->inTransaction());
    key(grid, Qt::Key_Escape);
    QVERIFY(m_window->isVisible());

    // A period chosen in the name column, posted with Ctrl+Space.
    key(grid, Qt::Key_Return);
    // The value set is the period's number. The start date beside it then comes from that period:
    // number 2 begins on 1403/01/01.
    QVERIFY(grid->model()->setData(grid->model()->index(0, 0), 2));
    QCOMPARE(cell(grid, 0, 1), u"1403/01/01"_s);
    key(grid, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QCOMPARE(count(u"DUsers WHERE Dus01 = 101 AND Dus02 = 2 AND Dus03 = 2 AND Dus98 = 1"_s), 1);

    // F10 and F11 reach their windows from an edit too; Ctrl+Q closes.
    int users = 0;
    SetAssignmentOpener(AssignmentWindow::User, [&](TUserFm &owner) {
        ++users;
        QCOMPARE(owner.currentPageIndex(), int(TUserFm::DorehPage));
    });
    // F11 must hand over the window with period 2 current. The row inserted here makes two, which
    // the grid shows only after reading again.
    SetAssignmentOpener(AssignmentWindow::Doreh, [&](TUserFm &owner) {
        QCOMPARE(owner.currentPeriod(), 2);
        sql(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1)"_s);
    });
    auto *edit = child<QLineEdit>(u"UserDBEdit"_s);
    key(edit, Qt::Key_F10);
    QCOMPARE(users, 1);
    key(edit, Qt::Key_F11);
    QCOMPARE(m_window->periods().rowCount(), 2);
    key(edit, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!m_window->isVisible());
}

namespace {

// Answers the next list picker by typing a filter and choosing its first row.
void chooseInList(const QString &filter, QString *shownTitle)
{
    // Call this before the key that opens the picker: the key call blocks while the picker is up,
    // and this timer fires inside the picker's own event loop. The filter is copied, but
    // shownTitle must stay valid until the picker has closed; null means the title is not wanted.
    QTimer::singleShot(0, qApp, [filter, shownTitle] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget *picker = QApplication::activeModalWidget();
        if (shownTitle)
            *shownTitle = picker->findChild<QLabel *>(u"Label2"_s)->text();
        picker->findChild<QLineEdit *>(u"Edit1"_s)->setText(filter);
        picker->findChild<QPushButton *>(u"BitBtn2"_s)->click();
    });
}

} // namespace

// The same kind of picker serves three purposes here: choosing a user code, finding a row the
// admission already holds, and changing the menu item of a row.
void TestProtection::pickAndSearchThroughTheList()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    grant(101, 2, 3, 1);
    openWindow(101);

    // F2 in the code field lists the users and takes the chosen code.
    action(u"UsersysInsert"_s)->trigger();
    QString title;
    chooseInList(u"رضايي"_s, &title);
    key(child<QLineEdit>(u"UserDBEdit"_s), Qt::Key_F2);
    QCOMPARE(title, u"عنوان كاربر"_s);
    QCOMPARE(child<QLineEdit>(u"UserDBEdit"_s)->text(), u"3"_s);
    QCOMPARE(child<QLabel>(u"DBText2"_s)->text(), u"رضايي"_s);
    action(u"UsersysCancel"_s)->trigger();

    // Ctrl+F in a rights grid finds a held menu item of the tab's kind.
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 2));
    selectPage(u"EditorPg"_s);
    auto *grid = child<QTableView>(u"EditGD"_s);
    focusCell(grid, 0, 1);
    // The filter fits the title of item 3. The search starts on another row and has to make that
    // item's row current without changing it.
    chooseInList(u"تفصيلي"_s, nullptr);
    key(grid, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_window->currentMenuItem(), 3);

    // F2 in the title column sets the row's menu item, every right granted.
    focusCell(grid, 0, 0);
    chooseInList(u"صدور"_s, &title);
    key(grid, Qt::Key_F2);
    QCOMPARE(title, u"عنوان منو"_s);
    QCOMPARE(m_window->rights().value(u"Utl03"_s).toInt(), 2);
    // A code depends on the menu item, so the codes of the old item are worthless once Utl03
    // changes; the row must carry the codes of item 2 before it is posted.
    QCOMPARE(m_window->rights().value(u"Utl06"_s).toInt(), code(101, 2, 2, RightColumn::Insert));
    focusCell(grid, 0, 0);
    key(grid, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(count(u"UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 2"_s), 1);
}

// The code field can start an edit in two ways, through a new admission or by typing into the
// current one, and both must empty the tabs.
void TestProtection::tabsShowNoRowsWhileAnAdmissionIsTyped_data()
{
    QTest::addColumn<bool>("newAdmission");
    QTest::newRow("new admission") << true;
    QTest::newRow("code being changed") << false;
}

void TestProtection::tabsShowNoRowsWhileAnAdmissionIsTyped()
{
    QFETCH(bool, newAdmission);
    admit(101, 2);
    grant(101, 2, 1, 1);
    grant(101, 2, 2, 1);
    grant(101, 2, 20, 2);
    // With a view right revoked on each kind the boxes are clear while user 2's rows show. An
    // empty list shows them checked, so the boxes tell the two states apart.
    sql(u"UPDATE UserTool SET Utl05 = 0 WHERE Utl02 = 2 AND Utl03 IN (1, 20)"_s);
    sql(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1)"_s);
    openWindow(101);
    QCOMPARE(m_window->admissionUser(), 2);
    auto *edits = child<QTableView>(u"EditGD"_s);
    auto *reports = child<QTableView>(u"ReportGD"_s);
    auto *periods = child<QTableView>(u"DorehGD"_s);
    auto *viewBox = child<QCheckBox>(u"ViewCB"_s);
    auto *reportBox = child<QCheckBox>(u"ReportCB"_s);
    auto *edit = child<QLineEdit>(u"UserDBEdit"_s);
    // The admission's own rows: two editing forms, one report, one period;
    // a view right revoked on each kind.
    auto showsUser2 = [&] {
        selectPage(u"ReportPg"_s);
        QCOMPARE(reports->model()->rowCount(), 1);
        QVERIFY(!reportBox->isChecked());
        selectPage(u"EditorPg"_s);
        QCOMPARE(edits->model()->rowCount(), 2);
        QVERIFY(!viewBox->isChecked());
        QCOMPARE(periods->model()->rowCount(), 1);
    };
    // Checked before the typing to make sure there is something to hide, and again after the
    // cancel. The helper ends on the page of the editing forms.
    showsUser2();

    // While an admission is typed the tabs show no rows, as for an
    // admission that has none: not the rows of user 2.
    if (newAdmission) {
        action(u"UsersysInsert"_s)->trigger();
        QCOMPARE(m_window->admissions().mode(), RecordEditor::Mode::Insert);
    } else {
        edit->setFocus();
        // Puts the cursor behind the existing code, so the 3 typed below turns 2 into 23; in a new
        // admission the same key gives 3.
        QTest::keyClick(edit, Qt::Key_End);
    }
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, u"3"_s);
    QVERIFY(m_window->admissions().isEditing());
    QCOMPARE(edits->model()->rowCount(), 0);
    QCOMPARE(periods->model()->rowCount(), 0);
    QVERIFY(viewBox->isChecked());
    QVERIFY(child<QCheckBox>(u"DeleteCB"_s)->isChecked());
    selectPage(u"ReportPg"_s);
    QCOMPARE(reports->model()->rowCount(), 0);
    QVERIFY(reportBox->isChecked());
    // Going to another tab must neither post nor drop the half-typed admission, and must not raise
    // a message.
    QVERIFY(m_window->admissions().isEditing());
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));

    // Cancelled: user 2's rows again.
    edit->setFocus();
    action(u"UsersysCancel"_s)->trigger();
    QVERIFY(!m_window->admissions().isEditing());
    QCOMPARE(m_window->admissionUser(), 2);
    showsUser2();
}

void TestProtection::wheelScrollsTheAdmissionsNotTheCurrentOne()
{
    // Codes 10 to 92 make 83 admissions, more than the grid can show at once, so there is
    // something to scroll. User 1 of init() belongs to system 100 and is not among them.
    for (int user = 10; user < 93; ++user) {
        addUser(user, u"كاربر %1"_s.arg(user), u"نام"_s);
        admit(101, user);
    }
    openWindow(101);
    auto *grid = child<QTableView>(u"DBGrid1"_s);
    QCOMPARE(m_window->admissions().rowCount(), 83);
    QScrollBar *bar = grid->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const int current = m_window->admissionUser();

    // Two steps down before one up, so that the upward step starts away from the top and has room
    // to move.
    for (const int delta : {-120, -120, 120}) {
        const int before = bar->value();
        const QPointF at(grid->viewport()->rect().center());
        // 120 is one notch of a usual wheel, and a negative value turns towards the user, which
        // scrolls down. The event goes to the viewport, where a real wheel event over the rows
        // arrives.
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        QVERIFY2(delta < 0 ? bar->value() > before : bar->value() < before,
                 qPrintable(u"%1 -> %2"_s.arg(before).arg(bar->value())));
        QCOMPARE(m_window->admissionUser(), current);
        QCOMPARE(grid->currentIndex().row(), 0);
    }
}

void TestProtection::rightsGridsShowEveryColumn()
{
    admit(101, 2);
    grant(101, 2, 1, 1);
    openWindow(101);
    // At the window's own size each rights grid shows all its columns, each
    // at least as wide as its title, with no scrolling sideways.
    for (const auto &[page, grid] : {std::pair{u"EditorPg"_s, u"EditGD"_s}, std::pair{u"ReportPg"_s, u"ReportGD"_s},
                                     std::pair{u"EmkanPg"_s, u"EmkanGD"_s},
                                     std::pair{u"SayerEmkanPg"_s, u"SabtGd"_s}}) {
        selectPage(page);
        auto *view = child<QTableView>(grid);
        QTRY_VERIFY(view->isVisible());
        QApplication::processEvents();
        QHeaderView *header = view->horizontalHeader();
        // A maximum of 0 means that the columns leave nothing to scroll to.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        for (int c = 0; c < header->count(); ++c) {
            // A hidden column has no width to check, such as the edit column of the reports
            // outside system 360.
            if (header->isSectionHidden(c))
                continue;
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(u"%1, column %2: %3 < %4"_s.arg(grid).arg(c).arg(header->sectionSize(c))
                                    .arg(header->sectionSizeHint(c))));
            QVERIFY(header->sectionViewportPosition(c) >= 0);
            // Left edge plus width must end inside the viewport: a column at 300 with a width of
            // 80 needs a viewport at least 380 wide.
            QVERIFY(header->sectionViewportPosition(c) + header->sectionSize(c) <= header->viewport()->width());
        }
    }
}

void TestProtection::rightsCopyOpensOnTheScreen_data()
{
    QTest::addColumn<int>("edge"); // -1: against the screen's left edge, 1: its right edge, 0: centred
    QTest::newRow("at the left edge") << -1;
    QTest::newRow("centred") << 0;
    QTest::newRow("at the right edge") << 1;
}

// Wherever the protection window stands, F9's popup lies wholly on its
// screen, beside the button where there is room for it.
void TestProtection::rightsCopyOpensOnTheScreen()
{
    QFETCH(int, edge);
    admit(101, 2);
    openWindow(101);
    // The available area leaves out task bars and the like, so the popup may not lie under one.
    const QRect screen = m_window->screen()->availableGeometry();
    // The frame includes title bar and borders, and move() places the frame's corner, so the
    // target is worked out with the frame.
    QRect frame = m_window->frameGeometry();
    if (edge < 0)
        frame.moveLeft(screen.left());
    else if (edge > 0)
        frame.moveRight(screen.right());
    else
        frame.moveCenter(screen.center());
    m_window->move(frame.topLeft());
    // A window manager may carry out the move later, so the test waits until the position is
    // reached before the popup is placed by it.
    QTRY_COMPARE(m_window->frameGeometry().topLeft(), frame.topLeft());
    QVERIFY(m_window->admissions().locate(u"Uss02"_s, 2));

    QRect popup;
    QRect button;
    QStringList buttonsCovered;
    // Scheduled before F9, whose key call returns only once the popup is closed. The popup can be
    // measured only while it is up, so the results go into the variables above and are checked
    // after the call; capturing them by reference is sound because the call outlasts this
    // function.
    QTimer::singleShot(0, qApp, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget *copy = QApplication::activeModalWidget();
        // It is placed again once shown, when its frame is known.
        QCoreApplication::processEvents();
        popup = copy->frameGeometry();
        auto *b = child<QPushButton>(u"TakhsisBitBtn"_s);
        // In screen coordinates, like the popup's frame. QRect::right() is left + width - 1, which
        // is where the + 1 in the check further down comes from: with the button's right edge at
        // 500 and a popup 300 wide, the popup runs from 221 to 520.
        button = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        // The popup's own buttons can turn up in this search if it is a child of the window;
        // comparing window() leaves them out.
        for (QAbstractButton *any : m_window->findChildren<QAbstractButton *>()) {
            if (any->window() == m_window.get() && any->isVisible() && popup.intersects(QRect(any->mapToGlobal(QPoint(0, 0)), any->size())))
                buttonsCovered << any->objectName();
        }
        // Its own way out.
        QVERIFY(copy->findChild<QPushButton *>(u"BitBtn2"_s));
        QCOMPARE(copy->findChild<QPushButton *>(u"BitBtn2"_s)->text(), u"انصراف"_s);
        // Without this click the popup would stay open and the key call below would not return.
        copy->findChild<QPushButton *>(u"BitBtn2"_s)->click();
    });
    key(child<QLineEdit>(u"UserDBEdit"_s), Qt::Key_F9);
    // Still invalid if the function above stopped before it measured the popup.
    QVERIFY(popup.isValid());
    QVERIFY2(screen.contains(popup), qPrintable(u"popup %1,%2 %3x%4 on a screen of %5x%6"_s.arg(popup.x())
                                                     .arg(popup.y()).arg(popup.width()).arg(popup.height())
                                                     .arg(screen.width()).arg(screen.height())));
    // Mirrored: its right edge 20 px past the button's right edge, unless
    // the screen's edge holds it back.
    if (button.right() + 20 <= screen.right() && button.right() + 20 - popup.width() + 1 >= screen.left())
        QCOMPARE(popup.right(), button.right() + 20);
    // Above the button's row: none of the window's buttons lies under it.
    QVERIFY2(buttonsCovered.isEmpty(), qPrintable(buttonsCovered.join(u", "_s)));
}

QTEST_MAIN(TestProtection)
#include "tst_protection.moc"
