// Shots of the scheduled backup: the settings dialogs shared with the server
// jobs. They need the database: a private server copied from the test
// template cluster, with sample periods, users and saved settings.
#include "shots.h"

#include "backup/gui/fmbackupauto.h"
#include "backup/gui/fmerrfile.h"
#include "backup/gui/fmstatus.h"
#include "backup/gui/fmlistbackup.h"
#include "backup/gui/fmlistdoreh.h"
#include "backup/gui/fmsetbackfile.h"
#include "backup/gui/fmshowerr.h"
#include "backup/gui/fmtimer.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "platform/processrunner.h"

#include "recordingmessenger.h"
#include "shotprogram.h"
#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Pictures the dialogs of the scheduled backup and of the server jobs. Those that read data take
// it from ScheduleWorld, which on first use connects, inserts users, periods, saved jobs, past
// backups and failures, and writes one error file. The schedule, error-file and folder dialogs are
// filled by hand and need no database. The two list windows also hang on a status window that is
// made once and kept hidden. The runner starts nothing but reports every run as a success.
class NoRunner final : public ProcessRunner
{
public:
    // Reports a process that started and ended with exit code 0, so a window that runs a command
    // goes on as after a success.
    ProcessResult run(const ProcessRequest &) override
    {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

class ScheduleWorld
{
public:
    // Points CentralDm at this file's module on every call, as other shot files install their own.
    // If set-up failed, the reason is printed once and each later call returns null.
    static ScheduleWorld *get()
    {
        static ScheduleWorld world;
        if (world.m_ready)
            CentralDm = world.m_program.dm.get();
        return world.m_ready ? &world : nullptr;
    }

    RecordingMessenger messenger;
    NoRunner runner;
    // Full path of the error file that setUp() writes; empty until then, so read it after get()
    // has succeeded.
    QString errorFile;
    // Dereferences the module without a check; the factories call it after get() gave a world,
    // which means connect() succeeded.
    TCentralDm &dm() { return *m_program.dm; }
    QString folder() const { return m_program.folder.path(); }

    ~ScheduleWorld()
    {
        // Leaves the global alone if it already points at another file's module.
        if (CentralDm == m_program.dm.get())
            CentralDm = nullptr;
    }

private:
    ScheduleWorld()
    {
        m_ready = setUp();
        if (!m_ready)
            std::fprintf(stderr, "schedule shots: %s\n", qPrintable(m_error));
    }

    bool setUp()
    {
        if (!m_program.connect(messenger)) {
            m_error = m_program.error;
            return false;
        }
        CentralDm = m_program.dm.get();
        const QString back = QDir(folder()).filePath(u"back"_s);
        QDir().mkpath(back);
        QSqlQuery q(m_program.dm->CentralAdoConnection());
        // The rows tell one story over two nights. File names carry the Persian date and the time
        // of the start: 2024-04-28 22:15:00 is 1403/02/09, hence Acc03_1_14030209_221500.BAK. The
        // second night has a backup of Acc03_1 but none of Dab03_1; that failure is the error file
        // and ErrorLog row made further down. Keep names and dates in step when changing a row.
        const QString statements[] = {
            u"INSERT INTO Users (Use01, Use02, Use03, Use09, Use11) VALUES "
            "(11, 'رضايي', 'رضا', 'reza', '192.168.1.11'), (12, 'احمدي', 'علي', 'ali', '192.168.1.12'), "
            "(13, 'كريمي', 'مريم', 'maryam', '192.168.1.13') ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES "
            "(101, 1, 'سال مالي 1402', '1402/01/01', '1402/12/29', 'Acc02_1'), "
            "(101, 2, 'سال مالي 1403', '1403/01/01', '1403/12/30', 'Acc03_1'), "
            "(201, 1, 'دبيرخانه 1403', '1403/01/01', '1403/12/30', 'Dab03_1') ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm03, CBbm04, CBbm09, CBbm17, CBbm18, CBbm19, "
            "CBbm20, CBbm24, CBbm33) VALUES "
            "(1, 'پشتيبان شبانه', 'همه دوره هاي مالي', '/srv/backup/', 'BAK', '22:00:00', '23:59:59', "
            "'1403/01/01', '', '/var/log/zolta/err.txt', 0), "
            "(2, 'پشتيبان ظهر', 'دبيرخانه', '/srv/noon/', 'DAT', '12:30:00', '', '1403/02/01', "
            "'1403/12/30', '', 0) ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO NetSend VALUES (0, 11), (0, 13)"_s,
            u"INSERT INTO CBbackupDataBase VALUES (1, 'Acc03_1'), (2, 'Dab03_1') ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO CBBackupFiles VALUES (1, 1, '/srv/backup/'), (2, 1, '/mnt/copy/backup/'), "
            "(3, 1, '/media/usb/'), (4, 2, '/srv/backup/') ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm03, CBbm04, CBbm05, CBbm06, CBbm07, CBbm08, CBbm09, "
            "CBbm10, CBbm11, CBbm12, CBbm13, CBbm14, CBbm17, CBbm18, CBbm19, CBbm20, CBbm21, CBbm24, CBbm25, CBbm26, "
            "CBbm27, CBbm29, CBbm31, CBbm32, CBbm33, CBbm34) VALUES (3, 'پشتيبان خودكار', 'هر شب ساعت ده و ربع', '', 0, "
            "1, 2, 1, 'BAK', 1, 'شبانه', 1, 0, 1, '22:15:00', '23:59:59', '1403/01/01', '', 0, "
            "'/var/log/zolta/err.txt', 1, 30, 0, 0, 2, '', 1, 1) ON CONFLICT DO NOTHING"_s,
            u"INSERT INTO msdb.backupset (database_name, backup_start_date, backup_finish_date, "
            "physical_device_name, backup_size, description) VALUES "
            "('Acc03_1', '2024-04-28 22:15:00', '2024-04-28 22:15:09', '/srv/backup/Acc03_1/Acc03_1_14030209_221500.BAK', "
            "52428800, 'ZOLTA AUTO BACKUP DESCRIPTION'), "
            "('Dab03_1', '2024-04-28 22:15:10', '2024-04-28 22:15:12', '/srv/backup/Dab03_1/Dab03_1_14030209_221510.BAK', "
            "1048576, 'ZOLTA AUTO BACKUP DESCRIPTION'), "
            "('Acc03_1', '2024-04-29 22:15:00', '2024-04-29 22:15:09', '/srv/backup/Acc03_1/Acc03_1_14030210_221500.BAK', "
            "52428800, 'ZOLTA AUTO BACKUP DESCRIPTION')"_s,
        };
        // The first failing statement ends the set-up, so no window is pictured on half of the
        // data. The NetSend and msdb.backupset inserts have no ON CONFLICT clause, so a duplicate
        // key there would count as a failure.
        for (const QString &sql : statements) {
            if (!q.exec(sql)) {
                m_error = q.lastError().text();
                return false;
            }
        }
        // A real file, because errorFileView() opens it. Its name follows the same pattern as the
        // backups: Dab03_1, 1403/02/10, 22:15:10, the time also given in its ErrorLog row.
        errorFile = QDir(folder()).filePath(u"Dab03_1_14030210_221510.txt"_s);
        QFile file(errorFile);
        if (file.open(QIODevice::WriteOnly))
            file.write("pg_dump: error: connection to server failed: FATAL:  database \"Dab03_1\" does not exist\n");
        // Closing writes out the buffered text, so the view finds the whole line on disk.
        file.close();
        QSqlQuery log(m_program.dm->CentralAdoConnection());
        // The path is bound as a value because it lies in the program's folder, known only at run
        // time. The path in the second row is plain text; no file is made for it.
        log.prepare(u"INSERT INTO ErrorLog VALUES (1, 'Dab03_1', ?, '2024-04-29_22:15:10'), "
                    "(2, 'Acc03_1', '/var/log/zolta/Acc03_1_14030208_221500.txt', '2024-04-27_22:15:00') "
                    "ON CONFLICT DO NOTHING"_s);
        log.addBindValue(errorFile);
        log.exec();
        // Drops what was recorded during set-up, since the windows below share this messenger.
        messenger.clear();
        return true;
    }

    ShotProgram m_program;
    QString m_error;
    bool m_ready = false;
};

std::unique_ptr<QWidget> timer()
{
    auto dialog = std::make_unique<TFMTimer>();
    TimerValues v;
    v.name = u"پشتيبان روزانه"_s;
    v.enabled = true;
    v.frequency = 1;
    v.weeklyEvery = 1;
    // One bit for each day, counted from Sunday as bit 0: Thursday is bit 4 (16) and Saturday bit
    // 6 (64), so the mask is 81.
    v.weekMask = 1 | 16 | 64; // Sunday, Thursday, Saturday
    v.timeBegin = u"22:00:00"_s;
    v.timeEnd = u"23:30:00"_s;
    v.dateBegin = u"1403/01/01"_s;
    v.dateEnd = u"1403/12/30"_s;
    v.repeat = true;
    v.repeatCount = 30;
    // The dialog takes all its values in one call, so fields of v not set above go in with their
    // defaults.
    dialog->setValues(v);
    return dialog;
}

std::unique_ptr<QWidget> errFile()
{
    auto dialog = std::make_unique<TFmErrFile>();
    ErrFileValues v;
    v.path = u"/var/log/zolta/err.txt"_s;
    v.deleteOld = true;
    v.age = 2;
    v.unit = 1;
    dialog->setValues(v);
    return dialog;
}

std::unique_ptr<QWidget> showErrUsers()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    auto dialog = std::make_unique<TFmShowErr>(w->dm());
    // Takes pages 1 and 2 away, which leaves the users page in the picture. showErrEmail() hides
    // no page.
    dialog->setPageVisible(1, false);
    dialog->setPageVisible(2, false);
    dialog->setUsersLevel(2);
    return dialog;
}

std::unique_ptr<QWidget> showErrEmail()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    auto dialog = std::make_unique<TFmShowErr>(w->dm());
    dialog->setEmail(u"admin@example.com"_s);
    dialog->setEmailLevel(3);
    dialog->setComputer(u"BACKUP-PC"_s);
    return dialog;
}

std::unique_ptr<QWidget> setBackFile()
{
    auto dialog = std::make_unique<TFmSetBackFile>();
    // A folder found on ordinary Linux systems, so the tree has a real path to open. What is
    // listed around it depends on the machine.
    dialog->setDirectory(u"/usr/share"_s);
    return dialog;
}

// The folders are read in the background: the picture waits until the
// chosen folder is opened out and in sight.
void setBackFileShown(QWidget *widget)
{
    auto *tree = widget->findChild<QTreeView *>(u"DirectoryListBox1"_s);
    if (!tree)
        return;
    // qWaitFor() handles events between its checks, which lets the folders read in the background
    // reach the tree. It gives up after 5000 ms.
    const bool inSight = QTest::qWaitFor(
        [tree] {
            // Asked again at every check, as the current index can change while the tree fills.
            // The rectangle of a row inside a closed folder is empty and does not count as
            // contained, so the test passes only when the row is opened out and wholly within the
            // viewport.
            const QModelIndex current = tree->currentIndex();
            return current.isValid() && tree->viewport()->rect().contains(tree->visualRect(current));
        },
        5000);
    // Only a note on stderr: this function returns nothing, so it cannot call the shot off.
    if (!inSight)
        std::fprintf(stderr, "fmsetbackfile: the chosen folder is not in sight\n");
}

std::unique_ptr<QWidget> listDoreh()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    auto dialog = std::make_unique<TFMListDoreh>(w->dm());
    // In lower case, while the inserted period has Acc03_1: the row is found only if the dialog
    // ignores case.
    dialog->setPreferredDatabase(u"acc03_1"_s);
    return dialog;
}

std::unique_ptr<QWidget> listBackup()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    auto dialog = std::make_unique<TFMListBackup>(w->dm());
    dialog->setRowKind(0);
    return dialog;
}

std::unique_ptr<QWidget> backupAuto()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    // The program path is just text here; with this runner no program is started from it.
    return std::make_unique<TFmBackupAuto>(w->dm(), w->messenger, w->runner, u"/opt/varskad/varskad"_s);
}

std::unique_ptr<QWidget> status()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    return std::make_unique<TFMStatus>(w->dm(), w->messenger);
}

// The list needs its status window, which stays hidden behind it.
TFMStatus *hiddenStatus()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    // Made once and shared by both list shots. It is never deleted, so it outlives the list
    // windows, which are given a reference to it. The check above must come first, as making it
    // needs the world's data module.
    static TFMStatus *status = new TFMStatus(w->dm(), w->messenger);
    // Read again on each call, so a list does not depend on what the other shot left behind.
    status->refreshBackups();
    status->refreshErrors();
    return status;
}

std::unique_ptr<QWidget> statusListBackups()
{
    ScheduleWorld *w = ScheduleWorld::get();
    TFMStatus *s = hiddenStatus();
    // hiddenStatus() asks for the same world, so both pointers are null together when set-up
    // failed.
    if (!w || !s)
        return nullptr;
    return std::make_unique<TFmStatusList>(*s, w->dm(), w->messenger, TFmStatusList::Grid::Backups, nullptr);
}

std::unique_ptr<QWidget> statusListErrors()
{
    ScheduleWorld *w = ScheduleWorld::get();
    TFMStatus *s = hiddenStatus();
    if (!w || !s)
        return nullptr;
    // Differs from the backups list in the grid it names; the status window behind it is the same
    // object.
    return std::make_unique<TFmStatusList>(*s, w->dm(), w->messenger, TFmStatusList::Grid::Errors, nullptr);
}

std::unique_ptr<QWidget> errorFileView()
{
    ScheduleWorld *w = ScheduleWorld::get();
    if (!w)
        return nullptr;
    return MakeErrorFileView(nullptr, w->errorFile);
}

// An empty last entry means the window is pictured as its factory leaves it. Only the folder
// chooser has a second step, because its content arrives after it is shown.
const ShotRegistrar registrar{
    {u"fmbackupauto"_s, u"settings of the scheduled backup"_s, &backupAuto, {}},
    {u"fmstatus"_s, u"status of the last scheduled backup with recorded failures"_s, &status, {}},
    {u"fmstatuslist_backups"_s, u"list of the scheduled backups"_s, &statusListBackups, {}},
    {u"fmstatuslist_errors"_s, u"list of the recorded failures"_s, &statusListErrors, {}},
    {u"errorfileview"_s, u"an error file, read only"_s, &errorFileView, {}},
    {u"fmtimer"_s, u"schedule dialog, weekly with repetition"_s, &timer, {}},
    {u"fmerrfile"_s, u"error-file dialog with the removal of old files"_s, &errFile, {}},
    {u"fmshowerr_users"_s, u"notice dialog of the scheduled backup: the users page"_s, &showErrUsers, {}},
    {u"fmshowerr_email"_s, u"notice dialog of the server jobs: the e-mail page"_s, &showErrEmail, {}},
    {u"fmsetbackfile"_s, u"folder chooser"_s, &setBackFile, &setBackFileShown},
    {u"fmlistdoreh"_s, u"list of period databases"_s, &listDoreh, {}},
    {u"fmlistbackup"_s, u"list of saved server-job settings"_s, &listBackup, {}},
};

} // namespace
