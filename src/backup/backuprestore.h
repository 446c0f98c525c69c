#pragma once

#include "backup/backupcatalog.h"
#include "platform/pgconnection.h"

#include <QObject>
#include <QList>
#include <QVariantList>
#include <QString>

#include <memory>
#include <optional>

struct BackupRestoreParams;
struct BackupRestoreReply;
enum class BackupFileProblem;
class Clock;
class Messenger;
class ProcessRunner;

// The manual backup and restore of one database: the checks of the backup and
// restore windows in their order, the safety backup before a restore, the
// check of the backup file, the reports and the suite's tools program after a
// restore. The work itself is done by the server procedures on a connection
// of their own.
class BackupRestore : public QObject
{
    Q_OBJECT

public:
    // appPath: the program's folder (installation settings, tools program).
    BackupRestore(const ConnectionParams &params, const QString &appPath, const Clock &clock,
                  Messenger &messenger, ProcessRunner &runner, QObject *parent = nullptr);
    ~BackupRestore() override;

    // What the window holds when its action runs.
    struct Choice
    {
        std::optional<BackupCatalog::System> system; // none: no system chosen
        std::optional<BackupCatalog::Period> period; // none: no period chosen
        QString fileName;
        QString description;      // backup only
        bool withPassword = false;
        QString password;
        QString passwordRepeat;   // backup only: the password typed again
        bool replace = false;     // restore: flag 5 instead of 7
        bool safetyBackup = true; // restore: back the period up first
    };

    // A check that stopped the action names the field to focus.
    enum class Focus { None, System, Period, FileName, PasswordRepeat };
    enum class Outcome { Stopped, Failed, Done };
    struct Result
    {
        Outcome outcome = Outcome::Stopped;
        Focus focus = Focus::None;
        int procResult = -1; // the last @Result seen, -1 when no call answered
    };

    // The file proposed for a period, from its backup folder and database name.
    QString proposedFileName(const BackupCatalog::Period &period) const;
    // The database a backup of this choice would read: Sys06 for the program's
    // own system, else the period's database.
    static QString sourceDatabase(const Choice &choice);

    Result backup(const Choice &choice);
    Result restore(const Choice &choice);

    // The lists of earlier backups (kind 0) and restores (kind 1).
    enum class HistoryKind { Backups = 0, Restores = 1 };
    struct HistoryColumn
    {
        QString field;
        QString title;
        int width = 0; // 0: hidden until asked for
    };
    static QList<HistoryColumn> historyColumns(HistoryKind kind);
    // @Flag 2 or 6 of the plain procedure; an empty name lists every database.
    // One value per column of historyColumns(); nullopt when the call failed.
    std::optional<QList<QVariantList>> history(HistoryKind kind, const QString &databaseName);

    // The last safety backup made by restore(), empty when none was made.
    QString lastSafetyBackup() const { return m_lastSafetyBackup; }

signals:
    // The window shows its copy-wait window around a backup or a restore, its
    // wait window around the check of the file and a wait window around the
    // start of the tools program.
    void copyWaitShown();
    void copyWaitHidden();
    void checkWaitShown();
    void checkWaitHidden();
    void toolsWaitShown();
    void toolsWaitHidden();
    // Long work reports now and then (from the thread that does it).
    void progress(const QString &step, qint64 done, qint64 total);
    // The work runs off the window's thread; the window takes no input while
    // it runs (its events, painting and timers go on).
    void busy(bool running);

private:
    Result check(const Choice &choice, bool periodAlwaysNeeded);
    int call(const Choice &choice, const BackupRestoreParams &params,
             BackupRestoreReply *reply = nullptr);
    void runToolsAfterRestore(const BackupCatalog::Period &period);
    // The message of a failed check or restore (@Result and why the file was unreadable).
    void showRestoreFailure(int procResult, BackupFileProblem problem, const QString &fileName,
                            bool encryptedFile);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_appPath;
    const Clock &m_clock;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    QString m_lastSafetyBackup;
};
