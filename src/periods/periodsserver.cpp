/*
 * Keeps one named connection to CentralDB and uses it to look up, lock, unlock and drop period
 * databases. Qt's registry owns the connection; the object stores just its name and fetches the
 * handle again for each statement. A successful open must come before the queries.
 */
#include "periods/periodsserver.h"

#include "periods/periodtablespace.h"

#include <QAtomicInt>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

PeriodsServer::PeriodsServer()
{
    static QAtomicInt counter;
    // Qt replaces a connection when its name is added again, so the counter gives every object its
    // own name, starting at -0.
    m_name = u"CreateDBADOCommand-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

PeriodsServer::~PeriodsServer()
{
    close();
}

bool PeriodsServer::open(const ConnectionParams &params, QString *error)
{
    close();
    m_params = params;
    // Whatever database the caller's parameters name is overridden here.
    m_params.database = u"CentralDB"_s;
    QSqlError err;
    QSqlDatabase db = Pg::open(m_name, m_params, &err);
    if (!db.isValid()) {
        if (error)
            *error = err.text();
        return false;
    }
    // Set on success only; close leaves it, so the last version read stays available.
    m_serverVersion = Pg::serverMajorVersion(db) * 10;
    return true;
}

void PeriodsServer::close()
{
    if (QSqlDatabase::contains(m_name))
        Pg::close(m_name);
}

bool PeriodsServer::isOpen() const
{
    return QSqlDatabase::contains(m_name) && connection().isOpen();
}

QSqlDatabase PeriodsServer::connection() const
{
    // Passing false stops Qt from opening a closed connection as a side effect, which isOpen
    // relies on.
    return QSqlDatabase::database(m_name, false);
}

bool PeriodsServer::databaseExists(const QString &database, QSqlError *error) const
{
    QSqlQuery q(connection());
    q.prepare(u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
    q.addBindValue(database);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    // False means absent or failed; only a filled *error tells them apart.
    return q.next();
}

bool PeriodsServer::setReadOnly(const QString &database, bool readOnly, QSqlError *error) const
{
    QSqlQuery q(connection());
    // An identifier cannot be a bound value, hence the quoting. RESET removes the database's own
    // setting, so the server default applies again.
    const QString sql = readOnly ? u"ALTER DATABASE %1 SET default_transaction_read_only = on"_s
                                 : u"ALTER DATABASE %1 RESET default_transaction_read_only"_s;
    if (!q.exec(sql.arg(Pg::quoteIdent(database)))) {
        if (error)
            *error = q.lastError();
        return false;
    }
    return true;
}

bool PeriodsServer::isReadOnly(const QString &database) const
{
    QSqlQuery q(connection());
    // Matches the exact text that setReadOnly stores; setrole = 0 leaves out settings made for
    // single roles.
    q.prepare(u"SELECT 1 FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase "
              "WHERE d.datname = ? AND s.setrole = 0 "
              "AND 'default_transaction_read_only=on' = ANY (s.setconfig)"_s);
    q.addBindValue(database);
    return q.exec() && q.next();
}

bool PeriodsServer::dropDatabase(const QString &database, QSqlError *error) const
{
    QSqlQuery q(connection());
    if (!q.exec(u"DROP DATABASE %1"_s.arg(Pg::quoteIdent(database)))) {
        if (error)
            *error = q.lastError();
        return false;
    }
    return true;
}

QString PeriodsServer::tablespaceLocation(const QString &database, bool *found, QSqlError *error) const
{
    return PeriodTablespace::locationOf(connection(), database, found, error);
}
