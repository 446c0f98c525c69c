#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

// Where the server is, from the first line of "ServerName.txt":
//   host | host\port | . (this computer, default socket) | /socket/folder[\port]
// The text before the first "\" is the server's machine.
struct ServerAddress
{
    QString host;      // host name, address or socket folder; empty for the default socket
    int port = 5432;
    bool valid = false;
    QString machine;   // the text before the first "\" as written

    static ServerAddress parse(const QString &serverNameLine);
    // True when the address names this computer (".", localhost, loopback, a
    // socket folder, or this host's own name compared by its first label).
    bool isThisComputer(const QString &localHostName) const;
};

struct ConnectionParams
{
    ServerAddress server;
    QString login;
    QString password;
    QString database;
    QString applicationName = QStringLiteral("varskad");
    int connectTimeoutSeconds = 10;
    // A period database is outside input (a restore brings its functions and
    // operators): the session's names then resolve in the catalogue alone.
    bool periodDatabase = false;
};

class QSqlQuery;

namespace Pg {

// Opens a QPSQL connection with the driver's separate settings, never a
// concatenated connection string. On failure the connection is removed and
// *error says why.
QSqlDatabase open(const QString &connectionName, const ConnectionParams &params, QSqlError *error);
void close(const QString &connectionName);

// The connect option of a session in a period database: pg_catalog first and
// pg_temp named last (unnamed it would be searched first), nothing of the
// database's own in between.
QString pinnedSearchPathOption();

// "name" with any " doubled.
QString quoteIdent(const QString &identifier);
// 'text' with any ' doubled (standard_conforming_strings is on).
QString quoteLiteral(const QString &text);
// A value quoted for a libpq connection string: 'x' with \ and ' escaped.
QString quoteConnValue(const QString &value);

// Runs sql on q with values bound in order. A statement without values runs
// unprepared: the driver prepares only what the server can prepare.
bool execBound(QSqlQuery &q, const QString &sql, const QVariantList &values);

// Whether a failed connection's message says that the server refused the
// login itself (a wrong password, a login it does not know or admits from
// nowhere): waiting for the server does not mend that. The client library
// gives no SQLSTATE for a refused connection, so the server's words decide;
// a server that words them in another language counts as not answering.
bool loginRefused(const QString &connectError);

// The SQLSTATE of an error, empty when the driver gave none.
QString sqlState(const QSqlError &error);

enum class TxStatus { Idle, Active, InTransaction, InError, Unknown };
TxStatus transactionStatus(const QSqlDatabase &db);
inline bool inTransaction(const QSqlDatabase &db)
{
    const TxStatus s = transactionStatus(db);
    return s == TxStatus::InTransaction || s == TxStatus::InError || s == TxStatus::Active;
}

// The server's major version (15 for 15.x), 0 when unknown.
int serverMajorVersion(const QSqlDatabase &db);

} // namespace Pg
