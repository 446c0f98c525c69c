// The period manager and its assignment dialog, offscreen, against the real
// server: the three views, assigning many users to a period and many periods
// to a user, a walk that fails half way, deletes and the rights refusals.
#include "takhsisfixture.h"

#include "protection/gui/fmtakhsisdoreh.h"
#include "protection/takhsisdoreh.h"
#include "protection/takhsistexts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace TakhsisFixture;

// Drives the period manager through its named widgets and checks the result in three places: the
// data sets behind the views, the rows the grids show and the DUsers table itself. One Catalogue
// serves the whole class: it is started once, reset before each test and stopped at the end, so a
// test builds on the starting rows plus what it inserts itself. A test opens the window at a
// place, queues the answers and the handler for the modal dialog, and then triggers an action.
// That order matters, because the trigger returns after the questions and the dialog are over.
class TestTakhsisDoreh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensWhereTheProtectionWindowStands();
    void listsComeInKeyOrder();
    void viewsCarryTheSelectionOver();
    void assignsOnePeriodToManyUsers();
    void assignsManyPeriodsToOneUser();
    void failureHalfWayKeepsWhatWasWritten();
    void emptySelectionWritesNothing();
    void rightsRefusalsWriteNothing();
    void deletesAfterTheQuestion();
    void deleteOfAGoneRowReadsTheListAgain();

private:
    // The caller owns the window, so it is destroyed when the test function ends. In the place,
    // the third number is the user and the fifth is the period.
    std::unique_ptr<TFmTakhsisDoreh> openWindow(const TakhsisPlace &place);
    // Searches the whole widget tree by object name. A missing name is printed before the null
    // pointer is returned, so the log tells which widget was sought.
    template <typename T>
    T *child(QWidget *w, const QString &name)
    {
        T *c = w->findChild<T *>(name);
        if (!c)
            qWarning("no %s", qPrintable(name));
        return c;
    }
    // Reads the table past the program's own data sets. A row reads
    // system|user|period|writer|date, as in 101|1|1|9|1400/01/01, and a NULL cell comes out empty.
    // The three sort columns make the result independent of the order of writing.
    QStringList assignments() { return m_db.rows(u"SELECT Dus01, Dus02, Dus03, Dus98, Dus99 FROM DUsers ORDER BY 1, 2, 3"_s); }

    // Also holds the recording messenger that the windows are given, so messages, captions and
    // unused answers can be read back after an action.
    Catalogue m_db;
};

void TestTakhsisDoreh::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_db.start(), "the program could not connect to the test server");
}

void TestTakhsisDoreh::init()
{
    // Leaves one assignment in DUsers, user 1 on period 1 of system 101. The counts in the tests
    // start from that one row.
    m_db.reset();
}

void TestTakhsisDoreh::cleanupTestCase()
{
    m_db.stop();
}

// A window that does not show or become active gives a warning here instead of a failed check,
// since QVERIFY leaves with a plain return and cannot stand in a function that returns a value.
std::unique_ptr<TFmTakhsisDoreh> TestTakhsisDoreh::openWindow(const TakhsisPlace &place)
{
    auto window = std::make_unique<TFmTakhsisDoreh>(m_db.messenger, place);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window did not show");
    // Qt matches window shortcuts against the active window, so being shown is not enough for the
    // tests that press keys.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

void TestTakhsisDoreh::opensWhereTheProtectionWindowStands()
{
    auto w = openWindow({101, 101, 3, 0, 2, 0});
    QCOMPARE(child<QComboBox>(w.get(), u"SystemDBLookupComboBox"_s)->currentText(), u"حسابداري مالي"_s);
    QVERIFY(child<QRadioButton>(w.get(), u"KindSystemButton"_s)->isChecked());
    QVERIFY(child<QWidget>(w.get(), u"SysPanel"_s)->isVisible());
    QVERIFY(!child<QWidget>(w.get(), u"UserPanel"_s)->isVisible());
    TakhsisDoreh &m = w->manager();
    // The place is applied to the hidden view by user as well as to the visible view by system: b1
    // stands on period 2 while b3 stands on user 3.
    QCOMPARE(m.b1Doreh().intValue(u"Dor02"_s), 2);
    QCOMPARE(m.b3Users().intValue(u"Use01"_s), 3);
    QCOMPARE(m.b3System().intValue(u"Sys01"_s), 101);
    QCOMPARE(child<QAction>(w.get(), u"InsertAction"_s)->text(), TakhsisTexts::DorehInsertUsers);

    // A place the lists do not hold leaves them on their first rows.
    auto other = openWindow({999, 999, 99, 0, 99, 0});
    QCOMPARE(other->manager().b1System().intValue(u"Sys01"_s), 101);
    QCOMPARE(other->manager().b1Doreh().intValue(u"Dor02"_s), 1);
}

void TestTakhsisDoreh::listsComeInKeyOrder()
{
    // The rows go in as users 4, 2, 3 on purpose. Together with user 1 from the starting rows, a
    // list in order of writing would differ from the expected 1, 2, 3, 4.
    m_db.exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 4, 1), (101, 2, 1), (101, 3, 1)"_s);
    auto w = openWindow({101, 101, 1, 0, 1, 0});
    // Periods by code, users by code, whatever order the rows were written in.
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DorehGD"_s)),
             QStringList({u"سال 1401|1401/01/01|1401/12/29"_s, u"سال 1402|1402/01/01|1402/12/29"_s,
                          u"سال 1403|1403/01/01|1403/12/30"_s}));
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s)),
             QStringList({u"1|احمدي|علي"_s, u"2|كريمي|مريم"_s, u"3|رضايي|حسن"_s, u"4|محمدي|زهرا"_s}));
    // Systems by code; the view by user leaves out this program and the
    // systems that are not installed.
    QStringList systems;
    // The view by user is not the one shown here, so its systems are read from the data set and
    // not from a grid. The codes are compared as text.
    for (int i = 0; i < w->manager().b3System().rowCount(); ++i)
        systems << w->manager().b3System().row(i).value(u"Sys01"_s).toString();
    QCOMPARE(systems, QStringList({u"101"_s, u"102"_s, u"103"_s, u"104"_s, u"140"_s, u"201"_s, u"202"_s,
                                   u"301"_s, u"310"_s, u"360"_s}));
}

void TestTakhsisDoreh::viewsCarryTheSelectionOver()
{
    // Period 2 gets two holders, so that standing on user 4 can be told from merely standing on
    // the first row, which is user 3.
    m_db.exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 3, 2), (101, 4, 2)"_s);
    auto w = openWindow({101, 101, 4, 0, 2, 0});
    TakhsisDoreh &m = w->manager();
    QCOMPARE(m.b1DUsers().intValue(u"Dus02"_s), 4);

    // Each view has data sets of its own, so the system, period and user have to be found again in
    // the b2 sets when the view changes.
    child<QRadioButton>(w.get(), u"KindPeriodButton"_s)->click();
    QVERIFY(child<QWidget>(w.get(), u"DorehPanel"_s)->isVisible());
    QCOMPARE(m.b2Doreh().intValue(u"Dor02"_s), 2);
    QCOMPARE(m.b2System().intValue(u"Sys01"_s), 101);
    QCOMPARE(m.b2DUsers().intValue(u"Dus02"_s), 4);

    child<QRadioButton>(w.get(), u"KindUserButton"_s)->click();
    QVERIFY(child<QWidget>(w.get(), u"UserPanel"_s)->isVisible());
    QCOMPARE(m.b3Users().intValue(u"Use01"_s), 4);
    QCOMPARE(m.b3System().intValue(u"Sys01"_s), 101);
    // The view by user lists the assignments of the user, keyed by Dus03, where the other two
    // views list the periods themselves, keyed by Dor02.
    QCOMPARE(m.b3Doreh().intValue(u"Dus03"_s), 2);
    QCOMPARE(child<QAction>(w.get(), u"InsertAction"_s)->text(), TakhsisTexts::DorehInsertPeriods);
    QCOMPARE(child<QAction>(w.get(), u"DeleteAction"_s)->toolTip(), TakhsisTexts::DorehDeletePeriod);

    // Back by system: the user's period of the system, and the user.
    m.b3Users().locate(u"Use01"_s, 3);
    child<QRadioButton>(w.get(), u"KindSystemButton"_s)->click();
    QCOMPARE(m.b1System().intValue(u"Sys01"_s), 101);
    QCOMPARE(m.b1Doreh().intValue(u"Dor02"_s), 2);
    QCOMPARE(m.b1DUsers().intValue(u"Dus02"_s), 3);
    QCOMPARE(child<QAction>(w.get(), u"DeleteAction"_s)->text(), TakhsisTexts::DorehDeleteUser);

    // Ctrl+Down moves the periods of the view by system.
    w->activateWindow();
    // The key press below reaches the action as a shortcut, so the window must be active again
    // before it is sent.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The view by system stands on period 2 at this point, so one step down must end on period 3.
    QTest::keyClick(w.get(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(m.b1Doreh().intValue(u"Dor02"_s), 3);
}

void TestTakhsisDoreh::assignsOnePeriodToManyUsers()
{
    auto w = openWindow({101, 101, 1, 0, 2, 0});
    QStringList offered;
    // Set as the last step of the handler. A failed QCOMPARE in there leaves the handler and not
    // the test, so the check of this flag after the trigger is what stops the test.
    bool confirmed = false;
    // Has to be registered before the trigger: the action does not return until the dialog is
    // closed, and the handler is what works the dialog meanwhile.
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        QCOMPARE(d->findChild<QLabel *>(u"OnvanLabel1"_s)->text(), TakhsisTexts::DorehOnvanSystem);
        QCOMPARE(d->findChild<QLabel *>(u"SystemLabel"_s)->text(), u"حسابداري مالي"_s);
        QCOMPARE(d->findChild<QLabel *>(u"DorehLabel"_s)->text(), u"سال 1402"_s);
        QCOMPARE(d->findChild<QToolButton *>(u"InsertBitBtn"_s)->text(), TakhsisTexts::DorehUserInsertUsers);
        // One dialog class serves both directions. Here users are chosen for a period, so the grid
        // of periods stays hidden.
        QVERIFY(!d->findChild<QWidget *>(u"DorehDBGrid"_s)->isVisible());
        auto *grid = d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s);
        offered = gridRows(grid);
        // Rows count from 0, so these are users 4 and 2, clicked in reverse order to select two
        // rows that are not adjacent.
        ctrlClickRows(grid, {3, 1});
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        // The dialog closes itself after a complete write. The refusal tests check the opposite,
        // that it stays open.
        confirmed = !d->isVisible();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QVERIFY(confirmed);
    // Every admitted user, none holding the period yet.
    QCOMPARE(offered, QStringList({u"1|احمدي|علي"_s, u"2|كريمي|مريم"_s, u"3|رضايي|حسن"_s, u"4|محمدي|زهرا"_s}));
    // The new rows carry writer 1 and the date 1403/05/20, while the starting row keeps its 9 and
    // 1400/01/01. This shows that the walk inserted rows and left the existing one alone.
    QCOMPARE(assignments(), QStringList({u"101|1|1|9|1400/01/01"_s, u"101|2|2|1|1403/05/20"_s,
                                         u"101|4|2|1|1403/05/20"_s}));
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s)),
             QStringList({u"2|كريمي|مريم"_s, u"4|محمدي|زهرا"_s}));
    // A successful assignment is silent, so a message of whatever kind counts as a failure here.
    QVERIFY2(m_db.messenger.isEmpty(), qPrintable(m_db.messenger.describe()));

    // The users it holds are not offered again.
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        offered = gridRows(d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s));
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(offered, QStringList({u"1|احمدي|علي"_s, u"3|رضايي|حسن"_s}));
}

void TestTakhsisDoreh::assignsManyPeriodsToOneUser()
{
    // Period 0 is in no list, so the view by system stays on the first period, whose holder is
    // user 1. That is why the view by user opens on user 1 although the place names user 3.
    auto w = openWindow({101, 101, 3, 0, 0, 0});
    child<QRadioButton>(w.get(), u"KindUserButton"_s)->click();
    // The view carried user 1 over from the period's users; choose user 3.
    QCOMPARE(w->manager().b3Users().intValue(u"Use01"_s), 1);
    // Row 2 counted from 0 is the third user. The click has to move the data set along with the
    // grid, which the next check reads.
    clickCell(child<TClientDataSetGrid>(w.get(), u"UserGD"_s), 2, 0);
    QCOMPARE(w->manager().b3Users().intValue(u"Use01"_s), 3);
    QStringList offered;
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        QCOMPARE(d->findChild<QLabel *>(u"OnvanLabel1"_s)->text(), TakhsisTexts::DorehOnvanUser);
        QCOMPARE(d->findChild<QLabel *>(u"SystemLabel"_s)->text(), u"رضايي - حسن"_s);
        QCOMPARE(d->findChild<QLabel *>(u"DorehLabel"_s)->text(), u"حسابداري مالي"_s);
        QCOMPARE(d->findChild<QToolButton *>(u"InsertBitBtn"_s)->text(), TakhsisTexts::DorehUserInsertPeriods);
        auto *grid = d->findChild<TClientDataSetGrid *>(u"DorehDBGrid"_s);
        offered = gridRows(grid);
        grid->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    // User 3 holds no period of the system yet, so the three periods are offered and selectAll
    // takes them together.
    QCOMPARE(offered.size(), 3);
    QCOMPARE(assignments(), QStringList({u"101|1|1|9|1400/01/01"_s, u"101|3|1|1|1403/05/20"_s,
                                         u"101|3|2|1|1403/05/20"_s, u"101|3|3|1|1403/05/20"_s}));
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"B3_DorehGrid"_s)).size(), 3);

    // A user not admitted to the system: the server refuses the row, the
    // dialog says so and nothing is written.
    w->manager().b3Users().locate(u"Use01"_s, 5);
    // After the refusal the dialog stays open, so the handler has to reject it itself or the
    // trigger below would not return.
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"DorehDBGrid"_s);
        grid->selectAll();
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    // Three periods were selected, yet one message is expected: the walk ends at the first refused
    // row and does not report the rest.
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::DorehUserFailedPeriods}));
    // The starting row and the three of user 3 make 4, so the refused walk left nothing for user
    // 5.
    QCOMPARE(assignments().size(), 4);
}

void TestTakhsisDoreh::failureHalfWayKeepsWhatWasWritten()
{
    auto w = openWindow({101, 101, 1, 0, 3, 0});
    QStringList offeredAfter;
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        auto *grid = d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s);
        // The selection is made before the row below is inserted. The dialog therefore still lists
        // user 3 as free and runs into the existing row while writing.
        grid->selectAll();
        // Another operator gives user 3 the period meanwhile: the walk
        // writes users 1 and 2, is refused at 3 and does not try 4.
        m_db.exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03, Dus98) VALUES (101, 3, 3, 7)"_s);
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        // Read while the dialog is still open, to show that it reads its list again after the
        // failure and not just on the next opening.
        offeredAfter = gridRows(grid);
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::DorehUserFailedUsers}));
    // Dus98 tells who wrote a row: 1 for the two rows of the walk, 7 for the other operator's.
    // Users 1 and 2 must remain, as the failure at user 3 does not take back the rows before it.
    QCOMPARE(m_db.rows(u"SELECT Dus02, Dus98 FROM DUsers WHERE Dus01 = 101 AND Dus03 = 3 ORDER BY 1"_s),
             QStringList({u"1|1"_s, u"2|1"_s, u"3|7"_s}));
    // The dialog offers only what the users do not hold yet.
    QCOMPARE(offeredAfter, QStringList({u"4|محمدي|زهرا"_s}));
    // The manager shows what was written.
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s)),
             QStringList({u"1|احمدي|علي"_s, u"2|كريمي|مريم"_s, u"3|رضايي|حسن"_s}));
}

void TestTakhsisDoreh::emptySelectionWritesNothing()
{
    auto w = openWindow({101, 101, 1, 0, 2, 0});
    child<QRadioButton>(w.get(), u"KindUserButton"_s)->click();
    // No row is clicked before the button, so opening the dialog must not by itself count as
    // choosing its first row.
    whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
        QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
        QVERIFY(d->isVisible());
        d->reject();
    });
    child<QAction>(w.get(), u"InsertAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NothingSelectedPeriod}));
    QCOMPARE(m_db.messenger.last().caption, TakhsisTexts::Error);
    QCOMPARE(assignments().size(), 1);
}

void TestTakhsisDoreh::rightsRefusalsWriteNothing()
{
    // Pairs a view with the refusal it must give, since the view decides whether the text speaks
    // of users or of periods.
    struct Case
    {
        TakhsisDoreh::View view;
        QString message;
    };
    for (const Case &c : {Case{TakhsisDoreh::BySystem, TakhsisTexts::NoInsertUserRight},
                          Case{TakhsisDoreh::ByUser, TakhsisTexts::NoInsertPeriodRight}}) {
        // The reset belongs inside the loop: it also drops the messages of the previous pass,
        // without which the second comparison would find two texts.
        m_db.reset();
        m_db.withoutRight(Right::Insert);
        auto w = openWindow({101, 101, 3, 0, 2, 0});
        w->manager().setView(c.view);
        whenModal<TFmTakhsisDorehUser>([&](TFmTakhsisDorehUser *d) {
            (c.view == TakhsisDoreh::ByUser ? d->findChild<TClientDataSetGrid *>(u"DorehDBGrid"_s)
                                            : d->findChild<TClientDataSetGrid *>(u"UserSysDBGrid"_s))
                ->selectAll();
            QTest::mouseClick(d->findChild<QToolButton *>(u"InsertBitBtn"_s), Qt::LeftButton);
            d->reject();
        });
        child<QAction>(w.get(), u"InsertAction"_s)->trigger();
        // Several rows are selected, but one message is expected for the whole attempt.
        QCOMPARE(m_db.messenger.texts(), QStringList({c.message}));
        QCOMPARE(assignments().size(), 1);
    }

    // Without the delete right: the message, no question, nothing deleted.
    m_db.reset();
    m_db.withoutRight(Right::Delete);
    // This answer is meant to stay unused. If the question were asked, the answer would be taken
    // and the count of pending answers below would fall from 1 to 0.
    m_db.messenger.queueAnswer(Msg::Yes);
    auto w = openWindow({101, 101, 1, 0, 1, 0});
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::NoDeleteRight}));
    QCOMPARE(m_db.messenger.pendingAnswers(), 1);
    QCOMPARE(assignments().size(), 1);
}

void TestTakhsisDoreh::deletesAfterTheQuestion()
{
    // User 2 holds two periods, so that deleting the assignment to period 1 can be seen to spare
    // the one to period 2.
    m_db.exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1), (101, 2, 2)"_s);
    auto w = openWindow({101, 101, 2, 0, 1, 0});
    QCOMPARE(w->manager().b1DUsers().intValue(u"Dus02"_s), 2);
    // Answers are taken in the order queued: the first delete is declined and leaves 3 rows, the
    // second is confirmed and leaves 2.
    m_db.messenger.queueAnswers({Msg::No, Msg::Yes});
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(assignments().size(), 3);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.calls(RecordingMessenger::Box::YesNo).size(), 2);
    QCOMPARE(m_db.messenger.last().caption, TakhsisTexts::DeleteCaption);
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::DorehDeleteQuestion);
    // The row of user 2 was inserted without writer and date, hence the two empty cells at its
    // end.
    QCOMPARE(assignments(), QStringList({u"101|1|1|9|1400/01/01"_s, u"101|2|2||"_s}));
    QCOMPARE(gridRows(child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s)), QStringList({u"1|احمدي|علي"_s}));

    // By user: the user's period of the system goes.
    child<QRadioButton>(w.get(), u"KindUserButton"_s)->click();
    // Moving the user also reads that user's periods again. What is left for user 2 is period 2,
    // which the next delete must hit.
    w->manager().b3Users().locate(u"Use01"_s, 2);
    QCOMPARE(w->manager().b3Doreh().intValue(u"Dus03"_s), 2);
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(assignments(), QStringList({u"101|1|1|9|1400/01/01"_s}));
    QCOMPARE(w->manager().b3Doreh().rowCount(), 0);

    // An empty list: nothing is asked.
    m_db.messenger.clear();
    // No answer is queued here, because with no current row the action has to return before it
    // asks.
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QVERIFY(m_db.messenger.isEmpty());
}

// Tells two outcomes of a delete apart: a row that is already gone counts as done, while a row the
// server will not release counts as a failure.
void TestTakhsisDoreh::deleteOfAGoneRowReadsTheListAgain()
{
    m_db.exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1), (101, 3, 1)"_s);
    auto w = openWindow({101, 101, 1, 0, 1, 0});
    // The view by user, not shown, stands on user 2.
    QVERIFY(w->manager().b3Users().locate(u"Use01"_s, 2));
    QCOMPARE(w->manager().b3Doreh().rowCount(), 1);
    auto *users = child<TClientDataSetGrid>(w.get(), u"DBGrid1"_s);
    QCOMPARE(gridRows(users).size(), 3);
    // The delete below aims at user 1. The view by user stands on user 2, so its list shows
    // whether views other than the current one are refreshed.
    QCOMPARE(w->manager().b1DUsers().intValue(u"Dus02"_s), 1);

    // Another operator removed the assignment after it was listed, and user
    // 2's too: the delete is done, no failure, and every view is read again.
    m_db.exec(u"DELETE FROM DUsers WHERE Dus02 IN (1, 2)"_s);
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QCOMPARE(m_db.messenger.texts(), QStringList({TakhsisTexts::DorehDeleteQuestion}));
    QCOMPARE(gridRows(users), QStringList({u"3|رضايي|حسن"_s}));
    // This list held one row before the action. It is empty now although the delete was aimed at
    // another user in another view.
    QCOMPARE(w->manager().b3Doreh().rowCount(), 0);

    // A delete the server refuses (the row held by another operator) is
    // still reported, and the list stays.
    QSqlQuery(m_db.other).exec(u"BEGIN"_s);
    // Runs inside the transaction begun above, which keeps the row locked until the ROLLBACK. The
    // program's delete must come back with an error and not wait for the lock, because the
    // ROLLBACK stands after the trigger.
    m_db.exec(u"SELECT * FROM DUsers WHERE Dus02 = 3 FOR UPDATE"_s);
    m_db.messenger.clear();
    m_db.messenger.queueAnswer(Msg::Yes);
    child<QAction>(w.get(), u"DeleteAction"_s)->trigger();
    QSqlQuery(m_db.other).exec(u"ROLLBACK"_s);
    QCOMPARE(m_db.messenger.last().text, TakhsisTexts::DorehDeleteFailed);
    QCOMPARE(gridRows(users).size(), 1);
    QCOMPARE(assignments().size(), 1);
}

// Supplies main with the application object. The moc file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestTakhsisDoreh)
#include "tst_takhsisdoreh.moc"
