/*
 * Builds and runs the SQL that edits the backup databases, their folders and the single task row.
 * Edits of databases and folders are one statement each through a shared helper, while saving the
 * task replaces its row in a transaction and then brings the system service into line with it.
 * Failures reach the caller as an SQL error or as a result with text.
 */
#include "backup/autobackupsettings.h"

#include "platform/serviceunit.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace AutoBackupSettings {

namespace {

// Values bind by position, so their order must match the question marks in the SQL. *error is
// written only on failure, and may be null.
bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

} // namespace

bool validExtension(const QString &extension)
{
    // An empty extension passes, as does "bak"; ".bak" fails because of the dot.
    static const QRegularExpression re(u"^[A-Za-z0-9]{0,10}$"_s);
    return re.match(extension.trimmed()).hasMatch();
}

QString databasesQuery()
{
    return u"SELECT CBbd01, CBbd02 FROM CBbackupDataBase ORDER BY CBbd01"_s;
}

QString foldersQuery()
{
    return u"SELECT CBbf01, CBbf02, CBbf03 FROM CBBackupFiles WHERE CBbf02 = ? ORDER BY CBbf01"_s;
}

bool addDatabase(const QSqlDatabase &db, const QString &name, QSqlError *error)
{
    // The next key is the highest plus one: keys 1, 2 and 5 give 6, an empty table gives 1.
    return run(db,
               u"INSERT INTO CBbackupDataBase (CBbd01, CBbd02) "
               "SELECT COALESCE(MAX(CBbd01), 0) + 1, ? FROM CBbackupDataBase"_s,
               {name}, error);
}

bool deleteDatabase(const QSqlDatabase &db, int key, QSqlError *error)
{
    return run(db, u"DELETE FROM CBbackupDataBase WHERE CBbd01 = ?"_s, {key}, error);
}

QString folderText(const QString &folder)
{
    // "/srv/b" becomes "/srv/b/"; a folder already ending in a slash stays unchanged.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool addFolder(const QSqlDatabase &db, int databaseKey, const QString &folder, QSqlError *error)
{
    return run(db,
               u"INSERT INTO CBBackupFiles (CBbf01, CBbf02, CBbf03) "
               "SELECT COALESCE(MAX(CBbf01), 0) + 1, ?, ? FROM CBBackupFiles"_s,
               {databaseKey, folderText(folder)}, error);
}

bool deleteFolder(const QSqlDatabase &db, int key, QSqlError *error)
{
    return run(db, u"DELETE FROM CBBackupFiles WHERE CBbf01 = ?"_s, {key}, error);
}

SaveResult SaveTaskSettings(const QSqlDatabase &constDb, BackupMachineRow row, ProcessRunner &runner,
                            const QString &programPath, bool startAtBoot)
{
    SaveResult result;
    if (!validExtension(row.CBbm09)) {
        result.error = ExtensionRefused;
        return result;
    }
    // The copy shares the caller's connection; transaction() cannot be called through the const
    // reference.
    QSqlDatabase db = constDb;
    QSqlError error;
    if (!db.transaction()) {
        result.error = db.lastError().text();
        return result;
    }
    // The fixed key makes the insert replace exactly the row deleted below.
    row.CBbm33 = 1;
    if (!run(db, u"DELETE FROM CBbackupMachine WHERE CBbm33 = 1"_s, {}, &error)
        || !BackupMachine::insertRow(db, row, &error) || !db.commit()) {
        // A failed commit leaves error unset, so the connection's own error is read, before the
        // rollback can change it.
        result.error = error.isValid() ? error.text() : db.lastError().text();
        db.rollback();
        return result;
    }
    // The row is already committed here, so a service failure leaves the new settings stored and
    // gets its own outcome.
    const ServiceUnit::Result service = row.CBbm12 == 1
                                            ? ServiceUnit::install(runner, programPath, startAtBoot)
                                            : ServiceUnit::remove(runner);
    if (!service.ok) {
        result.outcome = SaveResult::Outcome::ServiceFailed;
        result.error = service.error;
        return result;
    }
    result.outcome = SaveResult::Outcome::Saved;
    return result;
}

} // namespace AutoBackupSettings
