/*
 * Edits one backup job, with its values spread over the window's own controls and the schedule,
 * report and notice dialogs. settings() gathers them into an AgentSettings and setSettings()
 * spreads one back; saving, creating, resetting and loading all go through this pair. A new field
 * therefore has to be added to both, or it is lost on the way. m_relCode follows the job: it
 * changes when a job is loaded, stored or created.
 */
#include "backup/gui/fmbackupagent.h"
#include "ui_fmbackupagent.h"

#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmlistbackup.h"
#include "backup/gui/fmlistdoreh.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmtimer.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"

#include <QCoreApplication>
#include <QShowEvent>

using namespace Qt::StringLiterals;

// The messenger, clock and runner are kept as references and must outlive the window. CentralDm is
// dereferenced below, so it must be set before the window is built.
TFmBackupAgent::TFmBackupAgent(QWidget *parent, Messenger &messenger, const Clock &clock,
                               ProcessRunner &runner)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmBackupAgent>())
    , m_messenger(messenger)
    , m_clock(clock)
    , m_runner(runner)
    , m_programPath(QCoreApplication::applicationFilePath())
{
    ui->setupUi(this);
    // The dialogs start with their design values and live as long as the window.
    m_setBackFile = std::make_unique<TFmSetBackFile>(this, &m_messenger);
    m_listBackup = std::make_unique<TFMListBackup>(*CentralDm, this);
    m_timer = std::make_unique<TFMTimer>(this);
    m_showErr = std::make_unique<TFmShowErr>(*CentralDm, this);
    m_errFile = std::make_unique<TFmErrFile>(this);
    // The e-mail page and the page of one computer; not the users' page.
    m_showErr->setPageVisible(1, true);
    m_showErr->setPageVisible(2, true);
    m_errFile->setNoticeDialog(m_showErr.get());

    // A change of kind toggles both buttons, one off and one on; just the one going on proposes an
    // extension.
    connect(ui->RDFull, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            kindChosen(0);
    });
    connect(ui->RDLog, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            kindChosen(1);
    });
    connect(ui->CHBDelBackup, &QCheckBox::toggled, this, [this](bool on) {
        ui->SPNum->setEnabled(on);
        ui->CMBKindDel->setEnabled(on);
    });
    // The index is -1 when nothing is selected, which counts as unit 0. Lowering the maximum also
    // cuts a larger number already in SPNum.
    connect(ui->CMBKindDel, &QComboBox::currentIndexChanged, this, [this](int unit) {
        ui->SPNum->setMaximum(BackupAgent::maxDeleteCount(qMax(0, unit)));
    });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFmBackupAgent::addFolder);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFmBackupAgent::chooseDatabase);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TFmBackupAgent::removeFolder);
    // The result of exec is not looked at: settings() later reads whatever values the dialog
    // holds.
    connect(ui->BitBtn4, &QPushButton::clicked, this, [this] { m_timer->exec(); });
    connect(ui->BitBtn5, &QPushButton::clicked, this, [this] { m_errFile->exec(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFmBackupAgent::loadSavedJob);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFmBackupAgent::createJob);
    connect(ui->BitBtn62, &QPushButton::clicked, this, &QDialog::reject);
}

TFmBackupAgent::~TFmBackupAgent() = default;

void TFmBackupAgent::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Clearing the combo would lose the chosen database, so its text is taken first and put back
    // once the fresh names are in.
    const QString text = ui->CMBDatabases->currentText();
    QSqlError error;
    const QStringList names = BackupAgent::databaseNames(CentralDm->CentralAdoConnection(), &error);
    if (error.isValid())
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
    ui->CMBDatabases->clear();
    ui->CMBDatabases->addItems(names);
    ui->CMBDatabases->setCurrentText(text);
    ui->EDJobName->setFocus();
}

int TFmBackupAgent::kind() const
{
    // With neither button checked the kind is 0.
    return ui->RDLog->isChecked() ? 1 : 0;
}

void TFmBackupAgent::kindChosen(int kind)
{
    ui->EDFam->setText(BackupAgent::extensionForKind(kind));
}

AgentSettings TFmBackupAgent::settings() const
{
    AgentSettings s;
    s.jobName = ui->EDJobName->text();
    s.note = ui->EDNote->text();
    s.database = ui->CMBDatabases->currentText();
    s.kind = kind();
    for (int i = 0; i < ui->EDAddress->count(); ++i)
        s.folders << ui->EDAddress->item(i)->text();
    s.extension = ui->EDFam->text();
    s.deleteOld = ui->CHBDelBackup->isChecked();
    s.deleteCount = ui->SPNum->value();
    // An empty selection (-1) is stored as unit 0.
    s.deleteUnit = qMax(0, ui->CMBKindDel->currentIndex());
    s.subFolder = ui->CHBSubDir->isChecked();
    s.zip = ui->CHBZip->isChecked();
    s.timer = m_timer->values();
    s.errFile = m_errFile->values();
    s.email = m_showErr->email();
    s.emailLevel = m_showErr->emailLevel();
    s.computer = m_showErr->computer();
    s.computerLevel = m_showErr->computerLevel();
    return s;
}

void TFmBackupAgent::setSettings(const AgentSettings &s)
{
    ui->EDJobName->setText(s.jobName);
    ui->EDNote->setText(s.note);
    ui->CMBDatabases->setCurrentText(s.database);
    // The stored extension stays: choosing the kind here proposes none.
    {
        // Blocking lasts to the end of this scope, so later clicks by the user propose an
        // extension again.
        const QSignalBlocker full(ui->RDFull);
        const QSignalBlocker log(ui->RDLog);
        (s.kind == 1 ? ui->RDLog : ui->RDFull)->setChecked(true);
    }
    ui->EDAddress->clear();
    ui->EDAddress->addItems(s.folders);
    ui->EDFam->setText(s.extension);
    ui->CHBDelBackup->setChecked(s.deleteOld);
    // The unit goes before the count, because changing it sets the maximum of SPNum. The other way
    // round, a count allowed by the new unit but above the old unit's limit would be cut.
    ui->CMBKindDel->setCurrentIndex(s.deleteUnit);
    ui->SPNum->setValue(s.deleteCount);
    ui->CHBSubDir->setChecked(s.subFolder);
    ui->CHBZip->setChecked(s.zip);
    m_timer->setValues(s.timer);
    m_errFile->setValues(s.errFile);
    m_showErr->setEmail(s.email);
    m_showErr->setEmailLevel(s.emailLevel);
    m_showErr->setComputer(s.computer);
    m_showErr->setComputerLevel(s.computerLevel);
}

void TFmBackupAgent::ResetAgentForm()
{
    // Starting from the current settings means that whatever the reset does not touch comes back
    // unchanged. The qualified call below is the namespace function that edits s, not this method.
    AgentSettings s = settings();
    BackupAgent::ResetAgentForm(s);
    setSettings(s);
}

QString TFmBackupAgent::BuildMaintCommand() const
{
    return BackupAgent::BuildMaintCommand(settings());
}

bool TFmBackupAgent::SaveAgentSettings()
{
    // The code goes to a local first, so a refused save leaves m_relCode at the job it named
    // before.
    int code = 0;
    if (!BackupAgent::SaveAgentSettings(CentralDm->CentralAdoConnection(), settings(), &code))
        return false;
    m_relCode = code;
    return true;
}

void TFmBackupAgent::loadSavedJob()
{
    m_listBackup->setRowKind(0);
    m_listBackup->setPreferredName(ui->EDJobName->text().trimmed());
    // Cancelling the list returns before the reset, so the job being edited stays in the window.
    if (m_listBackup->exec() != QDialog::Accepted)
        return;
    const BackupMachineRow row = m_listBackup->chosenRow();
    // The reset comes before settings() is read again, so the row is laid over emptied values.
    // Anything loadRow did not set would otherwise carry over from the job shown before.
    ResetAgentForm();
    m_relCode = row.CBbm01;
    AgentSettings s = settings();
    BackupAgent::loadRow(s, row);
    setSettings(s);
}

void TFmBackupAgent::createJob()
{
    // The context carries all that the job creation needs from outside the form. Its pointers
    // refer to the window's own references and are used for this one call.
    BackupAgent::CreateContext context;
    context.db = CentralDm->CentralAdoConnection();
    context.params = CentralDm->connectionParams();
    context.appPath = CurUser.AppPath;
    context.programPath = m_programPath;
    context.clock = &m_clock;
    context.messenger = &m_messenger;
    context.runner = &m_runner;
    const BackupAgent::CreateResult result = BackupAgent::createJob(settings(), context);
    // A negative code means there is none to take over, and the former one stays. The test does
    // not depend on the focus, so a result can bring a code and still name a field to correct.
    if (result.relCode >= 0)
        m_relCode = result.relCode;
    switch (result.focus) {
    case BackupAgent::CreateFocus::JobName:
        ui->EDJobName->setFocus();
        break;
    case BackupAgent::CreateFocus::Database:
        ui->CMBDatabases->setFocus();
        break;
    case BackupAgent::CreateFocus::Kind:
        // Focus alone does not check the button: the kind stays as it was until the user changes
        // it.
        ui->RDLog->setFocus();
        break;
    case BackupAgent::CreateFocus::Schedule:
        ui->BitBtn4->setFocus();
        break;
    case BackupAgent::CreateFocus::None:
        break;
    }
}

void TFmBackupAgent::addFolder()
{
    const QString current = ui->EDAddress->currentItem() ? ui->EDAddress->currentItem()->text() : QString();
    m_setBackFile->setDirectory(current); // empty: where the user last chose a folder
    if (m_setBackFile->exec() != QDialog::Accepted)
        return;
    const QString folder = m_setBackFile->selectedDirectory();
    if (!folder.isEmpty())
        ui->EDAddress->addItem(folder);
}

void TFmBackupAgent::removeFolder()
{
    QListWidgetItem *item = ui->EDAddress->currentItem();
    // With no current line there is nothing to remove, and the question is not asked.
    if (!item)
        return;
    if (m_messenger.askYesNo(u"حذف آدرس"_s, u"آيا مايل به حذف آدرس انتخاب شده مي باشيد؟"_s) != Msg::Yes)
        return;
    // takeItem takes the item out of the list and hands its ownership to the caller, so it has to
    // be deleted here.
    delete ui->EDAddress->takeItem(ui->EDAddress->row(item));
}

void TFmBackupAgent::chooseDatabase()
{
    // The list lives only while it is open.
    TFMListDoreh list(*CentralDm, this);
    list.setPreferredDatabase(ui->CMBDatabases->currentText());
    if (list.exec() == QDialog::Accepted) {
        // An accepted list can still return no name; the database already in the combo then stays.
        const QString name = list.chosenDatabase();
        if (!name.isEmpty())
            ui->CMBDatabases->setCurrentText(name);
    }
}
