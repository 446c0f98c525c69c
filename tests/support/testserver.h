#pragma once

#include "platform/pgconnection.h"

#include <QSqlDatabase>
#include <QString>

// A private PostgreSQL server for one test executable: a copy of the template
// cluster that the ctest fixture built, on a free port with its own socket
// folder. It uses the authentication rules of a real installation: the
// program's login needs its password on TCP.
class TestServer
{
public:
    // Starts the server on first use and stops it when the process ends.
    static TestServer &instance();

    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString socketDir() const { return m_socketDir; }
    QString dataDir() const { return m_root + QStringLiteral("/data"); }
    // The server's OS account (postgres when the tests run as root).
    QString osUser() const { return m_osUser; }
    // The program's superuser login and its password.
    QString login() const { return m_login; }
    QString password() const { return m_password; }
    // "127.0.0.1\port", the first line of ServerName.txt for this server.
    QString serverNameLine() const;
    ServerAddress address() const { return ServerAddress::parse(serverNameLine()); }
    ConnectionParams params(const QString &database = QStringLiteral("CentralDB")) const;

    // A connection of the test itself (TCP, program login), not the program's.
    QSqlDatabase connect(const QString &connectionName,
                         const QString &database = QStringLiteral("CentralDB")) const;
    // Runs SQL through psql as the program's login; false and the message on error.
    bool psql(const QString &database, const QString &sql, QString *output = nullptr) const;
    // psql's output of sql, trimmed; a failure is warned of and gives what
    // psql said.
    QString psqlText(const QString &database, const QString &sql) const;
    // A new folder under /tmp that the server's OS account owns (when the
    // tests run as root), as a tablespace's folder must be; empty and why
    // when it could not be made.
    QString makeServerFolder(const QString &prefix, QString *error) const;
    // Path of a client tool of the server's version (psql, pg_dump, ...).
    static QString pgTool(const QString &name);

    // Writes ServerName.txt, Login.cfg and Config.cfg of this server into a
    // program folder (Config.cfg points the outputs into the folder itself).
    bool writeProgramFolder(const QString &folder) const;

    // Counts the sessions opened from now on, per database, from the server's
    // log (log_connections is turned on for sessions that start afterwards).
    class ConnectionCount
    {
    public:
        // The number of sessions authorised in `database` since construction.
        int sessions(const QString &database) const;
        bool isValid() const { return m_offset >= 0; }
        QString error() const { return m_error; }

    private:
        friend class TestServer;
        QString m_log;
        qint64 m_offset = -1;
        QString m_error;
    };
    ConnectionCount countConnections() const;

    // Drops and re-creates CentralDB from the template's copy, for tests that
    // need a pristine catalogue.
    bool resetCentralDb();

    // Stops the server at once, as a crash or a power cut would, and starts
    // it again; every session is gone. false and error() when it did not come back.
    bool restartImmediately();
    // The two halves of a restart, for a test that needs the server down for
    // a while: stopped at once, and started again on the same port.
    bool stopImmediately();
    bool startAgain();

    void stop();
    ~TestServer();

private:
    TestServer();
    bool start();
    bool runAsServer(const QStringList &command, QString *output = nullptr) const;

    bool m_running = false;
    QString m_error;
    QString m_root;
    QString m_socketDir;
    QString m_osUser;
    QString m_login;
    QString m_password;
    int m_port = 0;
};

// Fails the current test function unless the server runs.
#define REQUIRE_TEST_SERVER()                                                                      \
    do {                                                                                           \
        if (!TestServer::instance().isRunning())                                                   \
            QFAIL(qPrintable(u"test server: "_s + TestServer::instance().error()));              \
    } while (false)
