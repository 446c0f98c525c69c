/*
 * Shows which users are assigned to which periods of which systems, in three views over the same
 * DUsers rows, and lets the operator add or delete assignments. In each view a change of the
 * current row reopens the list below it with new keys, so data flows from the top lists down to
 * the assignments. Switching views carries the system, period and user across. The dialog works on
 * a request taken from the current view, offers what is not assigned yet, and has the manager
 * reread its assignment lists after writing.
 */
#include "protection/takhsisdoreh.h"

#include "protection/takhsistexts.h"

#include "base/centraldm.h"

using namespace Qt::StringLiterals;

namespace {

// Every list has an order of its key columns, so the same rows always come
// in the same order.
const QString B1SystemSql = u"SELECT Sys01, Sys02 FROM Systems WHERE Sys01 > 100 AND Sys03 = 1 ORDER BY Sys01"_s;
const QString B1DorehSql = u"SELECT Dor01, Dor02, Dor03, Dor04, Dor05, Dor06 FROM Doreh WHERE Dor01 = ? "
                           "ORDER BY Dor02"_s;
// The users' names are looked up: an assignment of a user missing from
// Users still shows, with empty names.
const QString DUsersSql = u"SELECT Dus01, Dus02, Dus03, Dus98, Dus99, Use02, Use03 FROM DUsers "
                          "LEFT JOIN Users ON Use01 = Dus02 WHERE Dus01 = ? AND Dus03 = ? ORDER BY Dus02"_s;
// A period is listed once for all systems that agree on its five columns. If system 101 and system
// 301 both have period 5 but differ in Dor06, period 5 shows twice.
const QString B2DorehSql = u"SELECT DISTINCT Dor02, Dor03, Dor04, Dor05, Dor06 FROM Doreh "
                           "WHERE Dor01 IN (101, 201) OR Dor01 >= 300 ORDER BY Dor02, Dor03, Dor04, Dor05, Dor06"_s;
// The mark takes a period code, so the list holds the systems that have this period in Doreh.
const QString B2SystemSql = u"SELECT Sys01, Sys02 FROM Systems INNER JOIN Doreh ON Dor01 = Sys01 "
                            "WHERE Dor02 = ? ORDER BY Sys01"_s;
const QString B3UsersSql = u"SELECT Use01, Use02, Use03 FROM Users ORDER BY Use01"_s;
const QString B3SystemSql = u"SELECT Sys01, Sys02 FROM Systems WHERE Sys03 = 1 AND Sys01 NOT IN (94, 95, 99, 100) "
                            "ORDER BY Sys01"_s;
// The LEFT JOIN keeps an assignment whose period is missing from Doreh, with empty period columns.
// The marks take the system first, then the user.
const QString B3DorehSql = u"SELECT Dus01, Dus02, Dus03, Dus98, Dus99, Dor03, Dor04, Dor05 FROM DUsers "
                           "LEFT JOIN Doreh ON Dor01 = Dus01 AND Dor02 = Dus03 "
                           "WHERE Dus01 = ? AND Dus02 = ? ORDER BY Dus03"_s;
// Only users admitted to the system through UserSys are offered. The first mark is the system, the
// second the period the users must not hold yet.
const QString DialogUsersSql = u"SELECT Use01, Use02, Use03 FROM UserSys INNER JOIN Users ON Use01 = Uss02 "
                               "WHERE Uss01 = ? AND NOT EXISTS (SELECT Dus02 FROM DUsers "
                               "WHERE Dus01 = Uss01 AND Dus02 = Uss02 AND Dus03 = ?) ORDER BY Use01"_s;
// The counterpart for one user: the first mark is the system, the second the user. Both dialog
// queries take two values with the system in front, which lets the dialog open them with one call.
const QString DialogPeriodsSql = u"SELECT Dor01, Dor02, Dor03, Dor04, Dor05 FROM Doreh WHERE Dor01 = ? "
                                 "AND NOT EXISTS (SELECT Dus02 FROM DUsers "
                                 "WHERE Dus01 = Dor01 AND Dus02 = ? AND Dus03 = Dor02) ORDER BY Dor02"_s;

// Moves a list to the row that holds the value; elsewhere it stays.
void moveTo(TakhsisList &list, const QString &column, int value)
{
    list.locate(column, value);
}

} // namespace

// Three lists are built on DUsersTable and hold the assignments of their view; the other six are
// read-only. No list is opened here.
TakhsisDoreh::TakhsisDoreh(TCentralDm &dm, Messenger &messenger, QObject *parent)
    : TakhsisManager(dm, messenger, parent)
    , m_b1System(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B1SystemSql)))
    , m_b1Doreh(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B1DorehSql)))
    , m_b1DUsers(std::make_unique<TakhsisList>(dm, messenger, DUsersTable(DUsersSql)))
    , m_b2Doreh(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B2DorehSql)))
    , m_b2System(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B2SystemSql)))
    , m_b2DUsers(std::make_unique<TakhsisList>(dm, messenger, DUsersTable(DUsersSql)))
    , m_b3Users(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B3UsersSql)))
    , m_b3System(std::make_unique<TakhsisList>(dm, messenger, ReadOnlyTable(B3SystemSql)))
    , m_b3Doreh(std::make_unique<TakhsisList>(dm, messenger, DUsersTable(B3DorehSql)))
{
    for (TakhsisList *list : {m_b1DUsers.get(), m_b2DUsers.get(), m_b3Doreh.get()})
        list->setDeleteTexts(TakhsisTexts::DorehDeleteQuestion, TakhsisTexts::DorehDeleteFailed);
    chain();
}

TakhsisDoreh::~TakhsisDoreh() = default;

// Ties the lists of each view together. The first two views are straight chains of three lists,
// while the third has two independent top lists, users and systems, that both feed the
// assignments.
void TakhsisDoreh::chain()
{
    connect(m_b1System.get(), &RecordEditor::currentChanged, this,
            [this] { m_b1Doreh->reopen({m_b1System->intValue(u"Sys01"_s)}); });
    connect(m_b1Doreh.get(), &RecordEditor::currentChanged, this, [this] {
        m_b1DUsers->reopen({m_b1Doreh->intValue(u"Dor01"_s), m_b1Doreh->intValue(u"Dor02"_s)});
    });
    connect(m_b2Doreh.get(), &RecordEditor::currentChanged, this,
            [this] { m_b2System->reopen({m_b2Doreh->intValue(u"Dor02"_s)}); });
    // The rows of this list carry no period, so the period comes from the list above.
    connect(m_b2System.get(), &RecordEditor::currentChanged, this, [this] {
        m_b2DUsers->reopen({m_b2System->intValue(u"Sys01"_s), m_b2Doreh->intValue(u"Dor02"_s)});
    });
    connect(m_b3System.get(), &RecordEditor::currentChanged, this, &TakhsisDoreh::reloadB3Doreh);
    // open() opens the users before the systems. Without this test the assignments would be read
    // while no system is known; the opening of the system list then triggers the first read.
    connect(m_b3Users.get(), &RecordEditor::currentChanged, this, [this] {
        if (m_b3System->isOpen())
            reloadB3Doreh();
    });
}

void TakhsisDoreh::reloadB3Doreh()
{
    // The order must follow the marks of B3DorehSql: system, then user.
    m_b3Doreh->reopen({m_b3System->intValue(u"Sys01"_s), m_b3Users->intValue(u"Use01"_s)});
}

// Opens only the lists at the top of a view and then looks for the given place. The view by period
// is not positioned here; setView() does that when it is chosen.
bool TakhsisDoreh::open(const TakhsisPlace &place)
{
    m_view = BySystem;
    // Opening a list opens the lists below it.
    for (TakhsisList *list : {m_b1System.get(), m_b2Doreh.get(), m_b3Users.get(), m_b3System.get()}) {
        if (!list->open())
            return false;
    }
    // From the top down, because moving to a system reopens its periods and moving to a period
    // reopens its users. A period located first would be lost again.
    moveTo(*m_b1System, u"Sys01"_s, place.system);
    moveTo(*m_b1Doreh, u"Dor02"_s, place.period);
    moveTo(*m_b1DUsers, u"Dus02"_s, place.user);
    moveTo(*m_b3Users, u"Use01"_s, place.user);
    moveTo(*m_b3System, u"Sys01"_s, place.system);
    return true;
}

void TakhsisDoreh::close()
{
    // Closes each view from its lowest list upwards.
    for (TakhsisList *list : {m_b3Doreh.get(), m_b3System.get(), m_b3Users.get(), m_b2DUsers.get(),
                              m_b2System.get(), m_b2Doreh.get(), m_b1DUsers.get(), m_b1Doreh.get(),
                              m_b1System.get()})
        list->close();
}

// Moves the lists of the new view to the system, period and user that were current in the old one.
// Choosing the view already shown changes nothing.
void TakhsisDoreh::setView(View view)
{
    if (view == m_view)
        return;
    const View from = m_view;
    m_view = view;
    // The values of the view left, read before any list moves.
    int system = 0, period = 0, user = 0;
    switch (from) {
    case BySystem:
        system = m_b1System->intValue(u"Sys01"_s);
        period = m_b1Doreh->intValue(u"Dor02"_s);
        user = m_b1DUsers->intValue(u"Dus02"_s);
        break;
    case ByPeriod:
        system = m_b2System->intValue(u"Sys01"_s);
        period = m_b2Doreh->intValue(u"Dor02"_s);
        user = m_b2DUsers->intValue(u"Dus02"_s);
        break;
    case ByUser:
        system = m_b3System->intValue(u"Sys01"_s);
        // In this view the periods are assignment rows, so the code is in Dus03 and not in Dor02.
        period = m_b3Doreh->intValue(u"Dus03"_s);
        user = m_b3Users->intValue(u"Use01"_s);
        break;
    }
    // Each case moves the upper lists first, since their moves refill the lower ones. Going from
    // system 101, period 5, user 12 to the view by user, user 12 and system 101 are located first,
    // and only then period 5 among the assignments of that pair.
    switch (view) {
    case BySystem:
        moveTo(*m_b1System, u"Sys01"_s, system);
        moveTo(*m_b1Doreh, u"Dor02"_s, period);
        moveTo(*m_b1DUsers, u"Dus02"_s, user);
        break;
    case ByPeriod:
        moveTo(*m_b2Doreh, u"Dor02"_s, period);
        moveTo(*m_b2System, u"Sys01"_s, system);
        moveTo(*m_b2DUsers, u"Dus02"_s, user);
        break;
    case ByUser:
        moveTo(*m_b3Users, u"Use01"_s, user);
        moveTo(*m_b3System, u"Sys01"_s, system);
        moveTo(*m_b3Doreh, u"Dus03"_s, period);
        break;
    }
}

QString TakhsisDoreh::insertCaption() const
{
    return m_view == ByUser ? TakhsisTexts::DorehInsertPeriods : TakhsisTexts::DorehInsertUsers;
}

QString TakhsisDoreh::deleteCaption() const
{
    return m_view == ByUser ? TakhsisTexts::DorehDeletePeriod : TakhsisTexts::DorehDeleteUser;
}

// Picks the list that deleteCurrent() works on. BySystem leaves the switch, so the return at the
// end covers it and the function has a result on every path.
TakhsisList &TakhsisDoreh::assignmentList()
{
    switch (m_view) {
    case ByPeriod:
        return *m_b2DUsers;
    case ByUser:
        return *m_b3Doreh;
    case BySystem:
        break;
    }
    return *m_b1DUsers;
}

// The right is tested before anything else and brings its own message; an empty list just gives
// false. True means the row is gone and the other open assignment lists have been read again.
bool TakhsisDoreh::deleteCurrent()
{
    if (!deleteAllowed())
        return false;
    TakhsisList &list = assignmentList();
    if (list.rowCount() == 0)
        return false;
    if (!list.deleteCurrent())
        return false;
    // The other views list the same assignment: they must not show it still.
    for (TakhsisList *other : {m_b1DUsers.get(), m_b2DUsers.get(), m_b3Doreh.get()}) {
        if (other != &list && other->isOpen())
            other->requery();
    }
    return true;
}

// Copies the keys and labels of the current view, so the dialog does not depend on later moves of
// the lists. Gives nothing when one of the two lists that supply the keys has no current row.
std::optional<DorehAssignRequest> TakhsisDoreh::assignRequest()
{
    DorehAssignRequest r;
    // The dialog chooses between its two queries by this number.
    r.mode = m_view;
    r.onvan1 = TakhsisTexts::DorehOnvanSystem;
    r.onvan2 = TakhsisTexts::DorehOnvanPeriod;
    // These are the lists of the view by system. The view by period replaces both and then falls
    // through to the same code.
    TakhsisList *system = m_b1System.get();
    TakhsisList *period = m_b1Doreh.get();
    switch (m_view) {
    case ByPeriod:
        system = m_b2System.get();
        period = m_b2Doreh.get();
        [[fallthrough]];
    case BySystem:
        if (system->currentIndex() < 0 || period->currentIndex() < 0)
            return std::nullopt;
        r.system = system->intValue(u"Sys01"_s);
        r.period = period->intValue(u"Dor02"_s);
        r.systemLabel = system->value(u"Sys02"_s).toString();
        r.dorehLabel = period->value(u"Dor03"_s).toString();
        break;
    case ByUser:
        if (m_b3System->currentIndex() < 0 || m_b3Users->currentIndex() < 0)
            return std::nullopt;
        // Here the captions and labels shift: systemLabel holds the user and dorehLabel the
        // system. Use02 "AB " and Use03 "CD" give "AB - CD". The period is not set, because the
        // operator chooses periods in the dialog.
        r.onvan1 = TakhsisTexts::DorehOnvanUser;
        r.onvan2 = TakhsisTexts::DorehOnvanSystem;
        r.system = m_b3System->intValue(u"Sys01"_s);
        r.user = m_b3Users->intValue(u"Use01"_s);
        r.systemLabel = m_b3Users->value(u"Use02"_s).toString().trimmed() + u" - "_s
                        + m_b3Users->value(u"Use03"_s).toString().trimmed();
        r.dorehLabel = m_b3System->value(u"Sys02"_s).toString();
        break;
    }
    return r;
}

void TakhsisDoreh::reloadAssignments()
{
    for (TakhsisList *list : {m_b1DUsers.get(), m_b2DUsers.get(), m_b3Doreh.get()}) {
        // Each list is reopened with the key values its own table holds, so it stays on its own
        // system, period or user. Closed lists are left alone.
        if (list->isOpen())
            list->reopen(list->table().selectValues);
    }
}

// --- The assignment dialog ---

TakhsisDorehUser::TakhsisDorehUser(TakhsisDoreh &manager, DorehAssignRequest request, QObject *parent)
    // periodsMode() cannot serve here: m_request is not set yet.
    : TakhsisTool(manager, request.mode == 2 ? DialogPeriodsSql : DialogUsersSql, parent)
    , m_manager(manager)
    , m_request(std::move(request))
{
}

TakhsisDorehUser::~TakhsisDorehUser() = default;

QString TakhsisDorehUser::insertCaption() const
{
    return periodsMode() ? TakhsisTexts::DorehUserInsertPeriods : TakhsisTexts::DorehUserInsertUsers;
}

bool TakhsisDorehUser::open()
{
    // The second value must suit the query chosen in the constructor: the user when periods are
    // offered, the period when users are offered.
    return list().reopen({m_request.system, periodsMode() ? m_request.user : m_request.period});
}

TakhsisDorehUser::Outcome TakhsisDorehUser::confirm(QList<int> rows)
{
    const bool periods = periodsMode();
    const Texts texts{periods ? TakhsisTexts::NoInsertPeriodRight : TakhsisTexts::NoInsertUserRight,
                      periods ? TakhsisTexts::NothingSelectedPeriod : TakhsisTexts::NothingSelectedUser,
                      periods ? TakhsisTexts::DorehUserFailedPeriods : TakhsisTexts::DorehUserFailedUsers};
    // The rows are written through b1DUsers() in either mode, whichever view the manager shows.
    // The lambdas may capture local variables by reference because insertChosen() calls them
    // before it returns and keeps neither.
    return insertChosen(
        rows, texts,
        [&](const QSqlRecord &r) {
            // One half of the key is fixed by the request, the other comes from the chosen row.
            // For system 101 and period 5, choosing users 12 and 14 gives the rows 101, 12, 5 and
            // 101, 14, 5.
            const int user = periods ? m_request.user : r.value(u"Use01"_s).toInt();
            const int period = periods ? r.value(u"Dor02"_s).toInt() : m_request.period;
            return NewDUsersRow(m_request.system, user, period);
        },
        m_manager.b1DUsers(), [this] { m_manager.reloadAssignments(); });
}
