/*
 * Declares a restore dialog that adds a wait window and its own select() to the shared backup
 * dialog.
 */
#pragma once

#include "backup/gui/backupdialog.h"

#include <memory>

class TWaitFm;

namespace Ui {
class TFmRestore;
}

// The restore of a backup into one period's database.
class TFmRestore : public BackupRestoreDialog
{
    Q_OBJECT

public:
    TFmRestore(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmRestore() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void select() override;

private:
    std::unique_ptr<Ui::TFmRestore> ui;
    // Null outside a showing, so the signal handlers check it before use.
    std::unique_ptr<TWaitFm> m_wait;
};
