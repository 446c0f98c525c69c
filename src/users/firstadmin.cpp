/*
 * Writes the first admission to system 100 and the rights that go with it as a single transaction.
 * inTransaction opens it, runs the work it is given and commits only on Granted;
 * grantInTransaction locks, checks again and inserts. A failing step leaves its text through fail,
 * and the enum result alone decides between commit and rollback.
 */
#include "users/firstadmin.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int ThisSystem = 100;

// Returns false so that a caller can report and give up in one statement; a null error just drops
// the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool exec(QSqlQuery &q, QString *error)
{
    if (q.exec())
        return true;
    return fail(error, q.lastError().text());
}

bool exec(QSqlDatabase db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    return fail(error, q.lastError().text());
}

// Inside an open transaction: lock, re-check and write. Returns Granted,
// AlreadyAdmitted or Failed; the caller commits or rolls back.
FirstAdminResult grantInTransaction(QSqlDatabase db, int userCode, int byUser,
                                    const QString &byDate, QString *error)
{
    // The session's 1 ms lock time-out would fail a second first login at
    // once; waiting lets it see the first one's admission instead.
    if (!exec(db, u"SET LOCAL lock_timeout = '30s'"_s, error)
        || !exec(db, u"LOCK TABLE UserSys IN SHARE ROW EXCLUSIVE MODE"_s, error))
        return FirstAdminResult::Failed;

    // This must come after the lock: checked earlier, two sessions could both find no row and both
    // insert.
    QSqlQuery q(db);
    q.prepare(u"SELECT 1 FROM UserSys WHERE Uss01 = ? LIMIT 1"_s);
    q.addBindValue(ThisSystem);
    if (!exec(q, error))
        return FirstAdminResult::Failed;
    if (q.next())
        return FirstAdminResult::AlreadyAdmitted;

    QSqlQuery admit(db);
    admit.prepare(u"INSERT INTO UserSys (Uss01, Uss02, Uss98, Uss99) VALUES (?, ?, ?, ?)"_s);
    admit.addBindValue(ThisSystem);
    admit.addBindValue(userCode);
    admit.addBindValue(byUser);
    admit.addBindValue(byDate);
    if (!exec(admit, error))
        return FirstAdminResult::Failed;

    QSqlQuery rights(db);
    // Named placeholders let :user be bound once and used five times. The last argument of
    // rightcode matches the column it fills, 5 for Utl05 up to 8 for Utl08.
    rights.prepare(
        u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl96, Utl98, Utl99) "
        "SELECT Mns01, :user, Mns02, Mns03, "
        "rightcode(Mns01, :user, Mns02, 5), rightcode(Mns01, :user, Mns02, 6), "
        "rightcode(Mns01, :user, Mns02, 7), rightcode(Mns01, :user, Mns02, 8), "
        "100, :by, :date FROM Menues "
        "WHERE Mns01 = :system AND Mns02 IN (1, 3) AND Mns03 IN (1, 2, 3, 4)"_s);
    rights.bindValue(u":user"_s, userCode);
    rights.bindValue(u":by"_s, byUser);
    rights.bindValue(u":date"_s, byDate);
    rights.bindValue(u":system"_s, ThisSystem);
    if (!exec(rights, error))
        return FirstAdminResult::Failed;
    // An INSERT fed by an empty SELECT succeeds, so zero rows has to be caught here. Returning
    // Failed also undoes the admission inserted above.
    if (rights.numRowsAffected() <= 0) {
        fail(error, u"Menues has no users or protection item of system 100: no right could be granted"_s);
        return FirstAdminResult::Failed;
    }
    return FirstAdminResult::Granted;
}

FirstAdminResult inTransaction(QSqlDatabase db, QString *error,
                               const std::function<FirstAdminResult()> &work)
{
    if (!db.transaction()) {
        fail(error, db.lastError().text());
        return FirstAdminResult::Failed;
    }
    const FirstAdminResult result = work();
    // AlreadyAdmitted rolls back too, which ends the transaction and releases the table lock.
    if (result != FirstAdminResult::Granted) {
        db.rollback();
        return result;
    }
    if (!db.commit()) {
        // The error is read before the rollback, which could replace it.
        fail(error, db.lastError().text());
        db.rollback();
        return FirstAdminResult::Failed;
    }
    return result;
}

} // namespace

FirstAdminResult GrantFirstAdmin(QSqlDatabase db, int userCode, int byUser, const QString &byDate,
                                 QString *error)
{
    return inTransaction(db, error, [&] {
        return grantInTransaction(db, userCode, byUser, byDate, error);
    });
}
