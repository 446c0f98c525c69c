/*
 * Runs a chain of three lists, systems, menu items and holders, in which a move of one list
 * re-reads the next with the keys of its new current row. The chosen kind is the only other state,
 * and it narrows the menu items. The dialog keeps no copy of the place: it reads the system and
 * the item from the manager's current rows and writes through the manager's holders list. The
 * manager's lists must therefore stand on the wanted rows before the dialog opens.
 */
#include "protection/takhsismenu.h"

#include "protection/takhsistexts.h"

#include "base/centraldm.h"

using namespace Qt::StringLiterals;

namespace {

// Ordered by their keys, so the same rows always come in the same order.
const QString SystemsSql = u"SELECT Sys01, Sys02 FROM Systems WHERE Sys03 = 1 ORDER BY Sys01"_s;
// The marks take the system and then the menu kind, in the order reopenMenus passes them.
const QString MenusSql = u"SELECT Mns01, Mns02, Mns03, Mns04 FROM Menues WHERE Mns01 = ? AND Mns03 = ? "
                         "ORDER BY Mns01, Mns02"_s;
// The left join keeps a rights row whose user is not in Users; it shows without names and can
// still be deleted.
const QString HoldersSql = u"SELECT Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl98, Utl99, "
                           "Use02, Use03 FROM UserTool LEFT JOIN Users ON Use01 = Utl02 "
                           "WHERE Utl01 = ? AND Utl03 = ? ORDER BY Utl02"_s;
// The marks take the system and the menu item. A row in UserTool shuts a user out whatever its
// rights hold, so someone whose four rights are all 0 is not offered either.
const QString DialogUsersSql = u"SELECT Use01, Use02, Use03 FROM UserSys INNER JOIN Users ON Use01 = Uss02 "
                               "WHERE Uss01 = ? AND NOT EXISTS (SELECT Utl02 FROM UserTool "
                               "WHERE Utl01 = Uss01 AND Utl02 = Use01 AND Utl03 = ?) ORDER BY Use01"_s;

} // namespace

TakhsisMenu::TakhsisMenu(TCentralDm &dm, Messenger &messenger, QObject *parent)
    : TakhsisManager(dm, messenger, parent)
    , m_systems(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(SystemsSql)))
    , m_menus(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(MenusSql)))
    , m_holders(std::make_unique<TakhsisList>(dm, messenger, UserToolTable(HoldersSql)))
{
    m_holders->setDeleteTexts(TakhsisTexts::MenuDeleteQuestion, TakhsisTexts::MenuDeleteFailed);
    // The connections are in place before any list opens, so the first positioning already runs
    // down the chain. The lists have no Qt parent and belong to the unique pointers alone.
    connect(m_systems.get(), &RecordEditor::currentChanged, this, &TakhsisMenu::reopenMenus);
    connect(m_menus.get(), &RecordEditor::currentChanged, this, [this] {
        m_holders->reopen({m_menus->intValue(u"Mns01"_s), m_menus->intValue(u"Mns02"_s)});
    });
}

TakhsisMenu::~TakhsisMenu() = default;

void TakhsisMenu::reopenMenus()
{
    // Item 0 asks for kind 1 and item 3 for kind 4. Without a current system the first value is 0.
    m_menus->reopen({m_systems->intValue(u"Sys01"_s), m_kindItem + 1});
}

bool TakhsisMenu::open(const TakhsisPlace &place)
{
    // Reset first, since moving the systems list can already re-read the menus and would do so
    // with the kind of an earlier opening.
    m_kindItem = 0;
    if (!m_systems->open())
        return false;
    m_systems->locate(u"Sys01"_s, place.system);
    // Needs the system located above, whose number decides whether the item is allowed. For system
    // 50 and tab 3, item 1 is refused and the kind stays 0. The menu and then the holder are
    // located afterwards, because a re-read from above would lose their position.
    setKindItem(KindItemOfTab(place.tab, 0));
    m_menus->locate(u"Mns02"_s, place.menuItem);
    m_holders->locate(u"Utl02"_s, place.user);
    return true;
}

void TakhsisMenu::close()
{
    // Closed from the bottom of the chain upwards, so no list outlasts the one whose row it was
    // read for.
    m_holders->close();
    m_menus->close();
    m_systems->close();
}

bool TakhsisMenu::setKindItem(int item)
{
    if (item < 0 || item > 3)
        return false;
    // Having no current system reads as 0, which is below the limit, so only item 0 is accepted
    // then.
    if (item != 0 && m_systems->intValue(u"Sys01"_s) < 101)
        return false;
    m_kindItem = item;
    reopenMenus();
    return true;
}

bool TakhsisMenu::escape()
{
    if (!m_holders->isEditing())
        return true;
    m_holders->cancel();
    return false;
}

bool TakhsisMenu::deleteCurrent()
{
    if (!deleteAllowed())
        return false;
    // Stops before the question when there is no holder to delete. The list's own beforeDelete
    // tests the right once more and then asks.
    if (m_holders->rowCount() == 0)
        return false;
    return m_holders->deleteCurrent();
}

// --- The assignment dialog ---

TakhsisMenuTool::TakhsisMenuTool(TakhsisMenu &manager, QObject *parent)
    : TakhsisTool(manager, DialogUsersSql, parent), m_manager(manager)
{
}

TakhsisMenuTool::~TakhsisMenuTool() = default;

QString TakhsisMenuTool::systemLabel() const
{
    return m_manager.systems().value(u"Sys02"_s).toString();
}

QString TakhsisMenuTool::menuLabel() const
{
    return m_manager.menus().value(u"Mns04"_s).toString();
}

bool TakhsisMenuTool::open()
{
    // The system comes from the menu row, where Mns01 equals the system the menus were read for.
    // Without a menu row both values are 0.
    return list().reopen({m_manager.menus().intValue(u"Mns01"_s), m_manager.menus().intValue(u"Mns02"_s)});
}

TakhsisMenuTool::Outcome TakhsisMenuTool::confirm(QList<int> rows)
{
    // These three are read once, before the walk, so every chosen user gets the same system, item
    // and kind.
    const int system = m_manager.systems().intValue(u"Sys01"_s);
    const int item = m_manager.menus().intValue(u"Mns02"_s);
    const int kind = m_manager.menus().intValue(u"Mns03"_s);
    TakhsisList &holders = m_manager.holders();
    // The reload hands the holders list its own select values again, so it re-reads the same menu
    // item and picks up the new rows with their joined user names.
    return insertChosen(
        rows, {TakhsisTexts::NoInsertUserRight, TakhsisTexts::NothingSelectedUser, TakhsisTexts::MenuAssignFailed},
        [&](const QSqlRecord &row) { return NewUserToolRow(system, row.value(u"Use01"_s).toInt(), item, kind); },
        holders, [&holders] { holders.reopen(holders.table().selectValues); });
}
