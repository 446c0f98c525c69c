#pragma once

#include "protection/takhsisbase.h"
#include "protection/takhsislist.h"
#include "protection/takhsisplace.h"

#include <QObject>
#include <QString>

#include <memory>

class Messenger;
class TCentralDm;

// The user manager: the users, the installed systems the current user is
// admitted to and, for the current system, the menu items of one kind that
// the user holds with their rights, or the periods the user holds.
class TakhsisUser : public TakhsisManager
{
    Q_OBJECT

public:
    // Items of the kind selector: 0 to 3 the menu kinds 1 to 4, then periods.
    static constexpr int PeriodsItem = 4;

    TakhsisUser(TCentralDm &dm, Messenger &messenger, QObject *parent = nullptr);
    ~TakhsisUser() override;

    bool open(const TakhsisPlace &place);
    void close();

    TakhsisList &users() { return *m_users; }
    TakhsisList &userSystems() { return *m_userSystems; }
    TakhsisList &rights() { return *m_rights; }
    TakhsisList &periods() { return *m_periods; }

    int kindItem() const { return m_kindItem; }
    bool periodsShown() const { return m_kindItem == PeriodsItem; }
    // Systems below 101 offer editing forms only (and no periods): another
    // item is refused (false) and the kind stays.
    bool setKindItem(int item);
    bool allRightsShown() const { return m_kindItem == 0; }
    QString insertCaption() const;
    QString deleteCaption() const;

    bool toggle(RightColumn right);
    bool escape();
    bool exit() { return m_rights->checkBrowseMode(); }
    // Deletes the current menu item or period of the user; the list then
    // stands on the row that followed it, or on its first row.
    bool deleteCurrent();

private:
    void reopenDetails();
    void reopenRights();
    void reopenPeriods();

    std::unique_ptr<TakhsisList> m_users, m_userSystems, m_rights, m_periods;
    int m_kindItem = 0;
};

// The user manager's assignment dialog: the menu items of the system, of
// every kind, or its periods, that the user does not hold; each chosen one
// is added, one row at a time in list order.
class TakhsisUserTool : public TakhsisTool
{
    Q_OBJECT

public:
    explicit TakhsisUserTool(TakhsisUser &manager, QObject *parent = nullptr);
    ~TakhsisUserTool() override;

    bool periodsMode() const { return m_periodsMode; }
    QString systemLabel() const;
    QString userLabel() const;
    bool open() override;

    Outcome confirm(QList<int> rows);

private:
    TakhsisUser &m_manager;
    bool m_periodsMode;
};
