// The user manager and its assignment dialog, offscreen, against the real
// server: many menu items and many periods to one user, toggles, deletes,
// a walk that fails half way and the rights refusals.
#include "takhsisfixture.h"

#include "protection/gui/fmtakhsisuser.h"
#include "protection/gui/takhsisgrid.h"
#include "protection/takhsistexts.h"
#include "protection/takhsisuser.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace TakhsisFixture;

// The tests that change something look at both ends of the change: the datasets behind the
// window's manager, and rows read back from the server with plain SQL. A change that reached only
// the screen, or only the table, therefore fails one of the two comparisons.
class TestTakhsisUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensWhereTheProtectionWindowStands();
    void systemsBelow101OfferEditingFormsOnly();
    void assignsManyItemsToOneUser();
    void assignsManyPeriodsToOneUser();
    void failureHalfWayKeepsWhatWasWritten();
    void togglesAndDeletes();
    void declinedDeleteKeepsThePendingToggle();
    void deleteOfAGoneRowReadsTheListAgain();
    void rightsRefusalsWriteNothing();

private:
    // In the calls below a place reads, after the system given twice: user, menu item, period,
    // tab. The tab is 0 for periods, 3 for reports and 4 for editing forms, so {101, 101, 1, 2, 0,
    // 4} opens user 1 of system 101 on item 2 of the editing forms.
    std::unique_ptr<TFmTakhsisUser> openWindow(const TakhsisPlace &place);
    // QVERIFY expands to a plain return and cannot stand in a function that returns a value, so a
    // missing widget is reported by a warning with its name, and null goes back to the caller.
    template <typename T>
    T *child(QWidget *w, const QString &name)
    {
        T *c = w->findChild<T *>(name);
        if (!c)
            qWarning("no %s", qPrintable(name));
        return c;
    }
    // Uses click() rather than setChecked(), so that the window also gets the clicked signal, as
    // it would from an operator.
    void choose(QWidget *w, const char *button)
    {
        child<QRadioButton>(w, QString::fromLatin1(button))->click();
    }
    // One string per row with the columns joined by a bar: "20|2|1" is item 20 with Utl04 = 2 and
    // Utl98 = 1. The ORDER BY keeps the comparisons independent of the order in which the server
    // returns rows.
    QStringList itemsOf(int system, int user)
    {
        return m_db.rows(u"SELECT Utl03, Utl04, Utl98 FROM UserTool WHERE Utl01 = ? AND Utl02 = ? ORDER BY Utl03"_s,
                         {system, user});
    }

    // Shared by all the tests. Its messenger goes into each window and stands in for the message
    // boxes: it records the texts shown and hands out the answers queued beforehand.
    Catalogue m_db;
};

void TestTakhsisUser::initTestCase()
{
    REQUIRE_TEST_SERVER();
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // without a connection.
    QVERIFY2(m_db.start(), "the program could not connect to the test server");
}

void TestTakhsisUser::init()
{
    // Qt Test calls init() before each test function. The expected lists below name whole tables
    // of rows, so grants or deletes left by an earlier test would break them.
    m_db.reset();
}

void TestTakhsisUser::cleanupTestCase()
{
    m_db.stop();
}

std::unique_ptr<TFmTakhsisUser> TestTakhsisUser::openWindow(const TakhsisPlace &place)
{
    auto window = std::make_unique<TFmTakhsisUser>(m_db.messenger, place);
    window->show();
    // The tests send mouse and key events as soon as this returns, so the window is waited for
    // twice: until it is exposed, and then until it is active.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window did not show");
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

void TestTakhsisUser::opensWhereTheProtectionWindowStands()
{
    // On the reports tab of user 1 in system 101.
    auto w = openWindow({101, 101, 1, 20, 1, 3});
    TakhsisUser &m = w->manager();
    QCOMPARE(m.users().intValue(u"Use01"_s), 1);
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s)),
             QStringList({u"ورسكاد"_s, u"حسابداري مالي"_s, u"دبيرخانه"_s}));
    // System 101 is the second of the three rows above, so a window that merely stayed on its
    // first row would fail here.
    QCOMPARE(m.userSystems().intValue(u"Uss01"_s), 101);
    QVERIFY(child<QRadioButton>(w.get(), u"KindReportButton"_s)->isChecked());
    // A report has a single access mark after its name, where an editing form has four marks.
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"MenuGD"_s)),
             QStringList({u"دفتر روزنامه|"_s + RightsListModel::CheckMark}));
    QCOMPARE(child<TClientDataSetGrid>(w.get(), u"MenuGD"_s)->model()->headerData(1, Qt::Horizontal).toString(),
             TakhsisTexts::RightAccess);

    // The periods tab shows the user's periods, on the protection window's one.
    auto p = openWindow({101, 101, 1, 0, 1, 0});
    QVERIFY(child<QRadioButton>(p.get(), u"KindPeriodButton"_s)->isChecked());
    QVERIFY(child<QWidget>(p.get(), u"DorehGD"_s)->isVisible());
    QVERIFY(!child<QWidget>(p.get(), u"MenuGD"_s)->isVisible());
    QCOMPARE(gridRows(child<TClientDataSetGrid>(p.get(), u"DorehGD"_s)),
             QStringList({u"سال 1401|1401/01/01|1401/12/29"_s}));
    // The same two actions serve menu items and periods; their texts have to follow the kind on
    // show.
    QCOMPARE(child<QAction>(p.get(), u"InsertAction"_s)->text(), TakhsisTexts::UserInsertPeriod);
    QCOMPARE(child<QAction>(p.get(), u"DeleteAction"_s)->toolTip(), TakhsisTexts::UserDeletePeriod);

    // A user admitted nowhere: empty lists.
    p->manager().users().locate(u"Use01"_s, 5);
    // Only the users dataset is moved. The systems and periods must follow its current row without
    // any further call.
    QCOMPARE(p->manager().userSystems().rowCount(), 0);
    QCOMPARE(p->manager().periods().rowCount(), 0);
}

void TestTakhsisUser::systemsBelow101OfferEditingFormsOnly()
{
    // Opened from the reports tab on system 100: editing forms, first row.
    auto w = openWindow({100, 100, 1, 4, 0, 3});
    QCOMPARE(w->manager().userSystems().intValue(u"Uss01"_s), 100);
    QVERIFY(child<QRadioButton>(w.get(), u"KindEditButton"_s)->isChecked());
    // The place asked for item 4, but the list shown instead starts at item 3, and that row
    // becomes current.
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 3);
    for (const char *button : {"KindReportButton", "KindPeriodButton"}) {
        choose(w.get(), button);
        // A clicked radio button checks itself and unchecks its neighbours, so the window has to
        // put the mark back on the editing forms each time.
        QVERIFY(child<QRadioButton>(w.get(), u"KindEditButton"_s)->isChecked());
        QVERIFY(child<QWidget>(w.get(), u"MenuGD"_s)->isVisible());
    }
    QVERIFY(m_db.messenger.isEmpty());
}

void TestTakhsisUser::assignsManyItemsToOneUser()
{
    auto w = openWindow({101, 101, 2, 1, 0, 4});
    QCOMPARE(w->manager().users().intValue(u"Use01"_s), 2);
    QStringList offered;
    // The handler must be in place before the action is triggered, because the trigger does not
    // return until the dialog has closed. What the handler saw is kept in a variable and compared
    // afterwards.
    whenModal<TFmTakhsisUserTool>([&](TFmTakhsisUserTool *d) {
        QCOMPARE(d->findChild<QLabel *>(u"UserLabel"_s)->text(), u"مريم كريمي"_s);
        QCOMPARE(d->findChild<QLabel *>(u"SystemLabel"_s)->text(), u"حسابداري مالي"_s);
        QVERIFY(!d->findChild<QWidget *>(u"DorehDBGrid"_s)->isVisible());
        auto *grid = d->findChild<TClientDataSetGrid *>(u"MenuDBGrid"_s);
        offered = gridRows(grid);
        // A report, an editing form and a side feature, picked out of order.
        ctrlClickRows(grid, {6, 0, 2});
        // After a successful insert the dialog closes by itself; the handlers that expect a
        // refusal have to call reject() to end it.
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    // Every kind, by item code, without the item the user holds.
    QCOMPARE(offered, QStringList({u"صدور سند"_s, u"تعريف تفصيلي"_s, u"دفتر روزنامه"_s, u"دفتر كل"_s,
                                   u"تراز آزمايشي"_s, u"بستن حسابها"_s, u"تنظيمات سند"_s}));
    // Rows 6, 0 and 2 of the offered list are items 41, 2 and 20. The new rows carry 1 in Utl98,
    // while item 1, held before, keeps its 9. Only item 2 of the three has Utl04 = 1, so the
    // editing forms grow from one row to two.
    QCOMPARE(itemsOf(101, 2), QStringList({u"1|1|9"_s, u"2|1|1"_s, u"20|2|1"_s, u"41|4|1"_s}));
    // A right is stored as a code made from the system, user, item and column, not as a plain
    // flag. Equal codes in all four columns show that the new row carries every right and that
    // each code belongs to this very row.
    QCOMPARE(m_db.rows(u"SELECT Utl05, Utl06, Utl07, Utl08 FROM UserTool WHERE Utl01 = 101 AND Utl02 = 2 "
                       "AND Utl03 = 41"_s),
             QStringList({u"%1|%2|%3|%4"_s.arg(RightCode(101, 2, 41, RightColumn::View))
                              .arg(RightCode(101, 2, 41, RightColumn::Insert))
                              .arg(RightCode(101, 2, 41, RightColumn::Delete))
                              .arg(RightCode(101, 2, 41, RightColumn::Edit))}));
    // The editing forms shown now list the new one.
    QCOMPARE(w->manager().rights().rowCount(), 2);
    QVERIFY2(m_db.messenger.isEmpty(), qPrintable(m_db.messenger.describe()));
}

void TestTakhsisUser::assignsManyPeriodsToOneUser()
{
    auto w = openWindow({101, 101, 1, 0, 1, 0});
    QStringList offered;
    whenModal<TFmTakhsisUserTool>([&](TFmTakhsisUserTool *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"DorehDBGrid"_s);
        offered = gridRows(grid);
        grid->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    // Year 1401 is not offered, because the user already holds it.
    QCOMPARE(offered, QStringList({u"سال 1402|1402/01/01|1402/12/29"_s, u"سال 1403|1403/01/01|1403/12/30"_s}));
    // The two new rows carry 1 and 1403/05/20. The row for period 1 keeps 9 and 1400/01/01, so
    // assigning more periods did not rewrite it.
    QCOMPARE(m_db.rows(u"SELECT Dus03, Dus98, Dus99 FROM DUsers WHERE Dus01 = 101 AND Dus02 = 1 ORDER BY 1"_s),
             QStringList({u"1|9|1400/01/01"_s, u"2|1|1403/05/20"_s, u"3|1|1403/05/20"_s}));
    QCOMPARE(w->manager().periods().rowCount(), 3);

    // Nothing selected: the period mode's message.
    whenModal<TFmTakhsisUserTool>([&](TFmTakhsisUserTool *d) {
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    // The list holds exactly one text, so the successful assignment before it raised no message.
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NothingSelectedPeriod}));
}

void TestTakhsisUser::failureHalfWayKeepsWhatWasWritten()
{
    auto w = openWindow({101, 101, 3, 0, 0, 4});
    QStringList offeredAfter;
    whenModal<TFmTakhsisUserTool>([&](TFmTakhsisUserTool *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"MenuDBGrid"_s);
        grid->selectAll();
        // Another operator gives the user item 20 meanwhile.
        m_db.grant(101, 3, 20, 2);
        // The dialog listed its items before the grant, so item 20 is still among the eight
        // selected rows although the user now holds it.
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        offeredAfter = gridRows(grid);
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::MenuAssignFailed}));
    // The walk goes by item code: 1, 2 and 3 are written, 20 collides with the row granted
    // meanwhile, and the walk stops there. The first three are not rolled back, and item 20 keeps
    // the 9 of the other operator's grant. The four items after it stay on offer, in a list read
    // again after the failure.
    QCOMPARE(itemsOf(101, 3), QStringList({u"1|1|1"_s, u"2|1|1"_s, u"3|1|1"_s, u"20|2|9"_s}));
    QCOMPARE(offeredAfter, QStringList({u"دفتر كل"_s, u"تراز آزمايشي"_s, u"بستن حسابها"_s, u"تنظيمات سند"_s}));
    // The window shows the three written forms even though the dialog ended with reject(): its
    // refresh must not depend on the dialog being accepted. Item 20 is missing here because it is
    // a report.
    QCOMPARE(w->manager().rights().rowCount(), 3);
}

void TestTakhsisUser::togglesAndDeletes()
{
    // The grants come before the window opens, since rows written behind an open window are not in
    // the list it has read.
    m_db.grant(101, 1, 2, 1);
    m_db.grant(101, 1, 3, 1);
    auto w = openWindow({101, 101, 1, 2, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"MenuGD"_s);
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 2);
    // Delete (column 4) of item 2: cleared, written on Exit.
    clickCell(grid, 1, 4);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(grid->model()->index(1, 4).data().toString(), QString());
    // The table still holds the old code although the cell is already blank. Grid and table differ
    // in order here: Delete is column 4 of the grid but Utl07, the third right, in the table.
    QCOMPARE(m_db.rows(u"SELECT Utl07 FROM UserTool WHERE Utl01 = 101 AND Utl02 = 1 AND Utl03 = 2"_s),
             QStringList({QString::number(RightCode(101, 1, 2, RightColumn::Delete))}));

    // "Yes" deletes the row, pending toggle and all.
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::MenuDeleteQuestion);
    QCOMPARE(itemsOf(101, 1), QStringList({u"1|1|9"_s, u"3|1|9"_s, u"20|2|9"_s}));
    // The row that followed is current; after the last, the first.
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 3);
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 1);

    // Periods: the question and the delete of the user's period.
    choose(w.get(), "KindPeriodButton");
    // The first delete takes the No and leaves the period in place; the second takes the Yes and
    // removes it.
    m_db.messenger.queueAnswers({Msg::No, Msg::Yes});
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.rows(u"SELECT Dus03 FROM DUsers WHERE Dus02 = 1"_s), QStringList({u"1"_s}));
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::DorehDeleteQuestion);
    QCOMPARE(m_db.rows(u"SELECT Dus03 FROM DUsers WHERE Dus02 = 1"_s), QStringList());
    QCOMPARE(w->manager().periods().rowCount(), 0);
}

void TestTakhsisUser::declinedDeleteKeepsThePendingToggle()
{
    m_db.grant(101, 1, 2, 1);
    const QString rightsSql = u"SELECT Utl03, Utl05, Utl06, Utl07, Utl08, Utl98 FROM UserTool "
                              "WHERE Utl01 = 101 AND Utl02 = 1 ORDER BY Utl03"_s;
    // Taken after the grant and before the window opens. It covers the four right columns and
    // Utl98, so a write to any of them would show up in the later comparisons.
    const QStringList before = m_db.rows(rightsSql);
    auto w = openWindow({101, 101, 1, 2, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"MenuGD"_s);
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 2);

    // Space revokes the insert right of item 2, pending in the row.
    clickCell(grid, 1, 2);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QString());

    // Delete, "no": nothing written, the toggle still pending.
    m_db.messenger.queueAnswer(Msg::No);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::MenuDeleteQuestion}));
    // A pending toggle is the dataset's edit state, so declining the question must neither post
    // that edit nor cancel it.
    QVERIFY(w->manager().rights().isEditing());
    QCOMPARE(m_db.rows(rightsSql), before);

    // Esc drops it; the window stays, and closing writes nothing either.
    QTest::keyClick(grid, Qt::Key_Escape);
    // With an edit pending, Esc has to be used up by the row; it must not reach the window as a
    // request to close.
    QVERIFY(w->isVisible());
    QVERIFY(!w->manager().rights().isEditing());
    QCOMPARE(grid->model()->index(1, 2).data().toString(), RightsListModel::CheckMark);
    child<QAction>(w.get(), u"ExitAction"_s)->trigger();
    QVERIFY(!w->isVisible());
    QCOMPARE(m_db.rows(rightsSql), before);
}

void TestTakhsisUser::deleteOfAGoneRowReadsTheListAgain()
{
    m_db.grant(101, 1, 2, 1);
    m_db.grant(101, 1, 3, 1);
    auto w = openWindow({101, 101, 1, 2, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"MenuGD"_s);
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 2);

    // Another operator removed item 2 (and revoked the view of item 1)
    // after it was listed: the delete is done, no failure, and the list is
    // the table's.
    m_db.exec(u"DELETE FROM UserTool WHERE Utl01 = 101 AND Utl02 = 1 AND Utl03 = 2"_s);
    // The change to item 1 tells a real reading from a shortcut: had the window only dropped the
    // deleted row from its own list, item 1 would still show its view mark.
    m_db.exec(u"UPDATE UserTool SET Utl05 = 0 WHERE Utl01 = 101 AND Utl02 = 1 AND Utl03 = 1"_s);
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::MenuDeleteQuestion}));
    const QString check = RightsListModel::CheckMark;
    QCOMPARE(gridRows(grid), QStringList({u"تعريف حسابها||"_s + check + u'|' + check + u'|' + check,
                                          u"تعريف تفصيلي|"_s + check + u'|' + check + u'|' + check + u'|' + check}));
    QCOMPARE(w->manager().rights().intValue(u"Utl03"_s), 3);

    // The same for a period.
    choose(w.get(), "KindPeriodButton");
    // Checked before the row is removed behind the window, so that the zero below can only come
    // from the delete.
    QCOMPARE(w->manager().periods().rowCount(), 1);
    m_db.exec(u"DELETE FROM DUsers WHERE Dus02 = 1"_s);
    // Drops the question recorded for the menu item, so the next comparison sees only what the
    // period's delete asked.
    m_db.messenger.clear();
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::DorehDeleteQuestion}));
    QCOMPARE(w->manager().periods().rowCount(), 0);
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DorehGD"_s)), QStringList());
}

void TestTakhsisUser::rightsRefusalsWriteNothing()
{
    const QStringList before = itemsOf(101, 1);
    auto w = openWindow({101, 101, 1, 1, 0, 4});
    auto *grid = child<TClientDataSetGrid>(w.get(), u"MenuGD"_s);

    m_db.withoutRight(Right::Edit);
    clickCell(grid, 0, 1);
    QTest::keyClick(grid, Qt::Key_Space);
    // Without the edit right no edit even begins. The list of texts at the end has no entry for
    // it, so this refusal is silent.
    QVERIFY(!w->manager().rights().isEditing());

    m_db.withoutRight(Right::Insert);
    whenModal<TFmTakhsisUserTool>([&](TFmTakhsisUserTool *d) {
        d->findChild<TClientDataSetGrid *>(u"MenuDBGrid"_s)->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();

    m_db.withoutRight(Right::Delete);
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();

    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NoInsertUserRight, TakhsisTexts::NoDeleteRight}));
    // The queued Yes is still unused: the right is checked before the question, so the operator is
    // never asked about a delete that would be refused.
    QCOMPARE(m_db.messenger.pendingAnswers(), 1);
    QCOMPARE(itemsOf(101, 1), before);
}

// The class with Q_OBJECT stands in this source file, so the moc output has to be included here,
// after the class definition.
QTEST_MAIN(TestTakhsisUser)
#include "tst_takhsisuser.moc"
