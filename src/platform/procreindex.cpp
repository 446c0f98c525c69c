// Re-index of a period database's tables.
#include "platform/serverprocedures_p.h"
#include "platform/persiantext.h"

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

// Runs one step of a re-index per call, chosen by Flag. The steps share a named connection kept
// between calls: Take opens it and checks that nobody else is in the database, the work steps
// reuse it, and Release closes it.
ReIndexReply ServerProcedures::Db_ReIndex(int Flag, const QString &DBName, const QString &DBTableName)
{
    ReIndexReply reply;
    // Without a message of its own, the reply carries the server's error text alone; with both,
    // the error goes on a second line.
    const auto fail = [&](const QString &message, const QSqlError &error = QSqlError()) {
        reply.ok = false;
        reply.Result = 1;
        reply.message = message;
        if (error.isValid()) {
            reply.sqlState = Pg::sqlState(error);
            reply.message += (message.isEmpty() ? QString() : u"\n"_s) + errorText(error);
        }
        return reply;
    };
    // Handled before the name checks, so a release needs no database name.
    if (Flag == int(ReIndexFlag::Release)) {
        // Nothing on the server was changed for the run: closing our session is all.
        d->closeReindex();
        reply.ok = true;
        return reply;
    }
    if (DBName.isEmpty())
        return fail(missing(u"@DBName"_s));
    if (!validIdentifier(DBName))
        return fail(tooLong(u"@DBName"_s, MaxIdentifierBytes));
    if (Flag == int(ReIndexFlag::Table) && !validIdentifier(DBTableName))
        return fail(DBTableName.isEmpty() ? missing(u"@DBTableName"_s) : tooLong(u"@DBTableName"_s, MaxIdentifierBytes));
    if (Flag < 1 || Flag > 5)
        return fail(u"%1 تعريف نشده است."_s.arg(LeftToRight(u"@Flag "_s + QString::number(Flag))));

    QSqlError err;
    // Take starts with a fresh session each time; another step opens one only when the database
    // differs from the one last opened.
    if (Flag == int(ReIndexFlag::Take) || d->reindexDb != DBName) {
        d->closeReindex();
        ConnectionParams params = d->params;
        params.database = DBName;
        params.periodDatabase = true;
        QSqlDatabase db = Pg::open(d->reindexConnName, params, &err);
        if (!db.isValid() || !setSessionLimits(db, &err)) {
            Pg::close(d->reindexConnName);
            return fail(QString(), err);
        }
        // Recorded only after the session is open and its limits are set, so a failed open is not
        // taken for a usable session.
        d->reindexDb = DBName;
    }
    if (Flag == int(ReIndexFlag::Take)) {
        const int others = d->otherSessions(QSqlDatabase::database(d->reindexConnName, false), DBName, &err);
        // A positive count means the database is in use, a negative one that the count itself
        // failed; either way the session is closed.
        if (others != 0) {
            d->closeReindex();
            reply.inUse = others > 0;
            return fail(others > 0 ? u"كاربر ديگري در حال كاركردن با دوره انتخاب شده مي باشد."_s : QString(), err);
        }
        reply.ok = true;
        return reply;
    }
    QSqlDatabase db = QSqlDatabase::database(d->reindexConnName, false);

    // Take and Release have already returned above, so their cases do no work here.
    switch (ReIndexFlag(Flag)) {
    case ReIndexFlag::Take:
        break;
    case ReIndexFlag::Database:
        if (!execOn(db, u"ANALYZE"_s, {}, &err))
            return fail(QString(), err);
        break;
    case ReIndexFlag::Tables: {
        QSqlQuery q(db);
        // Ordinary tables of schema dbo only, by bare name, as the Table step puts the schema in
        // front itself.
        if (!exec(q,
                  u"SELECT c.relname AS name FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE n.nspname = 'dbo' AND c.relkind = 'r' ORDER BY c.relname"_s,
                  {}, &err))
            return fail(QString(), err);
        while (q.next())
            reply.names.append(q.value(0).toString());
        break;
    }
    case ReIndexFlag::Table:
        // A table name cannot be a bound parameter, so it is quoted into the statement.
        if (!execOn(db, u"REINDEX TABLE dbo.%1"_s.arg(Pg::quoteIdent(DBTableName)), {}, &err))
            return fail(QString(), err);
        break;
    case ReIndexFlag::Release:
        break;
    }
    reply.ok = true;
    return reply;
}
