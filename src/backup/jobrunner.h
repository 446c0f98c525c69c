#pragma once

#include "backup/jobschedule.h"
#include "platform/pgconnection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class ProcessRunner;
class QTimer;

// A server backup job as STRMakeJOB stored it in msdb.
struct AgentJob
{
    qint64 jobId = 0;
    QString name;
    bool enabled = true;
    int notifyLevelEmail = 0;    // 0 never, 1 on success, 2 on failure, 3 always
    QString emailAddress;
    int notifyLevelNetsend = 0;
    QString netsendAddress;
    bool hasSchedule = false;
    JobSchedule schedule;

    // Step 1: a full backup.
    QString database;
    QString backupFolder;
    QString extension;
    bool subFolder = false;
    std::optional<int> deleteAge, deleteUnit;   // unit 0 days, 1 weeks, 2 months
    QString reportFile;
    std::optional<int> reportAge, reportUnit;
    // Step 2: the program's "Zip_File" start; absent when the job has no such step.
    bool hasZipStep = false;
    int copyCode = 0;
    bool zip = false;
};

// The program's job agent: once a minute it evaluates every job's schedule
// and runs the jobs that became due, one after the other. A run backs the
// database up through the server procedures into the job's folder, verifies
// the file, removes the job's old backups, starts the program's own
// "Zip_File" mode by argument list, writes the report file, sends the
// notices and writes the history in msdb.
//
// A due time is taken by a row of msdb.sysjobactivity before the run starts,
// so a job runs at most once per due time, also across a restart. Due times
// missed while the runner was not running are not made up, except those of
// the minute before it started. While a run goes on, its session holds a
// server lock of the job; each step is recorded when it ends, over a
// connection that answers (a server that restarts is waited for, bounded).
// What a server away for longer cannot take is kept, in order, and handed
// over at the next minutes, before anything else: a run that ended is never
// taken for one cut short. A run whose runner has gone (killed, or the
// machine down) is closed at the runner's next start: its outcome is recorded
// as failed and it runs again.
class JobRunner : public QObject
{
    Q_OBJECT

public:
    // appPath: the program's folder (installation settings; the working folder
    // of the "Zip_File" start); programPath: the program itself.
    JobRunner(const ConnectionParams &params, const QString &appPath, const QString &programPath,
              const Clock &clock, ProcessRunner &runner, QObject *parent = nullptr);
    ~JobRunner() override;

    // The enabled jobs with their steps and schedules; empty and *error on failure.
    QList<AgentJob> readJobs(QString *error = nullptr);

    // One evaluation at the clock's time: runs each job with a due time after
    // the previous evaluation (at the first, a minute before) and not yet
    // taken; a job that missed several runs runs once, for the latest.
    // Returns the number of runs started.
    int tick();

    struct RunOutcome
    {
        bool ran = false;         // false: the due time was already taken, or no connection
        bool succeeded = false;
        QString backupFile;       // the file the backup step wrote
        QString message;          // what went wrong, for the history and the notices
    };
    // Runs one job for one due time, unless that due time was already taken.
    RunOutcome runJob(const AgentJob &job, const QDateTime &due);

    // Closes the runs that were left open by a runner that has gone: each gets
    // a failed outcome in the history and runs again for its due time. A run
    // whose runner holds the job's lock, one that ended meanwhile, and one of
    // this runner whose end is kept for the server are not touched.
    // Returns the number of runs closed; the first tick does it too.
    int recoverOpenRuns();

    // Evaluates now and then at every minute of the clock until the object is
    // destroyed.
    void start();

    // How long a run waits for a server that went away before it goes on
    // and keeps its records for the next minutes.
    static constexpr int kDefaultServerWaitMs = 120000;
    void setServerWait(int ms);
    // Records of ended runs (history rows, the end of the run) that the
    // server has not taken yet; each tick hands them over first.
    int keptRecords() const;
    // Hands them over now; false while some are still kept.
    bool deliverKeptRecords();

    QDateTime lastEvaluation() const { return m_lastEvaluation; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QDateTime m_lastEvaluation;
    bool m_recovered = false;
    QTimer *m_timer = nullptr;
    void armTimer();
    RunOutcome execute(const AgentJob &job, const QDateTime &due, const QDateTime &started);
};
