/*
 * Gives an operation a throwaway PostgreSQL login, opens period databases under it, and takes the
 * login away again. OperationLogin first sweeps leftovers, then takes an advisory lock on a random
 * key, and only then creates the role that carries this key in its name. PeriodReader connects
 * with that name and password, so it must be closed before the login is removed. Removal shuts the
 * role, ends its sessions, drops what it owns database by database, then drops the role. The lock
 * is the state shared between processes: a sweep that can take it knows that the login's session
 * has gone.
 */
#include "platform/periodreader.h"

#include "platform/pgconnection.h"
#include "platform/pgtools.h"

#include <QAtomicInt>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Advisory lock of a living operation login (key 1; key 2 is in its name).
constexpr int kLoginLockClass = OperationLoginLockClass;
// Rounds of a removal before it is left to the next sweep.
constexpr int kRemovalRounds = 3;

// Draws from the system generator, as the result also serves as a password. bounded(36) yields 0
// to 35, the indexes of the 26 letters and 10 digits, so alphabet and bound must change together.
QString randomText(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(36)]);
    return text;
}

QString describe(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString nextConnectionName(const QString &kind)
{
    // Qt keeps connections in a process-wide table by name, and adding a name already in use
    // replaces the older connection. The atomic counter keeps names distinct across threads: the
    // first is "varskad-login-removal-0", the next ends in 1.
    static QAtomicInt counter;
    return u"varskad-%1-%2"_s.arg(kind).arg(counter.fetchAndAddRelaxed(1));
}

// *error is written only on failure and *result only on success, so a caller that reuses one
// QSqlError over several calls still holds the last failure after a later success.
bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr,
         QSqlQuery *result = nullptr)
{
    QSqlQuery q(db);
    const bool ok = Pg::execBound(q, sql, values);
    if (!ok && error)
        *error = q.lastError();
    if (ok && result)
        *result = std::move(q);
    return ok;
}

// The return value says whether the question could be answered, *exists what the answer was. On
// false, *exists keeps its old value, so test the return value first.
bool roleExists(const QSqlDatabase &admin, const QString &login, bool *exists, QSqlError *error)
{
    QSqlQuery q;
    if (!run(admin, u"SELECT count(*) FROM pg_catalog.pg_authid WHERE rolname OPERATOR(pg_catalog.=) ?::pg_catalog.name"_s,
             {login}, error, &q)
        || !q.next())
        return false;
    *exists = q.value(0).toInt() > 0;
    return true;
}

// Runs `sql` in another database as the same administrator; a database that
// admits no connection, or is gone, has nothing to run it on.
bool runIn(const QSqlDatabase &admin, const QString &database, const QString &sql, QSqlError *error)
{
    const QString name = nextConnectionName(u"login-removal"_s);
    bool ok = false;
    {
        // The inner block ends the life of the handle and its queries before removeDatabase below,
        // which Qt requires: removing a connection that is still referenced leaves those objects
        // unusable and logs a warning.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(admin, name);
        db.setDatabaseName(database);
        // Whatever the database holds, no name of it shadows the catalogue's.
        db.setConnectOptions(db.connectOptions() + u';' + Pg::pinnedSearchPathOption());
        if (!db.open()) {
            // A failed connect carries no SQLSTATE: the catalogue tells.
            QSqlQuery gone;
            // A database dropped since the caller listed it counts as done. One that is still in
            // pg_database but could not be opened is a failure, reported with the connect error
            // and not with that of the catalogue query.
            ok = Pg::sqlState(db.lastError()) == u"3D000"_s
                 || (run(admin, u"SELECT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_database WHERE datname = ?)"_s,
                         {database}, nullptr, &gone)
                     && gone.next() && gone.value(0).toBool());
            if (!ok && error)
                *error = db.lastError();
        } else {
            // A database or role default may start sessions read-only, which would refuse the
            // statement. The lock timeout makes a blocked statement fail after ten seconds, so
            // that RemoveLogin can try another round where it would otherwise hang.
            ok = run(db, u"SET default_transaction_read_only = off"_s, {}, error)
                 && run(db, u"SET lock_timeout = '10s'"_s, {}, error) && run(db, sql, {}, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A failed query reads as "taken", so doubt never leads to a removal. Advisory locks are local to
// one database: sessions see each other's keys only when connected to the same one.
bool tryLoginLock(const QSqlDatabase &central, qint64 key)
{
    // This session's own lock counts as taken: a session locks again what it holds.
    QSqlQuery q;
    // pg_locks shows the two-integer form of an advisory lock as classid, objid and objsubid 2.
    // Without this look, a sweep on a session that holds a living login would be granted the lock
    // a second time and remove that login.
    return run(central,
               u"SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory' "
               "AND l.pid = pg_catalog.pg_backend_pid() AND l.classid = ?::pg_catalog.oid "
               "AND l.objid = ?::pg_catalog.oid AND l.objsubid = 2) THEN false "
               "ELSE pg_catalog.pg_try_advisory_lock(?::integer, ?::integer) END"_s,
               {kLoginLockClass, key, kLoginLockClass, key}, nullptr, &q)
           && q.next() && q.value(0).toBool();
}

// One unlock undoes one acquisition. That is enough here, as tryLoginLock never stacks a second
// one on the same session.
void unlockLogin(const QSqlDatabase &central, qint64 key)
{
    run(central, u"SELECT pg_catalog.pg_advisory_unlock(?::integer, ?::integer)"_s, {kLoginLockClass, key});
}

} // namespace

QString OperationLogin::prefix()
{
    return u"varskad_op_"_s;
}

// The lock comes before CREATE ROLE, because a sweep elsewhere removes a login whose lock is free.
// m_name is set last, so on each failure isValid() stays false, the lock is given back and m_error
// tells why.
OperationLogin::OperationLogin(const QSqlDatabase &central) : m_central(central)
{
    // Logins of operations whose program died go first.
    RemoveLeftoverOperationLogins(m_central);

    // A drawn key may belong to a living login, so up to five are tried. Keys run from 1 to
    // 2147483646, as the upper bound is exclusive: they fit the lock's integer argument and leave
    // 0 to mean "no lock held".
    for (int attempt = 0; attempt < 5 && m_key == 0; ++attempt) {
        const qint64 key = QRandomGenerator::system()->bounded(1, std::numeric_limits<int>::max());
        if (tryLoginLock(m_central, key))
            m_key = key;
    }
    if (m_key == 0) {
        m_error = u"قفل نقش عمليات گرفته نشد: "_s + describe(m_central.lastError());
        return;
    }
    // The longest name is 11 characters of prefix, 10 digits, an underscore and 10 random
    // characters: 32, well under PostgreSQL's usual limit of 63 bytes, past which names are cut.
    // The sweep reads the key back from between the prefix and the next underscore.
    const QString login = prefix() + QString::number(m_key) + u'_' + randomText(10);
    const QString secret = randomText(40);
    // CREATE ROLE below carries this verifier and not the plain password, which stays in the
    // object for PeriodReader to connect with.
    const QString verifier = Pg::encryptedPassword(m_central, login, secret);
    QSqlError err;
    // VALID UNTIL takes only a literal, so the time is computed by a query first. It comes back in
    // UTC with an explicit Z, which keeps the session's time zone from shifting it.
    QSqlQuery until;
    // Valid long enough to log in, by the server's clock; a login left
    // behind can no longer log in once it has run out.
    if (verifier.isEmpty()
        || !run(m_central,
                u"SELECT pg_catalog.to_char((pg_catalog.now() OPERATOR(pg_catalog.+) '1 hour'::pg_catalog.interval) "
                "AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"_s,
                {}, &err, &until)
        || !until.next()) {
        // With an empty verifier the time query never ran and err holds nothing, hence the
        // separate message.
        m_error = verifier.isEmpty() ? u"رمز نقش عمليات ساخته نشد."_s : describe(err);
        unlockLogin(m_central, m_key);
        m_key = 0;
        return;
    }
    if (!run(m_central,
             u"CREATE ROLE %1 LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
             "VALID UNTIL %2 PASSWORD %3"_s.arg(Pg::quoteIdent(login), Pg::quoteLiteral(until.value(0).toString()),
                                                Pg::quoteLiteral(verifier)),
             {}, &err)) {
        m_error = describe(err);
        unlockLogin(m_central, m_key);
        m_key = 0;
        return;
    }
    m_name = login;
    m_password = secret;
}

// Does nothing when remove() or disable() has already cleared the name. A failure here is not
// reported, so call remove() first where the reason matters.
OperationLogin::~OperationLogin()
{
    remove();
}

// With the session closed, the name is kept and a later call can try again. Otherwise the lock is
// released and the name forgotten even when RemoveLogin failed: the free lock is what lets a later
// sweep take over.
bool OperationLogin::remove(QString *why)
{
    if (m_name.isEmpty())
        return true;
    if (!m_central.isOpen()) {
        if (why)
            *why = u"no session to remove the login %1"_s.arg(m_name);
        return false;
    }
    const bool removed = RemoveLogin(m_central, m_name, why);
    unlockLogin(m_central, m_key);
    m_name.clear();
    m_password.clear();
    m_key = 0;
    return removed;
}

// Clearing the name keeps the destructor from dropping the role, and the freed lock opens it to
// the sweep, which passes over it while a grant in state 'granted' names it.
void OperationLogin::disable()
{
    if (m_name.isEmpty())
        return;
    if (m_central.isOpen()) {
        DisableLogin(m_central, m_name);
        unlockLogin(m_central, m_key);
    }
    m_name.clear();
    m_password.clear();
    m_key = 0;
}

// Errors are passed over: each step is tried whatever became of the one before. NOLOGIN comes
// first, so that no new session can start while the old ones are being ended.
void DisableLogin(const QSqlDatabase &admin, const QString &login)
{
    const QString role = Pg::quoteIdent(login);
    run(admin, u"ALTER ROLE %1 NOLOGIN PASSWORD NULL"_s.arg(role));
    run(admin, u"ALTER ROLE %1 RESET ALL"_s.arg(role));
    QSqlQuery q;
    QStringList databases;
    // RESET ALL without a database clears only the role-wide settings. Those made for one database
    // are separate rows, so each such database needs its own statement.
    if (run(admin,
            u"SELECT d.datname::pg_catalog.text FROM pg_catalog.pg_db_role_setting s "
            "JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) s.setdatabase "
            "JOIN pg_catalog.pg_authid a ON a.oid OPERATOR(pg_catalog.=) s.setrole "
            "WHERE a.rolname OPERATOR(pg_catalog.=) ?::pg_catalog.name"_s,
            {login}, nullptr, &q)) {
        while (q.next())
            databases << q.value(0).toString();
    }
    for (const QString &database : std::as_const(databases))
        run(admin, u"ALTER ROLE %1 IN DATABASE %2 RESET ALL"_s.arg(role, Pg::quoteIdent(database)));
    // Its sessions end: a session outlives NOLOGIN.
    for (int i = 0; i < 100; ++i) {
        QSqlQuery left;
        // One query both counts the sessions and signals them. Termination is asynchronous, so it
        // is asked again every 20 ms until none is left or the query fails, with about two seconds
        // of sleep at most over 100 turns.
        if (!run(admin,
                 u"SELECT count(*), count(pg_catalog.pg_terminate_backend(pid)) FROM pg_catalog.pg_stat_activity "
                 "WHERE usename OPERATOR(pg_catalog.=) ?::pg_catalog.name"_s,
                 {login}, nullptr, &left)
            || !left.next() || left.value(0).toInt() == 0)
            break;
        QThread::msleep(20);
    }
}

// Each round starts anew with the existence check, the shutdown and the list of databases, since
// the role may have gained objects or another process may have dropped it. A failed catalogue
// query ends the rounds at once.
bool RemoveLogin(const QSqlDatabase &admin, const QString &login, QString *why)
{
    QSqlError err;
    for (int round = 0; round < kRemovalRounds; ++round) {
        bool exists = true;
        if (!roleExists(admin, login, &exists, &err))
            break;
        if (!exists)
            return true;
        DisableLogin(admin, login);
        // What it owns or was granted in any database: there first, as DROP
        // ROLE refuses a role that anything still names.
        QSqlQuery q;
        QStringList databases;
        if (!run(admin,
                 u"SELECT DISTINCT d.datname::pg_catalog.text FROM pg_catalog.pg_shdepend s "
                 "JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) s.dbid "
                 "JOIN pg_catalog.pg_authid a ON a.oid OPERATOR(pg_catalog.=) s.refobjid "
                 "WHERE s.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_authid'::pg_catalog.regclass "
                 "AND a.rolname OPERATOR(pg_catalog.=) ?::pg_catalog.name AND d.datallowconn"_s,
                 {login}, &err, &q))
            break;
        while (q.next())
            databases << q.value(0).toString();
        bool cleared = true;
        // runIn stands before "&& cleared" so that it runs for each database even after one has
        // failed. With the operands swapped, a first failure would skip the rest of the round.
        for (const QString &database : std::as_const(databases))
            cleared = runIn(admin, database, u"DROP OWNED BY "_s + Pg::quoteIdent(login), &err) && cleared;
        // Here too: its rights on databases themselves go from any of them.
        cleared = run(admin, u"DROP OWNED BY "_s + Pg::quoteIdent(login), {}, &err) && cleared;
        if (cleared && run(admin, u"DROP ROLE IF EXISTS "_s + Pg::quoteIdent(login), {}, &err))
            return true;
        // The pause grows with the round: 100, 200, then 300 ms, giving locks and ending sessions
        // time to go.
        QThread::msleep(100 * (round + 1));
    }
    if (why)
        *why = u"the login %1 could not be removed: %2"_s.arg(login, describe(err));
    return false;
}

// One login that cannot go does not stop the sweep, but the result is then -1 even if others were
// removed; the log lists both. *error keeps the last failure.
int RemoveLeftoverOperationLogins(const QSqlDatabase &central, QStringList *log, QString *error)
{
    struct Login
    {
        QString name;
        bool reader;
        // Matters only for reader logins. One without an expiry counts as expired, through the
        // COALESCE in the query.
        bool expired;
    };
    QList<Login> logins;
    {
        QSqlQuery q;
        QSqlError err;
        // A login the journal still names keeps its name until its rights
        // are revoked by it.
        if (!run(central,
                 u"SELECT a.rolname::pg_catalog.text, a.rolname OPERATOR(pg_catalog.~~) 'varskad\\_reader\\_%', "
                 "COALESCE(a.rolvaliduntil OPERATOR(pg_catalog.<) pg_catalog.now(), true) "
                 "FROM pg_catalog.pg_authid a "
                 "WHERE (a.rolname OPERATOR(pg_catalog.~~) 'varskad\\_op\\_%' "
                 "OR a.rolname OPERATOR(pg_catalog.~~) 'varskad\\_reader\\_%') "
                 "AND NOT EXISTS (SELECT 1 FROM msdb.link_grant g WHERE g.state OPERATOR(pg_catalog.=) 'granted' "
                 "AND g.role_name::pg_catalog.text OPERATOR(pg_catalog.=) a.rolname::pg_catalog.text) "
                 "ORDER BY 1"_s,
                 {}, &err, &q)) {
            if (error)
                *error = describe(err);
            return -1;
        }
        while (q.next())
            logins.append({q.value(0).toString(), q.value(1).toBool(), q.value(2).toBool()});
    }
    static const QRegularExpression keyed(u"^varskad_op_(\\d+)_"_s);
    int removed = 0;
    bool ok = true;
    for (const Login &login : std::as_const(logins)) {
        qint64 key = 0;
        if (login.reader) {
            // A reader of an older version: no lock; its validity tells.
            if (!login.expired)
                continue;
        } else {
            const QRegularExpressionMatch m = keyed.match(login.name);
            // "varskad_op_482_ab" gives 482. A name without digits gives 0, and so does a number
            // too large for toLongLong; both are skipped, as is a key above the integer range,
            // since no lock could vouch for them.
            key = m.hasMatch() ? m.captured(1).toLongLong() : 0;
            if (key <= 0 || key > std::numeric_limits<int>::max() || !tryLoginLock(central, key))
                continue;
        }
        QString why;
        if (RemoveLogin(central, login.name, &why)) {
            ++removed;
            if (log)
                log->append(u"removed the login %1 of an operation that did not end"_s.arg(login.name));
        } else {
            ok = false;
            if (log)
                log->append(why);
            if (error)
                *error = why;
        }
        // The lock was held throughout the removal, which keeps a second sweep off the same login.
        // Readers have key 0 and took none.
        if (key != 0)
            unlockLogin(central, key);
    }
    return ok ? removed : -1;
}

QStringList KeptRoles()
{
    return {u"zolta_link"_s, u"varskad_restore"_s, u"varskad_link"_s};
}

// Stops at the first role that fails: roles before it stay cleared, those after it are not looked
// at. A role missing from the server gives no rows and is passed over.
int ClearKeptRoles(const QSqlDatabase &admin, QStringList *log, QString *error)
{
    int changed = 0;
    for (const QString &role : KeptRoles()) {
        QSqlQuery q;
        QSqlError err;
        if (!run(admin,
                 u"SELECT a.rolpassword IS NOT NULL, s.setdatabase OPERATOR(pg_catalog.=) 0, "
                 "COALESCE(d.datname::pg_catalog.text, '') "
                 "FROM pg_catalog.pg_authid a "
                 "LEFT JOIN pg_catalog.pg_db_role_setting s ON s.setrole OPERATOR(pg_catalog.=) a.oid "
                 "LEFT JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) s.setdatabase "
                 "WHERE a.rolname OPERATOR(pg_catalog.=) ?::pg_catalog.name"_s,
                 {role}, &err, &q)) {
            if (error)
                *error = describe(err);
            return -1;
        }
        bool password = false;
        bool ownSettings = false;
        QStringList databases;
        // The left joins give one row for each scope with settings: a role with its own settings
        // and settings in two databases comes back three times, with the same password flag.
        // Without settings there is a single row whose setdatabase is null.
        while (q.next()) {
            password = q.value(0).toBool();
            if (q.value(1).isNull())
                continue;
            if (q.value(1).toBool())
                ownSettings = true;
            else if (!q.value(2).toString().isEmpty())
                databases << q.value(2).toString();
        }
        if (!password && !ownSettings && databases.isEmpty())
            continue;
        const QString quoted = Pg::quoteIdent(role);
        // The statements form a chain: after the first failure the rest are skipped, so err still
        // names the one that failed.
        bool ok = !password || run(admin, u"ALTER ROLE %1 PASSWORD NULL"_s.arg(quoted), {}, &err);
        ok = ok && (!ownSettings || run(admin, u"ALTER ROLE %1 RESET ALL"_s.arg(quoted), {}, &err));
        for (const QString &database : std::as_const(databases))
            ok = ok && run(admin, u"ALTER ROLE %1 IN DATABASE %2 RESET ALL"_s.arg(quoted, Pg::quoteIdent(database)),
                           {}, &err);
        if (!ok) {
            if (error)
                *error = u"the role %1 keeps what someone gave it: %2"_s.arg(role, describe(err));
            return -1;
        }
        ++changed;
        if (log)
            log->append(u"the role %1 had%2%3; taken away"_s.arg(
                role, password ? u" a password"_s : QString(),
                ownSettings || !databases.isEmpty() ? u" settings"_s : QString()));
    }
    return changed;
}

// Loopback IPv4 wins over IPv6 whatever the order of the list: "::, localhost" gives 127.0.0.1. A
// server that listens on neither loopback nor a wildcard gets the first address it lists.
QString LinkHost(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q;
    QSqlError err;
    if (!run(db, u"SELECT pg_catalog.current_setting('listen_addresses')"_s, {}, &err, &q) || !q.next()) {
        if (error)
            *error = describe(err);
        return QString();
    }
    QStringList addresses;
    for (const QString &address : q.value(0).toString().split(u',', Qt::SkipEmptyParts))
        addresses << address.trimmed().toLower();
    static const QStringList v4 = {u"*"_s, u"0.0.0.0"_s, u"localhost"_s, u"127.0.0.1"_s};
    static const QStringList v6 = {u"::"_s, u"::1"_s};
    for (const QString &address : std::as_const(addresses)) {
        if (v4.contains(address))
            return u"127.0.0.1"_s;
    }
    for (const QString &address : std::as_const(addresses)) {
        if (v6.contains(address))
            return u"::1"_s;
    }
    if (!addresses.isEmpty())
        return addresses.constFirst();
    if (error)
        *error = u"سرور PostgreSQL روي هيچ نشاني TCP منتظر اتصال نيست (listen_addresses)؛ پيوند بين بانك هاي "
                 "اطلاعاتي به نشاني 127.0.0.1 نياز دارد."_s;
    return QString();
}

// An invalid login passes its error on and nothing is opened; m_connection then stays empty. The
// login must outlive the session, as removing it ends its sessions.
PeriodReader::PeriodReader(const ConnectionParams &params, const QString &database, const OperationLogin &login)
{
    static QAtomicInt counter;
    if (!login.isValid()) {
        m_error = login.error();
        return;
    }
    ConnectionParams p = params;
    p.database = database;
    p.login = login.name();
    p.password = login.password();
    p.periodDatabase = true;
    m_connection = u"varskad-reader-%1"_s.arg(counter.fetchAndAddRelaxed(1));
    QSqlError err;
    m_db = Pg::open(m_connection, p, &err);
    if (!m_db.isValid())
        m_error = describe(err);
}

PeriodReader::~PeriodReader()
{
    close();
}

// The member handle goes first, as Qt wants no QSqlDatabase copy alive when a connection is
// removed; copies taken through db() should be gone by then too. The emptied name makes a second
// call, such as the destructor's, harmless.
void PeriodReader::close()
{
    m_db = QSqlDatabase();
    if (!m_connection.isEmpty())
        Pg::close(m_connection);
    m_connection.clear();
}
