#include "platform/serverprocedures.h"

#include "platform/backupfile.h"
#include "platform/clock.h"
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

namespace {

const QString CentralDbName = u"CentralDB"_s;

// Session advisory lock of a running restore (key 1, the swap id as key 2):
// recovery leaves a restore alone while its session holds it.
constexpr int RestoreLockClass = 0x564B5253;

// Labels for the wait window.
const QString StepBackup = u"تهيه نسخه پشتيبان"_s;
const QString StepRestore = u"بازيابي نسخه پشتيبان"_s;
const QString StepSwap = u"جايگزيني بانك اطلاعاتي"_s;

QString nextConnectionName(const QString &kind)
{
    static std::atomic<int> counter{0};
    return u"varskad-%1-%2"_s.arg(kind).arg(++counter);
}

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// Runs one statement with bound values; false and the error on failure.
bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values, QSqlError *error)
{
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
    }
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

bool execOn(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr)
{
    QSqlQuery q(db);
    return exec(q, sql, values, error);
}

// The first column of the first row, or an invalid value.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
                QSqlError *error = nullptr)
{
    QSqlQuery q(db);
    if (!exec(q, sql, values, error) || !q.next())
        return QVariant();
    return q.value(0);
}

bool setSessionLimits(const QSqlDatabase &db, QSqlError *error)
{
    // The procedures' command time-out; lock waits long enough for DDL on a
    // busy server, never the central connection's 1 ms.
    return execOn(db, u"SET statement_timeout = '1000s'"_s, {}, error)
           && execOn(db, u"SET lock_timeout = '30s'"_s, {}, error)
           && execOn(db, u"SET idle_in_transaction_session_timeout = 0"_s, {}, error);
}

bool applyResource(const QSqlDatabase &db, const QString &resource, QSqlError *error)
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
bool ensureCentralObjects(const QSqlDatabase &db, QSqlError *error)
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

QSqlDatabase openCentral(const ConnectionParams &base, const QString &name, QString *error)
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
bool validIdentifier(const QString &name)
{
    return !name.isEmpty() && name.toUtf8().size() <= MaxIdentifierBytes && !name.contains(QChar(0));
}

QString tooLong(const QString &parameter, int limit)
{
    return u"مقدار %1 بيش از %2 حرف است."_s.arg(parameter).arg(limit);
}

QString missing(const QString &parameter)
{
    return u"%1 مشخص نشده است."_s.arg(parameter);
}

QString cleanFolder(const QString &folder)
{
    QString clean = QDir::cleanPath(folder.trimmed());
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

// Splits a stored list setting ("a, \"b c\"") into its elements.
QStringList splitListSetting(const QString &value)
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
QString settingClause(const QString &entry)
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

} // namespace

struct ServerProcedures::Private
{
    ConnectionParams params;
    const Clock *clock = nullptr;
    QString connName;
    QString reindexConnName;
    QString reindexDb;
    ProgressHook progress;
    RestoreStepHook stepHook;

    ~Private()
    {
        closeReindex();
        Pg::close(connName);
    }

    QSqlDatabase central(QString *error)
    {
        if (QSqlDatabase::contains(connName)) {
            QSqlDatabase db = QSqlDatabase::database(connName, false);
            if (db.isOpen() && Pg::transactionStatus(db) != Pg::TxStatus::Unknown)
                return db;
            Pg::close(connName);
        }
        return openCentral(params, connName, error);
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
        const QVariant n = scalar(db,
                                  u"SELECT count(*) FROM pg_stat_activity WHERE datname = ? "
                                  "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"_s,
                                  {database}, error);
        return n.isValid() ? n.toInt() : -1;
    }

    BackupRestoreReply call(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply backup(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply history(const BackupRestoreParams &p, bool restores);
    BackupRestoreReply fileList(const BackupRestoreParams &p, const QString &password);
    BackupRestoreReply restore(const BackupRestoreParams &p, const QString &password, bool replace);
};

namespace {

BackupRestoreReply failure(int result, const QString &message, const QSqlError &error = QSqlError())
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

BackupRestoreReply done()
{
    BackupRestoreReply r;
    r.Result = BackupResult::Done;
    return r;
}

// Checks the parameters a flag reads; an empty reply when they are fine.
std::optional<BackupRestoreReply> checkParams(const BackupRestoreParams &p)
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

} // namespace

ServerProcedures::ServerProcedures(const ConnectionParams &params, const Clock *clock)
    : d(std::make_unique<Private>())
{
    d->params = params;
    d->params.database = CentralDbName;
    d->clock = clock;
    d->connName = nextConnectionName(u"procedures"_s);
    d->reindexConnName = nextConnectionName(u"reindex"_s);
}

ServerProcedures::~ServerProcedures() = default;

void ServerProcedures::setProgressHook(ProgressHook hook)
{
    d->progress = std::move(hook);
}

void ServerProcedures::setRestoreStepHook(RestoreStepHook hook)
{
    d->stepHook = std::move(hook);
}

QSqlDatabase ServerProcedures::connection(QString *error)
{
    return d->central(error);
}

BackupRestoreReply ServerProcedures::Db_Backup_Restore(const BackupRestoreParams &params)
{
    return d->call(params, QString());
}

BackupRestoreReply ServerProcedures::Db_Backup_Restore_WithPassword(const BackupRestoreParams &params,
                                                                    const QString &BackupPassword)
{
    if (BackupPassword.size() > MaxBackupPasswordLength)
        return failure(BackupResult::BadParameter, tooLong(u"@BackupPassword"_s, MaxBackupPasswordLength));
    return d->call(params, BackupPassword);
}

BackupRestoreReply ServerProcedures::Private::call(const BackupRestoreParams &p, const QString &password)
{
    if (auto refused = checkParams(p))
        return *refused;
    switch (p.Flag) {
    case 1:
        return backup(p, password);
    case 2:
        return history(p, false);
    case 4:
        return fileList(p, password);
    case 5:
        return restore(p, password, true);
    case 6:
        return history(p, true);
    case 7:
        return restore(p, password, false);
    }
    return failure(BackupResult::BadParameter, QString());
}

BackupRestoreReply ServerProcedures::Private::backup(const BackupRestoreParams &p, const QString &password)
{
    QString why;
    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlError err;
    const QVariant exists = scalar(db, u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {p.SourceDBName}, &err);
    if (!exists.isValid())
        return failure(BackupResult::Failed, QString(), err);
    if (exists.toInt() == 0)
        return failure(BackupResult::Failed, u"بانك اطلاعاتي %1 وجود ندارد."_s.arg(p.SourceDBName));

    const QString pgDump = PgTools::find(u"pg_dump"_s, Pg::serverMajorVersion(db), &why);
    if (pgDump.isEmpty())
        return failure(BackupResult::ToolMissing, why);
    PgPassFile passFile(params.password);
    if (!passFile.isValid())
        return failure(BackupResult::Failed, passFile.errorText());

    const QString target = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupWriter writer;
    if (!writer.create(target, password, &why))
        return failure(BackupResult::Failed, why);

    const QDateTime started = now();
    ToolRun run;
    run.program = pgDump;
    run.arguments = QStringList{u"-F"_s, u"c"_s} + PgTools::connectionArguments(params, p.SourceDBName);
    run.environment = passFile.environment();
    QString writeError;
    qint64 written = 0;
    if (password.isEmpty()) {
        run.arguments << u"-f"_s << writer.temporaryPath();
        const QString temp = writer.temporaryPath();
        run.poll = [&](qint64 pid) { return report(StepBackup, QFileInfo(temp).size(), -1, pid); };
    } else {
        run.output = [&](const QByteArray &chunk) {
            written += chunk.size();
            return writer.write(chunk, &writeError);
        };
        run.poll = [&](qint64 pid) { return report(StepBackup, written, -1, pid); };
    }
    const ToolResult result = RunTool(run);
    if (!writeError.isEmpty()) {
        writer.discard();
        return failure(BackupResult::Failed, writeError);
    }
    if (!result.ok()) {
        writer.discard();
        return failure(result.stopped ? BackupResult::Cancelled : BackupResult::Failed,
                       u"pg_dump: "_s + result.describe());
    }
    if (!writer.commit(&why))
        return failure(BackupResult::Failed, why);
    report(StepBackup, writer.size(), writer.size(), 0);

    BackupRestoreReply reply = done();
    if (!execOn(db,
                u"INSERT INTO msdb.backupset (database_name, backup_start_date, backup_finish_date, "
                "physical_device_name, backup_size, description, encrypted, machine_name) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {p.SourceDBName, started, now(), target, writer.size(), p.DescriptionFile, !password.isEmpty(),
                 QSysInfo::machineHostName()},
                &err)) {
        // The file is whole and in place; only its line in the history is missing.
        reply.message = u"سابقه ثبت نشد: "_s + errorText(err);
    }
    return reply;
}

BackupRestoreReply ServerProcedures::Private::history(const BackupRestoreParams &p, bool restores)
{
    QString why;
    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlQuery q(db);
    QSqlError err;
    const QString sql = restores
        ? u"SELECT destination_database_name, restore_date, backup_start_date, physical_device_name, "
          "backup_size, description FROM msdb.restorehistory WHERE (COALESCE(?, '') = '' OR destination_database_name = ?) "
          "ORDER BY restore_date DESC, restore_history_id DESC"_s
        : u"SELECT database_name, backup_start_date, backup_finish_date, physical_device_name, "
          "backup_size, description FROM msdb.backupset WHERE (COALESCE(?, '') = '' OR database_name = ?) "
          "ORDER BY backup_start_date DESC, backup_set_id DESC"_s;
    if (!exec(q, sql, {p.SourceDBName, p.SourceDBName}, &err))
        return failure(BackupResult::Failed, QString(), err);
    BackupRestoreReply reply = done();
    while (q.next()) {
        if (restores) {
            RestoreHistoryRow row;
            row.destination_database_name = q.value(0).toString();
            row.restore_date = q.value(1).toDateTime();
            row.backup_start_date = q.value(2).toDateTime();
            row.physical_device_name = q.value(3).toString();
            row.backup_size = q.value(4).toLongLong();
            row.description = q.value(5).toString();
            reply.restores.append(row);
        } else {
            BackupHistoryRow row;
            row.database_name = q.value(0).toString();
            row.backup_start_date = q.value(1).toDateTime();
            row.backup_finish_date = q.value(2).toDateTime();
            row.physical_device_name = q.value(3).toString();
            row.backup_size = q.value(4).toLongLong();
            row.description = q.value(5).toString();
            reply.backups.append(row);
        }
    }
    return reply;
}

BackupRestoreReply ServerProcedures::Private::fileList(const BackupRestoreParams &p, const QString &password)
{
    const QString path = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupReader reader;
    QString why;
    if (reader.open(path, password, &why) != BackupReader::Status::Ok)
        return failure(BackupResult::Unreadable, why);
    BackupRestoreReply reply = done();
    BackupFileRow row;
    row.LogicalName = reader.info().databaseName;
    row.PhysicalName = path;
    row.Size = reader.fileSize();
    row.BackupStartDate = reader.info().created;
    row.Encrypted = reader.encrypted();
    reply.files.append(row);
    return reply;
}

namespace {

// What a restore keeps of the database it replaces.
struct OldDatabase
{
    bool exists = false;
    qint64 oid = 0;
    QJsonObject row;        // its pg_database row, whatever the server's version
    QString owner;
    QString tablespace;
    QStringList settings;   // ALTER DATABASE … SET clauses
    QStringList roleSettings;  // ALTER ROLE … IN DATABASE … SET pairs: role \n clause
    QString comment;
    bool hasAcl = false;
    QStringList grants;     // GRANT … TO … clauses
};

bool readOldDatabase(const QSqlDatabase &db, const QString &name, OldDatabase *old, QSqlError *error)
{
    QSqlQuery q(db);
    if (!exec(q,
              u"SELECT d.oid::bigint, to_jsonb(d)::text, pg_get_userbyid(d.datdba), t.spcname, "
              "shobj_description(d.oid, 'pg_database'), d.datacl IS NOT NULL "
              "FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace WHERE d.datname = ?"_s,
              {name}, error))
        return false;
    if (!q.next())
        return true;
    old->exists = true;
    old->oid = q.value(0).toLongLong();
    old->row = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
    old->owner = q.value(2).toString();
    old->tablespace = q.value(3).toString();
    old->comment = q.value(4).toString();
    old->hasAcl = q.value(5).toBool();

    if (!exec(q,
              u"SELECT s.setrole, COALESCE(pg_get_userbyid(s.setrole), ''), unnest(s.setconfig) "
              "FROM pg_db_role_setting s WHERE s.setdatabase = ?::oid ORDER BY s.setrole"_s,
              {old->oid}, error))
        return false;
    while (q.next()) {
        const QString clause = settingClause(q.value(2).toString());
        if (clause.isEmpty())
            continue;
        if (q.value(0).toLongLong() == 0)
            old->settings.append(clause);
        else
            old->roleSettings.append(q.value(1).toString() + u'\n' + clause);
    }
    if (old->hasAcl) {
        if (!exec(q,
                  u"SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END, "
                  "a.privilege_type, a.is_grantable "
                  "FROM pg_database d, aclexplode(d.datacl) a WHERE d.oid = ?::oid"_s,
                  {old->oid}, error))
            return false;
        while (q.next()) {
            const QString grantee = q.value(0).toString();
            old->grants.append(q.value(1).toString() + u"\n"_s
                               + (grantee == u"PUBLIC"_s ? grantee : Pg::quoteIdent(grantee))
                               + (q.value(2).toBool() ? u" WITH GRANT OPTION"_s : QString()));
        }
    }
    return true;
}

// Encoding and locale of the new database: those of the old one, else of template1.
QString createOptions(const QJsonObject &row)
{
    QStringList options;
    options << u"TEMPLATE template0"_s;
    const int encoding = row.value(u"encoding"_s).toInt(6);
    options << u"ENCODING %1"_s.arg(encoding);
    const QString provider = row.value(u"datlocprovider"_s).toString();
    if (provider == u"i"_s) {
        options << u"LOCALE_PROVIDER icu"_s;
        const QString icu = row.contains(u"daticulocale"_s) ? row.value(u"daticulocale"_s).toString()
                                                           : row.value(u"datlocale"_s).toString();
        if (!icu.isEmpty())
            options << u"ICU_LOCALE "_s + Pg::quoteLiteral(icu);
    } else if (provider == u"b"_s) {
        options << u"LOCALE_PROVIDER builtin"_s;
        options << u"BUILTIN_LOCALE "_s + Pg::quoteLiteral(row.value(u"datlocale"_s).toString());
    } else if (!provider.isEmpty()) {
        options << u"LOCALE_PROVIDER libc"_s;
    }
    if (row.contains(u"datcollate"_s))
        options << u"LC_COLLATE "_s + Pg::quoteLiteral(row.value(u"datcollate"_s).toString());
    if (row.contains(u"datctype"_s))
        options << u"LC_CTYPE "_s + Pg::quoteLiteral(row.value(u"datctype"_s).toString());
    return options.join(u' ');
}

// Points the restored database's links (postgres_fdw servers) at this
// server's local socket; a link to the archive's own database follows it to
// its new name.
bool repointLinks(const ConnectionParams &base, const QString &database, const QString &socketDir,
                  const QString &port, const QString &dumpDbName, const QString &target, QString *why)
{
    ConnectionParams params = base;
    params.database = database;
    const QString name = nextConnectionName(u"relink"_s);
    QSqlError err;
    bool ok = false;
    {
        QSqlDatabase db = Pg::open(name, params, &err);
        if (db.isValid()) {
            QSqlQuery q(db);
            ok = exec(q,
                      u"SELECT s.srvname, COALESCE(array_to_string(s.srvoptions, E'\\n'), '') "
                      "FROM pg_foreign_server s JOIN pg_foreign_data_wrapper w ON w.oid = s.srvfdw "
                      "WHERE w.fdwname = 'postgres_fdw'"_s,
                      {}, &err);
            struct Link { QString server; QStringList options; };
            QList<Link> links;
            while (ok && q.next())
                links.append({q.value(0).toString(), q.value(1).toString().split(u'\n', Qt::SkipEmptyParts)});
            for (const Link &link : std::as_const(links)) {
                QHash<QString, QString> current;
                for (const QString &option : link.options)
                    current.insert(option.section(u'=', 0, 0), option.section(u'=', 1));
                QStringList changes;
                const auto set = [&](const QString &key, const QString &value) {
                    changes << (current.contains(key) ? u"SET "_s : u"ADD "_s) + Pg::quoteIdent(key) + u' '
                                   + Pg::quoteLiteral(value);
                };
                if (!socketDir.isEmpty())
                    set(u"host"_s, socketDir);
                set(u"port"_s, port);
                if (current.value(u"dbname"_s) == dumpDbName && dumpDbName != target)
                    set(u"dbname"_s, target);
                if (!ok || changes.isEmpty())
                    continue;
                ok = execOn(db,
                            u"ALTER SERVER %1 OPTIONS (%2)"_s.arg(Pg::quoteIdent(link.server), changes.join(u", "_s)),
                            {}, &err);
            }
        }
    }
    Pg::close(name);
    if (!ok && why)
        *why = errorText(err);
    return ok;
}

bool looksLikeDamagedInput(const QString &toolErrors)
{
    static const QStringList signs = {u"could not read input file"_s, u"could not read from input file"_s,
                                      u"unexpected end of file"_s,
                                      u"did not find magic string"_s, u"corrupt"_s, u"unsupported version"_s,
                                      u"could not uncompress"_s, u"input file is too short"_s,
                                      u"input file does not appear to be a valid archive"_s};
    for (const QString &sign : signs) {
        if (toolErrors.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

BackupRestoreReply ServerProcedures::Private::restore(const BackupRestoreParams &p, const QString &password,
                                                      bool replace)
{
    const int inUseResult = replace ? BackupResult::InUseReplace : BackupResult::InUse;
    const QString target = p.DestDBName;
    static const QStringList reserved = {CentralDbName, u"postgres"_s, u"template0"_s, u"template1"_s};
    if (reserved.contains(target))
        return failure(BackupResult::BadParameter, u"بانك اطلاعاتي %1 بازيابي نمي شود."_s.arg(target));

    const QString path = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupReader reader;
    QString why;
    if (reader.open(path, password, &why) != BackupReader::Status::Ok)
        return failure(BackupResult::Unreadable, why);
    const DumpInfo dump = reader.info();
    if (!p.DBName.isEmpty() && !dump.databaseName.startsWith(p.DBName))
        return failure(BackupResult::OtherDatabase,
                       u"فايل پشتيبان از بانك اطلاعاتي %1 است."_s.arg(dump.databaseName));

    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlError err;
    OldDatabase old;
    if (!readOldDatabase(db, target, &old, &err))
        return failure(BackupResult::Failed, QString(), err);
    if (old.exists && !replace && dump.databaseName != target)
        return failure(BackupResult::OtherDatabase,
                       u"فايل پشتيبان از بانك اطلاعاتي %1 است، نه %2."_s.arg(dump.databaseName, target));
    if (old.exists) {
        const int others = otherSessions(db, target, &err);
        if (others < 0)
            return failure(BackupResult::Failed, QString(), err);
        if (others > 0)
            return failure(inUseResult, QString());
    }
    const QString pgRestore = PgTools::find(u"pg_restore"_s, Pg::serverMajorVersion(db), &why);
    if (pgRestore.isEmpty())
        return failure(BackupResult::ToolMissing, why);
    if (!old.exists) {
        const QVariant row = scalar(db, u"SELECT to_jsonb(d)::text FROM pg_database d WHERE datname = 'template1'"_s);
        old.row = QJsonDocument::fromJson(row.toString().toUtf8()).object();
    }

    // The journal row first: from here on a crash leaves something the next
    // start can find.
    const QVariant swapId = scalar(
        db, u"INSERT INTO msdb.restore_swap (target_name, work_name, aside_name, old_oid) "
            "VALUES (?, '', '', ?) RETURNING swap_id"_s,
        {target, old.exists ? QVariant(old.oid) : QVariant(QMetaType(QMetaType::LongLong))}, &err);
    if (!swapId.isValid())
        return failure(BackupResult::Failed, QString(), err);
    const qint64 id = swapId.toLongLong();
    const QString work = u"varskad_restore_%1"_s.arg(id);
    const QString aside = u"varskad_aside_%1"_s.arg(id);
    if (!execOn(db, u"SELECT pg_advisory_lock(?, ?)"_s, {RestoreLockClass, int(id)}, &err)
        || !execOn(db, u"UPDATE msdb.restore_swap SET work_name = ?, aside_name = ? WHERE swap_id = ?"_s,
                   {work, aside, id}, &err))
        return failure(BackupResult::Failed, QString(), err);

    bool abandoned = false;
    // A test stops here as if the program died: nothing is cleaned, the
    // session (and its lock) ends, and recovery finds the journal.
    const auto stopHere = [&](RestoreStep step) {
        if (!stepHook || stepHook(step))
            return false;
        abandoned = true;
        // As the program's death would: the session and its lock go.
        execOn(db, u"SELECT pg_advisory_unlock_all()"_s);
        db.close();
        return true;
    };
    QString tablespaceMade;
    const auto undo = [&](BackupRestoreReply reply) {
        if (abandoned)
            return reply;
        execOn(db, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(work)));
        if (!tablespaceMade.isEmpty())
            execOn(db, u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(tablespaceMade)));
        execOn(db, u"UPDATE msdb.restore_swap SET state = 'undone', ended = localtimestamp WHERE swap_id = ?"_s, {id});
        execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
        return reply;
    };

    // The period's tablespace: the one at its folder, made when there is none.
    QString tablespace = old.exists ? old.tablespace : QString();
    const QString folder = cleanFolder(p.DestFilePath);
    if (!folder.isEmpty()) {
        QSqlQuery q(db);
        if (!exec(q, u"SELECT spcname FROM pg_tablespace WHERE pg_tablespace_location(oid) = ? ORDER BY oid LIMIT 1"_s,
                  {folder}, &err))
            return undo(failure(BackupResult::Failed, QString(), err));
        if (q.next()) {
            tablespace = q.value(0).toString();
        } else {
            const QString hash = QString::fromLatin1(
                QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
            const QString name = u"varskad_%1"_s.arg(hash);
            if (!execOn(db, u"CREATE TABLESPACE %1 LOCATION %2"_s.arg(Pg::quoteIdent(name), Pg::quoteLiteral(folder)),
                        {}, &err))
                return undo(failure(BackupResult::Failed,
                                    u"در پوشه %1 فضاي بانك اطلاعاتي ساخته نشد. پوشه بايد روي كامپيوتر سرور "
                                    "وجود داشته باشد و متعلق به حساب سرور PostgreSQL باشد."_s.arg(folder),
                                    err));
            tablespaceMade = name;
            tablespace = name;
            execOn(db, u"UPDATE msdb.restore_swap SET tablespace_made = ? WHERE swap_id = ?"_s, {name, id});
        }
    }

    QString create = u"CREATE DATABASE %1 "_s.arg(Pg::quoteIdent(work)) + createOptions(old.row);
    if (old.exists && !old.owner.isEmpty())
        create += u" OWNER "_s + Pg::quoteIdent(old.owner);
    if (!tablespace.isEmpty())
        create += u" TABLESPACE "_s + Pg::quoteIdent(tablespace);
    if (!execOn(db, create, {}, &err))
        return undo(failure(BackupResult::Failed, QString(), err));
    execOn(db, u"UPDATE msdb.restore_swap SET work_oid = (SELECT oid::bigint FROM pg_database WHERE datname = ?) "
               "WHERE swap_id = ?"_s,
           {work, id});
    if (stopHere(RestoreStep::NewDatabaseCreated))
        return failure(BackupResult::Failed, u"عمليات متوقف شد."_s);

    // The archive into the new database; the first error ends it.
    PgPassFile passFile(params.password);
    if (!passFile.isValid())
        return undo(failure(BackupResult::Failed, passFile.errorText()));
    ToolRun run;
    run.program = pgRestore;
    run.arguments = QStringList{u"-F"_s, u"c"_s, u"--exit-on-error"_s, u"--no-owner"_s}
                    + PgTools::connectionArguments(params, work);
    run.environment = passFile.environment();
    // Both forms reach pg_restore through its standard input: decrypted data
    // never touches the disk, and the progress is known for both.
    QString readError;
    const qint64 total = reader.fileSize();
    run.input = [&](QByteArray *chunk) { return reader.next(chunk, &readError); };
    run.poll = [&](qint64 pid) { return report(StepRestore, reader.position(), total, pid); };
    const ToolResult restored = RunTool(run);
    if (!readError.isEmpty())
        return undo(failure(BackupResult::Unreadable, readError));
    if (!restored.ok()) {
        if (restored.stopped)
            return undo(failure(BackupResult::Cancelled, QString()));
        const int code = looksLikeDamagedInput(restored.standardError) ? BackupResult::Unreadable
                                                                        : BackupResult::Failed;
        return undo(failure(code, u"pg_restore: "_s + restored.describe()));
    }
    report(StepRestore, total, total, 0);

    // Links, then the old database's settings (its read-only state last of
    // all, as it would refuse the link changes).
    const QString socketDir =
        scalar(db, u"SELECT btrim(split_part(current_setting('unix_socket_directories'), ',', 1))"_s).toString();
    const QString port = scalar(db, u"SELECT current_setting('port')"_s).toString();
    if (!repointLinks(params, work, socketDir, port, dump.databaseName, target, &why))
        return undo(failure(BackupResult::Failed, u"پيوندهاي بانك اطلاعاتي تنظيم نشد: "_s + why));
    if (old.exists) {
        const QString w = Pg::quoteIdent(work);
        bool ok = true;
        for (const QString &clause : std::as_const(old.settings))
            ok = ok && execOn(db, u"ALTER DATABASE %1 SET %2"_s.arg(w, clause), {}, &err);
        for (const QString &pair : std::as_const(old.roleSettings)) {
            ok = ok && execOn(db, u"ALTER ROLE %1 IN DATABASE %2 SET %3"_s.arg(
                                      Pg::quoteIdent(pair.section(u'\n', 0, 0)), w, pair.section(u'\n', 1)),
                              {}, &err);
        }
        if (old.hasAcl) {
            ok = ok && execOn(db, u"REVOKE ALL ON DATABASE %1 FROM PUBLIC"_s.arg(w), {}, &err);
            for (const QString &grant : std::as_const(old.grants))
                ok = ok && execOn(db, u"GRANT %1 ON DATABASE %2 TO %3"_s.arg(grant.section(u'\n', 0, 0), w,
                                                                                grant.section(u'\n', 1)),
                                  {}, &err);
        }
        const int connLimit = old.row.value(u"datconnlimit"_s).toInt(-1);
        if (connLimit != -1)
            ok = ok && execOn(db, u"ALTER DATABASE %1 CONNECTION LIMIT %2"_s.arg(w).arg(connLimit), {}, &err);
        if (!old.comment.isEmpty())
            ok = ok && execOn(db, u"COMMENT ON DATABASE %1 IS %2"_s.arg(w, Pg::quoteLiteral(old.comment)), {}, &err);
        if (!ok)
            return undo(failure(BackupResult::Failed, u"تنظيمات بانك اطلاعاتي منتقل نشد."_s, err));
    }
    if (stopHere(RestoreStep::DataRestored))
        return failure(BackupResult::Failed, u"عمليات متوقف شد."_s);

    // The swap. The period's database is renamed only when nobody is in it
    // (the server refuses otherwise), and only if it is still the one read above.
    report(StepSwap, total, total, 0);
    if (!execOn(db, u"UPDATE msdb.restore_swap SET state = 'swapping' WHERE swap_id = ?"_s, {id}, &err))
        return undo(failure(BackupResult::Failed, QString(), err));
    if (old.exists) {
        const QVariant current = scalar(db, u"SELECT oid::bigint FROM pg_database WHERE datname = ?"_s, {target}, &err);
        if (current.toLongLong() != old.oid)
            return undo(failure(BackupResult::Failed, u"بانك اطلاعاتي %1 در حين بازيابي تغيير كرد."_s.arg(target), err));
        if (!execOn(db, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(Pg::quoteIdent(target), Pg::quoteIdent(aside)), {},
                    &err)) {
            const QString state = Pg::sqlState(err);
            // 55006: other sessions are in the database.
            return undo(failure(state == u"55006"_s ? inUseResult : BackupResult::Failed, QString(), err));
        }
        if (stopHere(RestoreStep::OldRenamedAside))
            return failure(BackupResult::Failed, u"عمليات متوقف شد."_s);
    }
    if (!execOn(db, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(Pg::quoteIdent(work), Pg::quoteIdent(target)), {}, &err)) {
        const QSqlError renameError = err;
        if (old.exists)
            execOn(db, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(Pg::quoteIdent(aside), Pg::quoteIdent(target)));
        return undo(failure(BackupResult::Failed, QString(), renameError));
    }
    execOn(db, u"UPDATE msdb.restore_swap SET state = 'swapped' WHERE swap_id = ?"_s, {id});
    if (stopHere(RestoreStep::NewInPlace))
        return failure(BackupResult::Failed, u"عمليات متوقف شد."_s);
    if (old.exists && old.row.value(u"datallowconn"_s).toBool(true) == false)
        execOn(db, u"ALTER DATABASE %1 ALLOW_CONNECTIONS false"_s.arg(Pg::quoteIdent(target)));

    BackupRestoreReply reply = done();
    if (old.exists
        && !execOn(db, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(aside)), {}, &err)) {
        // The restore stands; the next start drops the old database.
        reply.message = u"بانك اطلاعاتي قبلي با نام %1 تا اجراي بعدي برنامه باقي مي ماند: "_s.arg(aside) + errorText(err);
        execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
    } else {
        execOn(db, u"UPDATE msdb.restore_swap SET state = 'done', ended = localtimestamp WHERE swap_id = ?"_s, {id});
        execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
    }

    // The history: the description of the backup when this program made the file.
    const QVariant description = scalar(
        db, u"SELECT description FROM msdb.backupset WHERE physical_device_name = ? AND backup_size = ? "
            "ORDER BY backup_set_id DESC LIMIT 1"_s,
        {path, reader.fileSize()});
    if (!execOn(db,
                u"INSERT INTO msdb.restorehistory (destination_database_name, restore_date, backup_start_date, "
                "physical_device_name, backup_size, description, replace, machine_name) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {target, now(), dump.created, path, reader.fileSize(),
                 description.isValid() ? description : QVariant(QMetaType(QMetaType::QString)), replace,
                 QSysInfo::machineHostName()},
                &err)) {
        reply.message += (reply.message.isEmpty() ? QString() : u"\n"_s) + u"سابقه ثبت نشد: "_s + errorText(err);
    }
    return reply;
}

ReIndexReply ServerProcedures::Db_ReIndex(int Flag, const QString &DBName, const QString &DBTableName)
{
    ReIndexReply reply;
    const auto fail = [&](const QString &message, const QSqlError &error = QSqlError()) {
        reply.ok = false;
        reply.Result = 1;
        reply.message = message;
        if (error.isValid()) {
            reply.sqlState = Pg::sqlState(error);
            reply.message += (message.isEmpty() ? QString() : u"\n"_s) + errorText(error);
        }
        return reply;
    };
    if (Flag == int(ReIndexFlag::Release)) {
        // Nothing on the server was changed for the run: closing our session is all.
        d->closeReindex();
        reply.ok = true;
        return reply;
    }
    if (DBName.isEmpty())
        return fail(missing(u"@DBName"_s));
    if (!validIdentifier(DBName))
        return fail(tooLong(u"@DBName"_s, MaxIdentifierBytes));
    if (Flag == int(ReIndexFlag::Table) && !validIdentifier(DBTableName))
        return fail(DBTableName.isEmpty() ? missing(u"@DBTableName"_s) : tooLong(u"@DBTableName"_s, MaxIdentifierBytes));
    if (Flag < 1 || Flag > 5)
        return fail(u"@Flag %1 تعريف نشده است."_s.arg(Flag));

    QSqlError err;
    if (Flag == int(ReIndexFlag::Take) || d->reindexDb != DBName) {
        d->closeReindex();
        ConnectionParams params = d->params;
        params.database = DBName;
        QSqlDatabase db = Pg::open(d->reindexConnName, params, &err);
        if (!db.isValid() || !setSessionLimits(db, &err)) {
            Pg::close(d->reindexConnName);
            return fail(QString(), err);
        }
        d->reindexDb = DBName;
    }
    if (Flag == int(ReIndexFlag::Take)) {
        const int others = d->otherSessions(QSqlDatabase::database(d->reindexConnName, false), DBName, &err);
        if (others != 0) {
            d->closeReindex();
            reply.inUse = others > 0;
            return fail(others > 0 ? u"كاربر ديگري در حال كاركردن با دوره انتخاب شده مي باشد."_s : QString(), err);
        }
        reply.ok = true;
        return reply;
    }
    QSqlDatabase db = QSqlDatabase::database(d->reindexConnName, false);

    switch (ReIndexFlag(Flag)) {
    case ReIndexFlag::Take:
        break;
    case ReIndexFlag::Database:
        if (!execOn(db, u"ANALYZE"_s, {}, &err))
            return fail(QString(), err);
        break;
    case ReIndexFlag::Tables: {
        QSqlQuery q(db);
        if (!exec(q,
                  u"SELECT c.relname AS name FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE n.nspname = 'dbo' AND c.relkind = 'r' ORDER BY c.relname"_s,
                  {}, &err))
            return fail(QString(), err);
        while (q.next())
            reply.names.append(q.value(0).toString());
        break;
    }
    case ReIndexFlag::Table:
        if (!execOn(db, u"REINDEX TABLE dbo.%1"_s.arg(Pg::quoteIdent(DBTableName)), {}, &err))
            return fail(QString(), err);
        break;
    case ReIndexFlag::Release:
        break;
    }
    reply.ok = true;
    return reply;
}

int RecoverInterruptedRestores(const ConnectionParams &params, QStringList *log, QString *error)
{
    const QString name = nextConnectionName(u"recovery"_s);
    int handled = 0;
    bool ok = true;
    QString why;
    {
        QSqlDatabase db = openCentral(params, name, &why);
        if (!db.isValid()) {
            if (error)
                *error = why;
            return -1;
        }
        const auto note = [&](const QString &line) {
            if (log)
                log->append(line);
        };
        struct Swap
        {
            qint64 id;
            QString target, work, aside, tablespaceMade, state;
            qint64 oldOid, workOid;
        };
        QList<Swap> swaps;
        QSqlQuery q(db);
        QSqlError err;
        ok = exec(q,
                  u"SELECT swap_id, target_name, work_name, aside_name, COALESCE(old_oid, 0), COALESCE(work_oid, 0), "
                  "COALESCE(tablespace_made, ''), state FROM msdb.restore_swap "
                  "WHERE state NOT IN ('done', 'undone') ORDER BY swap_id"_s,
                  {}, &err);
        while (ok && q.next()) {
            swaps.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(6).toString(), q.value(7).toString(), q.value(4).toLongLong(),
                          q.value(5).toLongLong()});
        }
        if (!ok)
            why = errorText(err);
        const auto nameOf = [&](qint64 oid) {
            return oid == 0 ? QString()
                            : scalar(db, u"SELECT datname::text FROM pg_database WHERE oid = ?::oid"_s, {oid}).toString();
        };
        const auto exists = [&](const QString &database) {
            return !database.isEmpty()
                   && scalar(db, u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {database}).toInt() > 0;
        };
        for (const Swap &s : std::as_const(swaps)) {
            if (!ok)
                break;
            // A restore still running in another session holds its lock.
            if (!scalar(db, u"SELECT pg_try_advisory_lock(?, ?)"_s, {RestoreLockClass, int(s.id)}).toBool())
                continue;
            const QString workNow = s.workOid ? nameOf(s.workOid) : (exists(s.work) ? s.work : QString());
            const QString oldNow = nameOf(s.oldOid);
            bool closed = true;
            QString state;
            if ((s.state == u"swapping"_s || s.state == u"swapped"_s) && !workNow.isEmpty() && workNow == s.target) {
                // The restored database is in place: finish by dropping the old one.
                if (!oldNow.isEmpty() && oldNow != s.target) {
                    closed = execOn(db, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(oldNow)), {}, &err);
                    note(u"restore %1: dropped the replaced database %2"_s.arg(s.id).arg(oldNow));
                }
                state = u"done"_s;
            } else {
                // Undo: the period's database back under its name, the half-restored one gone.
                if (!oldNow.isEmpty() && oldNow != s.target && !exists(s.target)) {
                    closed = execOn(db, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(Pg::quoteIdent(oldNow),
                                                                                Pg::quoteIdent(s.target)),
                                    {}, &err);
                    note(u"restore %1: %2 renamed back to %3"_s.arg(s.id).arg(oldNow, s.target));
                }
                if (closed && !workNow.isEmpty() && workNow != s.target) {
                    closed = execOn(db, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(workNow)), {}, &err);
                    note(u"restore %1: dropped the half-restored database %2"_s.arg(s.id).arg(workNow));
                }
                if (closed && !s.tablespaceMade.isEmpty()) {
                    // Only when empty: another period may have been put there since.
                    execOn(db, u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(s.tablespaceMade)));
                }
                state = u"undone"_s;
            }
            if (closed) {
                execOn(db, u"UPDATE msdb.restore_swap SET state = ?, ended = localtimestamp WHERE swap_id = ?"_s,
                       {state, s.id});
                ++handled;
            } else {
                why = errorText(err);
                note(u"restore %1: %2"_s.arg(s.id).arg(why));
                ok = false;
            }
            execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(s.id)});
        }
    }
    Pg::close(name);
    if (!ok) {
        if (error)
            *error = why;
        return -1;
    }
    return handled;
}

namespace ServerMonitor {

QString serverQueryText()
{
    return u"Select a.spid, a.kpid, rtrim(u.Use03) || ' ' || rtrim(u.Use02) as \"UserName\", "
           "rtrim(a.loginame) as loginame, a.dbid as dbid, b.name as dbname, a.uid, a.cpu, a.physical_io, "
           "a.memusage, a.login_time, a.last_batch, a.open_tran, rtrim(a.status) as status, "
           "rtrim(a.hostname) as hostname"
           ", a.program_name, a.hostprocess, rtrim(a.cmd) as cmd, rtrim(a.nt_domain) as nt_domain, "
           "rtrim(a.nt_username) as nt_username, rtrim(a.net_address) as net_address, "
           "rtrim(a.net_library) as net_library, a.request_id"
           ", c.client_net_address, c.client_tcp_port, a.spid = pg_backend_pid() as own_session "
           "From master.sysprocesses a "
           "Left Outer Join master.sysdatabases b on (b.dbid = a.dbid) "
           "Left Outer Join master.dm_exec_connections c on (c.session_id = a.spid) "
           "Left Outer Join Users u on (lower(u.Use10) = lower(a.hostname) and u.Use10 <> '') "
           "order by a.spid"_s;
}

bool list(const QSqlDatabase &db, QList<ProcessRow> *rows, QString *error)
{
    QSqlQuery q(db);
    QSqlError err;
    if (!exec(q, serverQueryText(), {}, &err)) {
        if (error)
            *error = errorText(err);
        return false;
    }
    rows->clear();
    const QSqlRecord rec = q.record();
    const auto col = [&](const char *name) { return rec.indexOf(QLatin1StringView(name)); };
    const int cSpid = col("spid"), cKpid = col("kpid"), cUser = col("UserName"), cLogin = col("loginame"),
              cDbid = col("dbid"), cDbname = col("dbname"), cUid = col("uid"), cCpu = col("cpu"),
              cIo = col("physical_io"), cMem = col("memusage"), cLoginTime = col("login_time"),
              cLast = col("last_batch"), cTran = col("open_tran"), cStatus = col("status"),
              cHost = col("hostname"), cProgram = col("program_name"), cHostProcess = col("hostprocess"),
              cCmd = col("cmd"), cDomain = col("nt_domain"), cNtUser = col("nt_username"),
              cNetAddress = col("net_address"), cNetLibrary = col("net_library"), cRequest = col("request_id"),
              cClientAddress = col("client_net_address"), cClientPort = col("client_tcp_port"),
              cOwn = col("own_session");
    while (q.next()) {
        ProcessRow r;
        r.spid = q.value(cSpid).toInt();
        r.kpid = q.value(cKpid).toInt();
        r.UserName = q.value(cUser).toString();
        r.loginame = q.value(cLogin).toString();
        r.dbid = q.value(cDbid).toLongLong();
        r.dbname = q.value(cDbname).toString();
        r.uid = q.value(cUid).toLongLong();
        r.cpu = q.value(cCpu);
        r.physical_io = q.value(cIo);
        r.memusage = q.value(cMem);
        r.login_time = q.value(cLoginTime).toDateTime();
        r.last_batch = q.value(cLast).toDateTime();
        r.open_tran = q.value(cTran).toInt();
        r.status = q.value(cStatus).toString();
        r.hostname = q.value(cHost).toString();
        r.program_name = q.value(cProgram).toString();
        r.hostprocess = q.value(cHostProcess).toString();
        r.cmd = q.value(cCmd).toString();
        r.nt_domain = q.value(cDomain).toString();
        r.nt_username = q.value(cNtUser).toString();
        r.net_address = q.value(cNetAddress).toString();
        r.net_library = q.value(cNetLibrary).toString();
        r.request_id = q.value(cRequest).toInt();
        r.client_net_address = q.value(cClientAddress).toString();
        r.client_tcp_port = q.value(cClientPort);
        r.ownSession = q.value(cOwn).toBool();
        rows->append(r);
    }
    return true;
}

KillResult kill(const QSqlDatabase &db, qint64 spid, QString *error)
{
    QSqlError err;
    const QVariant own = scalar(db, u"SELECT pg_backend_pid()"_s, {}, &err);
    if (!own.isValid()) {
        if (error)
            *error = errorText(err);
        return KillResult::Error;
    }
    if (own.toLongLong() == spid)
        return KillResult::OwnSession;
    if (spid <= 0 || spid > std::numeric_limits<int>::max())
        return KillResult::NotEnded;
    // Waits up to 5 s for the process to end, so a refresh no longer lists it.
    const QVariant ended = scalar(db, u"SELECT pg_terminate_backend(?::integer, 5000)"_s, {int(spid)}, &err);
    if (!ended.isValid()) {
        if (error)
            *error = errorText(err);
        return KillResult::Error;
    }
    return ended.toBool() ? KillResult::Ended : KillResult::NotEnded;
}

} // namespace ServerMonitor
