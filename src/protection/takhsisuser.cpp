/*
 * Keeps four lists in a chain: moving in the user list requeries the systems, and moving in the
 * systems requeries whichever of the rights and periods lists is open. One selector, m_kindItem,
 * decides which of those two is shown, and so which one captions, toggling and deleting refer to.
 * TakhsisUserTool offers the rows the user does not hold yet and adds the chosen ones through the
 * same detail list, which is then reopened. The queries take their values by position, so a reopen
 * call must pass them in the order of the question marks.
 */
#include "protection/takhsisuser.h"

#include "protection/takhsistexts.h"

#include "base/centraldm.h"

using namespace Qt::StringLiterals;

namespace {

// Ordered by their keys, so the same rows always come in the same order.
const QString UsersSql = u"SELECT Use01, Use02, Use03 FROM Users ORDER BY Use01"_s;
const QString UserSystemsSql = u"SELECT DISTINCT Uss01, Uss02, Sys02 FROM UserSys "
                               "INNER JOIN Systems ON Sys01 = Uss01 WHERE Uss02 = ? AND Sys03 = 1 "
                               "ORDER BY Uss01"_s;
// The third value is the menu kind. Mns04 comes from the joined Menues row, so a right whose menu
// item is missing there does not appear.
const QString RightsSql = u"SELECT Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl98, Utl99, Mns04 "
                          "FROM UserTool INNER JOIN Menues ON Mns01 = Utl01 AND Mns02 = Utl03 "
                          "WHERE Utl01 = ? AND Utl02 = ? AND Mns03 = ? ORDER BY Utl03"_s;
const QString PeriodsSql = u"SELECT Dus01, Dus02, Dus03, Dus98, Dus99, Dor03, Dor04, Dor05 FROM DUsers "
                           "INNER JOIN Doreh ON Dor01 = Dus01 AND Dor02 = Dus03 "
                           "WHERE Dus01 = ? AND Dus02 = ? ORDER BY Dus03"_s;
// NOT EXISTS drops the items that already have a UserTool row for this user, so the dialog cannot
// offer one twice. The system is the first value, the user the second.
const QString DialogMenusSql = u"SELECT Mns01, Mns02, Mns03, Mns04 FROM Menues WHERE Mns01 = ? "
                               "AND NOT EXISTS (SELECT Utl02 FROM UserTool "
                               "WHERE Utl01 = Mns01 AND Utl02 = ? AND Utl03 = Mns02) ORDER BY Mns02"_s;
const QString DialogPeriodsSql = u"SELECT DISTINCT Dor01, Dor02, Dor03, Dor04, Dor05 FROM Doreh WHERE Dor01 = ? "
                                 "AND NOT EXISTS (SELECT Dus03 FROM DUsers "
                                 "WHERE Dus01 = Dor01 AND Dus02 = ? AND Dus03 = Dor02) ORDER BY Dor02"_s;

} // namespace

TakhsisUser::TakhsisUser(TCentralDm &dm, Messenger &messenger, QObject *parent)
    : TakhsisManager(dm, messenger, parent)
    , m_users(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(UsersSql)))
    , m_userSystems(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(UserSystemsSql)))
    , m_rights(std::make_unique<TakhsisList>(dm, messenger, UserToolTable(RightsSql)))
    , m_periods(std::make_unique<TakhsisList>(dm, messenger, DUsersTable(PeriodsSql)))
{
    m_rights->setDeleteTexts(TakhsisTexts::MenuDeleteQuestion, TakhsisTexts::MenuDeleteFailed);
    m_periods->setDeleteTexts(TakhsisTexts::DorehDeleteQuestion, TakhsisTexts::DorehDeleteFailed);
    // First link of the chain: the code of the current user is the only value the systems query
    // needs.
    connect(m_users.get(), &RecordEditor::currentChanged, this,
            [this] { m_userSystems->reopen({m_users->intValue(u"Use01"_s)}); });
    connect(m_userSystems.get(), &RecordEditor::currentChanged, this, &TakhsisUser::reopenDetails);
}

TakhsisUser::~TakhsisUser() = default;

void TakhsisUser::reopenDetails()
{
    // Only the lists that are open follow the system.
    if (m_rights->isOpen())
        reopenRights();
    if (m_periods->isOpen())
        reopenPeriods();
}

void TakhsisUser::reopenRights()
{
    // Selector items count from 0 and menu kinds from 1, so item 2 asks for Mns03 = 3. The periods
    // item never gets here, because setKindItem closes the rights list when it is chosen.
    m_rights->reopen({m_userSystems->intValue(u"Uss01"_s), m_userSystems->intValue(u"Uss02"_s), m_kindItem + 1});
}

void TakhsisUser::reopenPeriods()
{
    m_periods->reopen({m_userSystems->intValue(u"Uss01"_s), m_userSystems->intValue(u"Uss02"_s)});
}

bool TakhsisUser::open(const TakhsisPlace &place)
{
    // Reset first, because reopenRights below works out its kind from this field, which may still
    // hold the periods item.
    m_kindItem = 0;
    if (!m_users->open())
        return false;
    // Both lists open with the window; a kind change keeps only the shown one.
    reopenRights();
    reopenPeriods();
    // The order follows the chain: the user decides which systems are listed, the system decides
    // which tabs are allowed, and the tab decides which list is searched for the last position. If
    // the tab is refused, item 0 stays and the menu item is looked up.
    m_users->locate(u"Use01"_s, place.user);
    m_userSystems->locate(u"Uss01"_s, place.admissionSystem);
    setKindItem(KindItemOfTab(place.tab, PeriodsItem));
    if (periodsShown())
        m_periods->locate(u"Dus03"_s, place.period);
    else
        m_rights->locate(u"Utl03"_s, place.menuItem);
    return true;
}

void TakhsisUser::close()
{
    // Details go before their masters: once they are closed, reopenDetails finds nothing open to
    // requery.
    m_rights->close();
    m_periods->close();
    m_userSystems->close();
    m_users->close();
}

bool TakhsisUser::setKindItem(int item)
{
    if (item < 0 || item > PeriodsItem)
        return false;
    // Item 0 passes for every system. For system 100, item 4 is refused; for 101 it is accepted.
    if (item != 0 && m_userSystems->intValue(u"Uss01"_s) < 101)
        return false;
    // An edit that cannot be settled is dropped, so it does not hold up the change of kind.
    if (!m_rights->checkBrowseMode())
        m_rights->cancel();
    m_kindItem = item;
    // Both lists are closed and one is reopened, which leaves just the shown list open for
    // reopenDetails to follow.
    m_periods->close();
    m_rights->close();
    if (periodsShown())
        reopenPeriods();
    else
        reopenRights();
    return true;
}

QString TakhsisUser::insertCaption() const
{
    return periodsShown() ? TakhsisTexts::UserInsertPeriod : TakhsisTexts::UserInsertMenu;
}

QString TakhsisUser::deleteCaption() const
{
    return periodsShown() ? TakhsisTexts::UserDeletePeriod : TakhsisTexts::UserDeleteMenu;
}

bool TakhsisUser::toggle(RightColumn right)
{
    // While periods are shown the rights list is not touched and the answer is false.
    return !periodsShown() && ToggleRight(*m_rights, right);
}

bool TakhsisUser::escape()
{
    // True means there was no edit to drop; false means that Esc was used up by cancelling one.
    if (!m_rights->isEditing())
        return true;
    m_rights->cancel();
    return false;
}

bool TakhsisUser::deleteCurrent()
{
    if (!deleteAllowed())
        return false;
    TakhsisList &list = periodsShown() ? *m_periods : *m_rights;
    const QString key = periodsShown() ? u"Dus03"_s : u"Utl03"_s;
    // A pending toggle stays pending until the question is answered: "no"
    // changes nothing, and Esc can still drop it.
    if (list.rowCount() == 0)
        return false;
    // The key of the next row is read before the delete, since positions do not survive the
    // requery. With keys 3, 5, 8 and 5 current, 8 is kept and located again; on the last row the
    // variant stays invalid and no row is looked up.
    const int at = list.currentIndex();
    const QVariant following = at + 1 < list.rowCount() ? list.row(at + 1).value(key) : QVariant();
    if (!list.deleteCurrent())
        return false;
    // The list's own last values are used again, so the same user, system and kind are read.
    list.reopen(list.table().selectValues);
    if (following.isValid())
        list.locate(key, following);
    return true;
}

// --- The assignment dialog ---

TakhsisUserTool::TakhsisUserTool(TakhsisUser &manager, QObject *parent)
    : TakhsisTool(manager, manager.periodsShown() ? DialogPeriodsSql : DialogMenusSql, parent)
    , m_manager(manager)
    , m_periodsMode(manager.periodsShown())
{
}

TakhsisUserTool::~TakhsisUserTool() = default;

QString TakhsisUserTool::systemLabel() const
{
    return m_manager.userSystems().value(u"Sys02"_s).toString();
}

QString TakhsisUserTool::userLabel() const
{
    const TakhsisList &users = m_manager.users();
    return users.value(u"Use03"_s).toString().trimmed() + u' ' + users.value(u"Use02"_s).toString().trimmed();
}

bool TakhsisUserTool::open()
{
    const TakhsisList &systems = m_manager.userSystems();
    // Both dialog queries take the system first and the user second, so one call serves either
    // mode.
    return list().reopen({systems.intValue(u"Uss01"_s), systems.intValue(u"Uss02"_s)});
}

TakhsisUserTool::Outcome TakhsisUserTool::confirm(QList<int> rows)
{
    const int user = m_manager.users().intValue(u"Use01"_s);
    // The mode was fixed together with the query in the constructor, so the target list always
    // matches the columns of the offered rows.
    TakhsisList &target = m_periodsMode ? m_manager.periods() : m_manager.rights();
    const Texts texts{TakhsisTexts::NoInsertUserRight,
                      m_periodsMode ? TakhsisTexts::NothingSelectedPeriod : TakhsisTexts::NothingSelectedMenu,
                      m_periodsMode ? TakhsisTexts::UserAssignPeriodFailed : TakhsisTexts::MenuAssignFailed};
    return insertChosen(
        rows, texts,
        [&](const QSqlRecord &r) {
            // Each mode reads only the columns its own query selects: Dor fields for periods, Mns
            // fields for menu items.
            if (m_periodsMode)
                return NewDUsersRow(r.value(u"Dor01"_s).toInt(), user, r.value(u"Dor02"_s).toInt());
            return NewUserToolRow(r.value(u"Mns01"_s).toInt(), user, r.value(u"Mns02"_s).toInt(),
                                  r.value(u"Mns03"_s).toInt());
        },
        target, [&target] { target.reopen(target.table().selectValues); });
}
