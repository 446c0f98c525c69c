#pragma once

#include "backup/backupcatalog.h"
#include "backup/backuprestore.h"

#include <QDialog>

#include <memory>

class Clock;
class Messenger;
class ProcessRunner;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SystemPeriodCombos;
class TWaitCopyFm;

// What the backup and the restore window share: the system and period combos,
// the file field with its browse button, the password field of installations
// that back up with a password, the copy wait window, the history list and
// the three actions. Each window adds its own fields and its own "select".
class BackupRestoreDialog : public QDialog
{
    Q_OBJECT

public:
    ~BackupRestoreDialog() override;

    BackupRestore &logic() const { return *m_logic; }
    SystemPeriodCombos &combos() const { return *m_combos; }

protected:
    // The controls both forms have, by their names in the form.
    struct Controls
    {
        QComboBox *SystemCB = nullptr;
        QComboBox *CycleCB = nullptr;
        QLineEdit *BackupFileNameEdit = nullptr;
        QToolButton *OpenBitBtn = nullptr;
        QLabel *PasswordLabel = nullptr;
        QLineEdit *PasswordEdit = nullptr;
        QAction *Select = nullptr;
        QAction *ListBackup = nullptr;
        QAction *Exit = nullptr;
        QToolButton *SelectBitBtn = nullptr;
        QToolButton *ListBackupBitBtn = nullptr;
        QToolButton *ExitBitBtn = nullptr;
    };

    struct Kind
    {
        QString copyWaitText;             // the copy wait window's line
        BackupCatalog::Systems systems;   // which systems the combo lists
        int historyTag = 0;               // 0 backups, 1 restores
    };

    BackupRestoreDialog(QWidget *parent, Messenger &messenger, const Clock &clock,
                        ProcessRunner &runner);

    // Called by the subclass once its form is set up.
    void setUpShared(const Controls &controls, const Kind &kind);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    virtual void select() = 0;

    // Moves the focus to the field a refused choice names.
    void focusOn(BackupRestore::Focus focus);
    bool withPassword() const { return m_withPassword; }
    QString password() const;

signals:
    // The password field was shown or hidden as the window opened.
    void passwordShown(bool shown);

private:
    void proposeFileName();
    void openFile();
    void listBackups();

    Messenger &m_messenger;
    const Clock &m_clock;
    ProcessRunner &m_runner;
    std::unique_ptr<BackupRestore> m_logic;
    SystemPeriodCombos *m_combos = nullptr;
    std::unique_ptr<TWaitCopyFm> m_waitCopy;
    Controls m_controls;
    Kind m_kind;
    bool m_withPassword = false;
};
