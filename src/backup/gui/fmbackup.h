#pragma once

#include "backup/gui/backupdialog.h"

#include <memory>

namespace Ui {
class TFmBackup;
}

// The manual backup of one period's database (or of CentralDB).
class TFmBackup : public BackupRestoreDialog
{
    Q_OBJECT

public:
    TFmBackup(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmBackup() override;

protected:
    void select() override;

private:
    std::unique_ptr<Ui::TFmBackup> ui;
};
