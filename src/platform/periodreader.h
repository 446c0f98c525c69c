#pragma once

#include "platform/pgconnection.h"

// A session that reads a period database under a login of its own: made for
// the one read with a random password, no attribute beyond LOGIN and the
// rights of one plain role (its member), and dropped afterwards. What the
// period defines (views, functions, operators, triggers) then runs with that
// role's rights, never with the server's administrator's: a superuser session
// cannot lend a lesser role safely, as the period's code could take the
// session's own identity back (RESET ROLE, SET SESSION AUTHORIZATION).
class PeriodReader
{
public:
    // admin: a superuser session that makes and later drops the login;
    // params: the program's server; the login reaches it by password.
    PeriodReader(const QSqlDatabase &admin, const ConnectionParams &params, const QString &database,
                 const QString &memberOf);
    ~PeriodReader();
    PeriodReader(const PeriodReader &) = delete;
    PeriodReader &operator=(const PeriodReader &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase db() const { return m_db; }
    QString error() const { return m_error; }
    QString login() const { return m_login; }

    // The names of these logins; one left by a program that died is dropped
    // by the next reader once its validity has run out.
    static QString loginPrefix();

private:
    QSqlDatabase m_admin;
    QSqlDatabase m_db;
    QString m_connection;
    QString m_login;
    QString m_error;
};
