#include "backup/gui/fmbackup.h"
#include "ui_fmbackup.h"

#include "backup/backuprestore.h"
#include "backup/gui/backupwindows.h"
#include "backup/gui/fmbackuprestorelist.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/waitcopyfm.h"
#include "base/installsettings.h"
#include "backup/gui/systemperiodcombos.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

TFmBackup::TFmBackup(QWidget *parent, Messenger &messenger, const Clock &clock,
                     ProcessRunner &runner)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmBackup>())
    , m_messenger(messenger)
    , m_clock(clock)
    , m_runner(runner)
    , m_logic(std::make_unique<BackupRestore>(CentralDm->connectionParams(), CurUser.AppPath,
                                              clock, messenger, runner))
{
    ui->setupUi(this);
    addActions({ui->Select, ui->ListBackup, ui->Exit});
    ui->SelectBitBtn->setDefaultAction(ui->Select);
    ui->ListBackupBitBtn->setDefaultAction(ui->ListBackup);
    ui->ExitBitBtn->setDefaultAction(ui->Exit);
    m_combos = new SystemPeriodCombos(ui->SystemCB, ui->CycleCB, CentralDm->CentralAdoConnection(),
                                      messenger, this);

    connect(m_combos, &SystemPeriodCombos::periodChosen, this, &TFmBackup::proposeFileName);
    connect(ui->OpenBitBtn, &QToolButton::clicked, this, &TFmBackup::openFile);
    connect(ui->Select, &QAction::triggered, this, &TFmBackup::select);
    connect(ui->ListBackup, &QAction::triggered, this, &TFmBackup::listBackups);
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);

    connect(m_logic.get(), &BackupRestore::copyWaitShown, this, [this] {
        if (m_waitCopy)
            m_waitCopy->showAndPaint();
    });
    connect(m_logic.get(), &BackupRestore::copyWaitHidden, this, [this] {
        if (m_waitCopy)
            m_waitCopy->hide();
    });
    connect(m_logic.get(), &BackupRestore::progress, this, &BackupWindows::keepPainting);
}

TFmBackup::~TFmBackup() = default;

void TFmBackup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_withPassword = InstallSettings(CurUser.AppPath).backupWithPassword();
    ui->PasswordLabel->setVisible(m_withPassword);
    ui->PasswordEdit->setVisible(m_withPassword);
    m_waitCopy = std::make_unique<TWaitCopyFm>(this);
    m_waitCopy->setInfo(u"در حال تهيه نسخه پشتيبان ، لطفا صبر كنيد ..."_s);
    m_combos->load(BackupCatalog::Systems::WithPeriodsAndCentral, 101);
    ui->SystemCB->setFocus();
    proposeFileName();
}

void TFmBackup::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        m_waitCopy.reset();
}

void TFmBackup::proposeFileName()
{
    if (const auto period = m_combos->period())
        ui->BackupFileNameEdit->setText(m_logic->proposedFileName(*period));
}

void TFmBackup::openFile()
{
    const QString file = BackupWindows::chooseBackupFile(this, ui->BackupFileNameEdit->text());
    if (!file.isEmpty())
        ui->BackupFileNameEdit->setText(file);
}

void TFmBackup::select()
{
    BackupRestore::Choice choice;
    choice.system = m_combos->system();
    choice.period = m_combos->period();
    choice.fileName = ui->BackupFileNameEdit->text();
    choice.description = ui->DescriptionFileNameEdit->text();
    choice.withPassword = m_withPassword;
    choice.password = m_withPassword ? ui->PasswordEdit->text() : QString();
    const BackupRestore::Result result = m_logic->backup(choice);
    switch (result.focus) {
    case BackupRestore::Focus::System:
        ui->SystemCB->setFocus();
        break;
    case BackupRestore::Focus::Period:
        ui->CycleCB->setFocus();
        break;
    case BackupRestore::Focus::FileName:
        ui->BackupFileNameEdit->setFocus();
        break;
    case BackupRestore::Focus::None:
        break;
    }
}

void TFmBackup::listBackups()
{
    TFmBackupRestoreList list(this, m_messenger, m_clock, m_runner);
    list.setTag(0);
    const auto period = m_combos->period();
    list.setDatabaseName(period ? period->Dor06 : QString());
    list.exec();
}
