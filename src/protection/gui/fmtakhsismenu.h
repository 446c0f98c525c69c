#pragma once

#include "protection/takhsisplace.h"

#include <QDialog>

#include <memory>

class Messenger;
class RecordListModel;
class RightsListModel;
class TakhsisMenu;
class TakhsisMenuTool;
class TFmTakhsisMenuTool;

namespace Ui {
class TFmTakhsisMenu;
class TFmTakhsisMenuTool;
}

// The menu manager "مديريت منوها": the menu items of a system and kind and
// the users who hold the current one, with their rights. The space bar
// toggles a right; a delete removes a holder; the insert opens the
// assignment dialog. Its rules are TakhsisMenu's.
class TFmTakhsisMenu : public QDialog
{
    Q_OBJECT

public:
    // Works on CentralDm, which must exist; `place` is where the protection
    // window stands (its tab gives the kind).
    TFmTakhsisMenu(Messenger &messenger, const TakhsisPlace &place, QWidget *parent = nullptr);
    ~TFmTakhsisMenu() override;

    TakhsisMenu &manager() const { return *m_manager; }
    TFmTakhsisMenuTool *dialog() const { return m_dialog; }

    // Closing writes a pending toggle first; a refused write keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseKind(int item);
    void showKind();
    void insertHolders();
    void escape();

    std::unique_ptr<Ui::TFmTakhsisMenu> ui;
    Messenger &m_messenger;
    TakhsisPlace m_place;
    std::unique_ptr<TakhsisMenu> m_manager;
    RightsListModel *m_holderModel = nullptr;
    TFmTakhsisMenuTool *m_dialog = nullptr;
    bool m_opened = false;
};

// The assignment dialog "تخصيص منو به كاربر" of the menu manager: a
// multi-select list of the users admitted to the system who do not hold the
// current menu item.
class TFmTakhsisMenuTool : public QDialog
{
    Q_OBJECT

public:
    TFmTakhsisMenuTool(TakhsisMenuTool &logic, QWidget *parent = nullptr);
    ~TFmTakhsisMenuTool() override;

    TakhsisMenuTool &logic() const { return m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    std::unique_ptr<Ui::TFmTakhsisMenuTool> ui;
    TakhsisMenuTool &m_logic;
};
