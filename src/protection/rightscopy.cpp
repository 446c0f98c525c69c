/*
 * Builds and runs a single INSERT ... SELECT that gives an admission new rights rows, taken from
 * the menu items or from another user's rows. The SQL text and the list of values grow side by
 * side, because the marks are positional: a piece of text that moves must take its values along.
 */
#include "protection/rightscopy.h"

#include "base/recordeditor.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace Protection {

namespace {

// "column IN (?, ?)" over the ticked kinds, in the order the boxes stand.
QString kindFilter(const QString &column, const QList<int> &kinds, QVariantList *values)
{
    // Needs at least one kind, since an empty list would give "IN ()". The caller returns before
    // that can happen.
    QStringList marks;
    for (int kind : kinds) {
        marks << u"?"_s;
        *values << kind;
    }
    return column + u" IN ("_s + marks.join(u", "_s) + u')';
}

} // namespace

bool RunRightsCopy(QSqlDatabase db, const RightsCopyRequest &request, QSqlError *error, int *added)
{
    // Cleared first, so that the early return and a refused statement also report 0.
    if (added)
        *added = 0;
    if (request.kinds.isEmpty())
        return true;
    // Parameters of the admission and the writer first, then the source
    // and the kinds, in the order of the marks below.
    QVariantList values;
    const QVariant system = request.system;
    const QVariant user = request.user;
    QString sql = u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl96, Utl98, Utl99) "_s;
    if (request.sourceUser == 0) {
        sql += u"SELECT CAST(? AS integer), CAST(? AS integer), Mns02, Mns03,"
               " rightcode(?, ?, Mns02, 5), rightcode(?, ?, Mns02, 6),"
               " rightcode(?, ?, Mns02, 7), rightcode(?, ?, Mns02, 8),"
               " 100, ?, ? FROM Menues WHERE Mns01 = ? AND "_s;
        values << system << user;
        // System and user are bound once as key columns and once more for each of the four
        // rightcode calls, five pairs in all.
        for (int i = 0; i < 4; ++i)
            values << system << user;
        values << request.writer << request.writeDate << system;
        sql += kindFilter(u"Mns03"_s, request.kinds, &values);
        sql += u" AND NOT EXISTS (SELECT Utl03 FROM UserTool WHERE Utl01 = ? AND Utl02 = ? AND Utl03 = Mns02)"_s;
        values << system << user;
    } else {
        sql += u"SELECT CAST(? AS integer), CAST(? AS integer), a.Utl03, a.Utl04"_s;
        values << system << user;
        // The stored number cannot be copied, as the code depends on the user. For right 5,
        // a.Utl05 is compared with the code of the source's keys; on a match the code for the new
        // user is written, otherwise 0.
        for (int right = 5; right <= 8; ++right) {
            const QString r = QString::number(right);
            sql += u", CASE WHEN a.Utl0"_s + r + u" = rightcode(a.Utl01, a.Utl02, a.Utl03, "_s + r
                   + u") THEN rightcode(?, ?, a.Utl03, "_s + r + u") ELSE 0 END"_s;
            values << system << user;
        }
        sql += u", 100, ?, ? FROM UserTool a WHERE a.Utl01 = ? AND a.Utl02 = ? AND "_s;
        values << request.writer << request.writeDate << system << request.sourceUser;
        sql += kindFilter(u"a.Utl04"_s, request.kinds, &values);
        // Leaves out the tools the user already holds. If source and user are the same, this adds
        // nothing.
        sql += u" AND NOT EXISTS (SELECT Utl03 FROM UserTool b"
               " WHERE b.Utl01 = ? AND b.Utl02 = ? AND b.Utl03 = a.Utl03)"_s;
        values << system << user;
    }
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &value : std::as_const(values))
        q.addBindValue(value);
    Savepoint savepoint(db);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    savepoint.release();
    if (added)
        *added = q.numRowsAffected();
    return true;
}

} // namespace Protection
