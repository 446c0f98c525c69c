#pragma once

#include "protection/takhsisbase.h"
#include "protection/takhsislist.h"
#include "protection/takhsisplace.h"

#include <QObject>
#include <QString>

#include <memory>

class Messenger;
class TCentralDm;

// The menu manager: for a system and a menu kind, the menu items and the
// users who hold the current one with their four rights. Rights toggle one
// at a time and stay pending in the row until it is posted.
class TakhsisMenu : public TakhsisManager
{
    Q_OBJECT

public:
    TakhsisMenu(TCentralDm &dm, Messenger &messenger, QObject *parent = nullptr);
    ~TakhsisMenu() override;

    // Opens the lists and moves them to where the protection window stands,
    // on the kind of its tab. False when a list could not be read.
    bool open(const TakhsisPlace &place);
    void close();

    TakhsisList &systems() { return *m_systems; }
    TakhsisList &menus() { return *m_menus; }
    TakhsisList &holders() { return *m_holders; }

    // The kind selector's item (the menu kind minus 1).
    int kindItem() const { return m_kindItem; }
    // Shows the items of another kind. Systems below 101 offer editing forms
    // only: another item is refused (false) and the kind stays.
    bool setKindItem(int item);
    // Only editing forms show the insert, edit and delete rights.
    bool allRightsShown() const { return m_kindItem == 0; }

    bool toggle(RightColumn right) { return ToggleRight(*m_holders, right); }
    // Esc: drops a pending toggle; true when there was none (the window closes).
    bool escape();
    // Exit: writes a pending toggle; false when its post was refused.
    bool exit() { return m_holders->checkBrowseMode(); }
    // Deletes the current holder's row after the rights test and the question.
    bool deleteCurrent();

private:
    void reopenMenus();

    std::unique_ptr<TakhsisList> m_systems, m_menus, m_holders;
    int m_kindItem = 0;
};

// The menu manager's assignment dialog: the users admitted to the system
// who hold no row for the current menu item; each chosen user receives it
// with all four rights, one row at a time in list order.
class TakhsisMenuTool : public TakhsisTool
{
    Q_OBJECT

public:
    explicit TakhsisMenuTool(TakhsisMenu &manager, QObject *parent = nullptr);
    ~TakhsisMenuTool() override;

    QString systemLabel() const;
    QString menuLabel() const;
    bool open() override;

    // As TakhsisDorehUser::confirm.
    Outcome confirm(QList<int> rows);

private:
    TakhsisMenu &m_manager;
};
