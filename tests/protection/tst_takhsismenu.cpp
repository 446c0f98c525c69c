// The menu manager and its assignment dialog, offscreen, against the real
// server: one menu item to many users, the rights toggles with their
// pending write, deletes, a walk that fails half way and the rights
// refusals.
#include "takhsisfixture.h"

#include "protection/gui/fmtakhsismenu.h"
#include "protection/gui/takhsisgrid.h"
#include "protection/takhsismenu.h"
#include "protection/takhsistexts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace TakhsisFixture;

// Exercises the menu manager on the UserTool table: which kind of menu item it opens on, how
// stored right codes become check marks, and how toggles, assignments and deletes reach the
// server. Tests act through the window's actions, mouse clicks and keys, then compare the grid and
// the manager's data sets with rows read directly from the table. A toggle is first held in the
// holder data set and written when the user moves on or leaves, so several tests look at the table
// both before and after that moment. The shared Catalogue is reset before each test and also
// carries the recorded messages and the queued answers.
class TestTakhsisMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Qt Test pairs this function with the test of the same name without the suffix, and runs that
    // test once for each row added here.
    void opensOnTheKindOfTheTab_data();
    void opensOnTheKindOfTheTab();
    void showsRightsAsCheckMarks();
    void assignsOneItemToManyUsers();
    void failureHalfWayKeepsWhatWasWritten();
    void nobodyLeftToAssignIsSaid();
    void spaceTogglesOneRightPendingUntilPosted();
    void escDropsAPendingToggleExitWritesIt();
    void deletesAfterTheQuestion();
    void deleteOfAGoneRowReadsTheListAgain();
    void rightsRefusalsWriteNothing();

private:
    // The fourth number of the place is the menu item and the sixth is the tab of the window the
    // user comes from; the first and second carry the system.
    std::unique_ptr<TFmTakhsisMenu> openWindow(const TakhsisPlace &place);
    template <typename T>
    T *child(QWidget *w, const QString &name)
    {
        T *c = w->findChild<T *>(name);
        if (!c)
            qWarning("no %s", qPrintable(name));
        return c;
    }
    // A row reads user|kind|view|insert|delete|edit|Utl96|writer|date. Sorting by user lets the
    // tests pick a holder by index, so at(0) is user 1 when that user holds the item.
    QStringList rightsOf(int system, int item)
    {
        return m_db.rows(u"SELECT Utl02, Utl04, Utl05, Utl06, Utl07, Utl08, Utl96, Utl98, Utl99 FROM UserTool "
                         "WHERE Utl01 = ? AND Utl03 = ? ORDER BY Utl02"_s,
                         {system, item});
    }
    // Builds the text rightsOf gives for a holder with the four rights granted. The writer
    // argument brings the last two cells together, for example 1|1403/05/20, and the 100 before it
    // is the default of Utl96.
    static QString granted(int system, int user, int item, int kind, const QString &writer)
    {
        QStringList cells{QString::number(user), QString::number(kind)};
        // Follows the column order of the table, Utl05 to Utl08, with delete before edit. In the
        // grid edit comes before delete, so this order must not be copied from the grid columns.
        for (RightColumn r : {RightColumn::View, RightColumn::Insert, RightColumn::Delete, RightColumn::Edit})
            cells << QString::number(RightCode(system, user, item, r));
        return cells.join(u'|') + u"|100|"_s + writer;
    }

    Catalogue m_db;
};

void TestTakhsisMenu::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_db.start(), "the program could not connect to the test server");
}

void TestTakhsisMenu::init()
{
    m_db.reset();
}

void TestTakhsisMenu::cleanupTestCase()
{
    m_db.stop();
}

// The messenger of the Catalogue is handed in, so that questions get their queued answers and
// messages are recorded instead of stopping the test in a box.
std::unique_ptr<TFmTakhsisMenu> TestTakhsisMenu::openWindow(const TakhsisPlace &place)
{
    auto window = std::make_unique<TFmTakhsisMenu>(m_db.messenger, place);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window did not show");
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

void TestTakhsisMenu::opensOnTheKindOfTheTab_data()
{
    // The tab goes in and the rest is expected: the chosen kind, the menu item the list stands on
    // and its title.
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("menuItem");
    QTest::addColumn<QString>("firstMenu");
    // Tabs 4, 3, 2 and 1 lead to kinds 0, 1, 2 and 3, the reverse of their order. Tab 0, the
    // periods, has no kind of its own and falls back to kind 0.
    QTest::newRow("editing forms") << 101 << 4 << 0 << 2 << u"صدور سند"_s;
    QTest::newRow("reports") << 101 << 3 << 1 << 20 << u"دفتر روزنامه"_s;
    QTest::newRow("features") << 101 << 2 << 2 << 40 << u"بستن حسابها"_s;
    QTest::newRow("side features") << 101 << 1 << 3 << 41 << u"تنظيمات سند"_s;
    QTest::newRow("periods tab") << 101 << 0 << 0 << 1 << u"تعريف حسابها"_s;
    // Below 101 only editing forms: the lists stay on their first rows.
    QTest::newRow("system 100 on reports") << 100 << 3 << 0 << 1 << u"تعريف كاربران"_s;
}

void TestTakhsisMenu::opensOnTheKindOfTheTab()
{
    QFETCH(int, system);
    QFETCH(int, tab);
    QFETCH(int, item);
    QFETCH(int, menuItem);
    QFETCH(QString, firstMenu);
    // For system 100 the place asks for item 5 while item 1 is expected, which shows that the
    // place's item is not looked up when its tab has no matching kind there.
    const int placeItem = system == 100 ? 5 : menuItem;
    auto w = openWindow({system, system, 2, placeItem, 0, tab});
    QCOMPARE(w->manager().kindItem(), item);
    // The order matches the numbers of kindItem, so the expected kind serves as the index.
    const char *buttons[] = {"KindEditButton", "KindReportButton", "KindFeatureButton", "KindSideButton"};
    QVERIFY(child<QRadioButton>(w.get(), QString::fromLatin1(buttons[item]))->isChecked());
    QCOMPARE(w->manager().menus().intValue(u"Mns02"_s), menuItem);
    QCOMPARE(w->manager().menus().value(u"Mns04"_s).toString(), firstMenu);
    auto *holders = child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s);
    // Column 4 is the insert right, which is shown for editing forms alone. For the other kinds
    // column 3 changes its heading from view to access.
    QCOMPARE(holders->isColumnHidden(4), item != 0);
    QCOMPARE(holders->model()->headerData(3, Qt::Horizontal).toString(),
             item == 0 ? TakhsisTexts::RightView : TakhsisTexts::RightAccess);

    // Below 101 the other kinds cannot be chosen, and look it; a click
    // changes nothing, without a message.
    for (int other = 1; other < 4; ++other)
        QCOMPARE(child<QRadioButton>(w.get(), QString::fromLatin1(buttons[other]))->isEnabled(), system != 100);
    // The button is disabled, so the click must leave both the checked button and the manager's
    // kind as they were.
    if (system == 100) {
        child<QRadioButton>(w.get(), u"KindReportButton"_s)->click();
        QVERIFY(child<QRadioButton>(w.get(), u"KindEditButton"_s)->isChecked());
        QCOMPARE(w->manager().kindItem(), 0);
        QVERIFY(m_db.messenger.isEmpty());
    }
}

// A mark appears when the stored value equals the row's own code. A nonzero value is not enough:
// the insert cell of user 3 holds the code of user 2 and must look as empty as the 0 and the NULL.
void TestTakhsisMenu::showsRightsAsCheckMarks()
{
    // User 3: view granted, insert held by another row's value, delete 0,
    // edit empty; user 1 all granted.
    m_db.exec(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) VALUES "
              "(101, 3, 1, 1, ?, ?, 0, NULL)"_s,
              {RightCode(101, 3, 1, RightColumn::View), RightCode(101, 2, 1, RightColumn::Insert)});
    auto w = openWindow({101, 101, 0, 1, 0, 4});
    const QString v = RightsListModel::CheckMark;
    // Three cells for the user come first, then the four rights. For user 3 a single mark is
    // followed by three empty cells.
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s)),
             QStringList({u"1|احمدي|علي|"_s + v + u'|' + v + u'|' + v + u'|' + v,
                          u"2|كريمي|مريم|"_s + v + u'|' + v + u'|' + v + u'|' + v, u"3|رضايي|حسن|"_s + v + u"|||"_s}));
}

void TestTakhsisMenu::assignsOneItemToManyUsers()
{
    // Nobody holds item 2 at the start, so the four admitted users are offered.
    auto w = openWindow({101, 101, 0, 2, 0, 4});
    QCOMPARE(w->manager().menus().intValue(u"Mns02"_s), 2);
    QStringList offered;
    bool closed = false;
    whenModal<TFmTakhsisMenuTool>([&](TFmTakhsisMenuTool *d) {
        QCOMPARE(d->findChild<QLabel *>(u"SystemLabel"_s)->text(), u"حسابداري مالي"_s);
        QCOMPARE(d->findChild<QLabel *>(u"MenuLabel"_s)->text(), u"صدور سند"_s);
        auto *grid = d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s);
        offered = gridRows(grid);
        // Rows 0, 2 and 3 are users 1, 3 and 4. Leaving out user 2 in the middle shows that the
        // walk takes the selected rows and not a range.
        ctrlClickRows(grid, {0, 2, 3});
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        closed = !d->isVisible();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QVERIFY(closed);
    QCOMPARE(offered, QStringList({u"1|احمدي|علي"_s, u"2|كريمي|مريم"_s, u"3|رضايي|حسن"_s, u"4|محمدي|زهرا"_s}));
    // All four rights granted with each row's own code; Utl96 keeps its default.
    QCOMPARE(rightsOf(101, 2), QStringList({granted(101, 1, 2, 1, u"1|1403/05/20"_s),
                                            granted(101, 3, 2, 1, u"1|1403/05/20"_s),
                                            granted(101, 4, 2, 1, u"1|1403/05/20"_s)}));
    QCOMPARE(w->manager().holders().rowCount(), 3);
    QVERIFY2(m_db.messenger.isEmpty(), qPrintable(m_db.messenger.describe()));

    // A holder is not offered again; an item of another kind takes its kind.
    w->manager().setKindItem(1);
    QCOMPARE(w->manager().menus().intValue(u"Mns02"_s), 20);
    whenModal<TFmTakhsisMenuTool>([&](TFmTakhsisMenuTool *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s);
        offered = gridRows(grid);
        grid->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(offered, QStringList({u"2|كريمي|مريم"_s, u"3|رضايي|حسن"_s, u"4|محمدي|زهرا"_s}));
    // Utl04 takes the kind of the item: the editing form above was written with 1, this report
    // with 2. One distinct value means the new rows agree with the existing one.
    QCOMPARE(m_db.rows(u"SELECT DISTINCT Utl04 FROM UserTool WHERE Utl01 = 101 AND Utl03 = 20"_s),
             QStringList({u"2"_s}));
    // The holder from the start and the three users just assigned make 4.
    QCOMPARE(rightsOf(101, 20).size(), 4);
}

void TestTakhsisMenu::failureHalfWayKeepsWhatWasWritten()
{
    auto w = openWindow({101, 101, 0, 3, 0, 4});
    QStringList offeredAfter;
    whenModal<TFmTakhsisMenuTool>([&](TFmTakhsisMenuTool *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s);
        // The selection comes before the grant below, so the walk still has user 2 in it. It
        // writes user 1, is refused at user 2 and leaves users 3 and 4 untried.
        grid->selectAll();
        // Another operator gives user 2 the item meanwhile.
        m_db.grant(101, 2, 3, 1);
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        offeredAfter = gridRows(grid);
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::MenuAssignFailed}));
    // Writer 1 marks the row of the walk and 9 the row from grant. The row of user 1 stays
    // although the walk failed after it.
    QCOMPARE(m_db.rows(u"SELECT Utl02, Utl98 FROM UserTool WHERE Utl01 = 101 AND Utl03 = 3 ORDER BY 1"_s),
             QStringList({u"1|1"_s, u"2|9"_s}));
    QCOMPARE(offeredAfter, QStringList({u"3|رضايي|حسن"_s, u"4|محمدي|زهرا"_s}));
    // The manager's holder list is also read again after a dialog that was rejected, so it
    // includes the row granted from outside.
    QCOMPARE(w->manager().holders().rowCount(), 2);
}

void TestTakhsisMenu::nobodyLeftToAssignIsSaid()
{
    // Every user admitted to 101 holds item 1; user 5 is not admitted.
    m_db.grant(101, 3, 1, 1);
    m_db.grant(101, 4, 1, 1);
    auto w = openWindow({101, 101, 0, 1, 0, 4});
    QCOMPARE(w->manager().menus().intValue(u"Mns02"_s), 1);
    // An empty dialog would wait for ever: whatever comes up is closed.
    bool dialogShown = false;
    // No dialog is expected, so a timer stands watch here. A dialog that came up would run its own
    // event loop, in which the timer still fires, closes it and lets the trigger return.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &guard, [&] {
        // The cast gives null when there is no modal window or it is of another class, so the
        // watch touches nothing but the assignment dialog.
        if (auto *d = qobject_cast<TFmTakhsisMenuTool *>(QApplication::activeModalWidget())) {
            dialogShown = true;
            d->reject();
        }
    });
    guard.start(20);
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    guard.stop();
    QVERIFY(!dialogShown);
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NobodyToAssignMenu}));
    // Users 1 and 2 from the start and the two granted above are still the four holders.
    QCOMPARE(rightsOf(101, 1).size(), 4);
}

void TestTakhsisMenu::spaceTogglesOneRightPendingUntilPosted()
{
    // User 3 holds a copied value on insert: it shows nothing, and the
    // space bar writes the row's own code.
    m_db.exec(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl98, Utl99) "
              "VALUES (101, 3, 1, 1, 0, ?, 0, 0, 9, '1400/01/01')"_s,
              {RightCode(101, 2, 1, RightColumn::Insert)});
    auto w = openWindow({101, 101, 0, 1, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s);
    // The click makes the cell current first, because the space bar acts on the current cell of
    // the grid.
    const auto pressSpace = [&](int row, int column) {
        clickCell(grid, row, column);
        QTest::keyClick(grid, Qt::Key_Space);
    };
    const QString userOneBefore = rightsOf(101, 1).at(0);
    // Edit (column 5) of user 1 is granted: the space bar clears it, pending.
    pressSpace(0, 5);
    // The change lives in the data set alone at this stage: the grid already shows an empty cell
    // while the table still has the old row.
    QVERIFY(w->manager().holders().isEditing());
    QCOMPARE(grid->model()->index(0, 5).data().toString(), QString());
    QCOMPARE(rightsOf(101, 1).at(0), userOneBefore);
    // Moving to another holder writes that one column.
    pressSpace(2, 4);
    // Only the last right, edit, has become 0. The other three codes stay, and so do writer 9 and
    // the date 1400/01/01, so posting a toggle does not restamp the row.
    QCOMPARE(rightsOf(101, 1).at(0), u"1|1|%1|%2|%3|0|100|9|1400/01/01"_s
                                         .arg(RightCode(101, 1, 1, RightColumn::View))
                                         .arg(RightCode(101, 1, 1, RightColumn::Insert))
                                         .arg(RightCode(101, 1, 1, RightColumn::Delete)));
    QCOMPARE(grid->model()->index(2, 4).data().toString(), RightsListModel::CheckMark);
    // Typing other characters changes nothing.
    QTest::keyClicks(grid, u"a1"_s);
    child<QAction>(w.get(), u"DataSetNext1"_s)->trigger(); // another menu item: the toggle is written
    // The insert cell held the code of user 2 and counted as not granted, so the space bar turned
    // it on with the code of user 3. The view right stays 0: toggling one right does not bring in
    // another.
    QCOMPARE(rightsOf(101, 1).at(2), u"3|1|0|%1|0|0|100|9|1400/01/01"_s.arg(RightCode(101, 3, 1, RightColumn::Insert)));
    QVERIFY(!w->manager().holders().isEditing());

    // The title columns only move.
    w->manager().menus().first();
    // Column 1 is part of the user's name. The space bar there must not put the data set into
    // edit, or moving away would write a row nobody changed.
    pressSpace(0, 1);
    QVERIFY(!w->manager().holders().isEditing());
}

void TestTakhsisMenu::escDropsAPendingToggleExitWritesIt()
{
    auto w = openWindow({101, 101, 0, 1, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s);
    const QStringList before = rightsOf(101, 1);
    // Row 1 and column 3 are the view right of user 2, which is granted at the start.
    clickCell(grid, 1, 3);
    QTest::keyClick(grid, Qt::Key_Space);
    // With a toggle pending, Esc is used up by dropping it, so the window has to stay open and the
    // mark has to return.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QVERIFY(!w->manager().holders().isEditing());
    QCOMPARE(grid->model()->index(1, 3).data().toString(), RightsListModel::CheckMark);
    QCOMPARE(rightsOf(101, 1), before);
    // A second Esc closes the window.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!w->isVisible());

    auto again = openWindow({101, 101, 0, 1, 0, 4});
    grid = child<TClientDataSetGrid>(again.get(), u"UserDBGrid"_s);
    clickCell(grid, 1, 3);
    QTest::keyClick(grid, Qt::Key_Space);
    // Leaving by the action posts what is pending, unlike Esc, which threw the same toggle away
    // above.
    child<QAction>(again.get(), u"ExitAction"_s)->trigger();
    QVERIFY(!again->isVisible());
    // Index 1 is user 2 and section 2 is the view right, after the user and the kind. Its 0 shows
    // that the toggle reached the table.
    QCOMPARE(rightsOf(101, 1).at(1).section(u'|', 2, 2), u"0"_s);
}

void TestTakhsisMenu::deletesAfterTheQuestion()
{
    // Even the last holder of every right on the protection tool may go here.
    auto w = openWindow({100, 100, 1, 3, 0, 4});
    QCOMPARE(w->manager().holders().intValue(u"Utl02"_s), 1);
    // The first answer declines and the row stays; the second lets the delete through.
    m_db.messenger.queueAnswers({Msg::No, Msg::Yes});
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(rightsOf(100, 3).size(), 1);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.last().caption, TakhsisTexts::DeleteCaption);
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::MenuDeleteQuestion);
    QCOMPARE(rightsOf(100, 3), QStringList());
    QCOMPARE(w->manager().holders().rowCount(), 0);
    // An empty holder list: nothing is asked.
    m_db.messenger.clear();
    // No answer is queued, since an empty list has to end the action before the question.
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QVERIFY(m_db.messenger.isEmpty());

}

void TestTakhsisMenu::deleteOfAGoneRowReadsTheListAgain()
{
    // Item 1 of system 101 is held by users 1 and 2; user 3 gets it meanwhile.
    auto w = openWindow({101, 101, 1, 1, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s);
    QCOMPARE(w->manager().holders().intValue(u"Utl02"_s), 1);
    // The window stands on user 1 when that row is removed behind its back, so the delete that
    // follows finds nothing to remove.
    m_db.exec(u"DELETE FROM UserTool WHERE Utl01 = 101 AND Utl02 = 1 AND Utl03 = 1"_s);
    // The new holder tells a fresh read from merely dropping the deleted row: the list must end as
    // users 2 and 3, not as user 2 alone.
    m_db.grant(101, 3, 1, 1);

    // Another operator removed the row first: what was asked is done, and
    // the list shows the table as it now is.
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::MenuDeleteQuestion}));
    QStringList holders;
    // Just the user code is kept from each row, as the marks do not matter to this check.
    for (const QString &row : gridRows(grid))
        holders << row.section(u'|', 0, 0);
    QCOMPARE(holders, QStringList({u"2"_s, u"3"_s}));
    QVERIFY(!w->manager().holders().isEditing());

    // A delete the server refuses (the row held by another operator) is
    // still a failure, and the list stays.
    QSqlQuery(m_db.other).exec(u"BEGIN"_s);
    // The transaction begun above keeps this row locked until the ROLLBACK, which comes after the
    // trigger. The program's delete therefore has to fail by itself and not wait for the lock.
    m_db.exec(u"SELECT * FROM UserTool WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 1 FOR UPDATE"_s);
    m_db.messenger.clear();
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QSqlQuery(m_db.other).exec(u"ROLLBACK"_s);
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::MenuDeleteFailed);
    QCOMPARE(gridRows(grid).size(), 2);
    QCOMPARE(rightsOf(101, 1).size(), 2);
}

void TestTakhsisMenu::rightsRefusalsWriteNothing()
{
    // Taken before the first right is withdrawn, and compared at the very end to cover the toggle,
    // the assignment and the delete together.
    const QStringList before = rightsOf(101, 1);

    m_db.withoutRight(Right::Edit);
    auto w = openWindow({101, 101, 1, 1, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"UserDBGrid"_s);
    clickCell(grid, 0, 3);
    QTest::keyClick(grid, Qt::Key_Space);
    // Without the edit right the space bar does nothing and says nothing: the list of messages at
    // the end has no entry for it.
    QVERIFY(!w->manager().holders().isEditing());
    QCOMPARE(grid->model()->index(0, 3).data().toString(), RightsListModel::CheckMark);

    // The right is withdrawn while the window is already open, so the refusal shows that rights
    // are looked at when the action is carried out.
    m_db.withoutRight(Right::Insert);
    whenModal<TFmTakhsisMenuTool>([&](TFmTakhsisMenuTool *d) {
        d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s)->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        // A refusal leaves the dialog open, so the handler rejects it to let the trigger return.
        QVERIFY(d->isVisible());
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();

    m_db.withoutRight(Right::Delete);
    // The answer must still be pending at the end, which proves that the right is checked before
    // the question is put.
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();

    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NoInsertUserRight, TakhsisTexts::NoDeleteRight}));
    for (const auto &call : m_db.messenger.calls())
        QCOMPARE(call.caption, TakhsisTexts::Error);
    QCOMPARE(m_db.messenger.pendingAnswers(), 1);
    QCOMPARE(rightsOf(101, 1), before);
}

// Supplies main with the application object the widgets need; the moc output of the class above is
// pulled in after it.
QTEST_MAIN(TestTakhsisMenu)
#include "tst_takhsismenu.moc"
