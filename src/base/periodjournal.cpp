/*
 * Keeps a journal row open and locked while a period's database is made or rights are granted, and
 * undoes the work of rows whose session has gone. The begin functions commit a row together with
 * taking its advisory lock and return its id; the later calls need that id, and the unlocking ones
 * must run on the same session, which owns the lock. A creation notes what it made, is closed as
 * done or undone, and is then released. Recovery lists the open rows, tries each lock, reads the
 * row again under it, undoes the work, closes the row and unlocks.
 */
#include "base/periodjournal.h"

#include "platform/pgconnection.h"
#include "platform/pglocks.h"
#include "platform/safefile.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace PeriodJournal {

namespace {

// Prefers the server's own message; a failure that has none falls back to Qt's combined text.
QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Executes one statement with bound values. On success *first is the first column of the first
// row, or an invalid QVariant when no row came back, which lets insertLocked() notice a missing
// id. *error is written only on failure.
bool run(QSqlDatabase db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr,
         QVariant *first = nullptr)
{
    QSqlQuery q(db);
    const bool ok = Pg::execBound(q, sql, values);
    if (!ok) {
        if (error)
            *error = q.lastError();
        return false;
    }
    if (first)
        *first = q.next() ? q.value(0) : QVariant();
    return true;
}

QString nextConnectionName()
{
    // Qt knows connections by name, and opening a second one under a name in use would replace the
    // first. Only uniqueness matters, so relaxed ordering is enough.
    static QAtomicInt counter;
    return u"varskad-journal-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

// Does not wait. False means either that another session holds the lock or that the query failed;
// in both cases the recoveries leave the row alone. The two-key form of the function takes 32-bit
// integers, hence the cast.
bool tryLock(QSqlDatabase db, int lockClass, qint64 id)
{
    QVariant got;
    return run(db, u"SELECT pg_try_advisory_lock(?, ?)"_s, {lockClass, int(id)}, nullptr, &got) && got.toBool();
}

void unlock(QSqlDatabase db, int lockClass, qint64 id)
{
    run(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {lockClass, int(id)});
}

// The row and its lock in one transaction: the row is never seen unlocked
// while its work runs.
qint64 insertLocked(QSqlDatabase db, int lockClass, const QString &sql, const QVariantList &values, QSqlError *error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError();
        return 0;
    }
    QVariant id;
    // Other sessions cannot see the row before the commit, so no recovery can compete for its lock
    // here. The lock is a session lock, not a transaction one, and therefore outlives the commit.
    if (!run(db, sql, values, error, &id) || !id.isValid()
        || !run(db, u"SELECT pg_advisory_lock(?, ?)"_s, {lockClass, int(id.toLongLong())}, error)
        || !db.commit()) {
        // run() has filled *error for a failed statement; a failed commit reports through the
        // connection instead.
        if (error && !error->isValid())
            *error = db.lastError();
        // The rollback comes first because an aborted transaction refuses further statements. It
        // does not free a session lock, so that is let go separately once the insert has returned
        // an id.
        db.rollback();
        if (id.isValid())
            unlock(db, lockClass, id.toLongLong());
        return 0;
    }
    return id.toLongLong();
}

// Only the creation's own two files, whatever a row says.
void removeScriptFile(const QString &path, QStringList *log, qint64 id)
{
    const QString name = QFileInfo(path).fileName();
    // A relative path would be resolved against this process's working directory, not that of the
    // program that wrote the row.
    if (path.isEmpty() || (name != u"Dr.sql"_s && name != u"DrE.sql"_s) || !QFileInfo(path).isAbsolute())
        return;
    // log is tested last, so the file is removed even when the caller keeps no log.
    if (QFileInfo(path).isFile() && SafeFile::removeFile(path, nullptr) && log)
        log->append(u"creation %1: removed %2"_s.arg(id).arg(path));
}

} // namespace

qint64 beginCreation(QSqlDatabase db, const QString &database, const QString &scriptFile, const QString &outputFile,
                     QSqlError *error)
{
    // The host name is stored because the two paths mean something only on the machine that wrote
    // them; recovery compares it before it removes files.
    return insertLocked(db, CreationLockClass,
                        u"INSERT INTO msdb.period_creation (database_name, script_file, output_file, machine_name) "
                        "VALUES (?, ?, ?, ?) RETURNING creation_id"_s,
                        {database, scriptFile, outputFile, QSysInfo::machineHostName()}, error);
}

bool noteTablespace(QSqlDatabase db, qint64 id, const QString &tablespace, QSqlError *error)
{
    return run(db, u"UPDATE msdb.period_creation SET tablespace_made = ? WHERE creation_id = ?"_s, {tablespace, id},
               error);
}

bool noteDatabase(QSqlDatabase db, qint64 id, QSqlError *error)
{
    // The oid identifies this very database, even after a rename or when another one later takes
    // its name. If no database has the name, NULL is stored, and recovery falls back to looking by
    // name.
    return run(db,
               u"UPDATE msdb.period_creation SET database_oid = "
               "(SELECT oid::bigint FROM pg_database WHERE datname = database_name) WHERE creation_id = ?"_s,
               {id}, error);
}

bool closeCreationIn(QSqlDatabase central, qint64 id, QSqlError *error)
{
    QSqlQuery q(central);
    q.prepare(u"UPDATE msdb.period_creation SET state = 'done', ended = localtimestamp "
              "WHERE creation_id = ? AND state = 'creating'"_s);
    q.addBindValue(id);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    // No row matches when the creation was already closed, for instance as undone by a recovery.
    // False then tells the caller not to commit the period's row. Neither the commit nor the
    // unlocking happens here.
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QSqlError(u"the journal of the creation is closed already"_s, {}, QSqlError::StatementError);
        return false;
    }
    return true;
}

void markUndone(QSqlDatabase db, qint64 id)
{
    // The condition on the state keeps a finished creation from being turned into an undone one. A
    // failure is not reported; the row then stays open and a later recovery finds it.
    run(db, u"UPDATE msdb.period_creation SET state = 'undone', ended = localtimestamp "
            "WHERE creation_id = ? AND state = 'creating'"_s,
        {id});
}

void release(QSqlDatabase db, qint64 id)
{
    unlock(db, CreationLockClass, id);
}

// An empty result also stands for a query that failed, not only for a missing row.
QString creationState(QSqlDatabase db, qint64 id)
{
    QVariant state;
    run(db, u"SELECT state FROM msdb.period_creation WHERE creation_id = ?"_s, {id}, nullptr, &state);
    return state.toString();
}

qint64 beginGrant(QSqlDatabase central, const QString &database, const QString &role, bool schemaUsage,
                  const QStringList &tables, QSqlError *error, const QStringList &functions)
{
    // Each list travels as one JSON text, such as ["a","b"], which the server unpacks into an
    // array. Names holding commas, quotes or braces thus need no array-literal escaping, and an
    // empty list becomes an empty array.
    const auto json = [](const QStringList &list) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    return insertLocked(central, GrantLockClass,
                        u"INSERT INTO msdb.link_grant (database_name, role_name, schema_usage, table_names, "
                        "function_names) SELECT ?, ?, ?, ARRAY(SELECT json_array_elements_text(?::json)), "
                        "ARRAY(SELECT json_array_elements_text(?::json)) RETURNING grant_id"_s,
                        {database, role, schemaUsage, json(tables), json(functions)}, error);
}

void endGrant(QSqlDatabase central, qint64 id)
{
    // Closed before the lock is let go: in the other order a recovery could lock a row that still
    // reads 'granted' and revoke rights that a later grant relies on.
    run(central, u"UPDATE msdb.link_grant SET state = 'revoked', ended = localtimestamp WHERE grant_id = ?"_s, {id});
    unlock(central, GrantLockClass, id);
}

void releaseGrant(QSqlDatabase central, qint64 id)
{
    unlock(central, GrantLockClass, id);
}

// Works through the rows in order of id and stops at the first database it cannot drop; rows
// closed before that stay closed although the result is -1. `central` must have no transaction
// open, since PostgreSQL refuses DROP DATABASE inside one.
int RecoverInterruptedCreations(QSqlDatabase central, QStringList *log, QString *error)
{
    struct Row
    {
        qint64 id;
        QString database;
        qint64 oid;
        QString tablespace, script, output, machine;
    };
    QList<qint64> ids;
    {
        QSqlQuery q(central);
        if (!q.exec(u"SELECT creation_id FROM msdb.period_creation WHERE state = 'creating' ORDER BY creation_id"_s)) {
            if (error)
                *error = errorText(q.lastError());
            return -1;
        }
        while (q.next())
            ids.append(q.value(0).toLongLong());
    }
    const auto note = [&](const QString &line) {
        if (log)
            log->append(line);
    };
    int handled = 0;
    for (const qint64 id : std::as_const(ids)) {
        // A creation still running in another session holds its lock.
        if (!tryLock(central, CreationLockClass, id))
            continue;
        // Read again under the lock: a creation that committed after the
        // list above was read has let go of its lock since, and its row says
        // so (with the oid of the database it made).
        QSqlQuery q(central);
        // coalesce gives each missing value one form, 0 or an empty text, which the steps below
        // test for "not recorded".
        q.prepare(u"SELECT database_name, coalesce(database_oid, 0), coalesce(tablespace_made, ''), "
                  "coalesce(script_file, ''), coalesce(output_file, ''), coalesce(machine_name, '') "
                  "FROM msdb.period_creation WHERE creation_id = ? AND state = 'creating'"_s);
        q.addBindValue(id);
        if (!q.exec()) {
            unlock(central, CreationLockClass, id);
            if (error)
                *error = errorText(q.lastError());
            return -1;
        }
        if (!q.next()) {
            unlock(central, CreationLockClass, id);
            continue;
        }
        const Row row{id,
                      q.value(0).toString(),
                      q.value(1).toLongLong(),
                      q.value(2).toString(),
                      q.value(3).toString(),
                      q.value(4).toString(),
                      q.value(5).toString()};
        q.finish();
        // Its Doreh row never committed (it closes this row in the same
        // transaction): the database it made is nobody's. Without its oid,
        // a database of that name counts as its own only when no period
        // names it.
        QVariant name;
        QSqlError err;
        // With an oid the current name is fetched, whatever the row says. `looked` tells only that
        // the query ran; finding no database leaves `name` empty.
        const bool looked =
            row.oid != 0
                ? run(central, u"SELECT datname::text FROM pg_database WHERE oid = ?::oid"_s, {row.oid}, &err, &name)
                : run(central,
                      u"SELECT datname::text FROM pg_database WHERE datname = ? "
                      "AND NOT EXISTS (SELECT 1 FROM Doreh WHERE Dor06 = ?)"_s,
                      {row.database, row.database}, &err, &name);
        bool ok = looked;
        // An empty name means there is nothing to drop: the program stopped before making the
        // database, it is gone already, or a period owns that name. The row is still closed below.
        if (ok && !name.toString().isEmpty()) {
            // FORCE ends sessions still connected, which would otherwise make the drop fail. An
            // identifier cannot be a bound value, so it is quoted into the text. The database has
            // to go before its tablespace, which can be dropped only when empty.
            ok = run(central, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(name.toString())), {},
                     &err);
            if (ok)
                note(u"creation %1: dropped the unfinished database %2"_s.arg(row.id).arg(name.toString()));
        }
        // The row stays open and its lock is freed, so the next recovery tries it again.
        if (!ok) {
            unlock(central, CreationLockClass, row.id);
            if (error)
                *error = errorText(err);
            note(u"creation %1: %2"_s.arg(row.id).arg(errorText(err)));
            return -1;
        }
        // Only when empty: another period may have been put there since.
        if (!row.tablespace.isEmpty()
            && run(central, u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(row.tablespace))))
            note(u"creation %1: dropped the tablespace %2"_s.arg(row.id).arg(row.tablespace));
        // On another machine the same path could belong to a different creation.
        if (row.machine == QSysInfo::machineHostName()) {
            removeScriptFile(row.script, log, row.id);
            removeScriptFile(row.output, log, row.id);
        }
        // A tablespace or script file that could not be removed does not keep the row open; only
        // the database decides that. Closing comes before unlocking so that no other recovery
        // finds the row both open and free.
        markUndone(central, row.id);
        unlock(central, CreationLockClass, row.id);
        ++handled;
    }
    return handled;
}

// Unlike the recovery of creations, this goes on to the next row when rights cannot be revoked,
// because each row may concern another database. One such failure still makes the result -1, even
// if other rows were closed. A row that cannot be read ends the run at once.
int RecoverInterruptedGrants(QSqlDatabase central, QStringList *log, QString *error, const QString &database)
{
    struct Row
    {
        qint64 id;
        QString database, role;
        bool schema;
        QStringList tables, functions;
    };
    QList<qint64> ids;
    {
        QSqlQuery q(central);
        // The default argument is a null QString, which is bound as NULL; coalesce makes it count
        // as empty, so rows of every database are chosen. The name is bound twice, once for each
        // placeholder.
        q.prepare(u"SELECT grant_id FROM msdb.link_grant "
                  "WHERE state = 'granted' AND (coalesce(?, '') = '' OR database_name = ?) ORDER BY grant_id"_s);
        q.addBindValue(database);
        q.addBindValue(database);
        if (!q.exec()) {
            if (error)
                *error = errorText(q.lastError());
            return -1;
        }
        while (q.next())
            ids.append(q.value(0).toLongLong());
    }
    // The row as it stands now; false when it is closed (or unreadable: *why).
    const auto readOpen = [&](qint64 id, Row *row, QString *why) {
        QSqlQuery q(central);
        // The arrays come back as JSON, the reverse of beginGrant(), which spares parsing
        // PostgreSQL's array literals. A NULL array ends up as an empty list.
        q.prepare(u"SELECT database_name, role_name, schema_usage, to_json(table_names)::text, "
                  "to_json(function_names)::text FROM msdb.link_grant WHERE grant_id = ? AND state = 'granted'"_s);
        q.addBindValue(id);
        if (!q.exec()) {
            *why = errorText(q.lastError());
            return false;
        }
        if (!q.next())
            return false;
        QStringList tables, functions;
        for (const QJsonValue &v : QJsonDocument::fromJson(q.value(3).toString().toUtf8()).array())
            tables << v.toString();
        for (const QJsonValue &v : QJsonDocument::fromJson(q.value(4).toString().toUtf8()).array())
            functions << v.toString();
        *row = {id, q.value(0).toString(), q.value(1).toString(), q.value(2).toBool(), tables, functions};
        return true;
    };
    int handled = 0;
    bool ok = true;
    for (const qint64 id : std::as_const(ids)) {
        // A carry-over still running holds its lock.
        if (!tryLock(central, GrantLockClass, id))
            continue;
        // Read again under the lock: one that ended after the list was read
        // has revoked its rights itself, and a later one may hold the same.
        Row row;
        QString unread;
        if (!readOpen(id, &row, &unread)) {
            // An empty `unread` means that the row was closed in the meantime, which is no error;
            // otherwise it holds the reason the row could not be read.
            unlock(central, GrantLockClass, id);
            if (unread.isEmpty())
                continue;
            if (error)
                *error = unread;
            return -1;
        }
        const QString name = nextConnectionName();
        bool done = false;
        QString why;
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(central, name);
            db.setDatabaseName(row.database);
            db.setConnectOptions(db.connectOptions() + u';' + Pg::pinnedSearchPathOption());
            if (!db.open()) {
                // A database that is gone took the rights with it. A failed
                // connect carries no SQLSTATE: the catalogue tells.
                QVariant gone;
                // Only a database shown to be missing counts as done. If the server cannot be
                // reached, or the catalogue query fails too, `done` stays false and the row is
                // kept for another attempt.
                done = Pg::sqlState(db.lastError()) == u"3D000"_s
                       || (run(central, u"SELECT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_database WHERE datname = ?)"_s,
                               {row.database}, nullptr, &gone)
                           && gone.toBool());
                why = errorText(db.lastError());
            } else {
                const QString role = Pg::quoteIdent(row.role);
                // A source closed read-only is read-only by default only.
                done = run(db, u"SET default_transaction_read_only = off"_s);
                // `done` guards each statement from here on: after the first failure the remaining
                // ones are skipped and `why` keeps its reason. SQLSTATE 42P01, undefined table, is
                // no failure, since a dropped table took its grants with it.
                for (const QString &table : std::as_const(row.tables)) {
                    QSqlError err;
                    if (done && !run(db, u"REVOKE SELECT ON TABLE dbo.%1 FROM %2"_s.arg(Pg::quoteIdent(table), role), {},
                                     &err)
                        && Pg::sqlState(err) != u"42P01"_s) {
                        done = false;
                        why = errorText(err);
                    }
                }
                // The function is named again by the server itself, with no
                // search path that the period could shadow.
                if (done && !row.functions.isEmpty())
                    done = run(db, u"SET search_path = pg_catalog, pg_temp"_s);
                for (const QString &function : std::as_const(row.functions)) {
                    QVariant named;
                    QSqlError err;
                    // to_regprocedure() yields NULL for an unknown function instead of an error,
                    // so a dropped one is passed over below. Its text form comes back quoted where
                    // needed and with its schema when that is outside the search path, so it can
                    // go into the REVOKE as it stands.
                    if (done && !run(db, u"SELECT pg_catalog.to_regprocedure(?)::pg_catalog.text"_s, {function}, &err,
                                     &named)) {
                        done = false;
                        why = errorText(err);
                    }
                    if (done && !named.isNull()
                        && !run(db, u"REVOKE EXECUTE ON FUNCTION %1 FROM %2"_s.arg(named.toString(), role), {}, &err)) {
                        done = false;
                        why = errorText(err);
                    }
                }
                QSqlError err;
                // SQLSTATE 3F000 means that the schema does not exist, so there is no right left
                // to revoke.
                if (done && row.schema && !run(db, u"REVOKE USAGE ON SCHEMA dbo FROM "_s + role, {}, &err)
                    && Pg::sqlState(err) != u"3F000"_s) {
                    done = false;
                    why = errorText(err);
                }
                db.close();
            }
        }
        // Qt wants no QSqlDatabase object left on a connection when it is removed. That is why the
        // clone lives in the block above, while `done` and `why` are declared outside it.
        QSqlDatabase::removeDatabase(name);
        if (done) {
            if (log)
                log->append(u"link rights %1: revoked what was granted in %2"_s.arg(row.id).arg(row.database));
            endGrant(central, row.id);
            ++handled;
        } else {
            // The row remains 'granted' and only the lock is let go, so a later recovery can
            // repeat the whole list; revoking a right that is already gone does no harm.
            unlock(central, GrantLockClass, row.id);
            if (log)
                log->append(u"link rights %1: %2"_s.arg(row.id).arg(why));
            // With several failures *error ends up with the last one, while the log has a line for
            // each.
            if (error)
                *error = why;
            ok = false;
        }
    }
    return ok ? handled : -1;
}

QString InterruptedCreationsQuery()
{
    // Gives one row per abandoned creation and none when there is nothing to recover, so a caller
    // need only test whether a row comes back.
    return u"SELECT 1 FROM msdb.period_creation c WHERE c.state = 'creating' AND NOT "_s
           + Pg::advisoryLockHeld(CreationLockClass, u"c.creation_id"_s);
}

QString InterruptedGrantsQuery()
{
    return u"SELECT 1 FROM msdb.link_grant g WHERE g.state = 'granted' AND NOT "_s
           + Pg::advisoryLockHeld(GrantLockClass, u"g.grant_id"_s);
}

// The two recoveries are independent: creations are handled even when the grants failed. If both
// fail, *error holds the message of the second.
bool RecoverInterruptedPeriodWork(const ConnectionParams &params, QStringList *log, QString *error)
{
    const QString name = nextConnectionName();
    ConnectionParams central = params;
    central.database = u"CentralDB"_s;
    bool ok = true;
    {
        QSqlError err;
        QSqlDatabase db = Pg::open(name, central, &err);
        if (!db.isValid()) {
            if (error)
                *error = errorText(err);
            return false;
        }
        QString why;
        if (RecoverInterruptedGrants(db, log, &why) < 0) {
            ok = false;
            if (error)
                *error = why;
        }
        if (RecoverInterruptedCreations(db, log, &why) < 0) {
            ok = false;
            if (error)
                *error = why;
        }
        db.close();
    }
    // Comes after the block so that `db` no longer refers to the connection when it is closed by
    // name.
    Pg::close(name);
    return ok;
}

} // namespace PeriodJournal
