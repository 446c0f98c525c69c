#pragma once

// varskad-setup: prepares a PostgreSQL server for the program (CentralDB, the
// link role and its peer rule, the first administrator) and writes the
// program folder's ServerName.txt, Login.cfg and Config.cfg. The parts of
// the command share what is declared here.

#include "platform/pgconnection.h"

#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <postgresql/libpq-fe.h>

#include <cstdio>

class QCoreApplication;

namespace Setup {

using namespace Qt::StringLiterals;

enum ExitCode { Success = 0, UsageError = 1, ServerError = 2, FileError = 3 };

// Every step that cannot go on throws one of these; main prints it once.
struct Failure
{
    int exitCode;
    QString message;
};

[[noreturn]] inline void fail(int exitCode, const QString &message)
{
    throw Failure{exitCode, message};
}

inline void say(const QString &text)
{
    std::fputs(qUtf8Printable(text + u'\n'), stdout);
    std::fflush(stdout);
}

inline void warn(const QString &text)
{
    std::fputs(qUtf8Printable(u"varskad-setup: warning: "_s + text + u'\n'), stderr);
    std::fflush(stderr);
}

inline const QString CentralDbName = u"CentralDB"_s;
inline const QString LinkRole = u"zolta_link"_s;
inline const QString LinkMap = u"varskad_link"_s;
inline const QString ServerNameFile = u"ServerName.txt"_s;
inline const QString LoginCfgFile = u"Login.cfg"_s;
inline const QString ConfigCfgFile = u"Config.cfg"_s;

// Column widths of Users: longer texts would be refused by the server.
inline constexpr int LoginIdWidth = 30;     // Use09
inline constexpr int FamilyNameWidth = 50;  // Use02
inline constexpr int FirstNameWidth = 30;   // Use03
inline constexpr int EntryNameWidth = 40;   // Use05

// ---------------------------------------------------------------------------
// Options

enum class SecretSource { Terminal, Stdin, File, Generate };

struct SetupOptions
{
    QString serverLine;
    ServerAddress server;
    QString login;
    SecretSource passwordSource = SecretSource::Terminal;
    QString passwordFile;

    QString programFolder;
    QString outPutPath;   // empty: keep the file's value, else the default
    QString excelPath;

    QString adminLogin;
    QString adminFamilyName;
    QString adminFirstName;
    QString adminEntryName;
    SecretSource adminPasswordSource = SecretSource::Terminal;
    QString adminPasswordFile;
    bool grantFirstAdmin = false;
};

struct Secrets
{
    QString serverPassword;
    QString adminPassword;
    bool adminPasswordGenerated = false;
};

struct ConfigCfg
{
    QString outPutPath;
    QString excelPath;
};

// options.cpp
SetupOptions parseOptions(const QCoreApplication &app);
Secrets readSecrets(const SetupOptions &o);

// programfolder.cpp
QString serverNameTarget(const QDir &folder);
ConfigCfg writeConfigCfg(const QString &path, const SetupOptions &o, const QString &defaultFolder);
void writeServerName(const QString &path, const QString &serverLine);
// Writes varskad.ini with every key at the value the program uses when the key
// is missing, each under a comment that says what it does. An existing file
// is the installation's own and stays as it is: false then.
bool writeInstallSettings(const QString &path);
QDir checkProgramFolder(const QString &folder);

// A connection of the command; its statements end the command when refused.

class Connection
{
public:
    Connection(const QString &name, const SetupOptions &o, const Secrets &s, const QString &database)
        : m_name(name)
    {
        ConnectionParams params;
        params.server = o.server;
        params.login = o.login;
        params.password = s.serverPassword;
        params.database = database;
        params.applicationName = u"varskad-setup"_s;
        QSqlError error;
        m_db = Pg::open(name, params, &error);
        if (!m_db.isValid())
            m_error = error.text().trimmed();
    }
    ~Connection()
    {
        m_db = QSqlDatabase();
        Pg::close(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }

    // Runs a statement with bound values; a refusal ends the command.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}, const QString &doing = {}) const
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        bool ok = false;
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        if (!ok)
            fail(ServerError, u"the server refused %1: %2"_s.arg(doing.isEmpty() ? u"a statement"_s : doing,
                                                                  q.lastError().text().trimmed()));
        return q;
    }

    QVariant value(const QString &sql, const QVariantList &values = {}, const QString &doing = {}) const
    {
        QSqlQuery q = exec(sql, values, doing);
        return q.next() ? q.value(0) : QVariant();
    }

    // A whole script in one transaction. Through libpq itself: the driver
    // reports only the first statement's result of a multi-statement text.
    void runScript(const QByteArray &script, const QString &name) const
    {
        PGconn *conn = handle();
        if (!conn)
            fail(ServerError, u"no connection to run %1."_s.arg(name));
        auto run = [&](const char *sql) {
            PGresult *result = PQexec(conn, sql);
            const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
            const QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
            PQclear(result);
            const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
            return ok ? QString() : message;
        };
        QString error = run("BEGIN");
        if (error.isEmpty())
            error = run(script.constData());
        if (error.isEmpty() && PQtransactionStatus(conn) != PQTRANS_INTRANS)
            error = u"the script ended the transaction itself"_s;
        if (error.isEmpty())
            error = run("COMMIT");
        if (!error.isEmpty()) {
            if (PQtransactionStatus(conn) != PQTRANS_IDLE)
                run("ROLLBACK");
            fail(ServerError, u"the server refused the script %1 (nothing of it was kept): %2"_s.arg(name, error));
        }
    }

private:
    PGconn *handle() const
    {
        if (!isOpen() || !m_db.driver())
            return nullptr;
        const QVariant v = m_db.driver()->handle();
        // Qt names the type by the struct behind libpq's typedef.
        if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
            return nullptr;
        return *static_cast<PGconn *const *>(v.data());
    }

    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// server.cpp
void requireConnection(const Connection &c, const SetupOptions &o, const QString &database);
void checkSuperuser(const Connection &c, const SetupOptions &o);
void ensureLinkRole(const Connection &c);
bool ensureCentralDb(const Connection &c);
void applyCentralScripts(const Connection &central);
void checkExtensions(const Connection &c);

struct UserResult
{
    int code = 0;
    bool created = false;
};
UserResult ensureFirstUser(const Connection &central, const SetupOptions &o, const Secrets &s);
void reportUser(const UserResult &user, const SetupOptions &o, const Secrets &s);
void admitFirstAdministrator(const Connection &central, const UserResult &user, const SetupOptions &o);

// serverfiles.cpp
void configureLinkAuthentication(const Connection &c, const SetupOptions &o);

} // namespace Setup
