/*
 * Reads the lists of systems, menu items and periods, and tests or changes whole groups of rights
 * rows. Every statement goes through one helper, so a refused one is reported to the caller and
 * the surrounding transaction lives on. A right counts as granted when its column equals
 * rightcode() of the row's own keys: the update writes that value and the guard of system 100
 * compares with it.
 */
#include "protection/protectionqueries.h"

#include "base/recordeditor.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace Protection {

namespace {

// Runs a prepared query; inside an open transaction a failure must not abort it.
bool run(QSqlDatabase db, QSqlQuery &q, bool *ok, QSqlError *error = nullptr)
{
    // The savepoint is released only after success. On failure the error is taken from the query
    // before the savepoint goes out of scope.
    Savepoint savepoint(db);
    const bool done = q.exec();
    if (done)
        savepoint.release();
    else if (error)
        *error = q.lastError();
    // Written in both cases, so a caller that passes it can tell an empty list from a failed
    // query.
    if (ok)
        *ok = done;
    return done;
}

QString rightColumnName(RightColumn column)
{
    // A column name cannot be bound, so it is built from the number of the enum: 5 gives utl05.
    // This holds for one-digit numbers only.
    return u"utl0"_s + QString::number(int(column));
}

} // namespace

QList<SystemItem> InstalledSystems(QSqlDatabase db, bool *ok)
{
    QList<SystemItem> list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT Sys01, Sys02 FROM Systems WHERE Sys03 = 1 ORDER BY Sys01"_s);
    if (!run(db, q, ok))
        return list;
    while (q.next())
        list << SystemItem{q.value(0).toInt(), q.value(1).toString().trimmed()};
    return list;
}

QList<MenuItem> SystemMenuItems(QSqlDatabase db, int system, bool *ok)
{
    QList<MenuItem> list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT Mns01, Mns02, Mns03, Mns04, Mns13 FROM Menues WHERE Mns01 = ? ORDER BY Mns02"_s);
    q.addBindValue(system);
    if (!run(db, q, ok))
        return list;
    // Column 0 is the system the caller asked for, so reading starts at column 1. A null Mns13
    // turns into 0 through toInt().
    while (q.next())
        list << MenuItem{q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString().trimmed(), q.value(4).toInt()};
    return list;
}

QList<PeriodItem> SystemPeriods(QSqlDatabase db, int system, bool *ok)
{
    QList<PeriodItem> list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // DISTINCT folds only rows that agree in all five columns; one code with two different names
    // still gives two rows.
    q.prepare(u"SELECT DISTINCT Dor02, Dor03, Dor04, Dor05, Dor06 FROM Doreh WHERE Dor01 = ? ORDER BY Dor02"_s);
    q.addBindValue(system);
    if (!run(db, q, ok))
        return list;
    while (q.next())
        list << PeriodItem{q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                           q.value(3).toString().trimmed(), q.value(4).toString().trimmed()};
    return list;
}

bool OnlyEditFormsTab(int system)
{
    return system == 100 || system == 99 || system == 95 || system == 94;
}

QList<int> ReportOwnerSystems(QSqlDatabase db, bool *ok)
{
    QList<int> list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT Sys01 FROM Systems WHERE Sys03 = 1 AND (Sys01 >= 101 AND Sys01 <= 105) ORDER BY Sys01"_s);
    if (!run(db, q, ok))
        return list;
    while (q.next())
        list << q.value(0).toInt();
    return list;
}

QList<MenuItem> TabMenuItems(const QList<MenuItem> &items, int system, int kind, const QList<int> &reportOwners)
{
    // With owners 101 and 103, a report of system 360 whose Mns13 is 102 is left out. With no
    // owners the filter is off.
    const bool ownersOnly = system == 360 && kind == Reports && !reportOwners.isEmpty();
    QList<MenuItem> list;
    for (const MenuItem &item : items) {
        if (item.Mns03 != kind)
            continue;
        if (ownersOnly && !reportOwners.contains(item.Mns13))
            continue;
        list << item;
    }
    return list;
}

// Searches for one row that speaks against the check mark and stops there. An admission without
// rows of this kind therefore counts as checked, and any value other than 0 or null passes,
// whether or not it is the row's check value.
bool SelectAllChecked(QSqlDatabase db, int system, int user, RightColumn column, int kind, bool *ok)
{
    const QString name = rightColumnName(column);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT 1 FROM UserTool WHERE Utl04 = ? AND coalesce("_s + name
              + u", 0) = 0 AND Utl01 = ? AND Utl02 = ? LIMIT 1"_s);
    q.addBindValue(kind);
    q.addBindValue(system);
    q.addBindValue(user);
    if (!run(db, q, ok))
        return false;
    return !q.next();
}

bool SetRightForKind(QSqlDatabase db, int system, int user, RightColumn column, int kind, bool grant,
                     QSqlError *error)
{
    const QString name = rightColumnName(column);
    QSqlQuery q(db);
    if (grant) {
        // The server works out the code for each row, because it depends on the row's Utl03. Both
        // branches keep the marks in the same order, so the three binds below serve either one.
        q.prepare(u"UPDATE UserTool SET "_s + name + u" = rightcode(Utl01, Utl02, Utl03, "_s
                  + QString::number(int(column)) + u") WHERE Utl04 = ? AND Utl01 = ? AND Utl02 = ?"_s);
    } else {
        q.prepare(u"UPDATE UserTool SET "_s + name + u" = 0 WHERE Utl04 = ? AND Utl01 = ? AND Utl02 = ?"_s);
    }
    q.addBindValue(kind);
    q.addBindValue(system);
    q.addBindValue(user);
    return run(db, q, nullptr, error);
}

int OtherProtectionHolder(QSqlDatabase db, int user, QSqlError *error)
{
    // A value that is not the row's own check value grants nothing, so it
    // keeps nobody able to open this window.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // All four columns must match on the same row; a user with three of the four rights does not
    // count.
    q.prepare(u"SELECT 1 FROM UserTool WHERE Utl01 = ? AND Utl03 = ? AND Utl02 <> ?"
              " AND Utl05 = rightcode(Utl01, Utl02, Utl03, 5) AND Utl06 = rightcode(Utl01, Utl02, Utl03, 6)"
              " AND Utl07 = rightcode(Utl01, Utl02, Utl03, 7) AND Utl08 = rightcode(Utl01, Utl02, Utl03, 8)"
              " LIMIT 1"_s);
    q.addBindValue(ThisSystem);
    q.addBindValue(ThisTool);
    q.addBindValue(user);
    if (!run(db, q, nullptr, error))
        return -1;
    return q.next() ? 1 : 0;
}

} // namespace Protection
