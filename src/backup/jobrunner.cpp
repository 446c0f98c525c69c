#include "backup/jobrunner.h"

#include "backup/jobnotices.h"
#include "platform/clock.h"
#include "platform/controltext.h"
#include "platform/processrunner.h"
#include "platform/safefile.h"
#include "platform/serverprocedures.h"
#include "platform/strmakejob.h"
#include "platform/systemlog.h"
#include "platform/zip.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A job's name, and its database's wherever a message quotes them, reach the
// system log escaped as in reports: a line break in a name would forge a
// line of its own.
QString logged(const AgentJob &job, const QString &text)
{
    return ControlText::escapedQuoting(text, {job.name, job.database});
}

constexpr int kZipStepTimeoutMs = 4 * 3600 * 1000;
// The class of the server lock a run holds on its job (the job id is the key).
constexpr int kRunLockClass = 0x564B4A52; // "VKJR"

QString nextConnectionName()
{
    static QAtomicInt serial;
    return u"jobrunner-%1"_s.arg(serial.fetchAndAddRelaxed(1) + 1);
}

std::optional<int> optionalInt(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

// The oldest time a file of that age may have; unit 0 days, 1 weeks, 2 months.
QDateTime cutOff(const QDateTime &now, int age, int unit)
{
    switch (unit) {
    case 0:
        return now.addDays(-age);
    case 1:
        return now.addDays(-7 * qint64(age));
    default:
        return now.addMonths(-age);
    }
}

// A database name that can stand as a file and folder name inside the job's folder.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/')
           && !name.contains(QChar(0));
}

bool isInside(const QString &path, const QString &folder)
{
    const QString dir = QDir::cleanPath(QFileInfo(path).absolutePath());
    return dir == QDir::cleanPath(folder);
}

QString duration(qint64 seconds)
{
    return u"%1 hours, %2 minutes, %3 seconds"_s.arg(seconds / 3600).arg(seconds / 60 % 60).arg(seconds % 60);
}

bool wanted(int level, bool succeeded)
{
    return level == 3 || (succeeded ? level == 1 : level == 2);
}

} // namespace

struct JobRunner::Private
{
    Private(const ConnectionParams &p, const QString &app, const QString &program, const Clock &c,
            ProcessRunner &r)
        : params(p), appPath(app), programPath(program), clock(c), runner(r), procedures(p, &c),
          notices(app, r), connName(nextConnectionName())
    {
        params.database = u"CentralDB"_s;
    }
    ~Private() { Pg::close(connName); }

    ConnectionParams params;
    QString appPath;
    QString programPath;
    const Clock &clock;
    ProcessRunner &runner;
    ServerProcedures procedures;
    JobNotices notices;
    QString connName;

    // The job whose run this runner carries out now: its lock is taken again
    // whenever the connection is opened anew.
    std::optional<qint64> runningJob;
    // How long a run waits for a server that went away before it goes on
    // and leaves its records for the next minutes.
    int serverWaitMs = JobRunner::kDefaultServerWaitMs;

    // What a run has to tell msdb: a row of its history, or its end (the
    // activity row closed). Kept, oldest first, until the server takes it.
    struct RunRecord
    {
        qint64 jobId = 0;
        QString jobName, database;  // for the log
        QDateTime due;
        bool close = false;
        int step = 0;
        QString stepName;
        bool ok = false;
        QDateTime started;
        qint64 seconds = 0;
        QString message;
        QDateTime stopped;
    };
    QList<RunRecord> pending;
    bool isPending(qint64 jobId, const QDateTime &due) const;
    void keep(const RunRecord &record);
    // Hands the kept records of one run to the server, in one transaction
    // under the job's lock; with wait, a server that went away is waited for.
    bool deliver(qint64 jobId, const QDateTime &due, bool wait, QString *error);
    bool write(const QSqlDatabase &conn, const RunRecord &record, QString *error);

    QSqlDatabase db(QString *error);
    // db(), waiting for the server to come back (bounded).
    QSqlDatabase answeringDb(QString *error);
    bool lockJob(const QSqlDatabase &conn, qint64 jobId);
    // Whether a run of this due time was cut short before (and run again).
    bool cutBefore(const QSqlDatabase &conn, qint64 jobId, const QDateTime &due);
    void unlockJob(qint64 jobId);
    void closeActivity(const AgentJob &job, const QDateTime &due);
    bool claim(const AgentJob &job, const QDateTime &due, const QDateTime &started, QString *error);
    void history(const AgentJob &job, int step, const QString &stepName, bool ok,
                 const QDateTime &due, const QDateTime &started, const QString &message);
    // True when the backup is made and verified; *cleaned false when the
    // removal of old backups failed after it.
    bool backupStep(const AgentJob &job, QString *file, QString *message, bool *cleaned);
    bool deleteOldBackups(const AgentJob &job, const QString &folder, QString *message);
    bool zipStep(const AgentJob &job, const QString &backupFile, QString *message);
    QString writeReport(const AgentJob &job, const QDateTime &started, bool ok, const QString &text);
};

QSqlDatabase JobRunner::Private::db(QString *error)
{
    if (QSqlDatabase::contains(connName)) {
        QSqlDatabase existing = QSqlDatabase::database(connName, false);
        if (existing.isOpen()) {
            QSqlQuery probe(existing);
            if (probe.exec(u"SELECT 1"_s))
                return existing;
        }
    }
    QSqlError err;
    QSqlDatabase opened = Pg::open(connName, params, &err);
    if (!opened.isValid()) {
        if (error)
            *error = err.text();
        return opened;
    }
    // The lock of the running job went with the old session.
    if (runningJob && !lockJob(opened, *runningJob))
        SystemLog::warning(u"job runner: the lock of the running job was not taken again"_s);
    return opened;
}

QSqlDatabase JobRunner::Private::answeringDb(QString *error)
{
    const QDeadlineTimer deadline(serverWaitMs);
    int pauseMs = 250;
    for (;;) {
        QString why;
        QSqlDatabase conn = db(&why);
        if (conn.isValid())
            return conn;
        if (deadline.hasExpired()) {
            if (error)
                *error = why;
            return conn;
        }
        SystemLog::warning(u"job runner: no connection to CentralDB (%1); trying again in %2 ms"_s.arg(why.trimmed())
                               .arg(pauseMs));
        QThread::msleep(qMin<qint64>(pauseMs, qMax<qint64>(1, deadline.remainingTime())));
        pauseMs = qMin(pauseMs * 2, 8000);
    }
}

bool JobRunner::Private::lockJob(const QSqlDatabase &conn, qint64 jobId)
{
    QSqlQuery q(conn);
    q.prepare(u"SELECT pg_try_advisory_lock(?, ?)"_s);
    q.addBindValue(kRunLockClass);
    q.addBindValue(int(jobId & 0x7fffffff));
    return q.exec() && q.next() && q.value(0).toBool();
}

bool JobRunner::Private::cutBefore(const QSqlDatabase &conn, qint64 jobId, const QDateTime &due)
{
    QSqlQuery q(conn);
    q.prepare(u"SELECT EXISTS (SELECT 1 FROM msdb.sysjobhistory WHERE job_id = ? AND step_id = 0 "
              "AND run_requested_date = ? AND run_status = 0 "
              "AND message LIKE 'The run that started at %did not end%')"_s);
    q.addBindValue(jobId);
    q.addBindValue(due);
    // Unknown counts as cut before: a job is never run twice on a guess.
    return !q.exec() || !q.next() || q.value(0).toBool();
}

void JobRunner::Private::unlockJob(qint64 jobId)
{
    QString error;
    QSqlDatabase conn = db(&error);
    if (!conn.isValid())
        return;
    QSqlQuery q(conn);
    q.prepare(u"SELECT pg_advisory_unlock(?, ?)"_s);
    q.addBindValue(kRunLockClass);
    q.addBindValue(int(jobId & 0x7fffffff));
    q.exec();
}

void JobRunner::Private::closeActivity(const AgentJob &job, const QDateTime &due)
{
    RunRecord record;
    record.jobId = job.jobId;
    record.jobName = job.name;
    record.database = job.database;
    record.due = due;
    record.close = true;
    record.stopped = clock.now();
    keep(record);
}

bool JobRunner::Private::isPending(qint64 jobId, const QDateTime &due) const
{
    for (const RunRecord &r : pending) {
        if (r.jobId == jobId && r.due == due)
            return true;
    }
    return false;
}

// A record is written when it is made, over a connection that answers; one
// the server cannot take now (it is away longer than the wait) is kept, and
// so is every later record of that run, in order, until the server takes
// them: a finished run is never left looking cut short.
void JobRunner::Private::keep(const RunRecord &record)
{
    const bool behind = isPending(record.jobId, record.due);
    pending.append(record);
    QString error;
    if (deliver(record.jobId, record.due, !behind, &error))
        return;
    if (!behind) {
        AgentJob job;
        job.name = record.jobName;
        job.database = record.database;
        SystemLog::error(logged(job, u"job \"%1\": the history is kept until the server takes it: %2"_s.arg(
                                         job.name, error)));
    }
}

bool JobRunner::Private::write(const QSqlDatabase &conn, const RunRecord &r, QString *error)
{
    QSqlQuery q(conn);
    if (r.close) {
        q.prepare(u"UPDATE msdb.sysjobactivity SET stop_execution_date = ? "
                  "WHERE job_id = ? AND run_requested_date = ? AND stop_execution_date IS NULL"_s);
        q.addBindValue(r.stopped);
        q.addBindValue(r.jobId);
        q.addBindValue(r.due);
    } else {
        q.prepare(u"INSERT INTO msdb.sysjobhistory (job_id, step_id, step_name, run_status, run_date, "
                  "run_time, run_duration, run_requested_date, message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        q.addBindValue(r.jobId);
        q.addBindValue(r.step);
        q.addBindValue(r.stepName);
        q.addBindValue(r.ok ? 1 : 0);
        q.addBindValue(JobScheduling::dateNumber(r.started.date()));
        q.addBindValue(JobScheduling::timeNumber(r.started.time()));
        q.addBindValue(int(r.seconds / 3600 * 10000 + r.seconds / 60 % 60 * 100 + r.seconds % 60));
        q.addBindValue(r.due);
        q.addBindValue(r.message.left(4000));
    }
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

bool JobRunner::Private::deliver(qint64 jobId, const QDateTime &due, bool wait, QString *error)
{
    // Twice: a session that dropped as the records were written is opened anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase conn = wait ? answeringDb(error) : db(error);
        if (!conn.isValid())
            return false;
        // Under the job's lock (this runner's own during its run: the lock
        // counts): a recovery elsewhere never takes this run for a cut one
        // while its end is being recorded.
        if (!lockJob(conn, jobId)) {
            *error = u"another runner holds the job's lock"_s;
            return false;
        }
        bool ok = conn.transaction();
        if (!ok)
            *error = conn.lastError().text();
        // A job deleted meanwhile took its history and its runs with it:
        // nothing is left to record them against.
        QSqlQuery exists(conn);
        exists.prepare(u"SELECT 1 FROM msdb.sysjobs WHERE job_id = ?"_s);
        exists.addBindValue(jobId);
        bool gone = false;
        if (ok) {
            ok = exists.exec();
            if (ok)
                gone = !exists.next();
            else
                *error = exists.lastError().text();
        }
        for (const RunRecord &r : std::as_const(pending)) {
            if (gone)
                break;
            if (ok && r.jobId == jobId && r.due == due)
                ok = write(conn, r, error);
        }
        if (ok && !conn.commit()) {
            ok = false;
            *error = conn.lastError().text();
        }
        if (!ok)
            conn.rollback();
        QSqlQuery unlock(conn);
        unlock.prepare(u"SELECT pg_advisory_unlock(?, ?)"_s);
        unlock.addBindValue(kRunLockClass);
        unlock.addBindValue(int(jobId & 0x7fffffff));
        unlock.exec();
        if (ok) {
            pending.removeIf([&](const RunRecord &r) { return r.jobId == jobId && r.due == due; });
            return true;
        }
    }
    return false;
}

bool JobRunner::Private::claim(const AgentJob &job, const QDateTime &due, const QDateTime &started,
                               QString *error)
{
    QSqlDatabase conn = db(error);
    if (!conn.isValid())
        return false;
    QSqlQuery q(conn);
    q.prepare(u"INSERT INTO msdb.sysjobactivity (job_id, run_requested_date, start_execution_date) "
              "VALUES (?, ?, ?) ON CONFLICT DO NOTHING RETURNING job_id"_s);
    q.addBindValue(job.jobId);
    q.addBindValue(due);
    q.addBindValue(started);
    // The lock is held before the row exists: a recovery never takes a live run for a dead one.
    if (!lockJob(conn, job.jobId)) {
        *error = u"another runner is running this job"_s;
        return false;
    }
    if (!q.exec()) {
        *error = q.lastError().text();
        unlockJob(job.jobId);
        return false;
    }
    if (!q.next()) {
        unlockJob(job.jobId);
        return false;
    }
    runningJob = job.jobId;
    return true;
}

void JobRunner::Private::history(const AgentJob &job, int step, const QString &stepName, bool ok,
                                 const QDateTime &due, const QDateTime &started,
                                 const QString &message)
{
    RunRecord record;
    record.jobId = job.jobId;
    record.jobName = job.name;
    record.database = job.database;
    record.due = due;
    record.step = step;
    record.stepName = stepName;
    record.ok = ok;
    record.started = started;
    // The step's own duration, not the time its record waited for the server.
    record.seconds = qMax<qint64>(0, started.secsTo(clock.now()));
    record.message = message;
    keep(record);
}

bool JobRunner::Private::backupStep(const AgentJob &job, QString *file, QString *message, bool *cleaned)
{
    *cleaned = true;
    if (!plainName(job.database)) {
        *message = u"the database name cannot be a file name: "_s + job.database;
        return false;
    }
    if (job.backupFolder.isEmpty() || QDir::isRelativePath(job.backupFolder)) {
        *message = u"the backup folder is not a full path: "_s + job.backupFolder;
        return false;
    }
    QString folder = QDir::cleanPath(job.backupFolder);
    if (job.subFolder)
        folder = QDir(folder).filePath(job.database);
    if (!SafeFile::makeFolders(folder, nullptr)) {
        *message = u"the folder cannot be made: "_s + folder;
        return false;
    }
    const QDateTime now = clock.now();
    *file = QDir(folder).filePath(job.database + u"_db_"_s + now.toString(u"yyyyMMddHHmm"_s) + u'.'
                                  + job.extension);
    BackupRestoreParams p;
    p.Flag = int(BackupRestoreFlag::Backup);
    p.SourceDBName = job.database;
    p.BackupFileName = *file;
    p.DescriptionFile = u"ZOLTA JOB BACKUP: "_s + job.name;
    const BackupRestoreReply reply = procedures.Db_Backup_Restore(p);
    if (!reply.ok() || reply.ReturnValue != 0) {
        *message = u"backup of %1 into %2 failed (%3): %4"_s.arg(job.database, *file)
                       .arg(reply.Result)
                       .arg(reply.message);
        return false;
    }
    // The file must hold the database it was made of.
    BackupRestoreParams verify;
    verify.Flag = int(BackupRestoreFlag::FileList);
    verify.BackupFileName = *file;
    const BackupRestoreReply check = procedures.Db_Backup_Restore(verify);
    if (!check.ok() || check.files.size() != 1 || check.files.first().LogicalName != job.database) {
        *message = u"the backup %1 did not verify: %2"_s.arg(*file, check.message);
        return false;
    }
    *message = u"backup of %1 written to %2"_s.arg(job.database, *file);
    if (job.deleteAge && job.deleteUnit)
        *cleaned = deleteOldBackups(job, folder, message);
    return true;
}

bool JobRunner::Private::deleteOldBackups(const AgentJob &job, const QString &folder, QString *message)
{
    QString error;
    QSqlDatabase conn = db(&error);
    if (!conn.isValid()) {
        *message += u"\nold backups were not removed: "_s + error;
        return false;
    }
    const QDateTime limit = cutOff(clock.now(), *job.deleteAge, *job.deleteUnit);
    QSqlQuery q(conn);
    q.prepare(u"SELECT physical_device_name FROM msdb.backupset WHERE database_name = ? "
              "AND backup_start_date < ? ORDER BY backup_start_date"_s);
    q.addBindValue(job.database);
    q.addBindValue(limit);
    if (!q.exec()) {
        *message += u"\nold backups were not removed: "_s + q.lastError().text();
        return false;
    }
    // Only this job's files in this job's folder: never a manual backup or
    // one of another folder.
    const QRegularExpression own(u"^"_s + QRegularExpression::escape(job.database)
                                     + u"_db_\\d{12}\\."_s + QRegularExpression::escape(job.extension)
                                     + u"$"_s,
                                 QRegularExpression::CaseInsensitiveOption);
    bool ok = true;
    int removed = 0;
    while (q.next()) {
        const QString path = q.value(0).toString();
        if (!isInside(path, folder) || !own.match(QFileInfo(path).fileName()).hasMatch())
            continue;
        for (const QString &candidate : {path, Zip::ArchiveNameFor(path, u".Zip"_s)}) {
            // Whatever stands at an old backup's name is removed; what cannot
            // be (a folder put there, say) is said, never passed over.
            const QFileInfo found(candidate);
            if (!found.exists() && !found.isSymLink())
                continue;
            if (SafeFile::removeFile(candidate, nullptr)) {
                ++removed;
            } else {
                ok = false;
                *message += u"\ncannot remove "_s + candidate;
            }
        }
    }
    if (removed > 0)
        *message += u"\n%1 old backup files removed"_s.arg(removed);
    return ok;
}

bool JobRunner::Private::zipStep(const AgentJob &job, const QString &backupFile, QString *message)
{
    // The backup this run made; without one, the newest recorded backup of
    // the database; none: the step has nothing to do.
    QString file = backupFile;
    if (file.isEmpty()) {
        BackupRestoreParams p;
        p.Flag = int(BackupRestoreFlag::BackupHistory);
        p.SourceDBName = job.database;
        const BackupRestoreReply history = procedures.Db_Backup_Restore(p);
        if (!history.ok()) {
            *message = u"the backup history could not be read: "_s + history.message;
            return false;
        }
        if (history.backups.isEmpty()) {
            *message = u"no backup of %1 is recorded"_s.arg(job.database);
            return true;
        }
        file = history.backups.first().physical_device_name;
    }
    ProcessRequest request;
    request.program = programPath;
    request.arguments = {u"Zip_File"_s, file, QString::number(job.copyCode), job.zip ? u"1"_s : u"0"_s};
    request.workingDirectory = appPath;
    request.timeoutMs = kZipStepTimeoutMs;
    const ProcessResult result = runner.run(request);
    if (!result.ok()) {
        *message = u"Zip_File %1: %2"_s.arg(file,
                                            !result.started ? result.errorText
                                            : !result.errorText.isEmpty()
                                                ? result.errorText
                                                : u"exit %1: %2"_s.arg(result.exitCode).arg(
                                                    QString::fromLocal8Bit(result.standardError).trimmed()));
        return false;
    }
    *message = u"Zip_File %1 done"_s.arg(file);
    return true;
}

QString JobRunner::Private::writeReport(const AgentJob &job, const QDateTime &started, bool ok,
                                        const QString &text)
{
    if (job.reportFile.isEmpty() || QDir::isRelativePath(job.reportFile))
        return {};
    const QFileInfo info(job.reportFile);
    const QString suffix = info.suffix().isEmpty() ? u"txt"_s : info.suffix();
    // A job's name stands in for an empty base name: never as a path of its own.
    QString base = info.completeBaseName();
    if (base.isEmpty())
        base = ControlText::escaped(job.name).replace(u'/', u'_');
    QDir folder = info.absoluteDir();
    QString note;
    if (!folder.exists() && !SafeFile::makeFolders(folder.absolutePath(), nullptr))
        return u"\nNOTE: the report folder cannot be made: "_s + folder.absolutePath();
    const QString path = folder.filePath(base + u'_' + started.toString(u"yyyyMMddHHmm"_s) + u'.' + suffix);
    const QByteArray report = (u"Job: %1\nDatabase: %2\nStarted: %3\nStatus: %4\n\n%5\n"_s)
                                  .arg(ControlText::escaped(job.name), ControlText::escaped(job.database),
                                       started.toString(u"yyyy-MM-dd HH:mm:ss"_s), ok ? u"Succeeded"_s : u"Failed"_s,
                                       ControlText::escapedQuoting(text, {job.name, job.database}))
                                  .toUtf8();
    QString why;
    if (!SafeFile::writeFile(path, report, &why))
        note += u"\nNOTE: the report %1 was not written: %2"_s.arg(path, why);
    if (job.reportAge && job.reportUnit) {
        const QString limit = cutOff(clock.now(), *job.reportAge, *job.reportUnit).toString(u"yyyyMMddHHmm"_s);
        const QRegularExpression own(u"^"_s + QRegularExpression::escape(base) + u"_(\\d{12})\\."_s
                                         + QRegularExpression::escape(suffix) + u"$"_s);
        const QStringList names = folder.entryList(QDir::Files);
        for (const QString &name : names) {
            const auto m = own.match(name);
            if (m.hasMatch() && m.captured(1) < limit && !SafeFile::removeFile(folder.filePath(name), nullptr))
                note += u"\nNOTE: cannot remove the old report "_s + folder.filePath(name);
        }
    }
    return note;
}

JobRunner::JobRunner(const ConnectionParams &params, const QString &appPath,
                     const QString &programPath, const Clock &clock, ProcessRunner &runner,
                     QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(params, appPath, programPath, clock, runner))
{
}

JobRunner::~JobRunner()
{
    // Said where the next start's "did not end" will be read beside it.
    QList<QPair<qint64, QDateTime>> said;
    for (const Private::RunRecord &r : std::as_const(d->pending)) {
        if (said.contains(qMakePair(r.jobId, r.due)))
            continue;
        said.append(qMakePair(r.jobId, r.due));
        AgentJob job;
        job.name = r.jobName;
        job.database = r.database;
        SystemLog::error(logged(job, u"job \"%1\": the runner stops with the history of the run for %2 not "
                                     "recorded: the server never took it"_s.arg(job.name,
                                                                                 r.due.toString(Qt::ISODate))));
    }
}

QList<AgentJob> JobRunner::readJobs(QString *error)
{
    QList<AgentJob> jobs;
    QString why;
    QSqlDatabase conn = d->db(&why);
    if (!conn.isValid()) {
        if (error)
            *error = why;
        return jobs;
    }
    QSqlQuery q(conn);
    if (!q.exec(u"SELECT j.job_id, j.name, j.enabled, j.notify_level_email, j.notify_email_address, "
                "j.notify_level_netsend, j.notify_netsend_address, s.schedule_id, s.enabled, s.freq_type, "
                "s.freq_interval, s.freq_subday_type, s.freq_subday_interval, s.freq_recurrence_factor, "
                "s.active_start_date, s.active_end_date, s.active_start_time, s.active_end_time, "
                "b.database_name, b.backup_folder, b.file_extension, b.sub_folder, b.delete_age, "
                "b.delete_unit, b.report_file, b.report_delete_age, b.report_delete_unit, z.step_id, "
                "z.copy_code, z.zip "
                "FROM msdb.sysjobs j "
                "JOIN msdb.sysjobsteps b ON b.job_id = j.job_id AND b.subsystem = 'BACKUP' "
                "LEFT JOIN msdb.sysschedules s ON s.job_id = j.job_id "
                "LEFT JOIN msdb.sysjobsteps z ON z.job_id = j.job_id AND z.subsystem = 'ZIPCOPY' "
                "ORDER BY j.job_id"_s)) {
        if (error)
            *error = q.lastError().text();
        return jobs;
    }
    while (q.next()) {
        AgentJob job;
        job.jobId = q.value(0).toLongLong();
        job.name = q.value(1).toString();
        job.enabled = q.value(2).toInt() == 1;
        job.notifyLevelEmail = q.value(3).toInt();
        job.emailAddress = q.value(4).toString();
        job.notifyLevelNetsend = q.value(5).toInt();
        job.netsendAddress = q.value(6).toString();
        job.hasSchedule = !q.value(7).isNull();
        if (job.hasSchedule) {
            JobSchedule &s = job.schedule;
            s.enabled = q.value(8).toInt() == 1;
            s.freqType = q.value(9).toInt();
            s.freqInterval = q.value(10).toInt();
            s.subdayType = q.value(11).toInt();
            s.subdayInterval = q.value(12).toInt();
            s.recurrenceFactor = q.value(13).toInt();
            s.activeStartDate = q.value(14).toInt();
            s.activeEndDate = q.value(15).toInt();
            s.activeStartTime = q.value(16).toInt();
            s.activeEndTime = q.value(17).toInt();
        }
        job.database = q.value(18).toString();
        job.backupFolder = q.value(19).toString();
        job.extension = q.value(20).toString();
        job.subFolder = q.value(21).toBool();
        job.deleteAge = optionalInt(q.value(22));
        job.deleteUnit = optionalInt(q.value(23));
        job.reportFile = q.value(24).toString();
        job.reportAge = optionalInt(q.value(25));
        job.reportUnit = optionalInt(q.value(26));
        job.hasZipStep = !q.value(27).isNull();
        job.copyCode = q.value(28).toInt();
        job.zip = q.value(29).toBool();
        jobs.append(job);
    }
    return jobs;
}

void JobRunner::setServerWait(int ms)
{
    d->serverWaitMs = ms;
}

int JobRunner::keptRecords() const
{
    return int(d->pending.size());
}

bool JobRunner::deliverKeptRecords()
{
    while (!d->pending.isEmpty()) {
        const Private::RunRecord first = d->pending.first();
        QString error;
        if (!d->deliver(first.jobId, first.due, false, &error)) {
            AgentJob job;
            job.name = first.jobName;
            job.database = first.database;
            SystemLog::warning(logged(job, u"job \"%1\": the kept history of the run for %2 is not taken yet: %3"_s.arg(
                                               job.name, first.due.toString(Qt::ISODate), error)));
            return false;
        }
        AgentJob job;
        job.name = first.jobName;
        job.database = first.database;
        SystemLog::info(logged(job, u"job \"%1\": the kept history of the run for %2 is recorded"_s.arg(
                                        job.name, first.due.toString(Qt::ISODate))));
    }
    return true;
}

int JobRunner::tick()
{
    // The end of a run that the server could not take before comes first,
    // before anything is read as open or due.
    deliverKeptRecords();
    if (!m_recovered)
        recoverOpenRuns();
    const QDateTime now = d->clock.now();
    if (!m_lastEvaluation.isValid() || now < m_lastEvaluation)
        m_lastEvaluation = now.addSecs(-60);
    QString error;
    const QList<AgentJob> jobs = readJobs(&error);
    if (!error.isEmpty()) {
        // The evaluation is tried again at the next minute, from the same point.
        SystemLog::error(u"job runner: the jobs could not be read: "_s + error);
        return 0;
    }
    int runs = 0;
    for (const AgentJob &job : jobs) {
        if (!job.enabled || !job.hasSchedule)
            continue;
        const QList<QDateTime> due = JobScheduling::dueTimes(job.schedule, m_lastEvaluation, now);
        if (due.isEmpty())
            continue;
        if (runJob(job, due.last()).ran)
            ++runs;
    }
    m_lastEvaluation = now;
    return runs;
}

JobRunner::RunOutcome JobRunner::runJob(const AgentJob &job, const QDateTime &due)
{
    RunOutcome outcome;
    const QDateTime started = d->clock.now();
    QString error;
    if (!d->claim(job, due, started, &error)) {
        if (!error.isEmpty())
            SystemLog::error(logged(job, u"job \"%1\": not started: %2"_s.arg(job.name, error)));
        return outcome;
    }
    return execute(job, due, started);
}

int JobRunner::recoverOpenRuns()
{
    m_recovered = true;
    QString error;
    QSqlDatabase conn = d->db(&error);
    if (!conn.isValid()) {
        m_recovered = false;
        SystemLog::error(u"job runner: open runs were not looked at: "_s + error);
        return 0;
    }
    struct Open
    {
        qint64 jobId;
        QDateTime due, started;
    };
    QList<Open> open;
    {
        QSqlQuery q(conn);
        if (!q.exec(u"SELECT job_id, run_requested_date, start_execution_date FROM msdb.sysjobactivity "
                    "WHERE stop_execution_date IS NULL ORDER BY run_requested_date"_s)) {
            m_recovered = false;
            SystemLog::error(u"job runner: open runs were not looked at: "_s + q.lastError().text());
            return 0;
        }
        while (q.next())
            open.append({q.value(0).toLongLong(), q.value(1).toDateTime().toLocalTime(),
                         q.value(2).toDateTime().toLocalTime()});
    }
    if (open.isEmpty())
        return 0;
    const QList<AgentJob> jobs = readJobs(&error);
    int closed = 0;
    for (const Open &run : std::as_const(open)) {
        // This runner's own run whose end the server has not taken yet is
        // not cut short.
        if (d->isPending(run.jobId, run.due))
            continue;
        // A live runner holds the job's lock.
        if (!d->lockJob(conn, run.jobId))
            continue;
        // Read again under the lock: its runner may have recorded the end
        // between the list and the lock.
        QSqlQuery still(conn);
        still.prepare(u"SELECT 1 FROM msdb.sysjobactivity WHERE job_id = ? AND run_requested_date = ? "
                      "AND stop_execution_date IS NULL"_s);
        still.addBindValue(run.jobId);
        still.addBindValue(run.due);
        if (!still.exec() || !still.next()) {
            d->unlockJob(run.jobId);
            continue;
        }
        d->runningJob = run.jobId;
        AgentJob job;
        job.jobId = run.jobId;
        job.name = QString::number(run.jobId);
        bool known = false;
        for (const AgentJob &j : jobs) {
            if (j.jobId == run.jobId) {
                job = j;
                known = true;
            }
        }
        // Run again only while its due time is still the job's latest and
        // only once: a run cut short a second time, or one whose next due
        // time has come meanwhile, is recorded as missed.
        const QDateTime now = d->clock.now();
        const bool stillDue = known && job.enabled && job.hasSchedule
                              && JobScheduling::dueTimes(job.schedule, run.due, now).isEmpty()
                              && !d->cutBefore(conn, run.jobId, run.due);
        const QString message =
            u"The run that started at %1 did not end: the job runner or its computer stopped during it.%2"_s.arg(
                run.started.toString(u"yyyy-MM-dd HH:mm:ss"_s),
                stillDue ? u" It is run again."_s : u" It is not run again: its due time is missed."_s);
        d->history(job, 0, u"(Job outcome)"_s, false, run.due, run.started, message);
        SystemLog::error(logged(job, u"job \"%1\": %2"_s.arg(job.name, message)));
        ++closed;
        if (stillDue) {
            const QDateTime started = d->clock.now();
            QSqlQuery q(conn);
            q.prepare(u"UPDATE msdb.sysjobactivity SET start_execution_date = ? "
                      "WHERE job_id = ? AND run_requested_date = ?"_s);
            q.addBindValue(started);
            q.addBindValue(run.jobId);
            q.addBindValue(run.due);
            q.exec();
            execute(job, run.due, started);
        } else {
            d->closeActivity(job, run.due);
            d->runningJob.reset();
            d->unlockJob(run.jobId);
        }
    }
    return closed;
}

JobRunner::RunOutcome JobRunner::execute(const AgentJob &job, const QDateTime &due, const QDateTime &started)
{
    RunOutcome outcome;
    outcome.ran = true;
    SystemLog::info(logged(job, u"job \"%1\": started for %2"_s.arg(job.name, due.toString(Qt::ISODate))));

    QString message;
    bool cleaned = true;
    const bool made = d->backupStep(job, &outcome.backupFile, &message, &cleaned);
    d->history(job, 1, StrMakeJob::backupStepName(), made && cleaned, due, started, message);
    QString text = message;
    bool ok = made && cleaned;
    // Old backups that could not be removed fail the run, but today's good
    // backup is still zipped and copied.
    if (made && job.hasZipStep) {
        QString zipMessage;
        const bool zipped = d->zipStep(job, outcome.backupFile, &zipMessage);
        d->history(job, 2, StrMakeJob::zipStepName(), zipped, due, started, zipMessage);
        text += u'\n' + zipMessage;
        ok = ok && zipped;
    }
    text += d->writeReport(job, started, ok, text);

    const QString server = QSysInfo::machineHostName();
    const QString subject = u"Job '%1' %2 on %3"_s.arg(job.name, ok ? u"succeeded"_s : u"failed"_s, server);
    const QString body = u"JOB RUN:\t'%1' was run on %2 at %3\nDURATION:\t%4\nSTATUS:\t%5\nMESSAGES:\t%6"_s
                             .arg(job.name, started.toString(u"yyyy-MM-dd"_s),
                                  started.toString(u"HH:mm:ss"_s),
                                  duration(qMax<qint64>(0, started.secsTo(d->clock.now()))),
                                  ok ? u"Succeeded"_s : u"Failed"_s, text);
    if (wanted(job.notifyLevelEmail, ok) && !job.emailAddress.isEmpty()) {
        QString why;
        if (!d->notices.sendMail(job.emailAddress, subject, body, &why))
            text += u"\nNOTE: Failed to notify %1 via email: %2"_s.arg(job.emailAddress, why);
    }
    if (wanted(job.notifyLevelNetsend, ok) && !job.netsendAddress.isEmpty()) {
        QString why;
        if (!d->notices.netSend(job.netsendAddress, body, &why))
            text += u"\nNOTE: Failed to notify %1 via network message: %2"_s.arg(job.netsendAddress, why);
    }
    d->history(job, 0, u"(Job outcome)"_s, ok, due, started, text);

    d->closeActivity(job, due);
    d->runningJob.reset();
    d->unlockJob(job.jobId);
    outcome.succeeded = ok;
    outcome.message = text;
    if (ok)
        SystemLog::info(logged(job, u"job \"%1\": succeeded"_s.arg(job.name)));
    else
        SystemLog::error(logged(job, u"job \"%1\": failed: %2"_s.arg(job.name, text)));
    return outcome;
}

void JobRunner::start()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] {
            tick();
            armTimer();
        });
    }
    tick();
    armTimer();
}

void JobRunner::armTimer()
{
    // Wake just after the next full minute of the clock.
    const QTime t = d->clock.now().time();
    const int intoMinute = t.second() * 1000 + t.msec();
    m_timer->start(60000 - intoMinute + 200);
}
