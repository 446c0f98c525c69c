/*
 * Lists, adds and removes NetSend rows, one statement per call on the caller's connection. Both
 * reads join Users on NetS02, so a row whose user no longer exists appears in neither.
 */
#include "backup/netsend.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace NetSendList {

QString queryText()
{
    // ctid is a row's physical place in the table, so it follows the order of insertion only until
    // space freed by deletes is reused.
    return u"SELECT NetSend.NetS01, NetSend.NetS02, Users.Use03, Users.Use02 "
           "FROM NetSend INNER JOIN Users ON NetSend.NetS02 = Users.Use01 "
           "ORDER BY NetSend.ctid"_s;
}

bool add(const QSqlDatabase &db, int userCode, QSqlError *error)
{
    QSqlQuery q(db);
    // max() over no matching row gives NULL, which COALESCE turns into key 0; with keys 3 and 7
    // flagged, 7 is stored.
    q.prepare(u"INSERT INTO NetSend (NetS01, NetS02) "
              "VALUES (COALESCE((SELECT max(CBbm01) FROM CBbackupMachine WHERE CBbm33 = 1), 0), ?)"_s);
    q.addBindValue(userCode);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

bool remove(const QSqlDatabase &db, int nets01, int nets02, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(u"DELETE FROM NetSend WHERE NetS01 = ? AND NetS02 = ?"_s);
    q.addBindValue(nets01);
    q.addBindValue(nets02);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

QStringList addresses(const QSqlDatabase &db, bool *ok, QSqlError *error)
{
    QStringList list;
    QSqlQuery q(db);
    const bool done = q.exec(u"SELECT Users.Use11 FROM NetSend JOIN Users ON NetSend.NetS02 = Users.Use01 "
                             "ORDER BY NetSend.ctid"_s);
    if (ok)
        *ok = done;
    if (!done) {
        if (error)
            *error = q.lastError();
        return list;
    }
    while (q.next())
        list << q.value(0).toString();
    return list;
}

} // namespace NetSendList
