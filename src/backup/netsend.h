#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

// The users whom the scheduled backup notifies (table NetSend).
namespace NetSendList {

// The notice dialog's list: NetS01, NetS02, Use03, Use02.
QString queryText();

// Adds a user under the key of the task row (0 while there is none). A user
// may be listed twice; the list does not prevent it.
bool add(const QSqlDatabase &db, int userCode, QSqlError *error = nullptr);
// Removes the rows of that task key and user.
bool remove(const QSqlDatabase &db, int nets01, int nets02, QSqlError *error = nullptr);

// The computer addresses (Users.Use11) of every listed user, whatever the
// task key, in list order; *ok false when the read failed.
QStringList addresses(const QSqlDatabase &db, bool *ok = nullptr, QSqlError *error = nullptr);

} // namespace NetSendList
