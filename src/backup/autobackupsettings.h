#pragma once

#include "backup/backupmachine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class ProcessRunner;

// The settings of the scheduled backup: its databases (CBbackupDataBase),
// their folders (CBBackupFiles) and the task row with its service.
namespace AutoBackupSettings {

// The grids' queries.
QString databasesQuery();      // CBbd01, CBbd02 in key order
QString foldersQuery();        // CBbf01, CBbf02, CBbf03 of one database (bound), in the order added

// A database joins with the largest CBbd01 plus one.
bool addDatabase(const QSqlDatabase &db, const QString &name, QSqlError *error = nullptr);
// Its folder rows stay.
bool deleteDatabase(const QSqlDatabase &db, int key, QSqlError *error = nullptr);
// The folder is stored ending with "/".
bool addFolder(const QSqlDatabase &db, int databaseKey, const QString &folder, QSqlError *error = nullptr);
bool deleteFolder(const QSqlDatabase &db, int key, QSqlError *error = nullptr);
QString folderText(const QString &folder);

// The backup files' extension becomes part of each file's name: ASCII
// letters and digits only (at most 10), so it never names another folder.
bool validExtension(const QString &extension);
// Why an extension is refused, for the window's message.
inline const QString ExtensionRefused =
    QStringLiteral("پسوند فايلهاي پشتيبان فقط مي تواند حروف و اعداد انگليسي باشد.");

// The messages after the settings were saved (no backup is made then).
inline const QString SavedText = QStringLiteral(u"تنظيمات پشتيبان ذخيره شد.");
inline const QString ResidentRunningText = QStringLiteral(
    u"برنامه پشتيبان گيري خودكار (\u2066ZOLTA AUTO BACKUP\u2069) در حال اجرا است و تنظيمات جديد را به كار مي گيرد.");
inline const QString ServiceEnabledText = QStringLiteral(
    u"سرويس ZOLTA فعال شد؛ پشتيبان گيري خودكار از ورود بعدي شما به سيستم اجرا مي شود.");

struct SaveResult
{
    enum class Outcome {
        Saved,          // the row and the service step
        SaveFailed,     // nothing changed
        ServiceFailed,  // the row is saved; the service step failed (error says why)
    };
    Outcome outcome = Outcome::SaveFailed;
    QString error;
};

// Replaces the task row in one transaction; after the commit installs the
// service when the schedule is on, else removes it. An invalid extension
// saves nothing (SaveFailed, ExtensionRefused).
SaveResult SaveTaskSettings(const QSqlDatabase &db, BackupMachineRow row, ProcessRunner &runner,
                            const QString &programPath, bool startAtBoot);

} // namespace AutoBackupSettings
