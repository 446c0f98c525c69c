// The drop of the database a restore replaced, after the restore has
// returned. A drop makes the server write out everything it holds (a
// checkpoint), which the user need not wait for. The journal row stays
// 'swapped' and locked by the drop's session until the drop is done, so no
// other program's recovery does it meanwhile, and a program that ends first
// leaves it to the next start's recovery. The thread speaks to the server through
// libpq alone, so it may still run while the program ends.
#include "platform/serverprocedures_p.h"
#include "platform/workthread.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

WorkThread &dropThread()
{
    // Ended at exit, after the drops queued so far.
    static WorkThread thread;
    return thread;
}

struct Result
{
    PGresult *r = nullptr;
    ~Result() { PQclear(r); }
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

std::unique_ptr<Result> run(PGconn *conn, const std::string &sql, const std::vector<std::string> &values = {})
{
    std::vector<const char *> params;
    for (const std::string &v : values)
        params.push_back(v.c_str());
    auto result = std::make_unique<Result>();
    result->r = PQexecParams(conn, sql.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
    return result;
}

// Runs on the drop thread over conn, whose session holds the row's lock
// (shared, taken over from the restore); lets it go and ends the session.
void dropAside(PGconn *conn, qint64 swapId)
{
    const auto finish = qScopeGuard([conn] { PQfinish(conn); });
    const std::string id = std::to_string(swapId);
    const std::string lockClass = std::to_string(ServerProcDetail::RestoreLockClass);
    const auto row = run(conn,
                         "SELECT s.target_name, d.datname FROM msdb.restore_swap s "
                         "LEFT JOIN pg_database d ON d.oid = s.old_oid::oid "
                         "WHERE s.swap_id = $1::bigint AND s.state = 'swapped'",
                         {id});
    bool closed = row->ok();
    if (closed && PQntuples(row->r) == 1 && !PQgetisnull(row->r, 0, 1)) {
        const std::string target = PQgetvalue(row->r, 0, 0);
        const std::string old = PQgetvalue(row->r, 0, 1);
        if (old != target) {
            char *quoted = PQescapeIdentifier(conn, old.c_str(), old.size());
            closed = quoted && run(conn, "DROP DATABASE " + std::string(quoted) + " WITH (FORCE)")->ok();
            PQfreemem(quoted);
        }
    }
    // A failed drop leaves the row open for the next start.
    if (closed) {
        run(conn, "UPDATE msdb.restore_swap SET state = 'done', ended = localtimestamp "
                  "WHERE swap_id = $1::bigint AND state = 'swapped'",
            {id});
    }
    run(conn, "SELECT pg_advisory_unlock_shared($1::integer, $2::integer)", {lockClass, id});
}

} // namespace

namespace ServerProcDetail {

void dropAsideLater(const QSqlDatabase &db, const ConnectionParams &params, qint64 swapId)
{
    // The drop's own session, made here so that the lock passes to it with
    // no moment free: the restore's session adds a shared hold to its own,
    // lets its exclusive one go, the drop's session takes a shared hold, and
    // only then does the restore's let go. A recovery (which asks for the
    // lock exclusively, without waiting) never finds the row free while the
    // drop is due.
    auto unlockRestore = qScopeGuard(
        [&] { execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(swapId)}); });
    std::vector<std::pair<std::string, std::string>> connection;
    if (!params.server.host.isEmpty())
        connection.emplace_back("host", params.server.host.toStdString());
    connection.emplace_back("port", std::to_string(params.server.port));
    connection.emplace_back("dbname", CentralDbName.toStdString());
    connection.emplace_back("user", params.login.toStdString());
    connection.emplace_back("password", params.password.toStdString());
    connection.emplace_back("application_name", params.applicationName.toStdString());
    connection.emplace_back("connect_timeout", std::to_string(params.connectTimeoutSeconds));
    std::vector<const char *> keys, values;
    for (const auto &[key, value] : connection) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    const std::string id = std::to_string(swapId);
    const std::string lockClass = std::to_string(RestoreLockClass);
    // Without a session of its own the row stays 'swapped' for the next start.
    if (PQstatus(conn) != CONNECTION_OK || !run(conn, "SET statement_timeout = '1000s'")->ok()
        || !run(conn, "SET lock_timeout = '30s'")->ok()
        || !execOn(db, u"SELECT pg_advisory_lock_shared(?, ?)"_s, {RestoreLockClass, int(swapId)})) {
        PQfinish(conn);
        return;
    }
    unlockRestore.dismiss();
    execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(swapId)});
    const bool taken = run(conn, "SELECT pg_advisory_lock_shared($1::integer, $2::integer)", {lockClass, id})->ok();
    execOn(db, u"SELECT pg_advisory_unlock_shared(?, ?)"_s, {RestoreLockClass, int(swapId)});
    if (!taken) {
        PQfinish(conn);
        return;
    }
    dropThread().start([conn, swapId] { dropAside(conn, swapId); });
}

} // namespace ServerProcDetail

void WaitForSetAsideDrops()
{
    dropThread().wait();
}
