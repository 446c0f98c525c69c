#pragma once

#include "platform/clock.h"

#include <QString>

// Names of the manual backup files.
namespace BackupNames {

// "YYYY-MM-DD_HH-NN": the clock's Persian date and its hours and minutes,
// two digits each, read now (not at the login).
QString stamp(const Clock &clock);

// The file proposed by the backup and restore windows:
// <backup folder>/C_<database>_<stamp>.dat
QString proposedFileName(const QString &backupFolder, const QString &databaseName,
                         const Clock &clock);

// The folder of the safety backups made before a restore.
QString safetyFolder(const QString &backupFolder);
// <backup folder>/ZoltaBackupDef/<database>_<stamp>.dat
QString safetyFileName(const QString &backupFolder, const QString &databaseName,
                       const Clock &clock);

} // namespace BackupNames
