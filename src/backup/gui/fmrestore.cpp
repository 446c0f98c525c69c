/*
 * Gathers the restore options from the controls, passes them to the shared BackupRestore logic and
 * puts the focus on the field its result names. Two pairs of signals show and hide a single wait
 * window, which lives from a real show to a real hide. The common controls are handed to the base
 * class through setUpShared().
 */
#include "backup/gui/fmrestore.h"
#include "ui_fmrestore.h"

#include "backup/gui/systemperiodcombos.h"
#include "widgets/waitfm.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

TFmRestore::TFmRestore(QWidget *parent, Messenger &messenger, const Clock &clock,
                       ProcessRunner &runner)
    : BackupRestoreDialog(parent, messenger, clock, runner)
    , ui(std::make_unique<Ui::TFmRestore>())
{
    ui->setupUi(this);
    // Must follow setupUi(), which creates the widgets listed here.
    setUpShared({ui->SystemCB, ui->CycleCB, ui->BackupFileNameEdit, ui->OpenBitBtn, ui->PasswordLabel,
                 ui->PasswordEdit, ui->Select, ui->ListBackup, ui->Exit, ui->SelectBitBtn,
                 ui->ListBackupBitBtn, ui->ExitBitBtn},
                {u"در حال بازيابي نسخه پشتيبان ، لطفا صبر كنيد ..."_s,
                 BackupCatalog::Systems::WithPeriods, 1});

    BackupRestore *restore = &logic();
    connect(restore, &BackupRestore::checkWaitShown, this, [this] {
        if (!m_wait)
            return;
        // Both waits share one window, so each handler sets title and text; otherwise the words of
        // the other wait would remain.
        m_wait->setWindowTitle(QString());
        m_wait->setInfo(u"در حال بررسي فايل پشتيبان"_s);
        m_wait->showAndPaint();
    });
    connect(restore, &BackupRestore::toolsWaitShown, this, [this] {
        if (!m_wait)
            return;
        m_wait->setWindowTitle(u"لطفا صبر کنيد."_s);
        m_wait->setInfo(QString());
        m_wait->showAndPaint();
    });
    for (auto hidden : {&BackupRestore::checkWaitHidden, &BackupRestore::toolsWaitHidden})
        connect(restore, hidden, this, [this] {
            if (m_wait)
                m_wait->hide();
        });
}

TFmRestore::~TFmRestore() = default;

void TFmRestore::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Made before the base class handles the event, so the window is there for anything that
        // call sets off.
        m_wait = std::make_unique<TWaitFm>(this);
        m_wait->setWindowTitle(QString());
        m_wait->setInfo(u"در حال بررسي فايل پشتيبان"_s);
    }
    BackupRestoreDialog::showEvent(event);
}

void TFmRestore::hideEvent(QHideEvent *event)
{
    // The base class goes first here, while the wait window still exists.
    BackupRestoreDialog::hideEvent(event);
    if (!event->spontaneous())
        m_wait.reset();
}

void TFmRestore::select()
{
    BackupRestore::Choice choice;
    choice.system = combos().system();
    choice.period = combos().period();
    choice.fileName = ui->BackupFileNameEdit->text();
    choice.withPassword = withPassword();
    choice.password = password();
    choice.replace = ui->ReplaceCheckBox->isChecked();
    choice.safetyBackup = ui->BackupCB->isChecked();
    focusOn(logic().restore(choice).focus);
}
