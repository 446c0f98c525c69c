#pragma once

#include "platform/pgconnection.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class Clock;

// The server procedures of the suite: Db_Backup_Restore,
// Db_Backup_Restore_WithPassword and Db_ReIndex, with their parameters, flags
// and result codes, done by the program against PostgreSQL. Every call runs
// on a connection of its own to CentralDB (opened from the given parameters,
// never the central connection with its 1 ms lock time-out); the tools run
// as separate processes with the password in a private password file.
//
// Backup files are pg_dump custom-format archives. With a password they are
// wrapped in authenticated chunks (see backupcrypto.h); a plain archive is
// read by both procedures. The history of backups and restores is kept in
// schema msdb of CentralDB.

// @Flag of Db_Backup_Restore and Db_Backup_Restore_WithPassword.
enum class BackupRestoreFlag : int {
    Backup = 1,          // @SourceDBName into @BackupFileName, @DescriptionFile
    BackupHistory = 2,   // @SourceDBName, empty for all databases
    FileList = 4,        // @BackupFileName: the database held in the file
    RestoreReplace = 5,  // @DBName, @DestDBName, @DestFilePath, @BackupFileName
    RestoreHistory = 6,  // @SourceDBName, empty for all databases
    Restore = 7,         // as 5, without replacing a database of another name
};

// @Result of Db_Backup_Restore and Db_Backup_Restore_WithPassword.
namespace BackupResult {
inline constexpr int Done = 0;
// Removing the dependent log data failed: never arises on PostgreSQL.
inline constexpr int LogDataFailed = 1;
// Any other failure (server, tool, file system); the reply's message says why.
inline constexpr int Failed = 2;
// A parameter is missing, longer than its limit or not a valid name.
inline constexpr int BadParameter = 3;
// The backup file is unreadable: wrong password, damaged, not a backup.
inline constexpr int Unreadable = 4;
// Another session works in the database to restore (with flag 5).
inline constexpr int InUseReplace = 5;
// Flag 7: the existing database has another name than the one in the file.
inline constexpr int OtherDatabase = 6;
// Another session works in the database to restore (with flag 7).
inline constexpr int InUse = 7;
// The client tools are missing or older than the server.
inline constexpr int ToolMissing = 8;
// Stopped through the progress hook; nothing was left behind.
inline constexpr int Cancelled = 9;
} // namespace BackupResult

// Parameters by name, as the callers set them; a flag reads only its own.
// Values are never cut: one longer than its limit is refused (BadParameter).
struct BackupRestoreParams
{
    int Flag = 0;
    QString DescriptionFile;  // at most 255
    QString DBName;           // at most 30: the system's base name (restore)
    QString SourceDBName;     // at most 30 (63 bytes): database to back up or to list
    QString DestDBName;       // at most 30 (63 bytes): database to restore into
    QString DestFilePath;     // at most 150: folder of the restored database (its tablespace)
    QString BackupFileName;   // at most 150: a path on the machine that runs the program
};

inline constexpr int MaxDescriptionLength = 255;
inline constexpr int MaxDatabaseNameLength = 30;
inline constexpr int MaxPathLength = 150;
inline constexpr int MaxBackupPasswordLength = 20;

// Flag 2.
struct BackupHistoryRow
{
    QString database_name;
    QDateTime backup_start_date;
    QDateTime backup_finish_date;
    QString physical_device_name;
    qint64 backup_size = 0;
    QString description;
};

// Flag 6.
struct RestoreHistoryRow
{
    QString destination_database_name;
    QDateTime restore_date;
    QDateTime backup_start_date;
    QString physical_device_name;
    qint64 backup_size = 0;
    QString description;
};

// Flag 4: one row, the database the file holds.
struct BackupFileRow
{
    QString LogicalName;      // the database name recorded in the archive
    QString PhysicalName;     // the file
    QString Type = QStringLiteral("D");
    qint64 Size = 0;          // bytes of the file
    QDateTime BackupStartDate;  // when the archive was made (its header)
    bool Encrypted = false;
};

// Why a backup file was unreadable (@Result 4), so that the caller can say
// what to do about it.
enum class BackupFileProblem { None, CannotOpen, NotBackup, Password, Damaged };

struct BackupRestoreReply
{
    int Result = BackupResult::Failed;   // @Result
    int ReturnValue = 0;                 // @RETURN_VALUE: 0, or -1 when the call raised an error
    QString message;   // why it failed, for the message box and the log; never a secret
    QString sqlState;  // of the server error, when there was one
    QList<BackupHistoryRow> backups;     // flag 2
    QList<RestoreHistoryRow> restores;   // flag 6
    QList<BackupFileRow> files;          // flag 4
    BackupFileProblem fileProblem = BackupFileProblem::None; // with @Result 4
    bool ok() const { return Result == BackupResult::Done; }
};

// @Flag of Db_ReIndex.
enum class ReIndexFlag : int {
    Take = 1,      // refuse when another session is in the database
    Release = 2,   // end of the run
    Tables = 3,    // the ordinary tables of schema dbo, column "name"
    Table = 4,     // REINDEX one table
    Database = 5,  // refresh the statistics of the whole database (ANALYZE)
};

// @DBName and @DBTableName are PostgreSQL names: at most 63 bytes.
inline constexpr int MaxIdentifierBytes = 63;

struct ReIndexReply
{
    bool ok = false;      // false: the call raised an error (the window's failure)
    bool inUse = false;   // flag 1: another session is in the database
    int Result = 0;       // @Result, never read by the window
    QString message;
    QString sqlState;
    QStringList names;    // flag 3, in order
};

// Long work reports here. Returning false stops it: the tool is ended and
// what it had begun is removed, as after a failure.
struct ProcProgress
{
    QString step;         // what runs now, for the wait window's label
    qint64 done = 0;      // bytes of the backup file read or written so far
    qint64 total = -1;    // the file's size when known, else -1
    qint64 toolPid = 0;   // the running tool's process id, 0 between tools
};
using ProgressHook = std::function<bool(const ProcProgress &)>;

// The steps of a restore, in order. Tests stop a restore at one of them as if
// the program had died there, and then run RecoverInterruptedRestores.
enum class RestoreStep {
    JournalWritten,      // the journal's row is written, in the transaction that then takes its lock
    NewDatabaseCreated,  // the empty database exists under its working name
    DataRestored,        // pg_restore finished, links and settings carried over
    OldRenamedAside,     // the period's database was renamed aside
    NewInPlace,          // the restored database has the period's name
};
using RestoreStepHook = std::function<bool(RestoreStep)>;

// The step of a backup between the dump and its file's place. Tests stop or
// hold a backup there; false stops it as a failure (the hidden file goes).
enum class BackupStep {
    DumpWritten,  // pg_dump finished; the file is whole under its hidden name
};
using BackupStepHook = std::function<bool(BackupStep)>;

// Asked by a restore right before its swap, after the new database is
// complete; it may wait (for a safety backup running beside the restore).
// false cancels the restore: the new database goes, the old one stays.
using SwapGate = std::function<bool()>;

class ServerProcedures
{
public:
    // params: the server and login of the program (CentralDm->connectionParams());
    // its database is replaced by CentralDB. clock: for the history's dates
    // (SystemClock when null).
    explicit ServerProcedures(const ConnectionParams &params, const Clock *clock = nullptr);
    ~ServerProcedures();
    ServerProcedures(const ServerProcedures &) = delete;
    ServerProcedures &operator=(const ServerProcedures &) = delete;

    void setProgressHook(ProgressHook hook);
    void setRestoreStepHook(RestoreStepHook hook);
    void setBackupStepHook(BackupStepHook hook);
    void setSwapGate(SwapGate gate);
    // A restore's safety backup runs beside it from the start: its pg_dump
    // session carries a name of its own (setDumpApplicationName on the
    // backup's object), and the restore's look for other sessions in the
    // database it replaces passes sessions of that name by
    // (setSessionsBeside); the swap waits for the backup all the same.
    void setDumpApplicationName(const QString &name);
    void setSessionsBeside(const QString &name);
    // pg_dump runs at a lower priority than the program (a safety backup
    // that must not slow the restore beside it, which the user waits for).
    void setDumpLowPriority(bool low);

    // The two procedures. An empty password means a plain file; with a
    // password the file is encrypted, and both read a plain file too.
    BackupRestoreReply Db_Backup_Restore(const BackupRestoreParams &params);
    BackupRestoreReply Db_Backup_Restore_WithPassword(const BackupRestoreParams &params,
                                                      const QString &BackupPassword);

    // One step of the re-index run. Flag 1 keeps a connection to the database
    // for steps 5, 3 and 4; flag 2 closes it. Nothing is changed on the server
    // that a crash could leave behind.
    ReIndexReply Db_ReIndex(int Flag, const QString &DBName, const QString &DBTableName = QString());

    // The procedures' own connection, opened on first use; empty and *error
    // set when it cannot be opened.
    QSqlDatabase connection(QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Finishes or undoes the restores that a crash interrupted (as recorded in
// msdb before each swap) and removes half-restored databases and the
// tablespaces such restores made. Called at the start of the program.
// Returns the number of interrupted restores handled, or -1 and *error.
// *log (optional) receives one line per action.
int RecoverInterruptedRestores(const ConnectionParams &params, QStringList *log = nullptr,
                               QString *error = nullptr);
// The same over a connection the caller has open on CentralDB as a superuser
// (the program's own, right after it connects); the caller lets it wait for
// locks as long as a database's drop may need.
int RecoverInterruptedRestores(QSqlDatabase central, QStringList *log = nullptr, QString *error = nullptr);
// A query with a row while some restore's journal row is open and no
// session holds its lock (its restore has gone): what
// RecoverInterruptedRestores would act on.
QString InterruptedRestoresQuery();

// Logins made for one restore, carry-over or export whose program has gone
// are removed (their sessions ended, what they own or were granted anywhere
// dropped), and the roles the program keeps lose any password or setting
// that a period's code gave them. `central` as for RecoverInterruptedRestores.
// Returns how many logins and roles it changed, or -1 and *error.
int RemoveLeftoverLogins(QSqlDatabase central, QStringList *log = nullptr, QString *error = nullptr);
// What RemoveLeftoverLogins would act on, as a query that has a row when
// there is any (a superuser's session on CentralDB): a login whose
// operation holds its lock is live work, not a leftover.
QString LeftoverLoginsQuery();

// A restore that replaced a database returns before that database is
// dropped: the drop runs on a thread of its own (the next start's recovery
// finishes it when the program ends first). Waits until the drops this
// program started have ended.
void WaitForSetAsideDrops();

// The server connections monitor, over the views of schema master of CentralDB.
namespace ServerMonitor {

// The monitor's query (ServerQuery) with its field names, for the central
// connection: one row per server process, joined with the suite's users by
// computer name (Use10 = hostname), ordered by spid.
QString serverQueryText();

struct ProcessRow
{
    int spid = 0;
    int kpid = 0;
    QString UserName;
    QString loginame;
    qint64 dbid = 0;
    QString dbname;
    qint64 uid = 0;
    QVariant cpu;          // not kept by PostgreSQL: null
    QVariant physical_io;  // not kept by PostgreSQL: null
    QVariant memusage;     // not kept by PostgreSQL: null
    QDateTime login_time;
    QDateTime last_batch;
    int open_tran = 0;
    QString status;        // the session's state, or the kind of background process
    QString hostname;      // client host name, else (local) this server's name, else address, else program
    QString program_name;
    QString hostprocess;
    QString cmd;           // first keyword of the running statement, never its text
    QString nt_domain;
    QString nt_username;
    QString net_address;
    QString net_library;   // "TCP/IP" or "Unix socket"
    int request_id = 0;
    QString client_net_address;
    QVariant client_tcp_port;
    bool ownSession = false;  // the session of the connection that read the list
};

// Runs serverQueryText() on db; false and *error on failure.
bool list(const QSqlDatabase &db, QList<ProcessRow> *rows, QString *error = nullptr);

enum class KillResult {
    Ended,        // pg_terminate_backend returned true
    OwnSession,   // refused: the session of db itself
    NotEnded,     // pg_terminate_backend returned false (gone, not a backend, or no end in time)
    Error,        // the statement failed; *error says why
};
// Ends server process spid (the monitor's "Kill"), on db.
KillResult kill(const QSqlDatabase &db, qint64 spid, QString *error = nullptr);

} // namespace ServerMonitor
