#pragma once

// Shared by the files of the server procedures (one file per procedure):
// the connection of their own, statement helpers, parameter checks and the
// replies. Not part of the interface.

#include "platform/serverprocedures.h"

#include "platform/backupfile.h"
#include "platform/clock.h"
#include "platform/pgconnection.h"
#include "platform/pgtools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

#include <QHash>

#include <atomic>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace ServerProcDetail {

inline const QString CentralDbName = u"CentralDB"_s;

// Session advisory lock of a running restore (key 1, the swap id as key 2):
// recovery leaves a restore alone while its session holds it.
inline constexpr int RestoreLockClass = 0x564B5253;
// Transaction advisory lock (key 1, hashtext of the target as key 2) under
// which a restore looks for another one of the same database and writes its
// own journal row.
inline constexpr int RestoreClaimLockClass = 0x564B5243;

// Labels for the wait window.
inline const QString StepBackup = u"تهيه نسخه پشتيبان"_s;
inline const QString StepRestore = u"بازيابي نسخه پشتيبان"_s;
inline const QString StepSwap = u"جايگزيني بانك اطلاعاتي"_s;

inline QString nextConnectionName(const QString &kind)
{
    static std::atomic<int> counter{0};
    return u"varskad-%1-%2"_s.arg(kind).arg(++counter);
}

inline QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// Runs one statement with bound values; false and the error on failure.
inline bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values, QSqlError *error)
{
    const bool ok = Pg::execBound(q, sql, values);
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

inline bool execOn(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr)
{
    QSqlQuery q(db);
    return exec(q, sql, values, error);
}

// The first column of the first row, or an invalid value.
inline QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
                QSqlError *error = nullptr)
{
    QSqlQuery q(db);
    if (!exec(q, sql, values, error) || !q.next())
        return QVariant();
    return q.value(0);
}

inline bool setSessionLimits(const QSqlDatabase &db, QSqlError *error)
{
    // The procedures' command time-out; lock waits long enough for DDL on a
    // busy server, never the central connection's 1 ms.
    return execOn(db, u"SET statement_timeout = '1000s'"_s, {}, error)
           && execOn(db, u"SET lock_timeout = '30s'"_s, {}, error)
           && execOn(db, u"SET idle_in_transaction_session_timeout = 0"_s, {}, error);
}

inline bool applyResource(const QSqlDatabase &db, const QString &resource, QSqlError *error)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QSqlError(u"missing "_s + resource, {}, QSqlError::UnknownError);
        return false;
    }
    return execOn(db, QString::fromUtf8(f.readAll()), {}, error);
}

// Makes sure the history tables and the monitor views exist (an installation
// older than them gets them on first use).
inline bool ensureCentralObjects(const QSqlDatabase &db, QSqlError *error)
{
    const QVariant present = scalar(
        db, u"SELECT to_regclass('msdb.restore_swap') IS NOT NULL AND to_regclass('master.sysprocesses') IS NOT NULL"_s,
        {}, error);
    if (!present.isValid())
        return false;
    if (present.toBool())
        return true;
    return applyResource(db, u":/sql/central/040_msdb.sql"_s, error)
           && applyResource(db, u":/sql/central/050_master.sql"_s, error);
}

inline QSqlDatabase openCentral(const ConnectionParams &base, const QString &name, QString *error)
{
    ConnectionParams params = base;
    params.database = CentralDbName;
    QSqlError err;
    QSqlDatabase db = Pg::open(name, params, &err);
    if (!db.isValid() || !setSessionLimits(db, &err) || !ensureCentralObjects(db, &err)) {
        if (error)
            *error = errorText(err);
        Pg::close(name);
        return QSqlDatabase();
    }
    return db;
}

// A database name as the server keeps it (NAMEDATALEN - 1 bytes, no NUL).
inline bool validIdentifier(const QString &name)
{
    return !name.isEmpty() && name.toUtf8().size() <= MaxIdentifierBytes && !name.contains(QChar(0));
}

inline QString tooLong(const QString &parameter, int limit)
{
    return u"مقدار %1 بيش از %2 حرف است."_s.arg(parameter).arg(limit);
}

inline QString missing(const QString &parameter)
{
    return u"%1 مشخص نشده است."_s.arg(parameter);
}

inline QString cleanFolder(const QString &folder)
{
    QString clean = QDir::cleanPath(folder.trimmed());
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

// Splits a stored list setting ("a, \"b c\"") into its elements.
inline QStringList splitListSetting(const QString &value)
{
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < value.size() && value.at(i + 1) == u'"') {
                current += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                current += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            items.append(current.trimmed());
            current.clear();
        } else {
            current += ch;
        }
    }
    items.append(current.trimmed());
    return items;
}

// "name=value" of pg_db_role_setting as the tail of ALTER … SET.
inline QString settingClause(const QString &entry)
{
    const qsizetype eq = entry.indexOf(u'=');
    if (eq <= 0)
        return QString();
    const QString name = entry.left(eq);
    const QString value = entry.mid(eq + 1);
    static const QStringList listSettings = {u"search_path"_s, u"temp_tablespaces"_s,
                                             u"local_preload_libraries"_s, u"session_preload_libraries"_s};
    QStringList values;
    if (listSettings.contains(name.toLower())) {
        for (const QString &item : splitListSetting(value))
            values.append(Pg::quoteLiteral(item));
    } else {
        values.append(Pg::quoteLiteral(value));
    }
    return Pg::quoteIdent(name) + u" TO "_s + values.join(u", "_s);
}

// The role that owns what a restore made: no login, no rights of its own.
// Each restore's pg_restore logs in as a role of its own (restoreLoginName),
// made for the restore and dropped after it.
inline const QString RestoreOwnerRole = u"varskad_restore"_s;
// The one role of a period database that reads the link's tables: it owns
// the program's readers of the link (made from the period scripts, never
// the file's) and nothing else, so no code of a restored file reads
// CentralDB for anyone.
inline const QString LinkReaderRole = u"varskad_link"_s;
QString restoreLoginName(qint64 swapId);

// What pg_restore runs of an archive: its entries less those the program
// does itself (extensions, their comments, user mappings).
struct RestorePlan
{
    QStringList extensions;
    QList<qint64> keep;
    bool filtered = false;
};
// Reads the archive's table of contents; false and *why when it cannot be
// read or asks for an extension a period database does not have.
bool readRestorePlan(const QString &pgRestore, const QString &path, const QString &password, RestorePlan *plan,
                     QString *why);
// Makes the owner role and the link's reader role when missing; false when
// either has rights beyond owning or anyone else holds it.
bool ensureOwnerRole(const QSqlDatabase &db, QString *why);
// The login of one restore with a random password (*password), its rights on
// the new database, and what the plan leaves to the program.
bool prepareRestoreLogin(const QSqlDatabase &central, const ConnectionParams &base, const QString &work,
                         const QString &login, const RestorePlan &plan, QString *password, QString *why);

struct LinkTarget
{
    QString socketDir;
    QString port;
    QString target;
};
// After pg_restore: the login's objects to the owner role, the login
// dropped, the links pointed at this server with the program's user mappings.
bool settleRestoredDatabase(const QSqlDatabase &central, const ConnectionParams &base, const QString &work,
                            const QString &login, const LinkTarget &link, QString *why);
bool dropRestoreLogin(const QSqlDatabase &central, const QString &login);
// The login's password and settings as they stand, to tell whether the
// file's code changed them.
QString restoreLoginState(const QSqlDatabase &central, const QString &login);
// Logins of restores that have gone (their lock is free): removed.
int removeLeftoverRestoreLogins(const QSqlDatabase &central, QStringList *log, QString *error);
bool looksLikeMissingRights(const QString &toolErrors);
// Drops the database that restore swapId set aside, on a thread of its own
// that takes over the row's lock from the restore's session db (which holds
// none afterwards); marks the journal row done.
void dropAsideLater(const QSqlDatabase &db, const ConnectionParams &params, qint64 swapId);
// Finishes or undoes the interrupted restores (of one target, or all when
// empty) whose session is gone; the number handled, or -1 and *error.
int recoverSwaps(const QSqlDatabase &db, const QString &onlyTarget, QStringList *log, QString *error);

} // namespace ServerProcDetail

struct ServerProcedures::Private
{
    ConnectionParams params;
    const Clock *clock = nullptr;
    QString connName;
    QString reindexConnName;
    QString reindexDb;
    ProgressHook progress;
    RestoreStepHook stepHook;
    BackupStepHook backupStepHook;
    SwapGate swapGate;
    QString dumpApplicationName;  // empty: pg_dump's own
    bool dumpLowPriority = false;
    QString sessionsBeside;       // empty: none

    ~Private()
    {
        closeReindex();
        Pg::close(connName);
    }

    QSqlDatabase central(QString *error)
    {
        if (QSqlDatabase::contains(connName)) {
            // A connection the server dropped (a restart) still looks open:
            // ask the server, and connect once more when it does not answer.
            bool alive = false;
            {
                const QSqlDatabase db = QSqlDatabase::database(connName, false);
                alive = db.isOpen() && Pg::answers(db);
            }
            if (alive)
                return QSqlDatabase::database(connName, false);
            Pg::close(connName);
        }
        return ServerProcDetail::openCentral(params, connName, error);
    }

    void closeReindex()
    {
        if (!reindexConnName.isEmpty())
            Pg::close(reindexConnName);
        reindexDb.clear();
    }

    QDateTime now() const { return clock ? clock->now() : SystemClock::instance().now(); }

    bool report(const QString &step, qint64 done, qint64 total, qint64 pid)
    {
        if (!progress)
            return true;
        ProcProgress p;
        p.step = step;
        p.done = done;
        p.total = total;
        p.toolPid = pid;
        return progress(p);
    }

    // Sessions of clients in a database other than this object's own.
    int otherSessions(const QSqlDatabase &db, const QString &database, QSqlError *error)
    {
        const QVariant n = ServerProcDetail::scalar(db,
                                  u"SELECT count(*) FROM pg_stat_activity WHERE datname = ? "
                                  "AND pid <> pg_backend_pid() AND backend_type = 'client backend' "
                                  "AND (? = '' OR application_name IS DISTINCT FROM ?)"_s,
                                  {database, sessionsBeside, sessionsBeside}, error);
        return n.isValid() ? n.toInt() : -1;
    }

    BackupRestoreReply call(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply backup(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply history(const BackupRestoreParams &p, bool restores);
    BackupRestoreReply fileList(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply restore(const BackupRestoreParams &p, const QString &password, bool replace);
};

namespace ServerProcDetail {

inline BackupRestoreReply failure(int result, const QString &message, const QSqlError &error = QSqlError())
{
    BackupRestoreReply r;
    r.Result = result;
    r.message = message;
    if (error.isValid()) {
        r.sqlState = Pg::sqlState(error);
        const QString detail = errorText(error);
        if (!detail.isEmpty() && !r.message.contains(detail))
            r.message = r.message.isEmpty() ? detail : r.message + u'\n' + detail;
    }
    return r;
}

// @Result 4 for a file the reader refused, with the reason the caller tells.
inline BackupRestoreReply unreadable(const BackupReader &reader, const QString &why)
{
    BackupRestoreReply reply = failure(BackupResult::Unreadable, why);
    switch (reader.problem()) {
    case BackupReader::Problem::CannotOpen:
        reply.fileProblem = BackupFileProblem::CannotOpen;
        break;
    case BackupReader::Problem::NotBackup:
        reply.fileProblem = BackupFileProblem::NotBackup;
        break;
    case BackupReader::Problem::Password:
        reply.fileProblem = BackupFileProblem::Password;
        break;
    case BackupReader::Problem::Damaged:
    case BackupReader::Problem::None:
        reply.fileProblem = BackupFileProblem::Damaged;
        break;
    }
    return reply;
}

inline BackupRestoreReply done()
{
    BackupRestoreReply r;
    r.Result = BackupResult::Done;
    return r;
}

// Checks the parameters a flag reads; an empty reply when they are fine.
inline std::optional<BackupRestoreReply> checkParams(const BackupRestoreParams &p)
{
    const auto length = [](const QString &value, int limit, const QString &name) -> std::optional<BackupRestoreReply> {
        if (value.size() > limit)
            return failure(BackupResult::BadParameter, tooLong(name, limit));
        return std::nullopt;
    };
    const auto databaseName = [&](const QString &value, const QString &name) -> std::optional<BackupRestoreReply> {
        if (value.trimmed().isEmpty())
            return failure(BackupResult::BadParameter, missing(name));
        if (auto r = length(value, MaxDatabaseNameLength, name))
            return r;
        if (!validIdentifier(value))
            return failure(BackupResult::BadParameter, u"طول %1 بيش از %2 بايت است."_s.arg(name).arg(MaxIdentifierBytes));
        return std::nullopt;
    };
    const auto path = [&](const QString &value, const QString &name) -> std::optional<BackupRestoreReply> {
        if (value.trimmed().isEmpty())
            return failure(BackupResult::BadParameter, missing(name));
        return length(value, MaxPathLength, name);
    };
    switch (p.Flag) {
    case 1:
        if (auto r = databaseName(p.SourceDBName, u"@SourceDBName"_s))
            return r;
        if (auto r = path(p.BackupFileName, u"@BackupFileName"_s))
            return r;
        return length(p.DescriptionFile, MaxDescriptionLength, u"@DescriptionFile"_s);
    case 2:
    case 6:
        if (!p.SourceDBName.isEmpty())
            return databaseName(p.SourceDBName, u"@SourceDBName"_s);
        return std::nullopt;
    case 4:
        return path(p.BackupFileName, u"@BackupFileName"_s);
    case 5:
    case 7:
        if (auto r = length(p.DBName, MaxDatabaseNameLength, u"@DBName"_s))
            return r;
        if (auto r = databaseName(p.DestDBName, u"@DestDBName"_s))
            return r;
        if (auto r = length(p.DestFilePath, MaxPathLength, u"@DestFilePath"_s))
            return r;
        return path(p.BackupFileName, u"@BackupFileName"_s);
    default:
        return failure(BackupResult::BadParameter, u"@Flag %1 تعريف نشده است."_s.arg(p.Flag));
    }
}

} // namespace ServerProcDetail
