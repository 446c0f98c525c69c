#pragma once

#include <QDialog>

#include <memory>

class BackupRestore;
class Clock;
class Messenger;
class ProcessRunner;
class SystemPeriodCombos;
class TWaitCopyFm;

namespace Ui {
class TFmBackup;
}

// The manual backup of one period's database (or of CentralDB).
class TFmBackup : public QDialog
{
    Q_OBJECT

public:
    TFmBackup(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmBackup() override;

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

    std::unique_ptr<Ui::TFmBackup> ui;
    Messenger &m_messenger;
    const Clock &m_clock;
    ProcessRunner &m_runner;
    std::unique_ptr<BackupRestore> m_logic;
    SystemPeriodCombos *m_combos = nullptr;
    std::unique_ptr<TWaitCopyFm> m_waitCopy;
    bool m_withPassword = false;
};
