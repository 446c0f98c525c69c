#include "backup/autobackup.h"

#include "backup/autobackupsettings.h"
#include "backup/jobnotices.h"
#include "backup/netsend.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/installsettings.h"
#include "base/logmessenger.h"
#include "base/menurights.h"
#include "base/persiancalendar.h"
#include "platform/clock.h"
#include "platform/controltext.h"
#include "platform/filecopy.h"
#include "platform/instancelock.h"
#include "platform/processrunner.h"
#include "platform/safefile.h"
#include "platform/serverprocedures.h"
#include "platform/systemlog.h"
#include "platform/zip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The server lock that lets one instance at a time run the scheduled backup
// (an advisory lock: the server frees it when its session ends).
constexpr qint64 kRunLockKey = 0x5A4F4C5441414242; // "ZOLTAABB"
// The settings are read again at most this often while polling.
constexpr qint64 kReloadMs = 60000;
// The longest pause between two attempts to reach a server that is gone.
constexpr int kLongestConnectPauseMs = 60000;
// Starts recorded this long before now are read back: yesterday's window
// may run past midnight.
constexpr int kRecordedStartDays = 3;
// How long a run that reconnected tries to take its lock again (another
// instance may hold it for a moment to look at the pending start).
constexpr int kRetakeLockMs = 30000;

QString readLine(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
}

// The start time of a process (in clock ticks since boot), which tells it
// from a later process with the same id.
QString processStart(qint64 pid)
{
    const QString stat = readLine(u"/proc/%1/stat"_s.arg(pid));
    const qsizetype end = stat.lastIndexOf(u')');
    if (end < 0)
        return {};
    const QStringList fields = stat.mid(end + 2).split(u' ');
    return fields.value(19); // the 22nd field; the list starts at the 3rd
}

QString bootId()
{
    return readLine(u"/proc/sys/kernel/random/boot_id"_s);
}

// This process on this machine, as the pending start records its owner.
QString thisProcess()
{
    const qint64 pid = ::getpid();
    return bootId() + u':' + QString::number(pid) + u':' + processStart(pid);
}

// The owner of a pending start still runs: the same boot, the same process.
bool ownerLives(const QString &owner)
{
    const QStringList parts = owner.split(u':');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0] != bootId())
        return false;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid())
        return false;
    const QString start = processStart(pid);
    return !start.isEmpty() && start == parts[2];
}

QString runStamp(const QDateTime &when)
{
    return GregorianToPersianText(when.date()).remove(u'/') + u'_' + when.toString(u"HHmmss"_s);
}

QString normalFolder(const QString &folder)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(folder.trimmed()));
}

QDate cutOff(const QDate &today, int count, int unit)
{
    return today.addDays(-qint64(count) * (unit == 0 ? 1 : unit == 1 ? 7 : 30));
}

} // namespace

bool AutoBackupEngine::RunReport::ok() const
{
    if (!ran || !problems.isEmpty())
        return false;
    for (const DatabaseOutcome &d : databases) {
        if (!d.ok)
            return false;
    }
    return true;
}

AutoBackupEngine::AutoBackupEngine(TCentralDm &dm, QString appPath, const Clock &clock,
                                   ProcessRunner &runner, QTimer *hourCheck, QTimer *backupTimer,
                                   QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_appPath(std::move(appPath))
    , m_clock(clock)
    , m_runner(runner)
    , m_hourCheck(hourCheck)
    , m_backupTimer(backupTimer)
    , m_hostName(QSysInfo::machineHostName())
{
    if (m_hourCheck) {
        m_hourCheck->setInterval(1000);
        connect(m_hourCheck, &QTimer::timeout, this, [this] {
            if (tick().state == BackupSchedule::Decision::State::RunNow && m_backupTimer
                && !m_backupTimer->isActive() && !m_running)
                m_backupTimer->start();
        });
    }
    if (m_backupTimer) {
        m_backupTimer->setSingleShot(true);
        m_backupTimer->setInterval(0);
        connect(m_backupTimer, &QTimer::timeout, this, [this] { RunBackup(); });
    }
}

AutoBackupEngine::~AutoBackupEngine() = default;

bool AutoBackupEngine::thisIsTheServer() const
{
    LogMessenger quiet;
    const QString serverName = ReadServerName(m_appPath, quiet);
    return !serverName.trimmed().isEmpty() && IsServerMachine(serverName, m_hostName);
}

QDateTime AutoBackupEngine::lastRun() const
{
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"SELECT last_run FROM msdb.autobackup_run WHERE machine_name = ?"_s);
    q.addBindValue(m_hostName);
    if (q.exec() && q.next())
        return q.value(0).toDateTime().toLocalTime();
    return {};
}

QList<QDateTime> AutoBackupEngine::recordedStarts() const
{
    QList<QDateTime> starts;
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"SELECT due_at FROM msdb.autobackup_start WHERE machine_name = ? AND due_at >= ?"_s);
    q.addBindValue(m_hostName);
    q.addBindValue(m_clock.now().addDays(-kRecordedStartDays));
    if (q.exec()) {
        while (q.next())
            starts << q.value(0).toDateTime().toLocalTime();
    }
    return starts;
}

// The run and the start it ran for, in one statement: a start is recorded
// exactly when its run is.
bool AutoBackupEngine::recordRun(const QDateTime &when, const QDateTime &due)
{
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"WITH start AS (INSERT INTO msdb.autobackup_start (machine_name, due_at) "
              "SELECT ?, ?::timestamptz WHERE ?::timestamptz IS NOT NULL ON CONFLICT DO NOTHING) "
              "INSERT INTO msdb.autobackup_run (machine_name, last_run) VALUES (?, ?) "
              "ON CONFLICT (machine_name) DO UPDATE SET last_run = EXCLUDED.last_run, pending_run = NULL, "
              "pending_database = NULL, pending_owner = NULL"_s);
    const QVariant dueAt = due.isValid() ? QVariant(due) : QVariant(QMetaType::fromType<QDateTime>());
    q.addBindValue(m_hostName);
    q.addBindValue(dueAt);
    q.addBindValue(dueAt);
    q.addBindValue(m_hostName);
    q.addBindValue(when);
    if (q.exec()) {
        // Starts of long ago no clock is set back to.
        QSqlQuery prune(m_dm.CentralAdoConnection());
        prune.prepare(u"DELETE FROM msdb.autobackup_start WHERE machine_name = ? AND due_at < ?"_s);
        prune.addBindValue(m_hostName);
        prune.addBindValue(when.addDays(-400));
        prune.exec();
        return true;
    }
    SystemLog::error(u"ZOLTA AUTO BACKUP: the run was not recorded: "_s + q.lastError().text());
    return false;
}

bool AutoBackupEngine::markPending(const QDateTime &when, const QString &database)
{
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"INSERT INTO msdb.autobackup_run (machine_name, pending_run, pending_database, pending_owner) "
              "VALUES (?, ?, ?, ?) ON CONFLICT (machine_name) DO UPDATE SET pending_run = EXCLUDED.pending_run, "
              "pending_database = EXCLUDED.pending_database, pending_owner = EXCLUDED.pending_owner"_s);
    q.addBindValue(m_hostName);
    q.addBindValue(when);
    q.addBindValue(database);
    q.addBindValue(thisProcess());
    if (q.exec())
        return true;
    SystemLog::error(u"ZOLTA AUTO BACKUP: the start of the run was not recorded: "_s + q.lastError().text());
    return false;
}

// Under the run lock: a start of this machine still pending belongs to a run
// that never ended, unless its process still lives (a server restart took its
// lock, which it takes again before its next step). A dead one's is recorded
// as failed; the schedule then runs it again when it is still due.
bool AutoBackupEngine::closeInterruptedRun(QString *why)
{
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"SELECT pending_run, coalesce(pending_database, ''), coalesce(pending_owner, '') "
              "FROM msdb.autobackup_run WHERE machine_name = ? AND pending_run IS NOT NULL"_s);
    q.addBindValue(m_hostName);
    if (!q.exec() || !q.next())
        return true;
    const QDateTime when = q.value(0).toDateTime().toLocalTime();
    QString database = q.value(1).toString().trimmed();
    const QString owner = q.value(2).toString();
    if (ownerLives(owner)) {
        const QString busy = u"the start of %1 is still running in process %2"_s.arg(
            when.toString(u"yyyy-MM-dd HH:mm:ss"_s), owner.section(u':', 1, 1));
        SystemLog::info(u"ZOLTA AUTO BACKUP: "_s + busy);
        if (why)
            *why = busy;
        return false;
    }
    const QString message =
        u"the scheduled backup started at %1 did not end: the program or the computer stopped during it%2"_s.arg(
            when.toString(u"yyyy-MM-dd HH:mm:ss"_s),
            database.isEmpty() ? QString() : u" (database "_s + database + u')');
    SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + message);
    if (database.isEmpty())
        database = m_row ? m_row->CBbm02.trimmed() : QString();
    if (m_row)
        recordFailure(*m_row, database, runStamp(when), message, nullptr);
    QSqlQuery done(m_dm.CentralAdoConnection());
    done.prepare(u"UPDATE msdb.autobackup_run SET pending_run = NULL, pending_database = NULL, pending_owner = NULL "
                 "WHERE machine_name = ? AND pending_run = ?"_s);
    done.addBindValue(m_hostName);
    done.addBindValue(when);
    if (!done.exec())
        SystemLog::error(u"ZOLTA AUTO BACKUP: the interrupted run was not closed: "_s + done.lastError().text());
    return true;
}

void AutoBackupEngine::recordStoppedRun(const QDateTime &started, const QStringList &finished,
                                        const QStringList &left, QStringList *problems)
{
    const QString message =
        u"the scheduled backup started at %1 stopped: its run lock went to another instance during a server "
        "restart; made: %2; not made: %3"_s.arg(started.toString(u"yyyy-MM-dd HH:mm:ss"_s),
                                                finished.isEmpty() ? u"-"_s : finished.join(u", "_s),
                                                left.isEmpty() ? u"-"_s : left.join(u", "_s));
    SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + message);
    if (problems)
        *problems << message;
    if (!m_row)
        return;
    const QString database = left.isEmpty() ? m_row->CBbm02.trimmed() : left.first();
    recordFailure(*m_row, database, runStamp(started), message, nullptr);
    // Its start stays to run again while it is due; the pending mark goes,
    // unless another run of this machine has written its own meanwhile.
    QSqlQuery done(m_dm.CentralAdoConnection());
    done.prepare(u"UPDATE msdb.autobackup_run SET pending_run = NULL, pending_database = NULL, pending_owner = NULL "
                 "WHERE machine_name = ? AND pending_owner = ?"_s);
    done.addBindValue(m_hostName);
    done.addBindValue(thisProcess());
    done.exec();
}

QString AutoBackupEngine::runLockName()
{
    if (!m_runLockName.isEmpty())
        return m_runLockName;
    // The server itself, however its address is spelled: its cluster, port
    // and data folder.
    QSqlQuery q(m_dm.CentralAdoConnection());
    QString identity;
    if (q.exec(u"SELECT (SELECT system_identifier FROM pg_catalog.pg_control_system())::text || ':' || "
               "pg_catalog.current_setting('port') || ':' || pg_catalog.current_setting('data_directory')"_s)
        && q.next() && !q.value(0).toString().isEmpty()) {
        identity = q.value(0).toString();
    } else {
        const ConnectionParams params = m_dm.connectionParams();
        identity = params.server.host.toLower() + u':' + QString::number(params.server.port);
    }
    const QString name = u"autobackup-run-"_s
                         + QString::fromLatin1(
                             QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    if (!identity.isEmpty() && q.isActive())
        m_runLockName = name;
    return name;
}

// The lock of this machine first: an instance that reconnects while another
// one's run goes on never takes the server's lock from it.
bool AutoBackupEngine::takeRunLock(QString *why)
{
    const QString busy = u"another instance is running the scheduled backup"_s;
    if (!m_localRunLock) {
        m_localRunLock = std::make_unique<InstanceLock>(runLockName(), InstanceLock::AccountWide{});
        const InstanceLock::State local = m_localRunLock->tryAcquire();
        if (local == InstanceLock::State::HeldByOther) {
            m_localRunLock.reset();
            if (why)
                *why = busy;
            return false;
        }
        // Without a private folder of the account the server's lock alone decides.
        if (local == InstanceLock::State::Unavailable)
            SystemLog::warning(u"ZOLTA AUTO BACKUP: run lock of this machine: "_s + m_localRunLock->errorText());
    }
    if (!takeServerRunLock(why)) {
        m_localRunLock.reset();
        return false;
    }
    return true;
}

bool AutoBackupEngine::takeServerRunLock(QString *why)
{
    QSqlQuery lock(m_dm.CentralAdoConnection());
    lock.prepare(u"SELECT pg_try_advisory_lock(?)"_s);
    lock.addBindValue(kRunLockKey);
    if (!lock.exec() || !lock.next() || !lock.value(0).toBool()) {
        if (why)
            *why = lock.lastError().isValid() ? lock.lastError().text()
                                              : u"another instance is running the scheduled backup"_s;
        return false;
    }
    m_holdsRunLock = true;
    m_lockSession = m_dm.sessionSerial();
    return true;
}

void AutoBackupEngine::releaseRunLock()
{
    m_localRunLock.reset();
    if (!m_holdsRunLock)
        return;
    m_holdsRunLock = false;
    // A lock of a session that is gone went with it.
    if (m_lockSession != m_dm.sessionSerial())
        return;
    QSqlQuery unlock(m_dm.CentralAdoConnection());
    unlock.prepare(u"SELECT pg_advisory_unlock(?)"_s);
    unlock.addBindValue(kRunLockKey);
    unlock.exec();
}

bool AutoBackupEngine::connectionReady()
{
    if (m_connectPauseMs > 0 && m_clock.steadyMs() < m_connectAtMs)
        return false;
    if (m_dm.EnsureConnected()) {
        if (m_connectPauseMs > 0) {
            SystemLog::info(u"ZOLTA AUTO BACKUP: connected to CentralDB again"_s);
            m_connectPauseMs = 0;
            m_scheduleOnConnect = true;
        }
        return true;
    }
    m_connectPauseMs = m_connectPauseMs == 0 ? 1000 : qMin(m_connectPauseMs * 2, kLongestConnectPauseMs);
    m_connectAtMs = m_clock.steadyMs() + m_connectPauseMs;
    SystemLog::error(u"ZOLTA AUTO BACKUP: no connection to CentralDB (%1); next attempt in %2 s"_s.arg(
        m_dm.lastConnectError().trimmed()).arg(m_connectPauseMs / 1000));
    return false;
}

// Within a run: waits for the server (for waitMs, or as long as it takes when
// negative), the window painting. The server's run lock went with the old
// session: it is taken again, and when another instance holds it meanwhile
// this run has lost its claim and goes no further.
bool AutoBackupEngine::connectionAnswers(int waitMs)
{
    const qint64 giveUpAt = waitMs < 0 ? -1 : m_clock.steadyMs() + waitMs;
    const auto givenUp = [&] { return giveUpAt >= 0 && m_clock.steadyMs() >= giveUpAt; };
    m_connectPauseMs = 0;
    while (!connectionReady()) {
        if (givenUp())
            return false;
        while (m_clock.steadyMs() < m_connectAtMs && !givenUp()) {
            if (m_keepAlive)
                m_keepAlive();
            QThread::msleep(50);
        }
    }
    if (m_holdsRunLock && m_dm.sessionSerial() != m_lockSession) {
        // Another instance may hold it for a moment, to find this run alive.
        QString why;
        const qint64 until = m_clock.steadyMs() + kRetakeLockMs;
        bool taken = takeServerRunLock(&why);
        while (!taken && m_clock.steadyMs() < until) {
            pause(1000);
            if (m_dm.EnsureConnected())
                taken = takeServerRunLock(&why);
        }
        if (!taken) {
            m_claimLost = true;
            SystemLog::error(u"ZOLTA AUTO BACKUP: the run lock was not taken again, the run stops: "_s + why);
        }
    }
    return true;
}

bool AutoBackupEngine::claimHeld()
{
    if (m_claimLost)
        return false;
    // Unattended: a server that is away is waited for as long as it takes;
    // no step runs without it.
    connectionAnswers(-1);
    return !m_claimLost;
}

void AutoBackupEngine::pause(int ms)
{
    const qint64 until = m_clock.steadyMs() + ms;
    while (m_clock.steadyMs() < until) {
        if (m_keepAlive)
            m_keepAlive();
        QThread::msleep(50);
    }
}

void AutoBackupEngine::reload()
{
    QSqlError error;
    m_row = BackupMachine::readTaskRow(m_dm.CentralAdoConnection(), &error);
    if (error.isValid())
        SystemLog::error(u"ZOLTA AUTO BACKUP: the settings cannot be read: "_s + error.text());
    m_lastRun = lastRun();
    m_recordedStarts = recordedStarts();
    m_loadedAt = m_clock.now();
}

void AutoBackupEngine::setDecision(const BackupSchedule::Decision &decision)
{
    const bool changed = decision.closeAllowed != m_decision.closeAllowed;
    // What the schedule waits for, said once each time it changes.
    if (decision.reason != m_decision.reason && !decision.reason.isEmpty())
        SystemLog::info(u"ZOLTA AUTO BACKUP: "_s + decision.reason);
    m_decision = decision;
    if (changed)
        emit closeAllowedChanged(decision.closeAllowed);
}

void AutoBackupEngine::ScheduleAutoBackup()
{
    if (m_hourCheck)
        m_hourCheck->stop();
    if (m_backupTimer)
        m_backupTimer->stop();
    if (!connectionReady()) {
        // The poll goes on: the first tick that reaches the server schedules afresh.
        m_scheduleOnConnect = true;
        if (m_hourCheck)
            m_hourCheck->start();
        return;
    }
    m_scheduleOnConnect = false;
    reload();
    // A run of this machine that a kill or a power cut ended is recorded now,
    // unless another instance is running one.
    if (!m_running && takeRunLock(nullptr)) {
        closeInterruptedRun();
        releaseRunLock();
        m_lastRun = lastRun();
        m_recordedStarts = recordedStarts();
    }
    emit trayIconWanted(m_row && m_row->CBbm12 == 1);
    const bool server = thisIsTheServer();
    const BackupSchedule::Decision d =
        BackupSchedule::Evaluate(m_row, server, m_clock.now(), m_lastRun, m_recordedStarts);
    setDecision(d);
    emit closeAllowedChanged(d.closeAllowed);
    if (server && m_row && m_row->CBbm12 == 1 && m_hourCheck)
        m_hourCheck->start();
    if (d.state == BackupSchedule::Decision::State::RunNow && m_backupTimer)
        m_backupTimer->start();
}

BackupSchedule::Decision AutoBackupEngine::tick()
{
    // A poll that fires while a run paints its window leaves the run alone:
    // it never reconnects under it (the run reconnects itself and takes its
    // lock again) nor decides anew.
    if (m_running)
        return m_decision;
    if (!connectionReady())
        return m_decision;
    if (m_scheduleOnConnect && !m_running) {
        ScheduleAutoBackup();
        return m_decision;
    }
    const QDateTime now = m_clock.now();
    if (!m_loadedAt.isValid() || m_loadedAt.date() != now.date() || m_loadedAt.msecsTo(now) >= kReloadMs
        || now < m_loadedAt)
        reload();
    setDecision(BackupSchedule::Evaluate(m_row, thisIsTheServer(), now, m_lastRun, m_recordedStarts));
    return m_decision;
}

AutoBackupEngine::RunReport AutoBackupEngine::RunBackup(bool onlyWhenDue)
{
    RunReport report;
    if (m_running) {
        report.why = u"a run is in progress"_s;
        return report;
    }
    m_running = true;
    if (!connectionReady()) {
        report.why = u"no connection to CentralDB: "_s + m_dm.lastConnectError();
        m_running = false;
        return report;
    }
    if (!takeRunLock(&report.why)) {
        SystemLog::info(u"ZOLTA AUTO BACKUP: "_s + report.why);
        m_running = false;
        return report;
    }

    // Read afresh under the lock: another instance may have just run.
    reload();
    QString busy;
    const bool noLiveRun = closeInterruptedRun(&busy);
    const QDateTime started = m_clock.now();
    const BackupSchedule::Decision due =
        BackupSchedule::Evaluate(m_row, thisIsTheServer(), started, m_lastRun, m_recordedStarts);
    const bool runsAStart = due.state == BackupSchedule::Decision::State::RunNow;
    if (!noLiveRun) {
        report.why = busy;
    } else if (!m_row || (onlyWhenDue && !runsAStart)) {
        report.why = m_row ? due.reason : u"no scheduled backup is set up"_s;
    } else {
        report.ran = true;
        const BackupMachineRow row = *m_row;
        // Until the run has ended its start stays pending: a run cut short
        // is found and recorded by the next start of the program.
        markPending(started, QString());

        // Every database and folder is read before the work, so that a server
        // restart during the run cannot lose one.
        struct Target
        {
            int key;
            QString name;
            QStringList folders;
        };
        QList<Target> targets;
        bool listed = false;
        QString listError;
        for (int attempt = 0; attempt < 2 && !listed; ++attempt) {
            if (attempt > 0 && !claimHeld())
                break;
            targets.clear();
            QSqlQuery list(m_dm.CentralAdoConnection());
            listed = list.exec(u"SELECT d.CBbd01, d.CBbd02, f.CBbf03 FROM CBbackupDataBase d "
                               "JOIN CBBackupFiles f ON f.CBbf02 = d.CBbd01 ORDER BY d.CBbd01, f.CBbf01"_s);
            listError = list.lastError().text();
            while (listed && list.next()) {
                const int key = list.value(0).toInt();
                if (targets.isEmpty() || targets.last().key != key)
                    targets.append({key, list.value(1).toString().trimmed(), {}});
                targets.last().folders << list.value(2).toString();
            }
        }
        if (!listed)
            report.problems << listError;
        // A server that went away (during the clean-up, say) is waited for,
        // and the claim on the run taken again, before each step.
        if (row.CBbm06 == 1 && claimHeld()) {
            // A clean-up that the server's going away cut short is done again
            // once it answers: only what is still there is removed.
            const int session = m_dm.sessionSerial();
            QStringList cleanUp;
            DeleteOldBackups(row, &cleanUp);
            if (!cleanUp.isEmpty() && claimHeld() && m_dm.sessionSerial() != session) {
                SystemLog::info(u"ZOLTA AUTO BACKUP: the clean-up is done again after a reconnect: "_s
                                + cleanUp.join(u"; "_s));
                cleanUp.clear();
                DeleteOldBackups(row, &cleanUp);
            }
            report.problems << cleanUp;
        }
        QStringList made;
        QStringList left;
        for (const Target &target : std::as_const(targets)) {
            if (!claimHeld()) {
                left << target.name;
                continue;
            }
            made << target.name;
            markPending(started, target.name);
            bool cut = false;
            DatabaseOutcome outcome = backupDatabase(row, target.key, target.name, target.folders, &cut);
            // Cut by a server restart: made again, once, when the server
            // answers (and the claim on the run is held again).
            if (cut) {
                if (!claimHeld()) {
                    made.removeLast();
                    left << target.name;
                    continue;
                }
                outcome = backupDatabase(row, target.key, target.name, target.folders);
            }
            report.databases << outcome;
            if (m_keepAlive)
                m_keepAlive();
        }
        for (const QString &problem : std::as_const(report.problems))
            SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + problem);
        if (!m_claimLost)
            claimHeld();
        if (m_claimLost) {
            recordStoppedRun(started, made, left, &report.problems);
        } else {
            // The run has ended: its start counts as done once that is
            // recorded, however long the server takes to come back. A server
            // that answers but refuses the record is asked again after a
            // growing pause, not at once and without end.
            int pauseMs = 1000;
            const QDateTime dueAt = runsAStart ? due.nextStart : QDateTime();
            while (!recordRun(started, dueAt)) {
                const int session = m_dm.sessionSerial();
                connectionAnswers(-1);
                if (m_claimLost) {
                    recordStoppedRun(started, made, {}, &report.problems);
                    break;
                }
                if (m_dm.sessionSerial() == session) {
                    pause(pauseMs);
                    pauseMs = qMin(pauseMs * 2, kLongestConnectPauseMs);
                }
            }
        }
        if (!m_claimLost) {
            m_lastRun = started;
            if (runsAStart)
                m_recordedStarts << due.nextStart;
        }
    }

    releaseRunLock();
    m_claimLost = false;
    m_running = false;
    if (report.ran) {
        tick();
        emit runFinished(report.ok());
    }
    return report;
}

AutoBackupEngine::DatabaseOutcome AutoBackupEngine::backupDatabase(const BackupMachineRow &row, int,
                                                                   const QString &database,
                                                                   const QStringList &folders, bool *cut)
{
    DatabaseOutcome out;
    out.database = database;
    const QString stamp = runStamp(m_clock.now());
    const QString extension = row.CBbm09.trimmed();
    const bool subfolder = row.CBbm10 == 1;
    const QString fileName = database + u'_' + stamp + u'.' + extension;
    const QString target = normalFolder(folders.first());
    const QString targetFolder = subfolder ? QDir(target).filePath(database) : target;
    QStringList problems;

    QString error;
    // A stored extension such as "/../../x" would put the file in another folder.
    if (!AutoBackupSettings::validExtension(extension))
        error = u"the extension of the backup files is not letters and digits: "_s + extension;
    else if (subfolder && !SafeFile::makeFolders(targetFolder, nullptr))
        error = u"the folder cannot be created: "_s + targetFolder;
    QString file = QDir(targetFolder).filePath(fileName);
    const QString backupFile = file;
    if (error.isEmpty()) {
        // A file of this name is another run's backup (a clock set back
        // meets the same second again): it is never replaced.
        const QString archiveName = QFileInfo(Zip::ArchiveNameFor(file, u".zip"_s)).fileName();
        QStringList names = {QDir(targetFolder).filePath(fileName), QDir(targetFolder).filePath(archiveName)};
        for (int i = 1; i < folders.size(); ++i) {
            const QString copyFolder =
                subfolder ? QDir(normalFolder(folders[i])).filePath(database) : normalFolder(folders[i]);
            names << QDir(copyFolder).filePath(fileName) << QDir(copyFolder).filePath(archiveName);
        }
        for (const QString &name : std::as_const(names)) {
            if (QFileInfo(name).isFile() || QFileInfo(name).isSymLink()) {
                error = u"a backup file of this name exists already and is kept: "_s + name;
                break;
            }
        }
    }
    if (error.isEmpty()) {
        ServerProcedures procedures(m_dm.connectionParams(), &m_clock);
        if (m_keepAlive) {
            procedures.setProgressHook([this](const ProcProgress &) {
                m_keepAlive();
                return true;
            });
        }
        BackupRestoreParams params;
        params.Flag = int(BackupRestoreFlag::Backup);
        params.SourceDBName = database;
        params.BackupFileName = file;
        params.DescriptionFile = description();
        const int session = m_dm.sessionSerial();
        const BackupRestoreReply reply = procedures.Db_Backup_Restore(params);
        if (!reply.ok())
            error = reply.message.isEmpty() ? u"the backup failed (%1)"_s.arg(reply.Result) : reply.message;
        if (!reply.ok() && cut && !QFileInfo(file).isFile()
            && (!m_dm.EnsureConnected() || m_dm.sessionSerial() != session)) {
            // The server went away under the backup: not this database's
            // failure; the caller makes it again once the server answers.
            SystemLog::warning(u"ZOLTA AUTO BACKUP: "_s + database + u": the server went away during the backup: "_s
                               + error);
            *cut = true;
            out.file = file;
            out.error = error;
            return out;
        }
        if (reply.ok() && !QFileInfo(file).isFile())
            error = u"the backup file is missing after the backup: "_s + file;
    }

    // The copies read the archive through the descriptor it was written by,
    // never through its name in a folder someone else may write.
    int archiveFd = -1;
    const auto closeArchive = qScopeGuard([&] {
        if (archiveFd >= 0)
            ::close(archiveFd);
    });
    if (error.isEmpty() && row.CBbm34 == 1) {
        // The backup itself is made: a failed archive is recorded beside it,
        // and the copies then take the backup file itself.
        const QString archive = Zip::ArchiveNameFor(file, u".zip"_s);
        QString zipError;
        if (Zip::ZipSingleFile(file, archive, zipComment(), &zipError, &archiveFd))
            file = archive;
        else
            out.zipError = zipError.isEmpty() ? u"the archive was not made: "_s + archive : zipError;
    }
    if (error.isEmpty()) {
        for (int i = 1; i < folders.size(); ++i) {
            const QString copyFolder =
                subfolder ? QDir(normalFolder(folders[i])).filePath(database) : normalFolder(folders[i]);
            if (subfolder && !SafeFile::makeFolders(copyFolder, nullptr)) {
                problems << u"the folder cannot be created: "_s + copyFolder;
                continue;
            }
            QString copyError;
            if (!(archiveFd >= 0 ? CopyFileInto(archiveFd, file, copyFolder, &copyError)
                                 : CopyFileInto(file, copyFolder, &copyError)))
                problems << u"copy: "_s + copyError;
            if (m_keepAlive)
                m_keepAlive();
        }
    }
    if (error.isEmpty() && problems.isEmpty()) {
        const int level = row.CBbm31;
        QString notice = NoticeLevel::onSuccess(level) ? successText(backupFile) : QString();
        if (!out.zipError.isEmpty()) {
            // Not a failed backup (no ErrorLog row): the error file keeps why,
            // and whoever hears of this run learns that the archive is missing.
            SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + database + u": zip: "_s + out.zipError);
            QStringList recordProblems;
            out.errorFile = writeErrorFile(row, database, stamp, u"zip: "_s + out.zipError, &recordProblems);
            if (NoticeLevel::onSuccess(level) || NoticeLevel::onFailure(level))
                notice = successText(backupFile) + zipFailureText(out.errorFile);
        }
        if (!notice.isEmpty()) {
            QString noticeError;
            if (!NetSendAll(notice, &noticeError))
                error = u"notice: "_s + noticeError;
        }
    } else if (error.isEmpty()) {
        if (!out.zipError.isEmpty())
            problems.prepend(u"zip: "_s + out.zipError);
        error = problems.join(u'\n');
    }
    out.file = file;
    out.ok = error.isEmpty();
    out.error = error;
    if (!out.ok) {
        SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + database + u": "_s + error);
        QStringList recordProblems;
        out.errorFile = recordFailure(row, database, stamp, error, &recordProblems);
        // The user learns that the record itself failed too.
        if (!recordProblems.isEmpty())
            out.error += u'\n' + recordProblems.join(u'\n');
        if (!out.errorFile.isEmpty() && NoticeLevel::onFailure(row.CBbm31)) {
            QString noticeError;
            if (!NetSendAll(failureText(file, out.errorFile), &noticeError))
                SystemLog::error(u"ZOLTA AUTO BACKUP: notice: "_s + noticeError);
        }
    }
    return out;
}

QString AutoBackupEngine::writeErrorFile(const BackupMachineRow &row, const QString &database,
                                         const QString &stamp, const QString &message, QStringList *problems)
{
    const QString path = row.CBbm24.trimmed();
    if (path.isEmpty())
        return {};
    const QFileInfo info(QDir::fromNativeSeparators(path));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString errorFile =
        QDir(info.path()).filePath(ControlText::escaped(database).replace(u'/', u'_') + u'_' + stamp + suffix);

    QString failure;
    bool written = SafeFile::makeFolders(info.path(), nullptr);
    if (!written)
        failure = u"cannot make the folder "_s + info.path();
    else
        written = SafeFile::writeFile(errorFile, ControlText::escapedQuoting(message, {database}).toUtf8(), &failure);
    if (!written) {
        const QString why = u"the error file cannot be written: "_s + failure;
        SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + why);
        if (problems)
            *problems << why;
    }
    return errorFile;
}

QString AutoBackupEngine::recordFailure(const BackupMachineRow &row, const QString &database,
                                        const QString &stamp, const QString &message, QStringList *problems)
{
    // The error file is optional; the failure itself always goes to
    // ErrorLog, where the status windows look (without a file, no path).
    const QString errorFile = writeErrorFile(row, database, stamp, message, problems);
    QSqlQuery q(m_dm.CentralAdoConnection());
    q.prepare(u"INSERT INTO ErrorLog (Errl01, Errl02, Errl03, Errl04) "
              "SELECT COALESCE(MAX(Errl01), 0) + 1, ?, ?, ? FROM ErrorLog"_s);
    q.addBindValue(database);
    q.addBindValue(errorFile);
    q.addBindValue(m_clock.now().toString(u"yyyy-MM-dd_HH:mm:ss"_s));
    // After a server restart the row is written over a new connection,
    // however long the server takes to answer.
    bool written = q.exec();
    if (!written && connectionAnswers(m_running ? -1 : 60000)) {
        q = QSqlQuery(m_dm.CentralAdoConnection());
        q.prepare(u"INSERT INTO ErrorLog (Errl01, Errl02, Errl03, Errl04) "
                  "SELECT COALESCE(MAX(Errl01), 0) + 1, ?, ?, ? FROM ErrorLog"_s);
        q.addBindValue(database);
        q.addBindValue(errorFile);
        q.addBindValue(m_clock.now().toString(u"yyyy-MM-dd_HH:mm:ss"_s));
        written = q.exec();
    }
    if (!written) {
        const QString why = u"ErrorLog: "_s + q.lastError().text();
        SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + why);
        if (problems)
            *problems << why;
    }
    return errorFile;
}

void AutoBackupEngine::DeleteOldBackups(const BackupMachineRow &row, QStringList *problems)
{
    const QDate today = m_clock.today();
    const QSqlDatabase db = m_dm.CentralAdoConnection();
    const auto problem = [problems](const QString &text) {
        SystemLog::error(u"ZOLTA AUTO BACKUP: "_s + text);
        if (problems)
            *problems << text;
    };

    // The folders of each listed database: where its backups may lie.
    QHash<QString, QStringList> folders;
    QSqlQuery f(db);
    if (!f.exec(u"SELECT d.CBbd02, f.CBbf03 FROM CBbackupDataBase d JOIN CBBackupFiles f ON f.CBbf02 = d.CBbd01"_s)) {
        problem(f.lastError().text());
        return;
    }
    while (f.next()) {
        const QString name = f.value(0).toString().trimmed();
        const QString folder = normalFolder(f.value(1).toString());
        folders[name] << folder << QDir(folder).filePath(name);
    }

    if (row.CBbm07) {
        const QDate limit = cutOff(today, *row.CBbm07, row.CBbm08.value_or(0));
        QSqlQuery q(db);
        q.prepare(u"SELECT b.database_name, b.physical_device_name, b.backup_start_date FROM msdb.backupset b "
                  "WHERE b.description = ? AND b.database_name IN (SELECT trim(CBbd02) FROM CBbackupDataBase) "
                  "ORDER BY b.database_name, b.backup_start_date DESC, b.backup_set_id DESC"_s);
        q.addBindValue(description());
        if (!q.exec()) {
            problem(q.lastError().text());
        } else {
            QSet<QString> keptNewest;
            while (q.next()) {
                const QString database = q.value(0).toString();
                const QString file = q.value(1).toString();
                const QDateTime started = q.value(2).toDateTime();
                if (!QFileInfo(file).isFile())
                    continue;
                // The newest backup of a database that still exists stays.
                if (!keptNewest.contains(database)) {
                    keptNewest.insert(database);
                    continue;
                }
                if (started.date() >= limit)
                    continue;
                const QFileInfo info(file);
                const QRegularExpression naming(u"^"_s + QRegularExpression::escape(database)
                                                + u"_\\d{8}_\\d{6}\\.[^/]+$"_s);
                if (!folders.value(database).contains(QDir::cleanPath(info.absolutePath()))
                    || !naming.match(info.fileName()).hasMatch())
                    continue;
                const QString archive = Zip::ArchiveNameFor(file, u".zip"_s);
                for (const QString &victim : {file, archive}) {
                    if (QFileInfo(victim).isFile() && !SafeFile::removeFile(victim, nullptr))
                        problem(u"the old backup cannot be deleted: "_s + victim);
                }
                if (m_keepAlive)
                    m_keepAlive();
            }
        }
    }

    if (row.CBbm25 == 1 && row.CBbm26 && !row.CBbm24.trimmed().isEmpty()) {
        const QDate limit = cutOff(today, *row.CBbm26, row.CBbm27.value_or(0));
        const QFileInfo errorPath(QDir::fromNativeSeparators(row.CBbm24.trimmed()));
        const QString errorFolder = QDir::cleanPath(errorPath.absolutePath());
        const QString suffix = errorPath.suffix().isEmpty() ? QString() : u'.' + errorPath.suffix();
        const QRegularExpression naming(u"_\\d{8}_\\d{6}"_s + QRegularExpression::escape(suffix) + u"$"_s);
        QSqlQuery q(db);
        q.prepare(u"SELECT Errl03 FROM ErrorLog WHERE Errl04 <= ?"_s);
        q.addBindValue(QString(limit.toString(u"yyyy-MM-dd"_s) + u"_00:00:00"_s));
        if (!q.exec()) {
            problem(q.lastError().text());
            return;
        }
        while (q.next()) {
            const QFileInfo info(q.value(0).toString());
            if (!info.isFile() || QDir::cleanPath(info.absolutePath()) != errorFolder
                || !naming.match(info.fileName()).hasMatch())
                continue;
            if (!SafeFile::removeFile(info.absoluteFilePath(), nullptr))
                problem(u"the old error file cannot be deleted: "_s + info.absoluteFilePath());
        }
    }
}

QString AutoBackupEngine::successText(const QString &file) const
{
    return u" !به اتمام رسيد "_s + file + u" در آدرس "_s + u" Backup "_s + u"تهيه "_s;
}

QString AutoBackupEngine::zipFailureText(const QString &errorFile) const
{
    QString text = u"\r\n"_s + u" فايل فشرده ساخته نشد "_s;
    if (!errorFile.isEmpty())
        text += u"\r\n"_s + errorFile + u" آدرس فايل خطا "_s;
    return text;
}

QString AutoBackupEngine::failureText(const QString &file, const QString &errorFile) const
{
    return file + u" در آدرس "_s + u" Backup "_s + u" خطا در تهيه "_s + u"\r\n"_s + errorFile
           + u" آدرس فايل خطا "_s;
}

bool AutoBackupEngine::NetSendAll(const QString &text, QString *error)
{
    bool ok = false;
    QSqlError readError;
    QStringList addresses = NetSendList::addresses(m_dm.CentralAdoConnection(), &ok, &readError);
    // A notice is not lost to a server restart: the list is read again over a new connection.
    if (!ok && connectionAnswers())
        addresses = NetSendList::addresses(m_dm.CentralAdoConnection(), &ok, &readError);
    if (!ok) {
        if (error)
            *error = readError.text();
        return false;
    }
    // The same network-message command as the server jobs' notices; where the
    // installation names none, the notice goes to the system log.
    const bool configured = InstallSettings(m_appPath).value(u"Commands/NetSend"_s).isValid();
    JobNotices notices(m_appPath, m_runner);
    for (const QString &address : addresses) {
        if (!configured) {
            SystemLog::info(u"ZOLTA AUTO BACKUP: notice to "_s + address.trimmed() + u": "_s + text);
            continue;
        }
        if (!notices.netSend(address.trimmed(), text, error))
            return false;
    }
    return true;
}
