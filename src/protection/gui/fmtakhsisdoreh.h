#pragma once

#include "protection/takhsisplace.h"

#include <QDialog>

#include <memory>

class Messenger;
class RecordListModel;
class TakhsisDoreh;
class TakhsisDorehUser;
class TFmTakhsisDorehUser;

namespace Ui {
class TFmTakhsisDoreh;
class TFmTakhsisDorehUser;
}

// The period manager "مديريت دوره ها": the assignments of periods to users
// by system, by period or by user; deletes one, or opens the assignment
// dialog to add several. Its rules are TakhsisDoreh's.
class TFmTakhsisDoreh : public QDialog
{
    Q_OBJECT

public:
    // Works on CentralDm, which must exist; `place` is where the protection
    // window stands.
    TFmTakhsisDoreh(Messenger &messenger, const TakhsisPlace &place, QWidget *parent = nullptr);
    ~TFmTakhsisDoreh() override;

    TakhsisDoreh &manager() const { return *m_manager; }
    // The assignment dialog while it is shown, else null.
    TFmTakhsisDorehUser *dialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseView(int view);
    void updateCaptions();
    void insertAssignments();

    std::unique_ptr<Ui::TFmTakhsisDoreh> ui;
    Messenger &m_messenger;
    TakhsisPlace m_place;
    std::unique_ptr<TakhsisDoreh> m_manager;
    TFmTakhsisDorehUser *m_dialog = nullptr;
    bool m_opened = false;
};

// The assignment dialog "تخصيص كاربر به دوره": a multi-select list of the
// users who do not hold the period, or of the periods the user does not hold.
class TFmTakhsisDorehUser : public QDialog
{
    Q_OBJECT

public:
    TFmTakhsisDorehUser(TakhsisDorehUser &logic, QWidget *parent = nullptr);
    ~TFmTakhsisDorehUser() override;

    TakhsisDorehUser &logic() const { return m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    std::unique_ptr<Ui::TFmTakhsisDorehUser> ui;
    TakhsisDorehUser &m_logic;
    RecordListModel *m_model = nullptr;
};
