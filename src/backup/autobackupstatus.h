#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// What the status windows read: the backups of the scheduled backup in the
// history and the failures of ErrorLog.
namespace AutoBackupStatus {

// database_name, backup_start_date, physical_device_name of the backups the
// scheduled backup made, in the order they were recorded.
QString backupsQuery();
// Errl01, Errl02, Errl03, Errl04 of every failure.
QString errorsQuery();
// Whether ErrorLog has a row; *ok false when the read failed.
bool hasErrors(const QSqlDatabase &db, bool *ok = nullptr);
bool deleteError(const QSqlDatabase &db, int errl01, QSqlError *error = nullptr);

} // namespace AutoBackupStatus
