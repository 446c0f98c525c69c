#pragma once

#include "platform/pgconnection.h"

#include <QStringList>

// A login made for one operation that runs code a period defines (a
// carry-over, an export): a random name and password, no attribute beyond
// LOGIN, no membership of any role, and the rights the operation grants it
// by name. What the period defines (views, policies, functions, triggers)
// then runs as this login, never as a role that other operations or other
// periods share: whatever the period's code does to the role it runs as
// (a password, a setting) goes when the login is removed.
//
// The CentralDB session that makes it holds an advisory lock keyed by its
// name while it lives, so a login whose program died is known by the lock
// being free, and the next operation or the next start removes it.
class OperationLogin
{
public:
    // central: a superuser session on CentralDB; it makes the login, holds
    // its lock and removes it, so it must stay open until remove().
    explicit OperationLogin(const QSqlDatabase &central);
    ~OperationLogin();
    OperationLogin(const OperationLogin &) = delete;
    OperationLogin &operator=(const OperationLogin &) = delete;

    bool isValid() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }
    QString password() const { return m_password; }
    QString error() const { return m_error; }

    // Removes the login: it can no longer log in, its sessions are ended,
    // what it owns or was granted anywhere goes, then the role; retried.
    // false and *why when something is left (the next sweep takes it).
    bool remove(QString *why = nullptr);
    // Only shuts it: no login, no password, no setting, no session. For a
    // login whose grants are still recorded as open: the journal's recovery
    // revokes them by its name, and the next sweep removes it afterwards.
    void disable();

    static QString prefix();

private:
    QSqlDatabase m_central;
    QString m_name;
    QString m_password;
    QString m_error;
    qint64 m_key = 0;
};

// Removes one login for sure (see OperationLogin::remove); true when it is
// gone or was never there. `admin` is a superuser session on any database.
bool RemoveLogin(const QSqlDatabase &admin, const QString &login, QString *why = nullptr);
// No login, no password, no setting, no session left: what the role can
// still do after this needs no removal to be harmless.
void DisableLogin(const QSqlDatabase &admin, const QString &login);

// The advisory lock class of a living operation login (its key is the
// number in its name).
inline constexpr int OperationLoginLockClass = 0x564B4F4C;

// Operation logins whose program has gone (their lock is free) and that no
// open grant of the journal names, and readers' logins of older versions
// whose validity has run out: removed. `central` is a superuser session on
// CentralDB. Returns how many went, -1 and *error when one could not go.
int RemoveLeftoverOperationLogins(const QSqlDatabase &central, QStringList *log = nullptr, QString *error = nullptr);

// The roles the program keeps on a server: the link role, which logs in only
// by the server's peer rule, and the owner role of restored objects, which
// never logs in. Neither has a password or a setting of the program's.
QStringList KeptRoles();
// Takes from the kept roles any password and any setting (their own or for
// one database) that someone gave them. Returns how many roles it changed,
// -1 and *error when it could not.
int ClearKeptRoles(const QSqlDatabase &admin, QStringList *log = nullptr, QString *error = nullptr);

// The address at which a link from the server to itself logs in by
// password: the loopback address the server listens on (TCP, as the
// server's local socket admits only its own account). Empty and *error
// when the server listens on none.
QString LinkHost(const QSqlDatabase &db, QString *error);

// A session that reads a period database under an operation's login: what
// the period defines runs with that login's rights, never with the server's
// administrator's (a superuser session cannot lend a lesser role safely, as
// the period's code could take the session's own identity back).
class PeriodReader
{
public:
    // params: the program's server; the login reaches it by password.
    PeriodReader(const ConnectionParams &params, const QString &database, const OperationLogin &login);
    ~PeriodReader();
    PeriodReader(const PeriodReader &) = delete;
    PeriodReader &operator=(const PeriodReader &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase db() const { return m_db; }
    QString error() const { return m_error; }

    // Closes the session before its login is removed.
    void close();

private:
    QSqlDatabase m_db;
    QString m_connection;
    QString m_error;
};
