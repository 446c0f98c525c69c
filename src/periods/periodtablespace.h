#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The folder of a period's database is the folder of a tablespace: one per
// folder, reused by every period there, found by its location.
namespace PeriodTablespace {

// The folder as the server records it: clean, without a trailing "/".
QString cleanFolder(const QString &folder);

// The tablespace at folder; empty when there is none (or on error, *error set).
QString find(QSqlDatabase db, const QString &folder, QSqlError *error = nullptr);

struct Ensured
{
    bool ok = false;
    QString name;     // the tablespace to create the database in
    bool made = false; // this call created it
    QString message;  // for the user when !ok
    QSqlError error;
};

// The tablespace at folder, created when there is none. Its refusal (a
// relative path, a folder the server's account does not own or cannot
// reach) becomes a message that says what to do.
Ensured ensure(QSqlDatabase db, const QString &folder);

// The message for a refused CREATE TABLESPACE.
QString refusalMessage(const QString &folder, const QSqlError &error);

// The folder where a database's tablespace lies (the cluster's data folder
// for the default tablespace). Empty and *found false when no such database.
QString locationOf(QSqlDatabase db, const QString &database, bool *found, QSqlError *error = nullptr);

} // namespace PeriodTablespace
