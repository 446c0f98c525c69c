#pragma once

#include "platform/pgconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

// The journal of work on period databases that a crash or a server restart
// could leave half done (msdb.period_creation and msdb.link_grant of
// CentralDB). A row is written, and committed, before the step it
// describes; while the work runs, its session holds the row's advisory lock,
// so a recovery run by another program never touches live work. The
// recovery runs after every connect, as the restore's does.
namespace PeriodJournal {

// Advisory lock classes of the two kinds of rows (the row id is the key).
inline constexpr int CreationLockClass = 0x564B4352;
inline constexpr int GrantLockClass = 0x564B4752;

// ---- A new period's database

// Records the creation of `database` on `db` (CentralDB, no transaction
// open) before anything is made, with the files it writes on this machine,
// and takes the row's lock for db's session. 0 and *error when it failed.
qint64 beginCreation(QSqlDatabase db, const QString &database, const QString &scriptFile,
                     const QString &outputFile, QSqlError *error);
// The tablespace the creation made, before it makes the database.
bool noteTablespace(QSqlDatabase db, qint64 id, const QString &tablespace, QSqlError *error);
// The database the creation made, right after CREATE DATABASE.
bool noteDatabase(QSqlDatabase db, qint64 id, QSqlError *error);
// Marks the creation done inside `central`'s open transaction, the one that
// writes the period's Doreh row: both commit or neither.
bool closeCreationIn(QSqlDatabase central, qint64 id, QSqlError *error);
// After the program removed what it made itself: the row is closed.
void markUndone(QSqlDatabase db, qint64 id);
// Lets go of the row's lock (after the commit, or after markUndone).
void release(QSqlDatabase db, qint64 id);
// The state of a creation's row ("creating", "done", "undone"; empty when none).
QString creationState(QSqlDatabase db, qint64 id);

// ---- Rights a carry-over or an export gives the link role in a period

// Records, before they are granted, the rights in `database` (USAGE on dbo
// when schemaUsage, SELECT on the tables of dbo named as there, EXECUTE on
// the functions as regprocedure text), and takes the row's lock for
// central's session. 0 and *error when it failed.
qint64 beginGrant(QSqlDatabase central, const QString &database, const QString &role, bool schemaUsage,
                  const QStringList &tables, QSqlError *error, const QStringList &functions = {});
// After the rights were revoked: the row is closed and its lock let go.
void endGrant(QSqlDatabase central, qint64 id);
// When they could not be revoked: the lock is let go, the row stays open
// for the next recovery.
void releaseGrant(QSqlDatabase central, qint64 id);

// ---- Recovery

// Undoes the creations whose program has gone: drops the database they made
// (its sessions ended), the tablespace they made when it is empty, and their
// "Dr.sql"/"DrE.sql" when they ran on this machine. `central` is open on
// CentralDB with a superuser login. Returns how many were undone, -1 and
// *error when the journal could not be read or a database not dropped.
int RecoverInterruptedCreations(QSqlDatabase central, QStringList *log = nullptr, QString *error = nullptr);

// Revokes the rights of carry-overs and exports that have gone, in every database or
// only in `database`. Each source database is reached by a clone of
// `central`; one that no longer exists has nothing to revoke. Returns how
// many rows were closed, -1 and *error when one could not be.
int RecoverInterruptedGrants(QSqlDatabase central, QStringList *log = nullptr, QString *error = nullptr,
                             const QString &database = QString());

// Queries with a row while a creation's or a grant's row is open and no
// session holds its lock: what the recoveries above would act on.
QString InterruptedCreationsQuery();
QString InterruptedGrantsQuery();

// Both, on a connection of their own made from params (database replaced
// by CentralDB). Returns false and *error when either failed.
bool RecoverInterruptedPeriodWork(const ConnectionParams &params, QStringList *log, QString *error);

} // namespace PeriodJournal
