/*
 * Puts the backup form on top of the shared dialog and turns its fields into one Choice for the
 * logic. The logic does the checks and the backup, then names the field to focus.
 */
#include "backup/gui/fmbackup.h"
#include "ui_fmbackup.h"

#include "backup/gui/systemperiodcombos.h"

using namespace Qt::StringLiterals;

TFmBackup::TFmBackup(QWidget *parent, Messenger &messenger, const Clock &clock,
                     ProcessRunner &runner)
    : BackupRestoreDialog(parent, messenger, clock, runner)
    , ui(std::make_unique<Ui::TFmBackup>())
{
    ui->setupUi(this);
    // These values fill Controls and Kind by position, so they must keep the order of those
    // structs' fields. The final 0 is historyTag, which also makes the browse button open the save
    // form.
    setUpShared({ui->SystemCB, ui->CycleCB, ui->BackupFileNameEdit, ui->OpenBitBtn, ui->PasswordLabel,
                 ui->PasswordEdit, ui->Select, ui->ListBackup, ui->Exit, ui->SelectBitBtn,
                 ui->ListBackupBitBtn, ui->ExitBitBtn},
                {u"در حال تهيه نسخه پشتيبان ، لطفا صبر كنيد ..."_s,
                 BackupCatalog::Systems::WithPeriodsAndCentral, 0});
    // The file is encrypted with the password: it is typed twice.
    connect(this, &BackupRestoreDialog::passwordShown, this, [this](bool shown) {
        ui->PasswordRepeatLabel->setVisible(shown);
        ui->PasswordRepeatEdit->setVisible(shown);
    });
}

TFmBackup::~TFmBackup() = default;

void TFmBackup::select()
{
    BackupRestore::Choice choice;
    choice.system = combos().system();
    choice.period = combos().period();
    choice.fileName = ui->BackupFileNameEdit->text();
    choice.description = ui->DescriptionFileNameEdit->text();
    choice.withPassword = withPassword();
    choice.password = password();
    choice.passwordRepeat = withPassword() ? ui->PasswordRepeatEdit->text() : QString();
    const BackupRestore::Focus focus = logic().backup(choice).focus;
    // The repeat field exists just in this form, so it is handled here and the rest goes to
    // focusOn.
    if (focus == BackupRestore::Focus::PasswordRepeat)
        ui->PasswordRepeatEdit->setFocus();
    else
        focusOn(focus);
}
