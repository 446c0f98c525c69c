// The server's connections: the monitor views and ending a session.
#include "platform/serverprocedures_p.h"

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

namespace ServerMonitor {

// The outer joins keep a session that has no matching database, connection or user; those columns
// are then null. A null in either part of the name makes UserName null as a whole. Two users with
// the same Use10, upper and lower case being equal, would list a session twice. own_session is
// worked out by the server, so it marks the connection that runs the query.
QString serverQueryText()
{
    return u"Select a.spid, a.kpid, rtrim(u.Use03) || ' ' || rtrim(u.Use02) as \"UserName\", "
           "rtrim(a.loginame) as loginame, a.dbid as dbid, b.name as dbname, a.uid, a.cpu, a.physical_io, "
           "a.memusage, a.login_time, a.last_batch, a.open_tran, rtrim(a.status) as status, "
           "rtrim(a.hostname) as hostname"
           ", a.program_name, a.hostprocess, rtrim(a.cmd) as cmd, rtrim(a.nt_domain) as nt_domain, "
           "rtrim(a.nt_username) as nt_username, rtrim(a.net_address) as net_address, "
           "rtrim(a.net_library) as net_library, a.request_id"
           ", c.client_net_address, c.client_tcp_port, a.spid = pg_backend_pid() as own_session "
           "From master.sysprocesses a "
           "Left Outer Join master.sysdatabases b on (b.dbid = a.dbid) "
           "Left Outer Join master.dm_exec_connections c on (c.session_id = a.spid) "
           "Left Outer Join Users u on (lower(u.Use10) = lower(a.hostname) and u.Use10 <> '') "
           // Client sessions only: the server's own processes (checkpointer,
           // WAL writer, autovacuum launcher …) cannot be ended from here.
           "Where a.spid In (Select s.pid From pg_stat_activity s Where s.backend_type = 'client backend') "
           "order by a.spid"_s;
}

bool list(const QSqlDatabase &db, QList<ProcessRow> *rows, QString *error)
{
    QSqlQuery q(db);
    QSqlError err;
    // On failure *rows keeps its former content, as it is cleared only once the query has run.
    if (!exec(q, serverQueryText(), {}, &err)) {
        if (error)
            *error = errorText(err);
        return false;
    }
    rows->clear();
    const QSqlRecord rec = q.record();
    // Columns are looked up by name once, before the loop, so their order in the query may change.
    // A name the query lacks gives -1, which reads as an invalid value and ends up as 0 or empty
    // text, so a renamed column must be changed in both places.
    const auto col = [&](const char *name) { return rec.indexOf(QLatin1StringView(name)); };
    const int cSpid = col("spid"), cKpid = col("kpid"), cUser = col("UserName"), cLogin = col("loginame"),
              cDbid = col("dbid"), cDbname = col("dbname"), cUid = col("uid"), cCpu = col("cpu"),
              cIo = col("physical_io"), cMem = col("memusage"), cLoginTime = col("login_time"),
              cLast = col("last_batch"), cTran = col("open_tran"), cStatus = col("status"),
              cHost = col("hostname"), cProgram = col("program_name"), cHostProcess = col("hostprocess"),
              cCmd = col("cmd"), cDomain = col("nt_domain"), cNtUser = col("nt_username"),
              cNetAddress = col("net_address"), cNetLibrary = col("net_library"), cRequest = col("request_id"),
              cClientAddress = col("client_net_address"), cClientPort = col("client_tcp_port"),
              cOwn = col("own_session");
    while (q.next()) {
        ProcessRow r;
        r.spid = q.value(cSpid).toInt();
        r.kpid = q.value(cKpid).toInt();
        r.UserName = q.value(cUser).toString();
        r.loginame = q.value(cLogin).toString();
        r.dbid = q.value(cDbid).toLongLong();
        r.dbname = q.value(cDbname).toString();
        r.uid = q.value(cUid).toLongLong();
        // These stay QVariant so that a null remains distinct from a real 0, which toInt would
        // blur.
        r.cpu = q.value(cCpu);
        r.physical_io = q.value(cIo);
        r.memusage = q.value(cMem);
        r.login_time = q.value(cLoginTime).toDateTime();
        r.last_batch = q.value(cLast).toDateTime();
        r.open_tran = q.value(cTran).toInt();
        r.status = q.value(cStatus).toString();
        r.hostname = q.value(cHost).toString();
        r.program_name = q.value(cProgram).toString();
        r.hostprocess = q.value(cHostProcess).toString();
        r.cmd = q.value(cCmd).toString();
        r.nt_domain = q.value(cDomain).toString();
        r.nt_username = q.value(cNtUser).toString();
        r.net_address = q.value(cNetAddress).toString();
        r.net_library = q.value(cNetLibrary).toString();
        r.request_id = q.value(cRequest).toInt();
        r.client_net_address = q.value(cClientAddress).toString();
        r.client_tcp_port = q.value(cClientPort);
        r.ownSession = q.value(cOwn).toBool();
        rows->append(r);
    }
    return true;
}

// Each check comes before the step it protects: the session's own id is learned first, then the
// number's range is tested, and only then is the server asked to end the process.
KillResult kill(const QSqlDatabase &db, qint64 spid, QString *error)
{
    QSqlError err;
    // Asked over db itself, because the answer is the process id of the connection that asks.
    const QVariant own = scalar(db, u"SELECT pg_backend_pid()"_s, {}, &err);
    if (!own.isValid()) {
        if (error)
            *error = errorText(err);
        return KillResult::Error;
    }
    // Ending this session would cut the connection that has to bring back the answer.
    if (own.toLongLong() == spid)
        return KillResult::OwnSession;
    // The server takes a 32-bit integer, and the cast below would otherwise cut a larger number
    // down to some other process: 4294967297 would become 1. Zero and negative numbers name no
    // process, so they get the same answer as one that is already gone.
    if (spid <= 0 || spid > std::numeric_limits<int>::max())
        return KillResult::NotEnded;
    // Waits up to 5 s for the process to end, so a refresh no longer lists it.
    const QVariant ended = scalar(db, u"SELECT pg_terminate_backend(?::integer, 5000)"_s, {int(spid)}, &err);
    // An invalid value is taken as a failed statement; a false from the server is a valid value
    // and means NotEnded instead.
    if (!ended.isValid()) {
        if (error)
            *error = errorText(err);
        return KillResult::Error;
    }
    return ended.toBool() ? KillResult::Ended : KillResult::NotEnded;
}

} // namespace ServerMonitor
