/*
 * Reads rows of Systems and Doreh into plain structs, with one query per call and the texts
 * trimmed. On failure both functions return an empty list and set the error; on success they clear
 * it. An empty list with a clear error therefore means that no row matched.
 */
#include "backup/backupcatalog.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace BackupCatalog {

QList<System> readSystems(const QSqlDatabase &db, Systems which, QSqlError *error)
{
    QList<System> systems;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The central system is asked for by its number, so it is listed whatever its Sys04 holds.
    // Each clause ends with a space because ORDER BY is joined directly to it.
    const QString where = which == Systems::WithPeriodsAndCentral
                              ? u"WHERE Sys04 = 1 OR Sys01 = 100 "_s
                              : u"WHERE Sys04 = 1 "_s;
    if (!q.exec(u"SELECT Sys01, Sys05, Sys06 FROM Systems "_s + where + u"ORDER BY Sys01"_s)) {
        if (error)
            *error = q.lastError();
        return {};
    }
    while (q.next())
        systems.append({q.value(0).toInt(), q.value(1).toString().trimmed(),
                        q.value(2).toString().trimmed()});
    if (error)
        *error = QSqlError();
    return systems;
}

QList<Period> readPeriods(const QSqlDatabase &db, int system, QSqlError *error)
{
    QList<Period> periods;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT Dor01, Dor02, Dor03, Dor06, Dor07, Dor10 FROM Doreh "
              "WHERE Dor01 = :sys ORDER BY Dor02"_s);
    // Bound by name, so the statement text stays the same for each system.
    q.bindValue(u":sys"_s, system);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return {};
    }
    while (q.next())
        periods.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().trimmed(),
                        q.value(3).toString().trimmed(), q.value(4).toString().trimmed(),
                        q.value(5).toString().trimmed()});
    if (error)
        *error = QSqlError();
    return periods;
}

} // namespace BackupCatalog
