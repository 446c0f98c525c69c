#pragma once

#include "protection/takhsisbase.h"
#include "protection/takhsislist.h"
#include "protection/takhsisplace.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Messenger;
class TCentralDm;

// What the period manager hands its assignment dialog: the mode (2 adds
// periods to a user, any other value users to a period), the system, the
// period or the user, and the texts of its two label pairs.
struct DorehAssignRequest
{
    int mode = 0;
    int system = 0;
    int period = 0;
    int user = 0;
    QString onvan1, systemLabel;
    QString onvan2, dorehLabel;
};

// The period manager: the assignments of periods to users (DUsers) seen by
// system, by period and by user, each view a chain of lists where a move of
// a list re-reads the lists below it. Changing the view carries the current
// system, period and user over to the new view's lists.
class TakhsisDoreh : public TakhsisManager
{
    Q_OBJECT

public:
    enum View { BySystem = 0, ByPeriod = 1, ByUser = 2 };

    TakhsisDoreh(TCentralDm &dm, Messenger &messenger, QObject *parent = nullptr);
    ~TakhsisDoreh() override;

    // Opens the nine lists in their order and moves them to where the
    // protection window stands. False when a list could not be read (its
    // message was shown).
    bool open(const TakhsisPlace &place);
    void close();

    // By system: the installed systems above 100, the system's periods, the
    // users assigned to the current period.
    TakhsisList &b1System() { return *m_b1System; }
    TakhsisList &b1Doreh() { return *m_b1Doreh; }
    TakhsisList &b1DUsers() { return *m_b1DUsers; }
    // By period: the distinct periods of the family heads and the systems
    // from 300, the systems that have the current period, its users there.
    TakhsisList &b2Doreh() { return *m_b2Doreh; }
    TakhsisList &b2System() { return *m_b2System; }
    TakhsisList &b2DUsers() { return *m_b2DUsers; }
    // By user: every user, the installed systems that have periods of their
    // own, the current user's periods of the current system.
    TakhsisList &b3Users() { return *m_b3Users; }
    TakhsisList &b3System() { return *m_b3System; }
    TakhsisList &b3Doreh() { return *m_b3Doreh; }

    View view() const { return m_view; }
    // Shows another view: the new view's lists move to the system, period
    // and user of the view left, where they hold them.
    void setView(View view);
    QString insertCaption() const;
    QString deleteCaption() const;

    // The list whose current row the delete removes in the current view.
    TakhsisList &assignmentList();
    // Deletes the current assignment of the view after the rights test and
    // the question. False when nothing was deleted.
    bool deleteCurrent();

    // The dialog's values for the current view; none when the view lacks
    // the system, the period or the user that an assignment needs.
    std::optional<DorehAssignRequest> assignRequest();
    // Re-reads the three assignment lists after the dialog wrote.
    void reloadAssignments();

private:
    void chain();
    void reloadB3Doreh();

    std::unique_ptr<TakhsisList> m_b1System, m_b1Doreh, m_b1DUsers;
    std::unique_ptr<TakhsisList> m_b2Doreh, m_b2System, m_b2DUsers;
    std::unique_ptr<TakhsisList> m_b3Users, m_b3System, m_b3Doreh;
    View m_view = BySystem;
};

// The assignment dialog of the period manager: the users admitted to the
// system who do not hold the period, or the periods of the system the user
// does not hold; the chosen ones are written one by one in list order
// through the manager's assignment list.
class TakhsisDorehUser : public TakhsisTool
{
    Q_OBJECT

public:
    TakhsisDorehUser(TakhsisDoreh &manager, DorehAssignRequest request, QObject *parent = nullptr);
    ~TakhsisDorehUser() override;

    const DorehAssignRequest &request() const { return m_request; }
    bool periodsMode() const { return m_request.mode == 2; }
    QString insertCaption() const;

    bool open() override;

    // Writes the rows of the list at `rows` (list indexes), as
    // TakhsisTool::insertChosen; Done re-reads the manager's lists.
    Outcome confirm(QList<int> rows);

private:
    TakhsisDoreh &m_manager;
    DorehAssignRequest m_request;
};
