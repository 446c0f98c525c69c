/*
 * Opens and closes named QPSQL connections, builds quoted pieces of SQL and connection strings,
 * and asks libpq about a session's state. A server line goes through ServerAddress::parse into
 * ConnectionParams, and open() refuses it unless it was marked valid. The functions that need
 * libpq itself borrow the driver's connection through handle(), and each has its own answer for
 * when that gives null.
 */
#include "platform/pgconnection.h"
#include "platform/pglocks.h"
#include "platform/hostname.h"
#include "platform/pgtools.h"

#include <QSqlDriver>
#include <QRegularExpression>
#include <QSqlQuery>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

ServerAddress ServerAddress::parse(const QString &line)
{
    // valid stays false until the last step, so each early return hands back an unusable address.
    // "db1\5433" gives host db1 and port 5433; "db1\0" comes back invalid, with machine filled in
    // and the port still 5432.
    ServerAddress address;
    const QString text = line.trimmed();
    if (text.isEmpty())
        return address;
    const qsizetype slash = text.indexOf(u'\\');
    address.machine = slash < 0 ? text : text.left(slash);
    const QString machine = address.machine.trimmed();
    if (slash >= 0) {
        bool ok = false;
        const int port = text.mid(slash + 1).trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return address;
        address.port = port;
    }
    if (machine.isEmpty())
        return address;
    // With "." the host stays empty, so open() sets no host name and libpq uses its default
    // socket.
    address.host = machine == u"."_s ? QString() : machine;
    address.valid = true;
    return address;
}

bool ServerAddress::isThisComputer(const QString &localHostName) const
{
    const QString name = machine.trimmed();
    if (name == u"."_s || name.startsWith(u'/') || name.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (const IpAddress ip = ParseIpAddress(name); ip.valid)
        return ip.isLoopback();
    const auto firstLabel = [](const QString &host) {
        return host.trimmed().section(u'.', 0, 0).toLower();
    };
    // "SRV1.example.org" and "srv1.local" both shorten to "srv1" and match. Without a local host
    // name there is nothing to compare, so the answer is false.
    return !localHostName.trimmed().isEmpty() && firstLabel(name) == firstLabel(localHostName);
}

namespace Pg {

bool execBound(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return q.exec(sql);
    // The values are bound by position, so their order must be that of the placeholders in sql.
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

QSqlDatabase open(const QString &connectionName, const ConnectionParams &params, QSqlError *error)
{
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connectionName);
    if (!params.server.valid) {
        if (error)
            *error = QSqlError(u"no server name"_s, {}, QSqlError::ConnectionError);
        // db must let go of the connection before removeDatabase(), or Qt warns that it is still
        // in use. The failed open below does the same, after copying lastError() out of db.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return QSqlDatabase();
    }
    if (!params.server.host.isEmpty())
        db.setHostName(params.server.host);
    db.setPort(params.server.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.login);
    db.setPassword(params.password);
    QString options = u"connect_timeout=%1;application_name=%2"_s.arg(params.connectTimeoutSeconds)
                          .arg(params.applicationName);
    // A server (or one posing as it) that asks for the password in clear
    // does not get it, where the client library can refuse that (libpq 16
    // and later; older ones reject the option itself).
    if (PQlibVersion() >= 160000)
        options += u";require_auth=!password"_s;
    // Semicolons separate the driver's options. The pinned path contains a space, which its single
    // quotes keep inside one option.
    if (params.periodDatabase)
        options += u';' + pinnedSearchPathOption();
    db.setConnectOptions(options);
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return QSqlDatabase();
    }
    return db;
}

QString pinnedSearchPathOption()
{
    // As the server's own options: it outranks any setting of the database or role.
    return u"options='-c search_path=pg_catalog,pg_temp'"_s;
}

void close(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The false keeps Qt from opening a closed connection just to close it. The block ends
        // db's life before removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString advisoryLockHeld(int lockClass, const QString &keyExpr)
{
    // A two-key advisory lock shows in pg_locks with the first key in classid, the second in objid
    // and objsubid 2. Names and operators are qualified so that the search path cannot change
    // their meaning. keyExpr is inserted as SQL, unquoted, and last, so a % in it is not taken for
    // a placeholder.
    return u"EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype OPERATOR(pg_catalog.=) 'advisory' "
           "AND l.granted AND l.database OPERATOR(pg_catalog.=) (SELECT d.oid FROM pg_catalog.pg_database d "
           "WHERE d.datname OPERATOR(pg_catalog.=) pg_catalog.current_database()) "
           "AND l.classid OPERATOR(pg_catalog.=) %1::pg_catalog.oid "
           "AND l.objid OPERATOR(pg_catalog.=) (%2)::pg_catalog.int8::pg_catalog.oid "
           "AND l.objsubid OPERATOR(pg_catalog.=) 2)"_s.arg(lockClass).arg(keyExpr);
}

QString quoteIdent(const QString &identifier)
{
    QString quoted = identifier;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString quoteLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}

QString quoteConnValue(const QString &value)
{
    QString quoted = value;
    // Backslashes go first: in the other order the backslash put before a quote would itself be
    // doubled. The value it's becomes 'it\'s'.
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'\'', u"\\'"_s);
    return u'\'' + quoted + u'\'';
}

bool loginRefused(const QString &connectError)
{
    // A message that the database does not exist is not matched: only a missing role counts as a
    // refused login.
    static const QRegularExpression refused(
        u"authentication failed for user|no pg_hba\\.conf entry|role \".*\" does not exist|no password supplied"_s,
        QRegularExpression::CaseInsensitiveOption);
    return refused.match(connectError).hasMatch();
}

QString sqlState(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // An SQLSTATE has exactly five characters; a code of another length is treated as none.
    return code.size() == 5 ? code : QString();
}

static PGconn *handle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver registers the handle under the struct's own name.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, hence the one dereference. The connection still
    // belongs to the driver: callers must not finish it, nor keep it after db is closed.
    return *static_cast<PGconn *const *>(v.data());
}

TxStatus transactionStatus(const QSqlDatabase &db)
{
    PGconn *conn = handle(db);
    if (!conn)
        return TxStatus::Unknown;
    switch (PQtransactionStatus(conn)) {
    case PQTRANS_IDLE: return TxStatus::Idle;
    case PQTRANS_ACTIVE: return TxStatus::Active;
    case PQTRANS_INTRANS: return TxStatus::InTransaction;
    case PQTRANS_INERROR: return TxStatus::InError;
    // libpq reports PQTRANS_UNKNOWN for a bad connection, so inTransaction() answers false for
    // one.
    default: return TxStatus::Unknown;
    }
}

int serverMajorVersion(const QSqlDatabase &db)
{
    // libpq gives 150004 for 15.4, and dividing by 10000 leaves 15. The query serves only when
    // there is no libpq handle.
    if (PGconn *conn = handle(db))
        return PQserverVersion(conn) / 10000;
    QSqlQuery q(db);
    if (q.exec(u"SHOW server_version_num"_s) && q.next())
        return q.value(0).toInt() / 10000;
    return 0;
}

QString encryptedPassword(const QSqlDatabase &db, const QString &role, const QString &password)
{
    PGconn *conn = handle(db);
    if (!conn)
        return QString();
    // The null algorithm makes libpq ask the server for its password_encryption, so this call runs
    // a query on the connection.
    char *verifier = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(), nullptr);
    if (!verifier)
        return QString();
    const QString text = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    return text;
}

bool answers(const QSqlDatabase &db)
{
    PGconn *conn = handle(db);
    // Inside a transaction the answer is false without asking the server, so false alone does not
    // prove a lost connection.
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    PGresult *result = PQexec(conn, "SELECT 1");
    const bool ok = result && PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    return ok;
}

} // namespace Pg
