#pragma once

#include <QDialog>

#include <memory>

class BackupRestore;
class Clock;
class Messenger;
class ProcessRunner;
class SystemPeriodCombos;
class TWaitCopyFm;
class TWaitFm;

namespace Ui {
class TFmRestore;
}

// The restore of a backup into one period's database.
class TFmRestore : public QDialog
{
    Q_OBJECT

public:
    TFmRestore(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmRestore() override;

    BackupRestore &logic() const { return *m_logic; }
    SystemPeriodCombos &combos() const { return *m_combos; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void proposeFileName();
    void openFile();
    void select();
    void listBackups();

    std::unique_ptr<Ui::TFmRestore> ui;
    Messenger &m_messenger;
    const Clock &m_clock;
    ProcessRunner &m_runner;
    std::unique_ptr<BackupRestore> m_logic;
    SystemPeriodCombos *m_combos = nullptr;
    std::unique_ptr<TWaitCopyFm> m_waitCopy;
    std::unique_ptr<TWaitFm> m_wait;
    bool m_withPassword = false;
};
