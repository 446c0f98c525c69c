#pragma once

#include "backup/backupmachine.h"
#include "backup/backupschedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class InstanceLock;
class ProcessRunner;
class QTimer;
class TCentralDm;

// The scheduled backup's engine, run by whatever instance evaluates the
// schedule (above all the resident one). It reads the task row and its
// databases and folders from CentralDB, decides with BackupSchedule, and runs
// the backups through the server procedures: per database a backup file, an
// optional zip archive, copies into further folders; failures go to an error
// file, an ErrorLog row and the notice command. All time comes from the clock.
class AutoBackupEngine : public QObject
{
    Q_OBJECT

public:
    // hourCheck and backupTimer: the main window's TMHourCheck (the poll of
    // the start time) and TIMBackup (starts a run); both may be null in tests.
    AutoBackupEngine(TCentralDm &dm, QString appPath, const Clock &clock, ProcessRunner &runner,
                     QTimer *hourCheck = nullptr, QTimer *backupTimer = nullptr,
                     QObject *parent = nullptr);
    ~AutoBackupEngine() override;

    // This computer's official host name (the server-machine test and the
    // record of the last run).
    void setHostName(const QString &name) { m_hostName = name; }
    QString hostName() const { return m_hostName; }
    // Called now and then during a run, so a window can keep painting.
    void setKeepAlive(std::function<void()> keepAlive) { m_keepAlive = std::move(keepAlive); }

    // Evaluates the schedule afresh: reads the task row, stops both timers
    // and, while the schedule is on for this machine, polls the start time
    // every second (also after today's runs, so tomorrow's start is met).
    void ScheduleAutoBackup();

    // One poll: re-reads the settings now and then and decides. Starts no run.
    // A lost connection to CentralDB (a server restart, a resident started
    // before the server) is opened again with a growing pause between
    // attempts, each logged; meanwhile nothing is decided.
    BackupSchedule::Decision tick();
    const BackupSchedule::Decision &decision() const { return m_decision; }
    bool closeAllowed() const { return m_decision.closeAllowed; }

    struct DatabaseOutcome
    {
        QString database;
        QString file;       // the backup file (the archive when zipped)
        bool ok = false;
        QString error;
        QString errorFile;  // written for the failure; empty without a path
        // The backup is made but its archive is not; ok stays true, the
        // copies take the backup file and errorFile tells why.
        QString zipError;
    };
    struct RunReport
    {
        bool ran = false;       // false: not due, or another instance runs one
        QString why;            // why it did not run
        QList<DatabaseOutcome> databases;
        QStringList problems;   // failures outside a database (clean-up, records)
        bool ok() const;
    };
    // One run (TIMBackup). With onlyWhenDue it runs only when a start of today
    // is met and has not run yet on this machine. Only one instance runs at a
    // time: a server lock shared by every instance decides. A start counts as
    // run once its run has ended; a run of this machine that was cut short
    // (the program killed, the machine down) is recorded as failed in the
    // error file and ErrorLog first, and its start, when still due, runs again.
    RunReport RunBackup(bool onlyWhenDue = true);

    // Removes backups older than the age of CBbm07/CBbm08 that carry this
    // engine's description, lie in a configured folder of their database and
    // bear its naming, never the newest existing one of a database; and, with
    // CBbm25, error files of ErrorLog older than CBbm26/CBbm27. Problems are
    // added to *problems.
    void DeleteOldBackups(const BackupMachineRow &row, QStringList *problems);

    // The notice texts, and the notice to every user of NetSend by the
    // installation's network-message command (Commands/NetSend: the computer
    // as its last argument, the text on standard input); without one the
    // notice is logged. False and *error at the first failure.
    QString successText(const QString &file) const;
    QString failureText(const QString &file, const QString &errorFile) const;
    // Added to the success text when the backup is made but its archive is not.
    QString zipFailureText(const QString &errorFile) const;
    bool NetSendAll(const QString &text, QString *error = nullptr);

    // The name of the lock that a run holds on this machine beside the
    // server's (InstanceLock::AccountWide): one per server, so that every
    // instance of this account that runs the schedule of that server meets
    // there, whatever its session. Asks the server once it is connected.
    QString runLockName();

    static QString description() { return QStringLiteral("ZOLTA AUTO BACKUP DESCRIPTION"); }
    static QString zipComment() { return QStringLiteral("ZOLTA AUTO BACKUP COMPRESS"); }

signals:
    void closeAllowedChanged(bool allowed);
    // The notification-area icon is wanted exactly when the schedule is on.
    void trayIconWanted(bool wanted);
    // After every run that took place.
    void runFinished(bool ok);

private:
    void reload();
    void setDecision(const BackupSchedule::Decision &decision);
    bool thisIsTheServer() const;
    QDateTime lastRun() const;
    QList<QDateTime> recordedStarts() const;
    bool recordRun(const QDateTime &when, const QDateTime &due);
    bool markPending(const QDateTime &when, const QString &database);
    // False when the pending start belongs to a live process of this machine
    // (a run in progress that lost its server lock to a restart).
    bool closeInterruptedRun(QString *why = nullptr);
    // Within a run, before each step: connected, with the run lock held by
    // the current session (taken again after a reconnect). False once the
    // claim is lost.
    bool claimHeld();
    // A run that lost its claim: what it finished and what it did not is
    // recorded, and its start is left to run again while due.
    void recordStoppedRun(const QDateTime &started, const QStringList &finished, const QStringList &left,
                          QStringList *problems);
    bool takeRunLock(QString *why);
    bool takeServerRunLock(QString *why);
    void releaseRunLock();
    bool connectionReady();
    // Waits for the server within a run; waitMs < 0: as long as it takes.
    bool connectionAnswers(int waitMs = 60000);
    // Sleeps on the clock's steady time, the window painting.
    void pause(int ms);
    // With cut: a backup that the server's going away failed is not
    // recorded; *cut is set and the caller makes it again.
    DatabaseOutcome backupDatabase(const BackupMachineRow &row, int databaseKey, const QString &database,
                                   const QStringList &folders, bool *cut = nullptr);
    QString writeErrorFile(const BackupMachineRow &row, const QString &database, const QString &stamp,
                           const QString &message, QStringList *problems);
    QString recordFailure(const BackupMachineRow &row, const QString &database, const QString &stamp,
                          const QString &message, QStringList *problems);

    TCentralDm &m_dm;
    QString m_appPath;
    const Clock &m_clock;
    ProcessRunner &m_runner;
    QTimer *m_hourCheck;
    QTimer *m_backupTimer;
    QString m_hostName;
    std::function<void()> m_keepAlive;
    std::optional<BackupMachineRow> m_row;
    QDateTime m_lastRun;
    QList<QDateTime> m_recordedStarts;
    QString m_runLockName;
    QDateTime m_loadedAt;
    BackupSchedule::Decision m_decision;
    bool m_running = false;
    bool m_holdsRunLock = false;
    std::unique_ptr<InstanceLock> m_localRunLock;
    // The server's lock was held by another instance after a reconnect.
    bool m_claimLost = false;
    int m_lockSession = 0;       // the session that holds the run lock
    bool m_scheduleOnConnect = false;
    // The pause before the next attempt to reach the server; 0 while connected.
    int m_connectPauseMs = 0;
    qint64 m_connectAtMs = 0;    // on the clock's steady time
};
