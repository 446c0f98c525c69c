#pragma once

#include "platform/pgconnection.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <initializer_list>

class Messenger;

// The Persian message for an error that a window has no message of its own for.
QString DbErrorText(const QSqlError &error);
// The error of an UPDATE or DELETE that found its row gone.
QSqlError MissingRecordError();

// The program's one connection to CentralDB and the commands and queries that
// several windows share. Every window reads and writes through it.
class TCentralDm : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *ConnectionName = "CentralAdoConnection";

    explicit TCentralDm(Messenger &messenger, QObject *parent = nullptr);
    ~TCentralDm() override; // closes the connection

    QSqlDatabase CentralAdoConnection() const;
    Messenger &messenger() const { return m_messenger; }

    // Connects as CurUser's server login to the server of "ServerName.txt" in
    // CurUser.AppPath and sets the session up. On failure the message is shown
    // and lastConnectError() says why (for logs).
    bool ConnectCentralDb();
    bool ConnectCentralDb(const ConnectionParams &params);
    // True when the connection answers; else opens it again with the last
    // parameters, without a message (the unattended modes call it after a
    // server restart), sets the session up and runs the start-up recovery.
    // lastConnectError() says why it failed.
    bool EnsureConnected();
    // How many times the connection was opened: a change means a new session
    // (its locks and settings are not the old one's).
    int sessionSerial() const { return m_sessionSerial; }
    // St_SqlConfig: run by the caller after every successful connect.
    bool RunSqlConfig();
    // Finishes or undoes a restore that a crash interrupted, so nobody works on
    // a period whose database is half swapped, and removes what an unfinished
    // period creation or carry-over left. Run after every connect, over the
    // central connection: one query when no journal has an open row.
    void RecoverInterruptedWork();
    QString lastConnectError() const { return m_lastConnectError; }
    // Parameters of the current connection, for the windows that open a
    // connection of their own to the same server with the same login.
    ConnectionParams connectionParams() const { return m_params; }

    enum class LockResult { Locked, Busy, Missing };
    // Locks one row of a table that the editing windows lock (Users, UserSys,
    // UserTool, DUsers, Doreh) by its key values, in key order. Opens a
    // transaction when none is open. On failure the message is shown and the
    // transaction rolled back, so the caller's edit or delete does not start.
    LockResult LockRecord(const QString &table, std::initializer_list<int> keys);
    LockResult LockRecord(const QString &table, const QList<int> &keys);
    // The row as the lock read it, to reload a row that changed since listing.
    QSqlRecord lockedRow() const { return m_lockedRow; }

    // Commits the open transaction; false (after the message) when the server
    // refused it or the transaction had already failed.
    bool CommitADODataBase();
    void RollBackADODataBase();
    bool inTransaction() const;

    struct Lookup
    {
        bool found = false;
        QString name;
        QSqlRecord row; // the look-up's other columns (Use03, Dor04, Dor05 ...)
    };
    enum LookupKind { UserKind = 1, SystemKind = 2, MenuKind = 3, PeriodKind = 4 };
    Lookup LookupName(int kind, int key1, int key2 = 0) const;

    // Copy folders of an Agent job code (CBbackupAgentFiles.Cagf03).
    // *ok (optional) tells a failed query from an empty list; *error says why it failed.
    QStringList ADQCopAddressList(int code, bool *ok = nullptr, QString *error = nullptr) const;

    struct UserToolRow
    {
        int Utl01 = 0, Utl02 = 0, Utl03 = 0, Utl04 = 0;
        qint64 Utl05 = 0, Utl06 = 0, Utl07 = 0, Utl08 = 0; // null reads as 0
    };
    // The user's rows of system 100.
    QList<UserToolRow> UserToolTB(int userId, bool *ok = nullptr) const;

private:
    bool openSession(const ConnectionParams &params, QSqlError *error);

    Messenger &m_messenger;
    ConnectionParams m_params;
    QString m_lastConnectError;
    QSqlRecord m_lockedRow;
    int m_sessionSerial = 0;
};

// The program's data module, once created (null before the login or mode creates it).
extern TCentralDm *CentralDm;
