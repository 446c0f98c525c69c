#pragma once

#include "platform/pgconnection.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

class Messenger;
class PsqlRunner;

// What the creation shows while it runs: a caption, a line of information
// and a gauge of `maximum` steps. The window's implementation shows the
// progress window modally between start() and finish(); the base class only
// keeps the numbers.
class CreationProgress
{
public:
    virtual ~CreationProgress();

    virtual void start(const QString &caption, const QString &info, int maximum);
    virtual void setInfo(const QString &text);
    // Clamped to 0..maximum().
    virtual void setPosition(int position);
    virtual void finish();
    // Lets the windows paint while the creation waits.
    virtual void keepAlive() {}
    // Runs work that blocks on the server and returns when it has ended.
    // Here it runs at once on the calling thread; a window's progress runs
    // it on a thread of its own, keeps painting and takes no input
    // meanwhile. `work` reports through the progress it is given, and
    // touches neither windows nor the caller's connections.
    virtual void runAside(const std::function<void(CreationProgress &)> &work) { work(*this); }
    // Takes over another progress's numbers and text.
    void mirror(const CreationProgress &other);

    void advance() { setPosition(m_position + 1); }
    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    QString info() const { return m_info; }
    bool isRunning() const { return m_running; }

private:
    int m_position = 0;
    int m_maximum = 0;
    QString m_info;
    bool m_running = false;
};

// The carry-over of base data from an earlier period into the new database.
// The creation calls it (when a source period is chosen) after the scripts
// have built the new database and Gkind is filled, with the gauge at 9 of 26.
class CarryOver
{
public:
    virtual ~CarryOver();
    // system: the period's system; newDb: an open connection to the new
    // database (its databaseName() is the new name); oldDb: the source
    // period's database name; startDate: the new period's Dor04. false and
    // *error (the server's text) when it failed: the creation then fails.
    virtual bool TransferDorehData(int system, QSqlDatabase newDb, const QString &oldDb,
                                   const QString &startDate, CreationProgress &progress, QString *error) = 0;
};

// Carries nothing over.
class NoCarryOver final : public CarryOver
{
public:
    bool TransferDorehData(int, QSqlDatabase, const QString &, const QString &, CreationProgress &,
                           QString *) override
    {
        return true;
    }
};

// A server's or psql's failure text with its cause in Persian put first
// where it is one a user can act on (a full disk, a folder the server's
// account cannot write).
QString WithPersianCause(const QString &serverText);

// CreateDorehDataBase: builds a new period's database on the server.
//
// The tablespace of the folder (made when there is none) and CREATE DATABASE
// run on the window's second connection, which holds no transaction; the
// scripts run with psql; Gkind, the default Msath row, the carry-over and the
// link to CentralDB are written on a connection to the new database, closed
// before the creation returns. A failed creation removes what it made.
class TCreateNewDoreh
{
public:
    struct Request
    {
        int system = 0;
        QString database;   // Dor06
        QString baseName;   // Sys06 (logical file names; unused here)
        QString folder;     // Dor07
        QString startDate;  // Dor04
        bool carryOver = false;     // the carry-over box is ticked
        QString sourceDatabase;     // Dor06 of the chosen source period; empty when none
    };

    struct Settings
    {
        QString outputFolder;       // CurUser.OutPutPath: "Dr.sql" and "DrE.sql"
        int customerProfile = 0;
        QList<int> systems;         // every Systems row (SysQuery)
        int timeLimitSeconds = 0;   // of one psql run; 0 none
        QString clientRoot;         // where psql versions live; empty: the default
    };

    // serverDb: the second connection (to CentralDB, no transaction open);
    // params: its server and login, for psql and the new database.
    TCreateNewDoreh(QSqlDatabase serverDb, const ConnectionParams &params, Messenger &messenger,
                    CreationProgress &progress, CarryOver &carryOver);
    ~TCreateNewDoreh();

    void setSettings(const Settings &settings) { m_settings = settings; }

    // Builds the database. false after the failure's message was shown; what
    // this creation had made on the server is dropped again by then.
    // False on a failure, after one message: "ايجاد دوره جديد مقدور نمي
    // باشد." with the cause under it.
    bool CreateDorehDataBase(const Request &request);

    // Drops the database (after closing the program's own sessions in it)
    // and the tablespace this creation made; for a failure after it, such as
    // the family rows. Files "Dr.sql" and "DrE.sql" are removed too.
    void dropCreated();
    bool madeDatabase() const { return m_madeDatabase; }
    // The journal's row of the creation (0 when none): it stays open, and
    // its lock held, until the period's row commits. closeJournalIn marks it
    // done inside that transaction; releaseJournal lets go of the lock
    // afterwards (the destructor does too).
    qint64 journalId() const { return m_journal; }
    bool closeJournalIn(QSqlDatabase central, QSqlError *error = nullptr);
    void releaseJournal();
    bool madeTablespace() const { return !m_madeTablespace.isEmpty(); }
    QString tablespace() const { return m_tablespace; }

    // The application name of the creation's own sessions on the server.
    static QString sessionName();

    QString scriptFile() const;
    QString outputFile() const;

private:
    void report(const QString &cause);
    bool fail(const QString &message);
    // Both run aside (CreationProgress::runAside): no message, no window,
    // only their own connections. The failure's text, empty when none.
    QString runScripts(const Request &request, PsqlRunner &psql, CreationProgress &progress);
    QString finishInNewDatabase(const Request &request, CreationProgress &progress);
    void removeFiles();

    QSqlDatabase m_serverDb;
    ConnectionParams m_params;
    Messenger &m_messenger;
    CreationProgress &m_progress;
    CarryOver &m_carryOver;
    Settings m_settings;
    QString m_database;
    QString m_tablespace;
    QString m_madeTablespace;
    bool m_madeDatabase = false;
    qint64 m_journal = 0;
};
