#include "exports/transferdata.h"

#include "base/periodjournal.h"
#include "platform/cp1256.h"
#include "platform/periodreader.h"
#include "platform/pgconnection.h"
#include "platform/pgcopy.h"
#include "platform/safefile.h"
#include "platform/serverprocedures.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// How long the period database may take to see the link's sessions end.
constexpr int kSessionWaitMs = 10000;
// Bytes of the text file gathered before each write.
constexpr qsizetype kWriteChunk = 1 << 20;

QString serverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString nextConnectionName(const QString &kind)
{
    static QAtomicInt counter;
    return u"varskad-export-%1-%2"_s.arg(kind).arg(counter.fetchAndAddRelaxed(1));
}

// A connection of this run, closed and removed when the run ends.
class RunConnection
{
public:
    RunConnection(const ConnectionParams &params, const QString &database, const QString &kind)
        : m_name(nextConnectionName(kind))
    {
        ConnectionParams p = params;
        p.database = database;
        p.applicationName = TransferSessionPrefix();
        p.periodDatabase = kind == u"text"_s || kind == u"period"_s;
        QSqlError err;
        m_db = Pg::open(m_name, p, &err);
        if (!m_db.isValid())
            m_error = serverText(err);
    }
    ~RunConnection() { close(); }
    RunConnection(const RunConnection &) = delete;
    RunConnection &operator=(const RunConnection &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase db() const { return m_db; }
    QString error() const { return m_error; }
    void close()
    {
        if (m_name.isEmpty())
            return;
        m_db = QSqlDatabase();
        Pg::close(m_name);
        m_name.clear();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

class Failure
{
public:
    bool set(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }
    bool set(const QSqlError &error) { return set(serverText(error)); }
    QString error() const { return m_error; }

private:
    QString m_error;
};

bool exec(const QSqlDatabase &db, const QString &sql, Failure &failure, const QVariantList &values = {},
          int *affected = nullptr)
{
    QSqlQuery q(db);
    const bool ok = Pg::execBound(q, sql, values);
    if (!ok)
        return failure.set(q.lastError());
    if (affected)
        *affected = q.numRowsAffected();
    return true;
}

TransferResult result(TransferResult::Outcome outcome, const QString &error = {}, qint64 rows = 0)
{
    TransferResult r;
    r.outcome = outcome;
    r.error = error;
    r.rows = rows;
    return r;
}

// The read rights that the export's login is given in the period database
// for one export, and taken back by the destructor, whatever happened in between.
// They are journalled in msdb.link_grant (over the export's CentralDB
// session, which holds the row's lock) before they are granted, so that
// rights left by a killed export or a server restart are revoked at the
// program's next start, or by the next export from the same period.
class LinkGrants
{
public:
    LinkGrants(const QSqlDatabase &periodDb, const QSqlDatabase &central, const QString &database,
               const QString &role)
        : m_db(periodDb), m_central(central), m_database(database), m_role(role)
    {
    }
    ~LinkGrants() { revoke(); }
    LinkGrants(const LinkGrants &) = delete;
    LinkGrants &operator=(const LinkGrants &) = delete;

    // Grants only what the role lacks, so a right it had before stays.
    bool grant(const QStringList &objects, const QStringList &functions, Failure &failure)
    {
        const QString role = m_role;
        // What an earlier export or carry-over from this period left is taken back first.
        QString leftover;
        if (PeriodJournal::RecoverInterruptedGrants(m_central, nullptr, &leftover, m_database) < 0)
            return failure.set(u"the link's earlier read rights could not be revoked: "_s + leftover);
        QSqlQuery q(m_db);
        q.prepare(u"SELECT pg_catalog.has_schema_privilege(?::pg_catalog.name, 'dbo', 'USAGE')"_s);
        q.addBindValue(role);
        if (!q.exec() || !q.next())
            return failure.set(q.lastError());
        const bool schema = !q.value(0).toBool();
        q.prepare(u"SELECT c.relname FROM pg_catalog.pg_class c"
                  " WHERE c.relnamespace OPERATOR(pg_catalog.=) pg_catalog.to_regnamespace('dbo')::pg_catalog.oid"
                  " AND c.relname OPERATOR(pg_catalog.=) ANY (pg_catalog.string_to_array(?::pg_catalog.text, ','))"
                  " AND NOT pg_catalog.has_table_privilege(?::pg_catalog.name, c.oid, 'SELECT')"
                  " ORDER BY 1"_s);
        q.addBindValue(objects.join(u','));
        q.addBindValue(role);
        if (!q.exec())
            return failure.set(q.lastError());
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QStringList missingFunctions;
        for (const QString &function : functions) {
            q.prepare(u"SELECT pg_catalog.to_regprocedure(?::pg_catalog.text)::pg_catalog.text,"
                      " pg_catalog.has_function_privilege(?::pg_catalog.name,"
                      "  pg_catalog.to_regprocedure(?::pg_catalog.text)::pg_catalog.oid, 'EXECUTE')"_s);
            q.addBindValue(function);
            q.addBindValue(role);
            q.addBindValue(function);
            if (!q.exec() || !q.next())
                return failure.set(q.lastError());
            if (q.value(0).isNull())
                return failure.set(u"function %1 is missing"_s.arg(function));
            if (!q.value(1).toBool())
                missingFunctions << q.value(0).toString();
        }
        if (!schema && names.isEmpty() && missingFunctions.isEmpty())
            return true;

        QSqlError journalError;
        m_journal = PeriodJournal::beginGrant(m_central, m_database, role, schema, names, &journalError,
                                              missingFunctions);
        if (m_journal == 0)
            return failure.set(u"the link's read rights could not be recorded: "_s + serverText(journalError));
        if (schema) {
            m_schema = true;
            if (!exec(m_db, u"GRANT USAGE ON SCHEMA dbo TO "_s + Pg::quoteIdent(role), failure))
                return false;
        }
        QStringList tables;
        for (const QString &name : std::as_const(names))
            tables << u"dbo."_s + Pg::quoteIdent(name);
        if (!tables.isEmpty()) {
            m_tables = tables;
            if (!exec(m_db, u"GRANT SELECT ON TABLE "_s + tables.join(u", "_s) + u" TO "_s + Pg::quoteIdent(role),
                      failure))
                return false;
        }
        for (const QString &function : std::as_const(missingFunctions)) {
            m_functions << function;
            if (!exec(m_db, u"GRANT EXECUTE ON FUNCTION "_s + function + u" TO "_s + Pg::quoteIdent(role), failure))
                return false;
        }
        return true;
    }

    bool revoke()
    {
        if (m_journal == 0)
            return true;
        bool ok = m_db.isOpen();
        if (ok) {
            Failure ignored;
            const QString role = Pg::quoteIdent(m_role);
            if (!m_tables.isEmpty())
                ok = exec(m_db, u"REVOKE SELECT ON TABLE "_s + m_tables.join(u", "_s) + u" FROM "_s + role, ignored)
                     && ok;
            for (const QString &function : std::as_const(m_functions))
                ok = exec(m_db, u"REVOKE EXECUTE ON FUNCTION "_s + function + u" FROM "_s + role, ignored) && ok;
            if (m_schema)
                ok = exec(m_db, u"REVOKE USAGE ON SCHEMA dbo FROM "_s + role, ignored) && ok;
        }
        if (ok) {
            PeriodJournal::endGrant(m_central, m_journal);
        } else {
            // Left to the next recovery, which the journal row tells what to revoke.
            PeriodJournal::releaseGrant(m_central, m_journal);
        }
        m_journal = 0;
        m_tables.clear();
        m_functions.clear();
        m_schema = false;
        return ok;
    }

private:
    QSqlDatabase m_db;
    QSqlDatabase m_central;
    QString m_database;
    QString m_role;
    qint64 m_journal = 0;
    QStringList m_tables;
    QStringList m_functions;
    bool m_schema = false;
};

// The login of one export and the rights it is given: the period's code runs
// as this login alone, never as a role other operations share. At the end
// the rights are revoked and the login is removed with whatever the period's
// code did to it; rights that could not be revoked stay recorded, and the
// login is only shut until the recovery has revoked them.
class ExportLogin
{
public:
    ExportLogin(const QSqlDatabase &periodDb, const QSqlDatabase &central, const QString &database)
        : m_central(central), m_login(central), m_grants(periodDb, central, database, m_login.name())
    {
    }
    ~ExportLogin() { end(); }
    ExportLogin(const ExportLogin &) = delete;
    ExportLogin &operator=(const ExportLogin &) = delete;

    bool isValid() const { return m_login.isValid(); }
    QString error() const { return m_login.error(); }
    const OperationLogin &login() const { return m_login; }
    bool grant(const TransferDefinition &definition, Failure &failure)
    {
        return m_grants.grant(definition.sourceObjects, definition.sourceFunctions, failure);
    }

    // false and *why when something was left.
    bool end(QString *why = nullptr)
    {
        if (m_ended)
            return true;
        m_ended = true;
        const bool revoked = m_grants.revoke();
        QString removal;
        if (!revoked)
            m_login.disable();
        else if (!m_login.remove(&removal))
            qWarning("export: %s", qPrintable(removal));
        // Roles the program keeps never keep what the period gave them.
        QString cleared;
        const bool kept = !m_central.isOpen() || ClearKeptRoles(m_central, nullptr, &cleared) >= 0;
        if (why)
            *why = !revoked ? u"the link's read rights could not be revoked"_s : cleared;
        return revoked && kept;
    }

private:
    QSqlDatabase m_central;
    OperationLogin m_login;
    LinkGrants m_grants;
    bool m_ended = false;
};

// A closed link session leaves the server's list a moment later; the period
// database must not be found in use right after the export.
void waitForSessionsToEnd(const QSqlDatabase &db, const QString &tag)
{
    QDeadlineTimer deadline(kSessionWaitMs);
    for (;;) {
        QSqlQuery q(db);
        q.prepare(u"SELECT count(*) FROM pg_stat_activity WHERE application_name = ?"_s);
        q.addBindValue(tag);
        if (!q.exec() || !q.next() || q.value(0).toInt() == 0 || deadline.hasExpired())
            return;
        QThread::msleep(5);
    }
}

} // namespace

QString FileWriteErrorText(int errorNumber)
{
    const QString system = errorNumber != 0 ? QString::fromLocal8Bit(std::strerror(errorNumber)) : QString();
    // A full disk, a full quota and the largest file the system allows all
    // mean there is no room for the file.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG)
        return u"فضاي كافي براي نوشتن فايل روي ديسك وجود ندارد (ديسك پر است): "_s + system;
    if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS)
        return u"اجازه نوشتن فايل در اين مسير وجود ندارد: "_s + system;
    if (system.isEmpty())
        return u"نوشتن فايل مقدور نمي باشد."_s;
    return u"نوشتن فايل مقدور نمي باشد: "_s + system;
}

QString TransferFailureText(const TransferResult &result)
{
    const QString text = u"آماده سازي فايل انتقالي مقدور نمي باشد."_s;
    return result.fileError.isEmpty() ? text : text + u'\n' + result.fileError;
}

QString BackupDataName()
{
    return u"BackupData"_s;
}

QString TransferSessionPrefix()
{
    return u"varskad-export"_s;
}

qint64 BackupDataLockKey()
{
    // "ZoltaBkD" read as a number: any fixed value that nothing else uses.
    return 0x5A6F6C7461426B44LL;
}

TransferRange CompleteRange(const TransferRange &range, const TransferPeriod &period)
{
    TransferRange r = range;
    if (r.numbers) {
        if (r.firstNumber.isEmpty())
            r.firstNumber = u"1"_s;
        if (r.lastNumber.isEmpty())
            r.lastNumber = u"99999"_s;
    }
    if (r.dates) {
        if (r.firstDate.size() < 10)
            r.firstDate = period.Dor04;
        if (r.lastDate.size() < 10)
            r.lastDate = period.Dor05;
    }
    return r;
}

TransferData::TransferData(const ConnectionParams &params) : m_params(params) {}

TransferResult TransferData::run(const TransferRequest &request)
{
    const TransferDefinition definition = request.content == TransferContent::Mali
                                              ? MaliDefinition(request.range)
                                              : SalaDefinition(request.range, request.period.Dor05);
    if (request.period.Dor06.isEmpty())
        return result(TransferResult::Failed, u"no period chosen"_s);
    return request.kind == TransferKind::Csv ? runText(request, definition) : runScratch(request, definition);
}

// The text file: the server gives the lines (one text column, in order), the
// program encodes them in code page 1256 and writes them under a temporary
// name that replaces the file only when everything was written.
TransferResult TransferData::runText(const TransferRequest &request, const TransferDefinition &definition)
{
    RunConnection period(m_params, request.period.Dor06, u"text"_s);
    if (!period.isOpen())
        return result(TransferResult::Failed, period.error());
    // The period's views and functions run as the reader, a login of this
    // export with its read rights and nothing more.
    // The grants are journalled in CentralDB before they are made.
    RunConnection central(m_params, u"CentralDB"_s, u"central"_s);
    if (!central.isOpen())
        return result(TransferResult::Failed, central.error());
    Failure failure;
    ExportLogin login(period.db(), central.db(), request.period.Dor06);
    if (!login.isValid())
        return result(TransferResult::Failed, login.error());
    if (!login.grant(definition, failure))
        return result(TransferResult::Failed, failure.error());
    PeriodReader reader(m_params, request.period.Dor06, login.login());
    if (!reader.isOpen())
        return result(TransferResult::Failed, reader.error());
    QSqlDatabase db = reader.db();
    if (!exec(db, u"SET statement_timeout = '600s'"_s, failure) || !exec(db, u"SET extra_float_digits = 0"_s, failure))
        return result(TransferResult::Failed, failure.error());
    if (!db.transaction())
        return result(TransferResult::Failed, serverText(db.lastError()));
    // Rolled back in every case: the export only reads.
    struct Rollback
    {
        QSqlDatabase db;
        ~Rollback() { db.rollback(); }
    } rollback{db};
    if (!exec(db, u"SET TRANSACTION READ ONLY"_s, failure))
        return result(TransferResult::Failed, failure.error());
    for (const auto &[name, value] : definition.textSettings) {
        if (!exec(db, u"SELECT set_config(?, ?, true)"_s, failure, {name, value}))
            return result(TransferResult::Failed, failure.error());
    }

    // Financial and personnel data: readable by its owner only, and never
    // written through a link planted at its name.
    SafeFile::Writer file;
    if (!file.open(request.fileName))
        return result(TransferResult::Failed, file.errorString());
    static const QByteArray lineEnd("\r\n");
    QByteArray buffer;
    buffer.reserve(kWriteChunk + 4096);
    Cp1256::appendUtf8(buffer, definition.header.toUtf8());
    buffer.append(lineEnd);
    QString writeError;
    int writeErrno = 0;
    qint64 rows = 0;
    const auto flush = [&] {
        if (!file.write(buffer)) {
            writeErrno = file.errorNumber();
            writeError = file.errorString();
            return false;
        }
        buffer.clear();
        return true;
    };
    const auto failedWrite = [&](const QString &why) {
        TransferResult r = result(TransferResult::Failed, why, rows);
        r.fileError = FileWriteErrorText(writeErrno);
        return r;
    };
    QString copyError;
    const bool copied = Pg::copyOutColumn(
        db, definition.textQuery,
        [&](QByteArrayView line) {
            Cp1256::appendUtf8(buffer, line);
            buffer.append(lineEnd);
            return buffer.size() < kWriteChunk || flush();
        },
        &rows, &copyError);
    if (!copied) {
        file.discard();
        if (!writeError.isEmpty())
            return failedWrite(writeError);
        return result(TransferResult::Failed, copyError);
    }
    if (rows == 0) {
        file.discard();
        return result(TransferResult::NoData);
    }
    buffer.append(lineEnd);
    if (!flush()) {
        file.discard();
        return failedWrite(writeError);
    }
    if (!file.commit()) {
        writeErrno = file.errorNumber();
        return failedWrite(file.errorString());
    }
    return result(TransferResult::Done, {}, rows);
}

// BackupData: replaced, filled through the link in one transaction that
// drops the link before it commits, then backed up by Db_Backup_Restore.
TransferResult TransferData::runScratch(const TransferRequest &request, const TransferDefinition &definition)
{
    RunConnection central(m_params, u"CentralDB"_s, u"central"_s);
    if (!central.isOpen())
        return result(TransferResult::Failed, central.error());
    Failure failure;
    {
        // Held by this session until it ends, so a crash never leaves it taken.
        QSqlQuery q(central.db());
        q.prepare(u"SELECT pg_try_advisory_lock(?)"_s);
        q.addBindValue(BackupDataLockKey());
        if (!q.exec() || !q.next())
            return result(TransferResult::Failed, serverText(q.lastError()));
        if (!q.value(0).toBool())
            return result(TransferResult::Busy);
    }

    RunConnection period(m_params, request.period.Dor06, u"period"_s);
    if (!period.isOpen())
        return result(TransferResult::Failed, period.error());

    // S1.
    const QString scratchName = Pg::quoteIdent(BackupDataName());
    if (!exec(central.db(), u"SET statement_timeout = '600s'"_s, failure)
        // A first export finds none to drop: the server's notice of it is no
        // news for the terminal the program was started from.
        || !exec(central.db(), u"SET client_min_messages = warning"_s, failure)
        || !exec(central.db(), u"DROP DATABASE IF EXISTS "_s + scratchName, failure)
        || !exec(central.db(), u"RESET client_min_messages"_s, failure)
        || !exec(central.db(), u"CREATE DATABASE "_s + scratchName, failure))
        return result(TransferResult::Failed, failure.error());

    qint64 mainRows = 0;
    QString tag;
    bool filled = false;
    {
        ExportLogin login(period.db(), central.db(), request.period.Dor06);
        RunConnection scratch(m_params, BackupDataName(), u"scratch"_s);
        filled = (login.isValid() || failure.set(login.error())) && (scratch.isOpen() || failure.set(scratch.error()));
        QSqlDatabase db = scratch.db();
        if (filled) {
            QSqlQuery q(db);
            filled = (q.exec(u"SELECT pg_backend_pid(), current_setting('port')"_s) && q.next())
                     || failure.set(q.lastError());
            QString why;
            const QString host = filled ? LinkHost(db, &why) : QString();
            filled = filled && (!host.isEmpty() || failure.set(why));
            if (filled) {
                tag = TransferSessionPrefix() + u"-link-"_s + q.value(0).toString();
                const QString port = q.value(1).toString();
                filled = login.grant(definition, failure) && (db.transaction() || failure.set(db.lastError()));
                if (filled) {
                    // By password over the loopback address, as the export's login.
                    QStringList options;
                    options << u"host "_s + Pg::quoteLiteral(host);
                    options << u"port "_s + Pg::quoteLiteral(port)
                            << u"dbname "_s + Pg::quoteLiteral(request.period.Dor06)
                            << u"application_name "_s + Pg::quoteLiteral(tag) << u"connect_timeout '10'"_s
                            << u"keep_connections 'off'"_s << u"updatable 'false'"_s
                            << u"fetch_size '10000'"_s;
                    const QString server = u"varskad_export_source"_s;
                    QStringList steps = {
                        u"SET LOCAL statement_timeout = '600s'"_s,
                        u"SET LOCAL client_min_messages = warning"_s,
                        u"CREATE SCHEMA dbo"_s,
                    };
                    steps << definition.createTables;
                    steps << u"CREATE EXTENSION IF NOT EXISTS postgres_fdw WITH SCHEMA public"_s;
                    if (definition.needsDblink)
                        steps << u"CREATE EXTENSION IF NOT EXISTS dblink WITH SCHEMA public"_s;
                    steps << u"CREATE SERVER %1 FOREIGN DATA WRAPPER postgres_fdw OPTIONS (%2)"_s.arg(
                        server, options.join(u", "_s))
                          << u"CREATE USER MAPPING FOR CURRENT_USER SERVER %1 OPTIONS (user %2, password %3)"_s.arg(
                                 server, Pg::quoteLiteral(login.login().name()),
                                 Pg::quoteLiteral(login.login().password()))
                          << u"CREATE SCHEMA src"_s
                          << u"IMPORT FOREIGN SCHEMA dbo LIMIT TO (%1) FROM SERVER %2 INTO src"_s.arg(
                                 definition.sourceObjects.join(u", "_s), server);
                    steps << definition.copySteps << definition.fixedRows;
                    for (const QString &step : std::as_const(steps)) {
                        if (!(filled = exec(db, step, failure)))
                            break;
                    }
                    int affected = 0;
                    QString mainInsert = definition.mainInsert;
                    mainInsert.replace(u"%SERVER%"_s, Pg::quoteLiteral(server));
                    filled = filled && exec(db, mainInsert, failure, definition.mainValues, &affected);
                    mainRows = affected;
                    // The link goes before the commit: nothing of it reaches the backup.
                    filled = filled && exec(db, u"DROP SCHEMA src CASCADE"_s, failure)
                             && exec(db, u"DROP USER MAPPING FOR CURRENT_USER SERVER "_s + server, failure)
                             && exec(db, u"DROP SERVER "_s + server, failure)
                             && (!definition.needsDblink || exec(db, u"DROP EXTENSION dblink"_s, failure))
                             && exec(db, u"DROP EXTENSION postgres_fdw"_s, failure);
                    if (filled && !db.commit())
                        filled = failure.set(db.lastError());
                    if (!filled)
                        db.rollback();
                }
            }
        }
        db = QSqlDatabase();
        scratch.close();
        QString left;
        if (!login.end(&left))
            filled = failure.set(left);
    }
    period.close();
    if (!tag.isEmpty())
        waitForSessionsToEnd(central.db(), tag);
    if (!filled)
        return result(TransferResult::Failed, failure.error());
    if (mainRows == 0)
        return result(TransferResult::NoData);

    // S9 (S11): the backup; its @Result decides.
    ServerProcedures procedures(m_params);
    BackupRestoreParams params;
    params.Flag = int(BackupRestoreFlag::Backup);
    params.SourceDBName = BackupDataName();
    params.BackupFileName = request.fileName;
    const BackupRestoreReply reply = procedures.Db_Backup_Restore(params);
    if (!reply.ok())
        return result(TransferResult::Failed,
                      u"Db_Backup_Restore @Result %1: %2"_s.arg(reply.Result).arg(reply.message), mainRows);
    return result(TransferResult::Done, {}, mainRows);
}

TransferResult RunTransferAwaiting(const ConnectionParams &params, const TransferRequest &request)
{
    TransferResult outcome;
    QEventLoop loop;
    QThread *worker = QThread::create([&] { outcome = TransferData(params).run(request); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return outcome;
}
