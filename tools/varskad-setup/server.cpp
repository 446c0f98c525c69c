// varskad-setup: the server's roles, CentralDB and the first administrator.

#include "setup.h"

#include "base/configfiles.h"
#include "base/persiancalendar.h"
#include "users/firstadmin.h"

#include <QFile>

namespace Setup {

// Callers pass a connection they have just tried to open. On failure the message joins the server
// line, login and database with the connection's own error text.
void requireConnection(const Connection &c, const SetupOptions &o, const QString &database)
{
    if (!c.isOpen())
        fail(ServerError, u"cannot connect to the server \"%1\" as %2 (database %3): %4"_s.arg(
                              o.serverLine, o.login, database, c.error()));
}

void checkSuperuser(const Connection &c, const SetupOptions &o)
{
    // Asks about current_user, the role whose rights the session really has, not about the login
    // name in the options. A missing answer converts to false and is refused too.
    const bool super = c.value(u"SELECT rolsuper FROM pg_roles WHERE rolname = current_user"_s, {},
                               u"reading the login's rights"_s).toBool();
    if (!super)
        fail(ServerError, u"the login %1 is not a superuser of the server; the program's server login must be one "
                          "(it creates databases and ends other sessions)."_s.arg(o.login));
}

// The role the links connect as: it logs in only through the peer rule and
// holds no rights of its own. An existing role with anything more (an
// attribute, a membership such as pg_read_all_data) is refused: whoever gave
// it that meant something this command must not undo or keep. A password
// or a setting is taken away: the role never logs in by a password, and a
// setting (a time-out, a search path) would reach every link; a period's
// code that once ran as it may have put them there.
void ensureLinkRole(const Connection &c)
{
    // Reads pg_authid, which only superusers may read, because pg_roles masks the password column
    // and could not tell whether one is set. The subquery yields NULL for a role without
    // memberships, which becomes an empty string below.
    QSqlQuery q = c.exec(u"SELECT rolsuper, rolcreatedb, rolcreaterole, rolreplication, rolbypassrls, "
                         "rolpassword IS NOT NULL, rolcanlogin, "
                         "(SELECT string_agg(quote_ident(g.rolname), ', ' ORDER BY g.rolname) "
                         " FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid WHERE m.member = a.oid) "
                         "FROM pg_authid a WHERE rolname = ?"_s,
                         {LinkRole}, u"reading the role "_s + LinkRole);
    if (!q.next()) {
        // A new role needs none of the clean-up further down: it starts without a password,
        // memberships or settings, and the attributes not named here are off by default.
        q.finish();
        c.exec(u"CREATE ROLE "_s + Pg::quoteIdent(LinkRole) + u" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE"_s, {},
               u"creating the role "_s + LinkRole);
        say(u"role %1: created."_s.arg(LinkRole));
        return;
    }
    QStringList beyond;
    // The order must match the first five columns of the query, since the loop pairs them by
    // index: column 3 is rolreplication and gives "REPLICATION".
    const char *const attributes[] = {"SUPERUSER", "CREATEDB", "CREATEROLE", "REPLICATION", "BYPASSRLS"};
    for (int i = 0; i < 5; ++i) {
        if (q.value(i).toBool())
            beyond << QString::fromLatin1(attributes[i]);
    }
    // The remaining columns are copied out before finish(), after which the row can no longer be
    // read.
    const bool password = q.value(5).toBool();
    const bool canLogin = q.value(6).toBool();
    const QString memberships = q.value(7).toString();
    q.finish();
    // This refusal comes before the first ALTER ROLE, so a role that is turned down has not been
    // changed.
    if (!beyond.isEmpty() || !memberships.isEmpty()) {
        QStringList what;
        if (!beyond.isEmpty())
            what << u"the attributes %1"_s.arg(beyond.join(u", "_s));
        if (!memberships.isEmpty())
            what << u"membership of %1"_s.arg(memberships);
        fail(ServerError, u"the role %1 exists with %2. The links between the program's databases connect as this "
                          "role without a password, so it must be a plain login with no other rights: remove "
                          "them (ALTER ROLE %1 NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS; "
                          "REVOKE <role> FROM %1) or find out who gave them, then run this command "
                          "again."_s.arg(LinkRole, what.join(u" and "_s)));
    }
    const QString role = Pg::quoteIdent(LinkRole);
    if (password) {
        c.exec(u"ALTER ROLE "_s + role + u" PASSWORD NULL"_s, {}, u"taking the password of "_s + LinkRole);
        say(u"role %1: had a password; taken away (it logs in only by the server's own account)."_s.arg(LinkRole));
    }
    // A setdatabase of 0 marks settings that hold in every database. Such a row has no partner in
    // pg_database, which is why the join is a LEFT JOIN and the name falls back to an empty
    // string.
    QSqlQuery settings = c.exec(u"SELECT s.setdatabase = 0, COALESCE(d.datname::text, '') FROM pg_db_role_setting s "
                                "JOIN pg_roles r ON r.oid = s.setrole "
                                "LEFT JOIN pg_database d ON d.oid = s.setdatabase WHERE r.rolname = ?"_s,
                                {LinkRole}, u"reading the settings of "_s + LinkRole);
    // The statements are collected first and run after the query is finished, so the catalogue is
    // not changed while its rows are still being read. A role with general settings and some for
    // one database gives two statements, as RESET ALL without IN DATABASE leaves the latter alone.
    QStringList resets;
    while (settings.next()) {
        if (settings.value(0).toBool())
            resets << u"ALTER ROLE "_s + role + u" RESET ALL"_s;
        else if (!settings.value(1).toString().isEmpty())
            resets << u"ALTER ROLE "_s + role + u" IN DATABASE "_s + Pg::quoteIdent(settings.value(1).toString())
                          + u" RESET ALL"_s;
    }
    settings.finish();
    for (const QString &reset : std::as_const(resets))
        c.exec(reset, {}, u"taking the settings of "_s + LinkRole);
    if (!resets.isEmpty())
        say(u"role %1: had settings of its own; taken away."_s.arg(LinkRole));
    // Without LOGIN the server would turn the links away whatever its authentication rules say.
    if (!canLogin) {
        c.exec(u"ALTER ROLE "_s + Pg::quoteIdent(LinkRole) + u" LOGIN"_s, {}, u"letting the role "_s + LinkRole
               + u" log in"_s);
        say(u"role %1: existed without LOGIN; may log in now."_s.arg(LinkRole));
        return;
    }
    say(u"role %1: exists."_s.arg(LinkRole));
}

// Looks the database up by its exact name, case included; quoteIdent keeps that case when creating
// it. The caller learns from the result whether an existing database was found.
bool ensureCentralDb(const Connection &c)
{
    const bool exists = c.value(u"SELECT 1 FROM pg_database WHERE datname = ?"_s, {CentralDbName},
                                u"looking for CentralDB"_s).isValid();
    if (exists) {
        say(u"database %1: exists."_s.arg(CentralDbName));
        return false;
    }
    // Outside a transaction: CREATE DATABASE cannot run in one.
    QSqlQuery q(c.db());
    // The server allows an encoding other than the template's only when it copies template0, so
    // UTF8 works here whatever the cluster's default is.
    if (!q.exec(u"CREATE DATABASE "_s + Pg::quoteIdent(CentralDbName) + u" ENCODING 'UTF8' TEMPLATE template0"_s)) {
        // 42P04 is the server's code for a duplicate database. It can appear when another session
        // creates it between the lookup and this statement; the database is then there, which is
        // all the next steps need.
        if (Pg::sqlState(q.lastError()) != u"42P04"_s) // made meanwhile by someone else
            fail(ServerError, u"the server refused to create the database %1: %2"_s.arg(
                                  CentralDbName, q.lastError().text().trimmed()));
    }
    say(u"database %1: created."_s.arg(CentralDbName));
    return true;
}

// Runs the scripts built into the program, in the order of their names. It is meant to run on an
// existing database too, so each script must bear being applied again.
void applyCentralScripts(const Connection &central)
{
    const QDir dir(u":/sql/central"_s);
    // Names sort as text, not by number: "10_b.sql" would run before "2_a.sql". A script that
    // relies on another one must sort after it.
    const QStringList scripts = dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
    // An empty list would otherwise pass as success and leave the database without its tables.
    if (scripts.isEmpty())
        fail(ServerError, u"this build holds no catalogue scripts."_s);
    // "relation already exists, skipping" is expected on every later run.
    central.exec(u"SET client_min_messages = warning"_s);
    for (const QString &name : scripts) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            fail(ServerError, u"cannot read the built-in script %1."_s.arg(name));
        central.runScript(file.readAll(), name);
    }
    say(u"database %1: scripts applied (%2)."_s.arg(CentralDbName, scripts.join(u", "_s)));
}

// Only looks at what could be installed: the view lists extensions whose files are on the server,
// created in a database or not. A gap leads to a warning, and the setup goes on.
void checkExtensions(const Connection &c)
{
    QSqlQuery q = c.exec(u"SELECT name FROM pg_available_extensions WHERE name IN ('postgres_fdw', 'dblink')"_s, {},
                         u"listing the available extensions"_s);
    // Starts with both names and strikes out those the server reports. If only dblink comes back,
    // postgres_fdw remains and is named in the warning.
    QStringList missing = {u"postgres_fdw"_s, u"dblink"_s};
    while (q.next())
        missing.removeAll(q.value(0).toString());
    if (missing.isEmpty()) {
        say(u"extensions postgres_fdw and dblink: available."_s);
        return;
    }
    warn(u"the server lacks the extension(s) %1, which the links between the program's databases need: install "
         "the server's contrib modules on the server's machine (on Debian they come with the postgresql-NN "
         "package, elsewhere postgresql-contrib)."_s.arg(missing.join(u" and "_s)));
}


// ---------------------------------------------------------------------------
// The first administrator


UserResult ensureFirstUser(const Connection &central, const SetupOptions &o, const Secrets &s)
{
    // This handle refers to the same connection as central, so the statements sent through central
    // below belong to the transaction started here.
    QSqlDatabase db = central.db();
    if (!db.transaction())
        fail(ServerError, u"cannot start a transaction: "_s + db.lastError().text().trimmed());
    try {
        // One writer at a time, so that the next free code stays free.
        central.exec(u"LOCK TABLE Users IN SHARE ROW EXCLUSIVE MODE"_s, {}, u"locking Users"_s);
        // Runs after the lock, so no other session can add the login id between this check and the
        // insert. Letter case and trailing blanks are ignored: "Admin  " in the table matches
        // "admin".
        const QVariant existing = central.value(u"SELECT Use01 FROM Users WHERE lower(rtrim(Use09)) = lower(rtrim(?))"_s,
                                                {o.adminLogin}, u"looking for the login id"_s);
        if (existing.isValid()) {
            // Nothing was written; the rollback ends the transaction and with it the lock on
            // Users.
            db.rollback();
            return {existing.toInt(), false};
        }
        // An empty table gives code 1. Gaps are not reused: with the codes 1, 2 and 5 the next one
        // is 6. A highest code of 32767 is therefore refused below, even when lower codes are
        // free.
        const int code = central.value(u"SELECT COALESCE(MAX(Use01), 0) + 1 FROM Users"_s, {}, u"reading Users"_s).toInt();
        if (code > 32767)
            fail(ServerError, u"Users has no free code after its highest one."_s);
        // The sixth column takes the literal 1, so the seven columns have six bound values and the
        // last of them, the login id, goes to Use09. The password is stored as PasswordCode gives
        // it.
        central.exec(u"INSERT INTO Users (Use01, Use02, Use03, Use04, Use05, Use06, Use09) VALUES (?, ?, ?, ?, ?, 1, ?)"_s,
                     {code, o.adminFamilyName, o.adminFirstName, PasswordCode(s.adminPassword), o.adminEntryName,
                      o.adminLogin},
                     u"the new user"_s);
        if (!db.commit())
            fail(ServerError, u"the server refused the new user: "_s + db.lastError().text().trimmed());
        return {code, true};
    } catch (...) {
        // Whatever is thrown after the transaction began passes here, so the lock never outlives a
        // failure. The error itself goes on to the caller unchanged.
        db.rollback();
        throw;
    }
}

// Said at once: a generated password must not be lost to a later failure.
void reportUser(const UserResult &user, const SetupOptions &o, const Secrets &s)
{
    // An existing user keeps the old password, so none is shown for it.
    if (!user.created) {
        say(u"administrator %1: a user with this login id exists (user code %2); left as it is%3."_s.arg(
            o.adminLogin).arg(user.code).arg(s.adminPasswordGenerated ? u", and no password was generated"_s : QString()));
        return;
    }
    say(u"administrator %1: created with user code %2."_s.arg(o.adminLogin).arg(user.code));
    // Only a generated password is printed. One that was supplied is known to whoever supplied it
    // and stays out of the output.
    if (s.adminPasswordGenerated)
        say(u"administrator login id: %1\nadministrator password: %2\n(shown only this once; keep it safe)"_s.arg(
            o.adminLogin, s.adminPassword));
}

// The same grant as the first login's, so both write the same rows.
void admitFirstAdministrator(const Connection &central, const UserResult &user, const SetupOptions &o)
{
    QString error;
    // The switch has no default, so a compiler can warn when a new result is not handled. Finding
    // users already admitted is a normal outcome, for instance on a second run; only Failed leaves
    // the switch, and only then is the error text used.
    switch (GrantFirstAdmin(central.db(), user.code, 0, PersianToday(), &error)) {
    case FirstAdminResult::Granted:
        say(u"administrator %1: admitted to the program with the rights of the users and protection tools."_s.arg(
            o.adminLogin));
        return;
    case FirstAdminResult::AlreadyAdmitted:
        say(u"administrator %1: not admitted by this command, users are admitted to the program already."_s.arg(
            o.adminLogin));
        return;
    case FirstAdminResult::Failed:
        break;
    }
    fail(ServerError, u"the first administrator's rights could not be written: "_s + error);
}

} // namespace Setup
