/*
 * Edits the one task row of the scheduled backup, together with the databases it covers and the
 * folders of each. The two halves are stored differently: the database and folder buttons write to
 * the central database at once, while the task row is written when SaveTaskSettings runs, so
 * closing the window drops just the row's changes. The database grid leads the folder grid: a new
 * current row there runs the folder query again with that row's key. Each opening reads everything
 * afresh.
 */
#include "backup/gui/fmbackupauto.h"
#include "platform/systemlog.h"
#include "platform/modeprocess.h"
#include "platform/serviceunit.h"
#include "ui_fmbackupauto.h"

#include "backup/autobackupsettings.h"
#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmlistdoreh.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmtimer.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/messenger.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace Qt::StringLiterals;

// The data module, messenger and runner are kept as references and must outlive the window. The
// two models belong to the window as their Qt parent.
TFmBackupAuto::TFmBackupAuto(TCentralDm &dm, Messenger &messenger, ProcessRunner &runner,
                             QString programPath, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmBackupAuto>())
    , m_dm(dm)
    , m_messenger(messenger)
    , m_runner(runner)
    , m_programPath(std::move(programPath))
    , m_databases(new QSqlQueryModel(this))
    , m_folders(new QSqlQueryModel(this))
{
    ui->setupUi(this);
    m_timer = std::make_unique<TFMTimer>(this);
    m_errFile = std::make_unique<TFmErrFile>(this);
    m_notice = std::make_unique<TFmShowErr>(dm, this);
    // Kept for the window's life: it opens where it was left.
    m_setBackFile = std::make_unique<TFmSetBackFile>(this, &m_messenger);
    // The scheduled backup notifies only the listed users.
    m_notice->setPageVisible(1, false);
    m_notice->setPageVisible(2, false);
    m_errFile->setNoticeDialog(m_notice.get());

    for (QTableView *grid : {ui->DBGrid1, ui->DBGrid2}) {
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
    }
    // The models come before the connection below, because setModel gives the grid a new selection
    // model; a connection made earlier would listen to the old one.
    ui->DBGrid1->setModel(m_databases);
    ui->DBGrid2->setModel(m_folders);
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFmBackupAuto::refreshFolders);

    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFmBackupAuto::addDatabase);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFmBackupAuto::deleteDatabase);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TFmBackupAuto::addFolder);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TFmBackupAuto::deleteFolder);
    connect(ui->CHBDel, &QCheckBox::toggled, ui->SPDelNum, &QWidget::setEnabled);
    connect(ui->CHBDel, &QCheckBox::toggled, ui->CMBDelNum, &QWidget::setEnabled);
    connect(ui->CMBDelNum, &QComboBox::currentIndexChanged, this, &TFmBackupAuto::ageUnitChanged);
    connect(ui->BitBtn4, &QPushButton::clicked, this, [this] { m_timer->exec(); });
    connect(ui->BitBtn5, &QPushButton::clicked, this, [this] { m_errFile->exec(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFmBackupAuto::SaveTaskSettings);
    connect(ui->BitBtn62, &QPushButton::clicked, this, &QDialog::reject);
}

TFmBackupAuto::~TFmBackupAuto() = default;

void TFmBackupAuto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    refreshDatabases();
    // The reset must come before the load, or it would wipe what was just read. When there is no
    // row, or reading fails, the emptied fields are what the user sees.
    ResetTaskDialogs();
    loadTaskRow();
}

void TFmBackupAuto::ageUnitChanged(int index)
{
    // Index 0 allows up to 365, index 1 up to 48 and the rest up to 12. The spin box cuts a value
    // above its new maximum: 100 entered under index 0 becomes 48 on a change to index 1.
    ui->SPDelNum->setMaximum(index == 0 ? 365 : index == 1 ? 48 : 12);
}

void TFmBackupAuto::ResetTaskDialogs()
{
    // The check boxes are not touched here; loadTaskRow sets them when it finds a row.
    ui->EDJobName->clear();
    ui->EDNote->clear();
    ui->EDFam->clear();
    m_errFile->reset();
    m_timer->reset();
}

void TFmBackupAuto::loadTaskRow()
{
    QSqlError error;
    const std::optional<BackupMachineRow> row = BackupMachine::readTaskRow(m_dm.CentralAdoConnection(), &error);
    // A failed read is told apart from a missing row, so an error does not pass for a fresh
    // schedule.
    if (error.isValid()) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
        return;
    }
    if (!row) {
        // A fresh schedule opens on the daily page.
        TimerValues fresh = m_timer->values();
        fresh.frequency = 0;
        m_timer->setValues(fresh);
        return;
    }
    ui->EDJobName->setText(row->CBbm02);
    ui->EDNote->setText(row->CBbm03);
    ui->EDFam->setText(row->CBbm09);
    // The stored value 1 checks the box and any other value clears it.
    ui->CHBCreateSubdir->setChecked(row->CBbm10 == 1);
    ui->CHBZip->setChecked(row->CBbm34 == 1);
    ui->CHBDel->setChecked(row->CBbm06 == 1);
    if (row->CBbm06 == 1) {
        // A missing unit becomes 0 and one out of range moves to the nearest end: 5 gives 2 and -3
        // gives 0.
        ui->CMBDelNum->setCurrentIndex(qBound(0, row->CBbm08.value_or(0), 2));
        // Called directly because the combo sends no signal when its index stays the same. The
        // limit must be right before the value is set: with unit 0 a stored 300 fits under 365,
        // but under a limit of 48 it would be cut to 48.
        ageUnitChanged(ui->CMBDelNum->currentIndex());
        ui->SPDelNum->setValue(row->CBbm07.value_or(1));
    }
    m_timer->setValues(TimerValues::readFrom(*row));
    m_errFile->setValues(ErrFileValues::readFrom(*row));
    m_notice->setUsersLevel(row->CBbm31);
}

BackupMachineRow TFmBackupAuto::taskRow() const
{
    // The row is built from the controls on each call and starts from its defaults, not from the
    // row that was loaded.
    BackupMachineRow row;
    row.CBbm02 = ui->EDJobName->text();
    row.CBbm03 = ui->EDNote->text();
    row.CBbm04 = QString(u""_s);
    row.CBbm05 = 0;
    row.CBbm06 = ui->CHBDel->isChecked() ? 1 : 0;
    // With the clean-up off, the count and unit are left unset; loadTaskRow skips them in that
    // case.
    if (row.CBbm06 == 1) {
        row.CBbm07 = ui->SPDelNum->value();
        row.CBbm08 = ui->CMBDelNum->currentIndex();
    }
    row.CBbm09 = ui->EDFam->text();
    row.CBbm10 = ui->CHBCreateSubdir->isChecked() ? 1 : 0;
    // Both dialogs write their own columns into the same row. The fixed values further down are
    // set afterwards, so they win should a column ever be written twice.
    m_timer->values().writeTo(row);
    m_errFile->values().writeTo(row);
    row.CBbm31 = m_notice->usersLevel();
    row.CBbm29 = 0;
    row.CBbm32 = QString(u""_s);
    row.CBbm33 = 1;
    row.CBbm34 = ui->CHBZip->isChecked() ? 1 : 0;
    return row;
}

// The result tells whether the row was stored. A service that could not be set up still gives
// true, because the settings are saved by then; a refused value or a failed save gives false.
bool TFmBackupAuto::SaveTaskSettings()
{
    // Refused before anything is written: the saved row stays as it was.
    if (!AutoBackupSettings::validExtension(ui->EDFam->text())) {
        m_messenger.showMsg(u"خطا"_s, AutoBackupSettings::ExtensionRefused, Msg::Error);
        ui->EDFam->setFocus();
        return false;
    }
    // An empty refusal means the schedule values are acceptable; otherwise it is the text shown to
    // the user.
    const QString refusal = m_timer->values().refusal();
    if (!refusal.isEmpty()) {
        m_messenger.showMsg(u"خطا"_s, refusal, Msg::Error);
        return false;
    }
    // Read again on each save; an installation without this key counts as false.
    const bool startAtBoot = InstallSettings(CurUser.AppPath).value(u"Service/StartAtBoot"_s, false).toBool();
    const AutoBackupSettings::SaveResult result = AutoBackupSettings::SaveTaskSettings(
        m_dm.CentralAdoConnection(), taskRow(), m_runner, m_programPath, startAtBoot);
    switch (result.outcome) {
    case AutoBackupSettings::SaveResult::Outcome::SaveFailed:
        m_messenger.showMsg(u"خطا"_s, u"ساخت پشتيبان موفقيت آميز نبود!"_s + u"\n"_s + result.error, Msg::Error);
        return false;
    case AutoBackupSettings::SaveResult::Outcome::ServiceFailed:
        // The detailed reason goes to the log because the message for a resident already running
        // leaves it out.
        SystemLog::warning(u"the ZOLTA unit: "_s + result.error);
        // A resident of this program already at work needs no advice to start one.
        if (ModeProcessRunning(m_programPath, u"ZOLTA AUTO BACKUP"_s)) {
            m_messenger.showMsg(u"پيام"_s, AutoBackupSettings::SavedText + u"\n"_s + AutoBackupSettings::ResidentRunningText,
                                Msg::Information);
            return true;
        }
        // The advice includes the command line for running the backup by hand. It is built with
        // the absolute path, since a relative one would depend on the folder it is started from.
        m_messenger.showMsg(u"خطا"_s,
                            u"تنظيمات پشتيبان ذخيره شد ولي سرويس ZOLTA تنظيم نشد."_s + u"\n"_s
                                + ServiceUnit::failureAdvice(
                                    result.error, ServiceUnit::commandLine(QFileInfo(m_programPath).absoluteFilePath(),
                                                                           u"RUN ZOLTA AUTO BACKUP"_s)),
                            Msg::Error);
        return true;
    case AutoBackupSettings::SaveResult::Outcome::Saved:
        break;
    }
    // Saving makes no backup: the message says what was done and who runs it.
    QString text = AutoBackupSettings::SavedText;
    // A running resident takes precedence over the service text. With no resident, the service is
    // mentioned if the schedule is on (CBbm12 is 1); with the schedule off, the message just says
    // the settings were saved.
    if (ModeProcessRunning(m_programPath, u"ZOLTA AUTO BACKUP"_s))
        text += u"\n"_s + AutoBackupSettings::ResidentRunningText;
    else if (taskRow().CBbm12 == 1)
        text += u"\n"_s + AutoBackupSettings::ServiceEnabledText;
    m_messenger.showMsg(u"پيام"_s, text, Msg::Information);
    return true;
}

// Hands ok back, so a caller can run a statement, report its failure and branch on the outcome in
// one condition.
bool TFmBackupAuto::showDbError(bool ok, const QSqlError &error)
{
    if (!ok)
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
    return ok;
}

// Reads the databases again and makes the one with selectKey current. If no row has that key, the
// first row is taken; an empty list has no current row.
void TFmBackupAuto::refreshDatabases(int selectKey)
{
    m_databases->setQuery(AutoBackupSettings::databasesQuery(), m_dm.CentralAdoConnection());
    if (!showDbError(!m_databases->lastError().isValid(), m_databases->lastError()))
        return;
    m_databases->setHeaderData(1, Qt::Horizontal, u"عنوان بانك اطلاعاتي"_s);
    // Column 0 holds the key. It is hidden from the user but still read through the model by
    // currentDatabaseKey.
    ui->DBGrid1->hideColumn(0);
    int row = m_databases->rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < m_databases->rowCount(); ++r) {
        if (m_databases->index(r, 0).data().toInt() == selectKey)
            row = r;
    }
    if (row >= 0)
        ui->DBGrid1->selectionModel()->setCurrentIndex(m_databases->index(row, 1),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Setting the current row may already have refreshed the folders through the signal. This call
    // also covers an empty list, where no row becomes current and the folder grid must still
    // follow.
    refreshFolders();
}

int TFmBackupAuto::currentDatabaseKey() const
{
    // An invalid index has row -1, so no selection gives -1, as does a row beyond the current
    // list. The callers treat a negative key as no database.
    const int row = ui->DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_databases->rowCount())
        return -1;
    return m_databases->index(row, 0).data().toInt();
}

void TFmBackupAuto::refreshFolders()
{
    QSqlQuery query(m_dm.CentralAdoConnection());
    query.prepare(AutoBackupSettings::foldersQuery());
    // Without a current database the key bound here is -1.
    query.addBindValue(currentDatabaseKey());
    query.exec();
    // The model takes over the query. A failed exec leaves the query inactive and the model then
    // reports its error, so the result of exec needs no test of its own.
    m_folders->setQuery(std::move(query));
    if (!showDbError(!m_folders->lastError().isValid(), m_folders->lastError()))
        return;
    m_folders->setHeaderData(2, Qt::Horizontal, u"آدرس فايل پشتيبان"_s);
    // Column 0 is the folder's key, which deleteFolder reads, and column 2 is the path the user
    // sees.
    ui->DBGrid2->hideColumn(0);
    ui->DBGrid2->hideColumn(1);
}

void TFmBackupAuto::addDatabase()
{
    TFMListDoreh list(m_dm, this);
    if (list.exec() != QDialog::Accepted || list.chosenDatabase().isEmpty())
        return;
    QSqlError error;
    // The error is passed by reference, so showDbError sees what addDatabase put in it, whichever
    // argument is evaluated first.
    if (!showDbError(AutoBackupSettings::addDatabase(m_dm.CentralAdoConnection(), list.chosenDatabase(), &error),
                     error))
        return;
    QSqlQuery key(m_dm.CentralAdoConnection());
    // The greatest key is taken to be the row just added, so that it becomes the current one. If
    // the query fails, -1 is passed, and the first row is chosen unless a row has that key.
    refreshDatabases(key.exec(u"SELECT MAX(CBbd01) FROM CBbackupDataBase"_s) && key.next() ? key.value(0).toInt() : -1);
}

void TFmBackupAuto::deleteDatabase()
{
    const int key = currentDatabaseKey();
    if (key < 0)
        return;
    QSqlError error;
    if (showDbError(AutoBackupSettings::deleteDatabase(m_dm.CentralAdoConnection(), key, &error), error))
        refreshDatabases();
}

void TFmBackupAuto::addFolder()
{
    // A folder belongs to a database, so with none selected the dialog does not open.
    const int key = currentDatabaseKey();
    if (key < 0)
        return;
    // It opens at the current folder row, when there is one, else where the
    // user last chose a folder.
    const int row = ui->DBGrid2->currentIndex().row();
    m_setBackFile->setDirectory(row >= 0 && row < m_folders->rowCount()
                                    ? m_folders->index(row, 2).data().toString().trimmed()
                                    : QString());
    if (m_setBackFile->exec() != QDialog::Accepted || m_setBackFile->selectedDirectory().isEmpty())
        return;
    QSqlError error;
    if (showDbError(AutoBackupSettings::addFolder(m_dm.CentralAdoConnection(), key, m_setBackFile->selectedDirectory(),
                                                  &error),
                    error))
        refreshFolders();
}

void TFmBackupAuto::deleteFolder()
{
    const int row = ui->DBGrid2->currentIndex().row();
    // The row is checked against the model because the current index may be absent, as with an
    // empty folder list.
    if (row < 0 || row >= m_folders->rowCount())
        return;
    QSqlError error;
    // The folder is deleted by its key from the hidden column 0, not by its path. The grid is read
    // again just when the delete succeeded.
    if (showDbError(AutoBackupSettings::deleteFolder(m_dm.CentralAdoConnection(),
                                                     m_folders->index(row, 0).data().toInt(), &error),
                    error))
        refreshFolders();
}
