#include "backup/gui/fmrestore.h"
#include "ui_fmrestore.h"

#include "backup/backuprestore.h"
#include "backup/gui/backupwindows.h"
#include "backup/gui/fmbackuprestorelist.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/waitcopyfm.h"
#include "widgets/waitfm.h"
#include "base/installsettings.h"
#include "backup/gui/systemperiodcombos.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

TFmRestore::TFmRestore(QWidget *parent, Messenger &messenger, const Clock &clock,
                       ProcessRunner &runner)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmRestore>())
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

    connect(m_combos, &SystemPeriodCombos::periodChosen, this, &TFmRestore::proposeFileName);
    connect(ui->OpenBitBtn, &QToolButton::clicked, this, &TFmRestore::openFile);
    connect(ui->Select, &QAction::triggered, this, &TFmRestore::select);
    connect(ui->ListBackup, &QAction::triggered, this, &TFmRestore::listBackups);
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);

    BackupRestore *logic = m_logic.get();
    connect(logic, &BackupRestore::copyWaitShown, this, [this] {
        if (m_waitCopy)
            m_waitCopy->showAndPaint();
    });
    connect(logic, &BackupRestore::copyWaitHidden, this, [this] {
        if (m_waitCopy)
            m_waitCopy->hide();
    });
    connect(logic, &BackupRestore::checkWaitShown, this, [this] {
        if (!m_wait)
            return;
        m_wait->setWindowTitle(QString());
        m_wait->setInfo(u"در حال بررسي فايل پشتيبان"_s);
        m_wait->showAndPaint();
    });
    connect(logic, &BackupRestore::toolsWaitShown, this, [this] {
        if (!m_wait)
            return;
        m_wait->setWindowTitle(u"لطفا صبر کنيد."_s);
        m_wait->setInfo(QString());
        m_wait->showAndPaint();
    });
    for (auto hidden : {&BackupRestore::checkWaitHidden, &BackupRestore::toolsWaitHidden})
        connect(logic, hidden, this, [this] {
            if (m_wait)
                m_wait->hide();
        });
    connect(logic, &BackupRestore::progress, this, &BackupWindows::keepPainting);
}

TFmRestore::~TFmRestore() = default;

void TFmRestore::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_withPassword = InstallSettings(CurUser.AppPath).backupWithPassword();
    ui->PasswordLabel->setVisible(m_withPassword);
    ui->PasswordEdit->setVisible(m_withPassword);
    m_waitCopy = std::make_unique<TWaitCopyFm>(this);
    m_waitCopy->setInfo(u"در حال بازيابي نسخه پشتيبان ، لطفا صبر كنيد ..."_s);
    m_wait = std::make_unique<TWaitFm>(this);
    m_wait->setWindowTitle(QString());
    m_wait->setInfo(u"در حال بررسي فايل پشتيبان"_s);
    m_combos->load(BackupCatalog::Systems::WithPeriods, 101);
    ui->SystemCB->setFocus();
    proposeFileName();
}

void TFmRestore::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    m_waitCopy.reset();
    m_wait.reset();
}

void TFmRestore::proposeFileName()
{
    if (const auto period = m_combos->period())
        ui->BackupFileNameEdit->setText(m_logic->proposedFileName(*period));
}

void TFmRestore::openFile()
{
    const QString file = BackupWindows::chooseBackupFile(this, ui->BackupFileNameEdit->text());
    if (!file.isEmpty())
        ui->BackupFileNameEdit->setText(file);
}

void TFmRestore::select()
{
    BackupRestore::Choice choice;
    choice.system = m_combos->system();
    choice.period = m_combos->period();
    choice.fileName = ui->BackupFileNameEdit->text();
    choice.withPassword = m_withPassword;
    choice.password = m_withPassword ? ui->PasswordEdit->text() : QString();
    choice.replace = ui->ReplaceCheckBox->isChecked();
    choice.safetyBackup = ui->BackupCB->isChecked();
    const BackupRestore::Result result = m_logic->restore(choice);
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

void TFmRestore::listBackups()
{
    TFmBackupRestoreList list(this, m_messenger, m_clock, m_runner);
    list.setTag(1);
    const auto period = m_combos->period();
    list.setDatabaseName(period ? period->Dor06 : QString());
    list.exec();
}
