// The drop of the database a restore replaced, after the restore has
// returned. A drop makes the server write out everything it holds (a
// checkpoint), which the user need not wait for. The journal row stays
// 'swapped' until the drop is done, so a program that ends first leaves it
// to the next start's recovery. The thread speaks to the server through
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

void dropAside(const std::vector<std::pair<std::string, std::string>> &connection, qint64 swapId)
{
    std::vector<const char *> keys, values;
    for (const auto &[key, value] : connection) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    const auto finish = qScopeGuard([conn] { PQfinish(conn); });
    if (PQstatus(conn) != CONNECTION_OK)
        return;
    const std::string id = std::to_string(swapId);
    const std::string lockClass = std::to_string(ServerProcDetail::RestoreLockClass);
    // The restore's own session holds the lock until it has returned; a
    // recovery elsewhere that took it first has done the work.
    if (!run(conn, "SET statement_timeout = '1000s'")->ok() || !run(conn, "SET lock_timeout = '30s'")->ok()
        || !run(conn, "SELECT pg_advisory_lock($1::integer, $2::integer)", {lockClass, id})->ok())
        return;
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
    run(conn, "SELECT pg_advisory_unlock($1::integer, $2::integer)", {lockClass, id});
}

} // namespace

namespace ServerProcDetail {

void dropAsideLater(const ConnectionParams &params, qint64 swapId)
{
    std::vector<std::pair<std::string, std::string>> connection;
    if (!params.server.host.isEmpty())
        connection.emplace_back("host", params.server.host.toStdString());
    connection.emplace_back("port", std::to_string(params.server.port));
    connection.emplace_back("dbname", CentralDbName.toStdString());
    connection.emplace_back("user", params.login.toStdString());
    connection.emplace_back("password", params.password.toStdString());
    connection.emplace_back("application_name", params.applicationName.toStdString());
    connection.emplace_back("connect_timeout", std::to_string(params.connectTimeoutSeconds));
    dropThread().start([connection = std::move(connection), swapId] { dropAside(connection, swapId); });
}

} // namespace ServerProcDetail

void WaitForSetAsideDrops()
{
    dropThread().wait();
}
