/*
 * Declares a dialog that owns its re-index logic for life but its wait window only while shown.
 */
#pragma once

#include <QDialog>

#include <memory>

class Clock;
class Messenger;
class ProcessRunner;
class Reindex;
class SystemPeriodCombos;
class TWaitFm;

namespace Ui {
class TFmReindex;
}

// The re-index of one period's database.
class TFmReindex : public QDialog
{
    Q_OBJECT

public:
    TFmReindex(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmReindex() override;

    Reindex &logic() const { return *m_logic; }
    SystemPeriodCombos &combos() const { return *m_combos; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void select();

    std::unique_ptr<Ui::TFmReindex> ui;
    std::unique_ptr<Reindex> m_logic;
    // Set once in the constructor, after setupUi() has made the combo boxes it receives.
    SystemPeriodCombos *m_combos = nullptr;
    // Null before the first show and after a non-spontaneous hide.
    std::unique_ptr<TWaitFm> m_wait;
};
