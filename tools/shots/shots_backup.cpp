// Shots of the backup windows: backup, restore, the backup history, re-index
// and the server connections window. They need the database: a private
// server copied from the test template cluster (VARSKAD_PG_TEMPLATE, else
// the build folder's pg-template, which ctest makes), with sample periods.
#include "shots.h"

#include "backup/gui/fmbackup.h"
#include "backup/gui/fmbackuprestorelist.h"
#include "backup/gui/fmmanageserver.h"
#include "backup/gui/fmreindex.h"
#include "backup/gui/fmrestore.h"
#include "backup/gui/backupwindows.h"
#include "backup/gui/systemperiodcombos.h"
#include "backup/serverconnections.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"

#include "recordingmessenger.h"
#include "shotprogram.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QTest>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Stands in for real processes: run hands back a default ProcessResult and startDetached reports
// success, yet nothing is started and the qint64 output is left untouched.
class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override
    {
        return true;
    }
};

// The server, the program folder and the sample data, made on first use.
class World
{
public:
    // Setup runs once, on the first call. After a failure it is not tried again: each later call
    // returns null too, the shot's maker passes that on, and take reports nothing to show.
    static World *get()
    {
        static World world;
        return world.m_ready ? &world : nullptr;
    }

    RecordingMessenger messenger;
    NoRunner runner;
    const Clock &clock = SystemClock::instance();

    // CentralDm only borrows the module that m_program owns, so it is cleared before the module is
    // destroyed. The extra sessions opened by setUp are closed by name.
    ~World()
    {
        CentralDm = nullptr;
        m_program.dm.reset();
        for (const QString &name : std::as_const(m_extra))
            Pg::close(name);
    }

private:
    // Prints the reason for a failed setup once, however many shots then ask for the world. setUp
    // works on the members directly; calling get() from it would re-enter the initialisation of
    // the static.
    World()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "backup shots: %s\n", qPrintable(m_error));
    }

    // Returns false so that setUp can record the reason and stop in one return statement.
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    bool setUp()
    {
        if (!m_program.connect(messenger))
            return fail(m_program.error);
        CentralDm = m_program.dm.get();
        TestServer &server = TestServer::instance();
        const QString back = m_program.folder.filePath(u"Back"_s);
        QDir().mkpath(back);
        // QSettings objects of one process on the same file share their values, so this one is
        // visible to others before it reaches the disk.
        QSettings ini(QDir(m_program.folder.path()).filePath(InstallSettings::fileName()),
                      QSettings::IniFormat);
        ini.setValue(u"Installation/BackupWithPassword"_s, true);

        // Must follow connect, which assigns CurUser as a whole and would wipe the date and the
        // rights.
        CurUser.LoginDate = u"1403/02/15"_s;
        CurUser.Rights[8] = {1, 1, 1, 1};

        struct Period
        {
            int sys, code;
            QString name, database;
        };
        const QList<Period> periods = {
            {101, 1, u"سال مالي 1402"_s, u"Acc02_1"_s},
            {101, 2, u"سال مالي 1403"_s, u"Acc03_2"_s},
            {201, 1, u"دبيرخانه 1403"_s, u"Dab03_1"_s},
        };
        QSqlQuery q(m_program.dm->CentralAdoConnection());
        for (const Period &p : periods) {
            q.prepare(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07, Dor10) "
                      "VALUES (?, ?, ?, '1403/01/01', '1403/12/29', ?, ?, ?)"_s);
            // The values fill the question marks in order, and the two dates are literals in
            // between: the fourth value, the database name, therefore lands in Dor06, not Dor04.
            q.addBindValue(p.sys);
            q.addBindValue(p.code);
            q.addBindValue(p.name);
            q.addBindValue(p.database);
            q.addBindValue(m_program.folder.filePath(u"Data"_s));
            q.addBindValue(back);
            if (!q.exec())
                return fail(q.lastError().text());
            // The name is quoted because PostgreSQL folds unquoted names to lower case, which
            // would turn Acc02_1 into acc02_1. The schema and table need a second call, connected
            // to the new database.
            server.psql(u"postgres"_s, u"CREATE DATABASE "_s + Pg::quoteIdent(p.database));
            server.psql(p.database, u"CREATE SCHEMA dbo; CREATE TABLE dbo.Kala (id int PRIMARY KEY);"_s);
        }
        // Users sitting at this computer, so the list shows whose sessions they are.
        q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use09, Use10) VALUES "
                  "(1, 'احمدي', 'علي', 'ali', ?)"_s);
        // Keeps the host name up to the first dot: desk.local becomes desk.
        q.addBindValue(QSysInfo::machineHostName().section(u'.', 0, 0));
        q.exec();

        // A few earlier backups for the history.
        for (const QString &source : {u"Acc03_2"_s, u"Acc03_2"_s, u"Acc02_1"_s}) {
            // Drives the real backup window, with the runner that starts nothing. The period code
            // must fit the database in the file name: 1 for Acc02_1, 2 for Acc03_2, both of system
            // 101. The serial keeps the names apart, giving C_Acc03_2_1.dat, C_Acc03_2_2.dat and
            // C_Acc02_1_3.dat. The edit and the action are found by object name, so a rename in
            // the window must be repeated here.
            TFmBackup window(nullptr, messenger, clock, runner);
            window.show();
            window.combos().chooseSystem(101);
            window.combos().choosePeriod(source == u"Acc02_1"_s ? 1 : 2);
            const auto line = window.findChild<QLineEdit *>(u"BackupFileNameEdit"_s);
            line->setText(QDir(back).filePath(u"C_%1_%2.dat"_s.arg(source).arg(++m_serial)));
            window.findChild<QAction *>(u"Select"_s)->trigger();
        }

        // Sessions of the suite's programs on the period databases (the server
        // keeps ASCII program names only).
        for (const auto &[program, database] :
             {std::pair{u"Hesabdari"_s, u"Acc03_2"_s}, std::pair{u"Anbar"_s, u"Acc03_2"_s},
              std::pair{u"Dabirkhaneh"_s, u"Dab03_1"_s}}) {
            ConnectionParams params = server.params(database);
            params.applicationName = program;
            // The list's size numbers the connections shot-0, shot-1 and so on; it grows only when
            // an open succeeds. They stay open until the destructor, as a closed session would
            // vanish from the server's list.
            const QString name = u"shot-%1"_s.arg(m_extra.size());
            QSqlError error;
            if (Pg::open(name, params, &error).isValid())
                m_extra << name;
        }
        // Drops what the windows above left in the messenger, so the shots start with it empty.
        messenger.clear();
        return true;
    }

    ShotProgram m_program;
    QStringList m_extra;
    QString m_error;
    int m_serial = 0;
    bool m_ready = false;
};

std::unique_ptr<QWidget> backup()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmBackup>(nullptr, w->messenger, w->clock, w->runner);
}

void backupShown(QWidget *widget)
{
    widget->findChild<QLineEdit *>(u"DescriptionFileNameEdit"_s)->setText(u"پيش از بستن حسابها"_s);
    widget->findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"secret"_s);
}

std::unique_ptr<QWidget> restore()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmRestore>(nullptr, w->messenger, w->clock, w->runner);
}

// The cast holds because take passes the hook the widget its own shot made. Code 2 exists only
// under system 101 in the sample periods.
void restoreShown(QWidget *widget)
{
    auto *fm = static_cast<TFmRestore *>(widget);
    fm->combos().choosePeriod(2);
    widget->findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"secret"_s);
}

std::unique_ptr<QWidget> backupList()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    auto list = std::make_unique<TFmBackupRestoreList>(nullptr, w->messenger, w->clock, w->runner);
    list->setTag(0);
    list->setDatabaseName(u"Acc03_2"_s);
    return list;
}

void backupListShown(QWidget *widget)
{
    auto *list = static_cast<TFmBackupRestoreList *>(widget);
    list->titleClicked(0); // every database
    list->titleClicked(1); // the finish times too
}

std::unique_ptr<QWidget> reindex()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmReindex>(nullptr, w->messenger, w->clock, w->runner);
}

std::unique_ptr<QWidget> manageServer()
{
    World *w = World::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFmManageServer>(nullptr, w->messenger, w->clock, w->runner);
}

void manageServerShown(QWidget *widget)
{
    auto *fm = static_cast<TFmManageServer *>(widget);
    const auto &model = fm->connections().model();
    // With no matching session the current row stays as it was; with several the last one wins.
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.text(row, u"program_name"_s) == u"Hesabdari"_s)
            fm->setCurrentRow(row);
}

// The restore's file dialog on a folder of backups, one of them chosen.
std::unique_ptr<QWidget> restoreFileDialog()
{
    // Static, because the dialog still shows the folder after this function returns; it is removed
    // when the program ends. No World is needed, so this shot works without a server.
    static QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath(u"ZoltaBackupDef"_s);
    const QList<std::pair<QString, qint64>> files = {{u"C_Acc03_2_1403-02-15_14-05.dat"_s, 548014},
                                                     {u"C_Acc03_1_1403-02-14_09-30.dat"_s, 1203400},
                                                     {u"notes.txt"_s, 120}};
    for (const auto &[name, size] : files) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }
    std::unique_ptr<QFileDialog> dialog = BackupWindows::backupFileDialog(nullptr, dir.filePath(files.first().first));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(820, 460);
    return dialog;
}

// The two 50 ms waits in take may be too short for that, so this hook adds its own.
void restoreFileDialogShown(QWidget *)
{
    // The file model reads the folder on a thread of its own.
    QTest::qWait(800);
}

// Runs before main and so before QApplication exists; only function pointers are stored here, and
// widgets are built later by take. An empty hook, as for fmreindex, is skipped, and since no entry
// sets grab, all use QWidget::grab().
const ShotRegistrar registrar{
    {u"restore_filedialog"_s, u"restore's file dialog on a folder of backups"_s, &restoreFileDialog,
     &restoreFileDialogShown},
    {u"fmbackup"_s, u"backup window with the password field"_s, &backup, &backupShown},
    {u"fmrestore"_s, u"restore window on the second period"_s, &restore, &restoreShown},
    {u"fmbackuprestorelist"_s, u"history of backups of every database"_s, &backupList,
     &backupListShown},
    {u"fmreindex"_s, u"re-index window"_s, &reindex, {}},
    {u"fmmanageserver"_s, u"server connections with sessions of the suite"_s, &manageServer,
     &manageServerShown},
};

} // namespace
