#pragma once

#include "protection/takhsisplace.h"

#include <QDialog>

#include <memory>

class Messenger;
class RightsListModel;
class TakhsisUser;
class TakhsisUserTool;
class TFmTakhsisUserTool;

namespace Ui {
class TFmTakhsisUser;
class TFmTakhsisUserTool;
}

// The user manager "ورسكاد": the users, the systems the current user is
// admitted to and, for the current system, the menu items of a kind the
// user holds with their rights, or the user's periods. The space bar
// toggles a right; a delete removes a menu item or a period; the insert
// opens the assignment dialog. Its rules are TakhsisUser's.
class TFmTakhsisUser : public QDialog
{
    Q_OBJECT

public:
    // Works on CentralDm, which must exist; `place` is where the protection
    // window stands (its tab gives the kind).
    TFmTakhsisUser(Messenger &messenger, const TakhsisPlace &place, QWidget *parent = nullptr);
    ~TFmTakhsisUser() override;

    TakhsisUser &manager() const { return *m_manager; }
    TFmTakhsisUserTool *dialog() const { return m_dialog; }

    // Closing writes a pending toggle first; a refused write keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseKind(int item);
    void showKind();
    void insertRows();
    void escape();
    void moveFocused(int step);

    std::unique_ptr<Ui::TFmTakhsisUser> ui;
    Messenger &m_messenger;
    TakhsisPlace m_place;
    std::unique_ptr<TakhsisUser> m_manager;
    RightsListModel *m_rightsModel = nullptr;
    TFmTakhsisUserTool *m_dialog = nullptr;
    bool m_opened = false;
};

// The assignment dialog "تخصيص منو به كاربر" of the user manager: a
// multi-select list of the menu items (of every kind) or of the periods of
// the system that the user does not hold.
class TFmTakhsisUserTool : public QDialog
{
    Q_OBJECT

public:
    TFmTakhsisUserTool(TakhsisUserTool &logic, QWidget *parent = nullptr);
    ~TFmTakhsisUserTool() override;

    TakhsisUserTool &logic() const { return m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    std::unique_ptr<Ui::TFmTakhsisUserTool> ui;
    TakhsisUserTool &m_logic;
};
