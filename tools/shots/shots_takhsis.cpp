// Shots of the period, menu and user assignment windows and their dialogs,
// over a private server copied from the test template cluster, with sample
// users, admissions, periods and rights.
#include "shots.h"

#include "protection/gui/fmtakhsisdoreh.h"
#include "protection/gui/fmtakhsismenu.h"
#include "protection/gui/fmtakhsisuser.h"
#include "protection/takhsisdoreh.h"
#include "protection/takhsismenu.h"
#include "protection/takhsistexts.h"
#include "protection/takhsisuser.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/rightcode.h"
#include "widgets/clientdatasetgrid.h"
#include "widgets/msgfm.h"

#include "recordingmessenger.h"
#include "shotprogram.h"

#include <QItemSelectionModel>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Holds what the assignment shots share: one connected program, the sample user and the messenger.
// It is made once, on the first request, and lives until the program ends, so windows may keep
// using it after their builder has returned.
class World
{
public:
    // Returns null when the set-up failed, and the builders pass that null on. The static object
    // is constructed only once, so a failed set-up is not tried again for the next shot. On
    // success the global user, data module and menu are set again on each call, because shots from
    // other files may have changed them in between.
    static World *get()
    {
        static World world;
        if (world.m_ready) {
            // Other shots may have made their own data module meanwhile.
            CurUser = world.m_user;
            CentralDm = world.m_program.dm.get();
            CurMenu = 3;
        }
        return world.m_ready ? &world : nullptr;
    }

    // Declared before m_program, so it is constructed earlier and destroyed later than the program
    // that was connected with it. Keep that order.
    RecordingMessenger messenger;

    ~World()
    {
        // The global pointer is cleared only if it still points to this data module. If another
        // shot file has put its own there, that one must stay.
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
        // Frees the data module now, after the global pointer is cleared and while the other
        // members still exist.
        m_program.dm.reset();
    }

private:
    // Reports a failure once, on the error stream. The shots themselves just get a null world.
    World()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "assignment shots: %s\n", qPrintable(m_error));
    }

    // Always returns false, so a failing step can record its reason and leave in a single return
    // statement.
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    // Binds the values to the question marks in list order. With no values the statement runs as
    // it stands, which the fixed inserts below use.
    bool run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
    {
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            return fail(q.lastError().text());
        return true;
    }

    // Connects, takes on a user with full rights and then adds the sample rows. It stops at the
    // first failure and leaves the rows already written in place. The user is kept in m_user as
    // well as in the global, so that get() can restore it later.
    bool setUp()
    {
        if (!m_program.connect(messenger))
            return fail(m_program.error);
        m_user = m_program.user;
        m_user.UserCode = 1;
        m_user.LoginDate = u"1403/02/15"_s;
        for (auto &rights : m_user.Rights)
            rights = {1, 1, 1, 1};
        CurUser = m_user;
        CentralDm = m_program.dm.get();

        QSqlQuery q(m_program.dm->CentralAdoConnection());
        // The inserts are chained with ||, so the first one to fail ends the chain. ON CONFLICT DO
        // NOTHING keeps rows that the database already has, which means that editing a sample row
        // here has no effect where its key is already taken.
        if (!run(q, u"INSERT INTO Users (Use01, Use02, Use03, Use09) VALUES "
                    "(1, 'احمدي', 'علي', 'ali'), (2, 'كريمي', 'مريم', 'maryam'), (3, 'رضايي', 'حسن', 'hasan'), "
                    "(4, 'محمدي', 'زهرا', 'zahra'), (5, 'نوري', 'سارا', 'sara') ON CONFLICT DO NOTHING"_s)
            || !run(q, u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 1), (101, 2), (101, 3), (101, 4), "
                       "(101, 5), (100, 1), (201, 1), (201, 2) ON CONFLICT DO NOTHING"_s)
            || !run(q, u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES "
                       "(101, 1, 'سال مالي 1401', '1401/01/01', '1401/12/29', 'Acc01_1'), "
                       "(101, 2, 'سال مالي 1402', '1402/01/01', '1402/12/29', 'Acc02_2'), "
                       "(101, 3, 'سال مالي 1403', '1403/01/01', '1403/12/30', 'Acc03_3'), "
                       "(201, 1, 'دبيرخانه 1402', '1402/01/01', '1402/12/29', 'Dab02_1') ON CONFLICT DO NOTHING"_s)
            || !run(q, u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 1, 2), (101, 2, 2), (101, 3, 2), "
                       "(101, 1, 3) ON CONFLICT DO NOTHING"_s))
            return false;
        // The view right has no field because it is granted in every row. The order here is
        // insert, edit, remove, while the statement below binds insert, delete, edit; mind the
        // difference when adding a right.
        struct Grant
        {
            int user, item, kind;
            bool insert, edit, remove;
        };
        // Users 1, 2 and 3 all hold item 2, which gives the menu manager its three holders. User 1
        // also holds items 1, 3 and 20, the last with kind 2, so the user manager has several
        // items for one user.
        for (const Grant &g : {Grant{1, 2, 1, true, true, true}, Grant{2, 2, 1, true, false, false},
                               Grant{3, 2, 1, false, true, false}, Grant{1, 1, 1, true, true, true},
                               Grant{1, 20, 2, true, true, true}, Grant{1, 3, 1, false, false, false}}) {
            // A granted right is stored as a code computed from the system, user, item and column,
            // not as a plain 1; a right not granted is 0. For Grant{3, 2, 1, false, true, false}
            // the view and edit columns get codes for user 3 and item 2, and the insert and delete
            // columns get 0.
            const auto code = [&](RightColumn r, bool on) { return on ? RightCode(101, g.user, g.item, r) : 0; };
            if (!run(q, u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) "
                        "VALUES (101, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"_s,
                     {g.user, g.item, g.kind, code(RightColumn::View, true), code(RightColumn::Insert, g.insert),
                      code(RightColumn::Delete, g.remove), code(RightColumn::Edit, g.edit)}))
                return false;
        }
        // Drops whatever was recorded during the set-up, so the windows start with an empty
        // messenger.
        messenger.clear();
        return true;
    }

    ShotProgram m_program;
    TCurUser m_user;
    QString m_error;
    bool m_ready = false;
};

// The three managers and the logic behind the three dialogs all open at this same place, so a
// change here alters all of those shots and must match the sample rows.
const TakhsisPlace Place{101, 101, 1, 2, 2, 4};

std::unique_ptr<QWidget> dorehManager()
{
    World *w = World::get();
    return w ? std::make_unique<TFmTakhsisDoreh>(w->messenger, Place) : nullptr;
}

std::unique_ptr<QWidget> menuManager()
{
    World *w = World::get();
    return w ? std::make_unique<TFmTakhsisMenu>(w->messenger, Place) : nullptr;
}

std::unique_ptr<QWidget> userManager()
{
    World *w = World::get();
    return w ? std::make_unique<TFmTakhsisUser>(w->messenger, Place) : nullptr;
}

// A dialog with its manager's logic, both freed with the dialog.
template <typename Manager, typename Logic, typename Dialog, typename Prepare>
std::unique_ptr<QWidget> dialogOf(Prepare prepare)
{
    // The manager is opened before prepare() runs, so prepare() may move within its data and then
    // build the dialog's logic on it. Both objects are raw pointers because they must outlive this
    // function.
    World *w = World::get();
    if (!w)
        return nullptr;
    auto *manager = new Manager(*CentralDm, w->messenger);
    manager->open(Place);
    Logic *logic = prepare(*manager);
    auto dialog = std::make_unique<Dialog>(*logic, nullptr);
    // The destroyed signal comes from the QObject destructor, after the dialog's own destructor
    // has run, so the dialog can still use its logic while closing. The logic is deleted before
    // the manager because it was built on it.
    QObject::connect(dialog.get(), &QObject::destroyed, [manager, logic] {
        delete logic;
        delete manager;
    });
    return dialog;
}

std::unique_ptr<QWidget> dorehDialog()
{
    return dialogOf<TakhsisDoreh, TakhsisDorehUser, TFmTakhsisDorehUser>([](TakhsisDoreh &m) {
        // Moves to period 3 first, because the request made on the next line depends on the
        // current period. The sample rows must leave assignRequest() something to return, as its
        // result is dereferenced without a test.
        m.b1Doreh().locate(u"Dor02"_s, 3);
        return new TakhsisDorehUser(m, *m.assignRequest());
    });
}

std::unique_ptr<QWidget> menuDialog()
{
    return dialogOf<TakhsisMenu, TakhsisMenuTool, TFmTakhsisMenuTool>(
        [](TakhsisMenu &m) { return new TakhsisMenuTool(m); });
}

std::unique_ptr<QWidget> userDialog()
{
    return dialogOf<TakhsisUser, TakhsisUserTool, TFmTakhsisUserTool>(
        [](TakhsisUser &m) { return new TakhsisUserTool(m); });
}

// What the menu manager says instead of an empty list of users.
std::unique_ptr<QWidget> nobodyToAssign()
{
    auto fm = std::make_unique<TMsgFM>();
    // Both texts are constants, so this shot needs no World and can be taken even when the
    // database set-up has failed.
    fm->setMessage(TakhsisTexts::MenuToolCaption, TakhsisTexts::NobodyToAssignMenu, 2);
    return fm;
}

// Two rows chosen, as a user leaves them before confirming.
void selectTwo(QWidget *widget)
{
    // Looks at all grids inside the dialog, so it does not depend on their names.
    for (auto *grid : widget->findChildren<TClientDataSetGrid *>()) {
        // A grid that is not visible counts as having no rows and is skipped. isVisible() is true
        // only once the dialog is on the screen, so before that this step would select nothing.
        const int rows = grid->isVisible() ? grid->model()->rowCount() : 0;
        if (rows < 2)
            continue;
        // Picks the first and the third row, or the second when there are only two: with five rows
        // 0 and 2, with two rows 0 and 1. The Select flag adds to the selection without clearing
        // it, so both rows stay chosen.
        for (int row : {0, qMin(2, rows - 1)})
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

const ShotRegistrar registrar{
    {u"fmtakhsisdoreh"_s, u"period manager by system, on a period with three users"_s, &dorehManager, {}},
    {u"fmtakhsisdorehuser"_s, u"users offered for a period, two chosen"_s, &dorehDialog, &selectTwo},
    {u"fmtakhsismenu"_s, u"menu manager on an editing form with three holders"_s, &menuManager, {}},
    {u"fmtakhsismenutool"_s, u"users offered for a menu item, two chosen"_s, &menuDialog, &selectTwo},
    {u"fmtakhsismenutool_nobody"_s, u"menu manager: nobody left to offer a menu item"_s, &nobodyToAssign, {}},
    {u"fmtakhsisuser"_s, u"user manager on the editing forms of a user"_s, &userManager, {}},
    {u"fmtakhsisusertool"_s, u"menu items offered to a user, two chosen"_s, &userDialog, &selectTwo},
};

} // namespace
