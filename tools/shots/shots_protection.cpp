// Shots of the protection window, one per tab, and of its rights copy popup.
// The window needs the database: a private server copied from the test
// template cluster, with sample users, admissions, rights and periods.
#include "shots.h"

#include "platform/processrunner.h"
#include "protection/gui/fmtakhsis.h"
#include "protection/gui/userfm.h"
#include "base/centraldm.h"
#include "base/curuser.h"

#include "recordingmessenger.h"
#include "shotprogram.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Pictures the protection window once per tab, its rights copy popup alone in two states, and both
// together on the whole screen. World connects and inserts users, periods, admissions and rights
// on first use, and get() restores CurUser and CentralDm before a window is made. The per-tab
// shots share one factory and differ in the function that onPage() makes for them. For the
// whole-screen shot, a timer fills, pictures and closes the popup while the action that opened it
// is still running.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

class World
{
public:
    // Runs the set-up once, on the first call. After a failure each later call returns null
    // without another try, and the factories pass that null on.
    static World *get()
    {
        static World world;
        if (world.m_ready) {
            CurUser = world.m_user;
            CentralDm = world.m_program.dm.get();
        }
        return world.m_ready ? &world : nullptr;
    }

    RecordingMessenger messenger;
    NoRunner runner;

    ~World()
    {
        // Another shot file may have installed its own module by now; that one must stay.
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
    }

private:
    World()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "protection shots: %s\n", qPrintable(m_error));
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    bool setUp()
    {
        if (!m_program.connect(messenger))
            return fail(m_program.error);
        CentralDm = m_program.dm.get();
        CurUser.UserCode = 1;
        CurUser.LoginDate = u"1403/02/15"_s;
        CurUser.Rights[0] = {1, 1, 1, 1};
        CurUser.Rights[2] = {1, 1, 1, 1};
        // Copied after the fields above are set, since this copy is what get() restores before
        // every shot.
        m_user = CurUser;
        QSqlQuery q(CentralDm->CentralAdoConnection());
        // The order of the statements matters. The UserTool rows are made from the Menues rows of
        // system 101, all for user 2, and the two UPDATE statements can only revoke rights in rows
        // that already exist: Utl06 and Utl07 of item 2, and Utl05 of item 21.
        const QStringList statements{
            u"INSERT INTO Users (Use01, Use02, Use03, Use06, Use09) VALUES (1, 'احمدي', 'علي', 1, 'ali'),"
            " (2, 'كريمي', 'مريم', 0, 'maryam'), (3, 'رضايي', 'حسن', 0, 'hasan'), (4, 'محمدي', 'زهرا', 0, 'zahra')"
            " ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05) VALUES"
            " (101, 1, 'سال مالي 1402', '1402/01/01', '1402/12/29'),"
            " (101, 2, 'سال مالي 1403', '1403/01/01', '1403/12/30') ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 2), (101, 3), (101, 4) ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08)"
            " SELECT Mns01, 2, Mns02, Mns03, rightcode(Mns01, 2, Mns02, 5), rightcode(Mns01, 2, Mns02, 6),"
            " rightcode(Mns01, 2, Mns02, 7), rightcode(Mns01, 2, Mns02, 8) FROM Menues WHERE Mns01 = 101"
            " ON CONFLICT DO NOTHING"_s,
            // Some rights revoked, so the grids show both states.
            u"UPDATE UserTool SET Utl06 = 0, Utl07 = 0 WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 2"_s,
            u"UPDATE UserTool SET Utl05 = 0 WHERE Utl01 = 101 AND Utl02 = 2 AND Utl03 = 21"_s,
            u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 2, 1), (101, 2, 2) ON CONFLICT DO NOTHING"_s,
        };
        // Stops at the first statement that fails and keeps its database error.
        for (const QString &statement : statements) {
            if (!q.exec(statement))
                return fail(q.lastError().text());
        }
        messenger.clear();
        return true;
    }

    // Declared after messenger and therefore destroyed before it; connect() was given that
    // messenger.
    ShotProgram m_program;
    TCurUser m_user;
    QString m_error;
    bool m_ready = false;
};

std::unique_ptr<QWidget> protectionWindow()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // At its own default size, as it first opens.
    return std::make_unique<TUserFm>(w->messenger, w->runner);
}

// Chooses the financial system, its second admission and a page.
std::function<void(QWidget *)> onPage(const QString &page)
{
    // The page name is captured by value: onPage() runs while the registrar is built, long before
    // the returned function is called.
    return [page](QWidget *widget) {
        auto *combo = widget->findChild<QComboBox *>(u"SystemDBLookupComboBox"_s);
        // Looks for the item whose data is 101, not for its text; findData() gives -1 when there
        // is none.
        const int index = combo->findData(101);
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not send activated, which Qt keeps for a user's choice, so it is
        // sent by hand.
        emit combo->activated(index);
        auto *tabs = widget->findChild<QTabWidget *>(u"UserPC"_s);
        // The page is looked up under the tab widget itself, as setCurrentWidget() needs one of
        // its own pages.
        tabs->setCurrentWidget(tabs->findChild<QWidget *>(page));
    };
}

std::unique_ptr<QWidget> rightsCopy()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    // User 3 is admitted to system 101 but gets no UserTool rows in setUp(). User 2, typed as the
    // source by fillRightsCopy(), is the one who has them.
    auto window = std::make_unique<TFmTakhsis>(w->messenger, 101, 3, nullptr);
    return window;
}

void fillRightsCopy(QWidget *widget)
{
    widget->findChild<QCheckBox *>(u"EditCheckBox"_s)->setChecked(true);
    widget->findChild<QCheckBox *>(u"ReportCheckBox"_s)->setChecked(true);
    widget->findChild<QLineEdit *>(u"UserDigitEdit"_s)->setText(u"2"_s);
    // The edit must hold the focus before it can lose it on the next line. The text is set first,
    // so the lookup finds it there.
    widget->findChild<QLineEdit *>(u"UserDigitEdit"_s)->setFocus();
    widget->findChild<QCheckBox *>(u"EmkanCheckBox"_s)->setFocus(); // leaving the edit looks the user up
}

// The first run's step: every kind of this program's menu items, no source user.
std::unique_ptr<QWidget> rightsCopyFirstRun()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmTakhsis>(w->messenger, 100, 3, nullptr);
}

void fillRightsCopyFirstRun(QWidget *widget)
{
    for (const QString &box : {u"EditCheckBox"_s, u"ReportCheckBox"_s, u"EmkanCheckBox"_s, u"SayerCheckBox"_s})
        widget->findChild<QCheckBox *>(box)->setChecked(true);
    // Moves the focus from the boxes to the button; unlike fillRightsCopy(), nothing is typed into
    // the user edit.
    widget->findChild<QAbstractButton *>(u"BitBtn1"_s)->setFocus();
}

// The protection window as the program opens it (centred on the screen, as
// over the centred main window) and its rights copy opened by F9, placed by
// the window itself: the whole screen, so one sees that both lie on it.
QPixmap rightsCopyOnScreen(QWidget *widget)
{
    constexpr int kWaitMs = 30000; // a bound for the X server, not a speed check
    QPixmap screen;
    bool seen = false;
    // Queued before the action is triggered, because trigger() does not return while the modal
    // popup is open. The timer fires from the popup's own event loop.
    QTimer::singleShot(0, widget, [&screen, &seen] {
        QElapsedTimer waited;
        waited.start();
        TFmTakhsis *copy = nullptr;
        // Bounded by elapsed time, so slow event handling inside qWait() counts too. The cast
        // gives null for no modal widget and for one of another class; both mean waiting on.
        while (!(copy = qobject_cast<TFmTakhsis *>(QApplication::activeModalWidget())) && waited.elapsed() < kWaitMs)
            QTest::qWait(20);
        if (!copy)
            return;
        seen = QTest::qWaitForWindowExposed(copy);
        fillRightsCopyFirstRun(copy);
        // Lets the ticks and the focus set just above be painted before the screen is taken.
        QTest::qWait(100);
        if (seen)
            screen = copy->screen()->grabWindow(0);
        // Reached whether or not the popup was exposed, since trigger() below returns only once it
        // is closed.
        copy->reject();
    });
    auto *f9 = widget->findChild<QAction *>(u"EmkanAction"_s);
    if (f9)
        f9->trigger();
    // Covers both a popup that never came and one that came but was not exposed in time. In either
    // case the picture returned is null.
    if (!seen)
        std::fprintf(stderr, "userfm_f9_screen: the rights copy window was not shown\n");
    return screen;
}

const ShotRegistrar registrar{
    {u"userfm_editor"_s, u"protection window, editing forms of an admission"_s, &protectionWindow,
     onPage(u"EditorPg"_s)},
    {u"userfm_reports"_s, u"protection window, reports"_s, &protectionWindow, onPage(u"ReportPg"_s)},
    {u"userfm_features"_s, u"protection window, features"_s, &protectionWindow, onPage(u"EmkanPg"_s)},
    {u"userfm_side"_s, u"protection window, side features"_s, &protectionWindow, onPage(u"SayerEmkanPg"_s)},
    {u"userfm_periods"_s, u"protection window, periods of an admission"_s, &protectionWindow,
     onPage(u"DorehPg"_s)},
    {u"fmtakhsis"_s, u"rights copy popup with two kinds and a source user"_s, &rightsCopy, &fillRightsCopy},
    {u"fmtakhsis_firstrun"_s, u"rights copy popup as the first run uses it: every kind, no source user"_s,
     &rightsCopyFirstRun, &fillRightsCopyFirstRun},
    {u"userfm_f9_screen"_s,
     u"the whole screen: protection window and its rights copy (F9) as the program places them"_s,
     &protectionWindow, onPage(u"EditorPg"_s), &rightsCopyOnScreen},
};

} // namespace
