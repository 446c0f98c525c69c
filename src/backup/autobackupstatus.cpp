/*
 * Supplies the SQL text of two listings and runs two small statements on ErrorLog itself. The
 * listing functions return text only, which the caller has to execute; the other two run on the
 * connection passed in and report a failure through optional out-parameters.
 */
#include "backup/autobackupstatus.h"

#include "backup/autobackup.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace AutoBackupStatus {

QString backupsQuery()
{
    return u"SELECT database_name, backup_start_date, physical_device_name FROM msdb.backupset "
           "WHERE description = "_s
           + u"'"_s + AutoBackupEngine::description() + u"'"_s + u" ORDER BY backup_set_id"_s;
}

QString errorsQuery()
{
    return u"SELECT Errl01, Errl02, Errl03, Errl04 FROM ErrorLog ORDER BY Errl01"_s;
}

bool hasErrors(const QSqlDatabase &db, bool *ok)
{
    QSqlQuery q(db);
    const bool done = q.exec(u"SELECT EXISTS (SELECT 1 FROM ErrorLog)"_s) && q.next();
    // A failed read returns false just like an empty table, so *ok is what tells the two apart.
    if (ok)
        *ok = done;
    return done && q.value(0).toBool();
}

bool deleteError(const QSqlDatabase &db, int errl01, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(u"DELETE FROM ErrorLog WHERE Errl01 = ?"_s);
    q.addBindValue(errl01);
    // A number that no row has still counts as success, since the statement itself ran.
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

} // namespace AutoBackupStatus
