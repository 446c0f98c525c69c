// Backup and restore history, kept in schema msdb of CentralDB.
#include "platform/serverprocedures_p.h"

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

// Lists past restores or past backups, newest first, with the row id deciding between equal times.
// An empty name lists the history of all databases; no matching rows still gives a successful
// reply with an empty list.
BackupRestoreReply ServerProcedures::Private::history(const BackupRestoreParams &p, bool restores)
{
    QString why;
    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlQuery q(db);
    QSqlError err;
    // Both queries return six columns that are read by position below, so a change to a select
    // list must be matched in its branch. Columns 1 and 2 differ: restore time and backup start
    // for restores, backup start and finish for backups.
    const QString sql = restores
        ? u"SELECT destination_database_name, restore_date, backup_start_date, physical_device_name, "
          "backup_size, description FROM msdb.restorehistory WHERE (COALESCE(?, '') = '' OR destination_database_name = ?) "
          "ORDER BY restore_date DESC, restore_history_id DESC"_s
        : u"SELECT database_name, backup_start_date, backup_finish_date, physical_device_name, "
          "backup_size, description FROM msdb.backupset WHERE (COALESCE(?, '') = '' OR database_name = ?) "
          "ORDER BY backup_start_date DESC, backup_set_id DESC"_s;
    // The name is bound twice, once for the empty test and once for the comparison; COALESCE makes
    // a null name count as empty.
    if (!exec(q, sql, {p.SourceDBName, p.SourceDBName}, &err))
        return failure(BackupResult::Failed, QString(), err);
    BackupRestoreReply reply = done();
    while (q.next()) {
        if (restores) {
            RestoreHistoryRow row;
            row.destination_database_name = q.value(0).toString();
            // Times are shown in this computer's local time.
            row.restore_date = q.value(1).toDateTime().toLocalTime();
            row.backup_start_date = q.value(2).toDateTime().toLocalTime();
            row.physical_device_name = q.value(3).toString();
            row.backup_size = q.value(4).toLongLong();
            row.description = q.value(5).toString();
            reply.restores.append(row);
        } else {
            BackupHistoryRow row;
            row.database_name = q.value(0).toString();
            row.backup_start_date = q.value(1).toDateTime().toLocalTime();
            row.backup_finish_date = q.value(2).toDateTime().toLocalTime();
            row.physical_device_name = q.value(3).toString();
            row.backup_size = q.value(4).toLongLong();
            row.description = q.value(5).toString();
            reply.backups.append(row);
        }
    }
    return reply;
}
