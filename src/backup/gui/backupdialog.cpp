/*
 * Joins the controls a subclass hands over to the backup logic, the combos and the helper windows.
 * Construction makes just the logic object; setUpShared has to follow before the window is shown,
 * because it creates m_combos, which showEvent uses. Each opening reads the password setting,
 * builds a wait window and reloads the combos; hiding drops the wait window. A chosen period
 * proposes a file name, and the select action leads to the subclass's select().
 */
#include "backup/gui/backupdialog.h"

#include "backup/gui/backupwindows.h"
#include "backup/gui/fmbackuprestorelist.h"
#include "backup/gui/systemperiodcombos.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "widgets/waitcopyfm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolButton>

BackupRestoreDialog::BackupRestoreDialog(QWidget *parent, Messenger &messenger, const Clock &clock,
                                         ProcessRunner &runner)
    : QDialog(parent)
    , m_messenger(messenger)
    , m_clock(clock)
    , m_runner(runner)
    , m_logic(std::make_unique<BackupRestore>(CentralDm->connectionParams(), CurUser.AppPath,
                                              clock, messenger, runner))
{
}

BackupRestoreDialog::~BackupRestoreDialog() = default;

void BackupRestoreDialog::setUpShared(const Controls &controls, const Kind &kind)
{
    m_controls = controls;
    m_kind = kind;
    addActions({controls.Select, controls.ListBackup, controls.Exit});
    controls.SelectBitBtn->setDefaultAction(controls.Select);
    controls.ListBackupBitBtn->setDefaultAction(controls.ListBackup);
    controls.ExitBitBtn->setDefaultAction(controls.Exit);
    m_combos = new SystemPeriodCombos(controls.SystemCB, controls.CycleCB,
                                      CentralDm->CentralAdoConnection(), m_messenger, this);

    connect(m_combos, &SystemPeriodCombos::periodChosen, this, &BackupRestoreDialog::proposeFileName);
    connect(controls.OpenBitBtn, &QToolButton::clicked, this, &BackupRestoreDialog::openFile);
    connect(controls.Select, &QAction::triggered, this, [this] { select(); });
    connect(controls.ListBackup, &QAction::triggered, this, &BackupRestoreDialog::listBackups);
    connect(controls.Exit, &QAction::triggered, this, &QDialog::reject);

    // The logic object outlives each opening while the wait window exists just from show to hide,
    // so both handlers test the pointer first.
    connect(m_logic.get(), &BackupRestore::copyWaitShown, this, [this] {
        if (m_waitCopy)
            m_waitCopy->showAndPaint();
    });
    connect(m_logic.get(), &BackupRestore::copyWaitHidden, this, [this] {
        if (m_waitCopy)
            m_waitCopy->hide();
    });
    // The work runs off this thread: the window paints and takes no input meanwhile.
    connect(m_logic.get(), &BackupRestore::busy, this, [this](bool running) { setEnabled(!running); });
}

void BackupRestoreDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window system sends spontaneous show events too, for instance when a minimised window is
    // restored. Going on then would reload the combos and replace a file name the user has typed.
    if (event->spontaneous())
        return;
    m_withPassword = InstallSettings(CurUser.AppPath).backupWithPassword();
    m_controls.PasswordLabel->setVisible(m_withPassword);
    m_controls.PasswordEdit->setVisible(m_withPassword);
    emit passwordShown(m_withPassword);
    m_waitCopy = std::make_unique<TWaitCopyFm>(this);
    m_waitCopy->setInfo(m_kind.copyWaitText);
    m_combos->load(m_kind.systems, 101);
    m_controls.SystemCB->setFocus();
    proposeFileName();
}

void BackupRestoreDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        m_waitCopy.reset();
}

QString BackupRestoreDialog::password() const
{
    // Text left in the hidden field from an earlier opening must not reach the logic, so the
    // setting decides and not the field.
    return m_withPassword ? m_controls.PasswordEdit->text() : QString();
}

void BackupRestoreDialog::focusOn(BackupRestore::Focus focus)
{
    switch (focus) {
    case BackupRestore::Focus::System:
        m_controls.SystemCB->setFocus();
        break;
    case BackupRestore::Focus::Period:
        m_controls.CycleCB->setFocus();
        break;
    case BackupRestore::Focus::FileName:
        m_controls.BackupFileNameEdit->setFocus();
        break;
    // This class has no repeat field; TFmBackup handles PasswordRepeat itself before it calls
    // focusOn.
    case BackupRestore::Focus::PasswordRepeat:
    case BackupRestore::Focus::None:
        break;
    }
}

void BackupRestoreDialog::proposeFileName()
{
    // Without a period the field keeps its text; with one, the proposal replaces whatever was
    // typed.
    if (const auto period = m_combos->period())
        m_controls.BackupFileNameEdit->setText(m_logic->proposedFileName(*period));
}

void BackupRestoreDialog::openFile()
{
    // The backup window (its history is of backups) writes the file: the save form.
    const QString file = BackupWindows::chooseBackupFile(this, m_controls.BackupFileNameEdit->text(),
                                                         m_kind.historyTag == 0);
    if (!file.isEmpty())
        m_controls.BackupFileNameEdit->setText(file);
}

void BackupRestoreDialog::listBackups()
{
    TFmBackupRestoreList list(this, m_messenger, m_clock, m_runner);
    list.setTag(m_kind.historyTag);
    const auto period = m_combos->period();
    // With no period chosen the list gets an empty database name. The tag set above tells it
    // whether to show backups or restores.
    list.setDatabaseName(period ? period->Dor06 : QString());
    list.exec();
}
