#pragma once

#include "platform/pgconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The periods window's second connection (CreateDBADOCommand):
// to CentralDB with the program's login, never inside a transaction, so the
// statements that create, drop or alter a period database run apart from the
// transaction that the central connection holds while a period is saved.
class PeriodsServer
{
public:
    PeriodsServer();
    ~PeriodsServer();
    PeriodsServer(const PeriodsServer &) = delete;
    PeriodsServer &operator=(const PeriodsServer &) = delete;

    // Opens the connection and reads the server's version. false and *error
    // when the server cannot be reached.
    bool open(const ConnectionParams &params, QString *error = nullptr);
    void close();
    bool isOpen() const;

    QSqlDatabase connection() const;
    ConnectionParams params() const { return m_params; }
    // The server's major version times ten (150 for PostgreSQL 15).
    int ServerVersion() const { return m_serverVersion; }

    bool databaseExists(const QString &database, QSqlError *error = nullptr) const;
    // The read-only option binds the database's new sessions.
    bool setReadOnly(const QString &database, bool readOnly, QSqlError *error = nullptr) const;
    // Whether the database's sessions start read-only.
    bool isReadOnly(const QString &database) const;
    // Without FORCE: another user's session in it makes it fail.
    bool dropDatabase(const QString &database, QSqlError *error = nullptr) const;
    // The folder of the database's tablespace; empty and *found false when
    // there is no such database.
    QString tablespaceLocation(const QString &database, bool *found, QSqlError *error = nullptr) const;

private:
    QString m_name;
    ConnectionParams m_params;
    int m_serverVersion = 0;
};
