// Restore into a new database, the swap, and the recovery of an interrupted swap.
#include "platform/serverprocedures_p.h"
#include "platform/pglocks.h"
#include "platform/persiantext.h"

#include <QScopeGuard>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

namespace {

int restoreJobs()
{
    return qBound(1, QThread::idealThreadCount(), 8);
}

// What a restore keeps of the database it replaces.
struct OldDatabase
{
    bool exists = false;
    qint64 oid = 0;
    QJsonObject row;        // its pg_database row, whatever the server's version
    QString owner;
    QString tablespace;
    QStringList settings;   // ALTER DATABASE … SET clauses, built from quoted parts
    struct RoleSetting
    {
        QString role;       // as the catalogue has it, quoted only when written
        QString clause;     // name TO value(s), built from quoted parts
    };
    QList<RoleSetting> roleSettings;
    QString comment;
    bool hasAcl = false;
    struct Grant
    {
        QString privilege;  // a privilege keyword from aclexplode
        QString grantee;    // empty: PUBLIC
        bool withGrantOption = false;
    };
    QList<Grant> grants;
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
            old->roleSettings.append({q.value(1).toString(), clause});
    }
    if (old->hasAcl) {
        if (!exec(q,
                  u"SELECT CASE WHEN a.grantee = 0 THEN NULL ELSE pg_get_userbyid(a.grantee) END, "
                  "a.privilege_type, a.is_grantable "
                  "FROM pg_database d, aclexplode(d.datacl) a WHERE d.oid = ?::oid"_s,
                  {old->oid}, error))
            return false;
        static const QStringList privileges = {u"CREATE"_s, u"CONNECT"_s, u"TEMPORARY"_s};
        while (q.next()) {
            if (!privileges.contains(q.value(1).toString()))
                continue;
            old->grants.append({q.value(1).toString(), q.value(0).isNull() ? QString() : q.value(0).toString(),
                                q.value(2).toBool()});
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
        return failure(BackupResult::BadParameter, u"بانك اطلاعاتي %1 بازيابي نمي شود."_s.arg(LeftToRight(target)));

    const QString path = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupReader reader;
    QString why;
    if (reader.open(path, password, &why) != BackupReader::Status::Ok)
        return unreadable(reader, why);
    const DumpInfo dump = reader.info();
    if (!p.DBName.isEmpty() && !dump.databaseName.startsWith(p.DBName))
        return failure(BackupResult::OtherDatabase,
                       u"فايل پشتيبان از بانك اطلاعاتي %1 است."_s.arg(LeftToRight(dump.databaseName)));

    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlError err;
    // An interrupted restore of the same database is finished or undone
    // first (its database may be set aside); one still running refuses this one.
    if (recoverSwaps(db, target, nullptr, &why) < 0)
        return failure(BackupResult::Failed, why);

    // The claim, before anything is read or made: whether another restore of
    // this database is open, and this one's journal row with its lock, in one
    // transaction under a lock of the database's name. Of two restores started
    // together the second is refused here; no recovery ever sees the row
    // without its lock.
    bool abandoned = false;
    qint64 id = 0;
    enum class Claim { Made, Running, Unfinished, Stopped, Failed };
    const auto claim = [&]() -> Claim {
        if (!db.transaction()) {
            err = db.lastError();
            return Claim::Failed;
        }
        const auto cancel = [&](Claim result) {
            db.rollback();
            return result;
        };
        if (!execOn(db, u"SELECT pg_advisory_xact_lock(?, hashtext(?))"_s, {RestoreClaimLockClass, target}, &err))
            return cancel(Claim::Failed);
        // A finished restore whose old database is still being dropped is no
        // hindrance; a running one holds its row's lock.
        QSqlQuery q(db);
        if (!exec(q,
                  u"SELECT count(*), coalesce(sum(CASE WHEN EXISTS (SELECT 1 FROM pg_locks l "
                  "WHERE l.locktype = 'advisory' AND l.granted AND l.classid = ?::oid "
                  "AND l.objid = s.swap_id::oid AND l.objsubid = 2) THEN 1 ELSE 0 END), 0) "
                  "FROM msdb.restore_swap s WHERE s.target_name = ? AND s.state NOT IN ('done', 'undone', 'swapped')"_s,
                  {RestoreLockClass, target}, &err)
            || !q.next())
            return cancel(Claim::Failed);
        if (q.value(1).toInt() > 0)
            return cancel(Claim::Running);
        if (q.value(0).toInt() > 0)
            return cancel(Claim::Unfinished);
        q.finish();
        const QVariant swapId = scalar(
            db, u"INSERT INTO msdb.restore_swap (target_name, work_name, aside_name) VALUES (?, '', '') "
                "RETURNING swap_id"_s,
            {target}, &err);
        if (!swapId.isValid())
            return cancel(Claim::Failed);
        id = swapId.toLongLong();
        if (!execOn(db, u"UPDATE msdb.restore_swap SET work_name = ?, aside_name = ? WHERE swap_id = ?"_s,
                    {u"varskad_restore_%1"_s.arg(id), u"varskad_aside_%1"_s.arg(id), id}, &err))
            return cancel(Claim::Failed);
        // A test holds the restore here: its row written, its lock not yet taken.
        if (stepHook && !stepHook(RestoreStep::JournalWritten)) {
            abandoned = true;
            cancel(Claim::Stopped);
            db.close();
            return Claim::Stopped;
        }
        if (!execOn(db, u"SELECT pg_advisory_lock(?, ?)"_s, {RestoreLockClass, int(id)}, &err))
            return cancel(Claim::Failed);
        if (!db.commit()) {
            err = db.lastError();
            db.rollback();
            execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
            return Claim::Failed;
        }
        return Claim::Made;
    };
    switch (claim()) {
    case Claim::Made:
        break;
    case Claim::Running:
        return failure(inUseResult, u"بازيابي ديگري روي اين دوره در جريان است."_s);
    case Claim::Unfinished:
        return failure(inUseResult, u"بازيابي ديگري روي اين بانك اطلاعاتي در جريان است يا ناتمام مانده است."_s);
    case Claim::Stopped:
        return failure(BackupResult::Failed, u"عمليات متوقف شد."_s);
    case Claim::Failed:
        return failure(BackupResult::Failed, QString(), err);
    }
    const QString work = u"varskad_restore_%1"_s.arg(id);
    const QString aside = u"varskad_aside_%1"_s.arg(id);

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
    const QString login = restoreLoginName(id);
    const auto undo = [&](BackupRestoreReply reply) {
        if (abandoned)
            return reply;
        execOn(db, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(work)));
        dropRestoreLogin(db, login);
        if (!tablespaceMade.isEmpty())
            execOn(db, u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(tablespaceMade)));
        execOn(db, u"UPDATE msdb.restore_swap SET state = 'undone', ended = localtimestamp WHERE swap_id = ?"_s, {id});
        execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
        return reply;
    };

    OldDatabase old;
    if (!readOldDatabase(db, target, &old, &err))
        return undo(failure(BackupResult::Failed, QString(), err));
    if (old.exists && !replace && dump.databaseName != target)
        return undo(failure(BackupResult::OtherDatabase, u"فايل پشتيبان از بانك اطلاعاتي %1 است، نه %2."_s.arg(
                                                             LeftToRight(dump.databaseName), LeftToRight(target))));
    if (old.exists) {
        // The database this restore replaces; the swap renames it only while it is still this one.
        if (!execOn(db, u"UPDATE msdb.restore_swap SET old_oid = ? WHERE swap_id = ?"_s, {old.oid, id}, &err))
            return undo(failure(BackupResult::Failed, QString(), err));
        const int others = otherSessions(db, target, &err);
        if (others < 0)
            return undo(failure(BackupResult::Failed, QString(), err));
        if (others > 0)
            return undo(failure(inUseResult, QString()));
    }
    const QString pgRestore = PgTools::find(u"pg_restore"_s, Pg::serverMajorVersion(db), &why);
    if (pgRestore.isEmpty())
        return undo(failure(BackupResult::ToolMissing, why));
    // What the file asks for is known before anything is made.
    RestorePlan plan;
    if (!readRestorePlan(pgRestore, path, password, &plan, &why))
        return undo(failure(looksLikeDamagedInput(why) ? BackupResult::Unreadable : BackupResult::Failed, why));
    if (!ensureOwnerRole(db, &why))
        return undo(failure(BackupResult::Failed, why));
    if (!old.exists) {
        const QVariant row = scalar(db, u"SELECT to_jsonb(d)::text FROM pg_database d WHERE datname = 'template1'"_s);
        old.row = QJsonDocument::fromJson(row.toString().toUtf8()).object();
    }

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
                                    "وجود داشته باشد و متعلق به حساب سرور PostgreSQL باشد."_s.arg(LeftToRight(folder)),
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

    // The archive into the new database, as a login that owns nothing but
    // what it makes there; the first error ends it.
    QString loginPassword;
    if (!prepareRestoreLogin(db, params, work, login, plan, &loginPassword, &why))
        return undo(failure(BackupResult::Failed, u"بازيابي آماده نشد: "_s + why));
    // What the file's code might change of the login (its password, its
    // settings) is known before it runs.
    const QString loginState = restoreLoginState(db, login);
    PgPassFile passFile(loginPassword);
    if (!passFile.isValid())
        return undo(failure(BackupResult::Failed, passFile.errorText()));
    // The list of what to restore: a file without a name, so that a killed
    // program leaves none in the temporary folder.
    UnnamedFile listFile;
    if (plan.filtered) {
        QByteArray ids;
        for (qint64 entry : std::as_const(plan.keep))
            ids += QByteArray::number(entry) + ";\n";
        if (!listFile.write(ids))
            return undo(failure(BackupResult::Failed, listFile.errorText()));
    }
    ConnectionParams loginParams = params;
    loginParams.login = login;
    loginParams.password = loginPassword;
    ToolRun run;
    run.program = pgRestore;
    run.arguments = QStringList{u"-F"_s, u"c"_s, u"--exit-on-error"_s, u"--no-owner"_s, u"--no-tablespaces"_s,
                                u"--no-publications"_s, u"--no-subscriptions"_s, u"--no-security-labels"_s}
                    + PgTools::connectionArguments(loginParams, work);
    if (plan.filtered) {
        run.arguments << u"-L"_s << listFile.path();
        run.passOn << listFile.descriptor();
    }
    run.environment = passFile.environment();
    // The restore's sessions: commits need not wait for the disk, as the
    // swap's commit does and so writes out all that came before it. Index
    // builds keep the server's own memory and workers: beside pg_restore's
    // eight jobs, more of either made it slower, not faster.
    run.environment.insert(u"PGOPTIONS"_s, u"-c synchronous_commit=off"_s);
    QString readError;
    const qint64 total = reader.fileSize();
    const int jobs = restoreJobs();
    if (!reader.encrypted() && jobs > 1) {
        // A plain file can be read at random: parallel jobs, straight from the file.
        run.arguments << u"-j"_s << QString::number(jobs) << path;
        run.poll = [&](qint64 pid) { return report(StepRestore, 0, -1, pid); };
    } else {
        // Decrypted data reaches pg_restore through its standard input and
        // never touches the disk.
        run.input = [&](QByteArray *chunk) { return reader.next(chunk, &readError); };
        run.poll = [&](qint64 pid) { return report(StepRestore, reader.position(), total, pid); };
    }
    const ToolResult restored = RunTool(run);
    if (restoreLoginState(db, login) != loginState)
        return undo(failure(BackupResult::Failed,
                            u"فايل پشتيبان هنگام بازيابي رمز يا تنظيمات نقش بازيابي %1 را تغيير داد؛ بازيابي انجام "
                            "نشد و بانك اطلاعاتي دوره تغيير نكرد."_s.arg(LeftToRight(login))));
    if (!readError.isEmpty())
        return undo(failure(BackupResult::Unreadable, readError));
    if (!restored.ok()) {
        if (restored.stopped)
            return undo(failure(BackupResult::Cancelled, QString()));
        if (looksLikeMissingRights(restored.standardError))
            return undo(failure(BackupResult::Failed,
                                u"فايل پشتيبان كاري مي خواهد كه فقط مدير سرور مجاز به آن است؛ بازيابي انجام نشد و "
                                "بانك اطلاعاتي دوره تغيير نكرد.\npg_restore: "_s + restored.describe()));
        const int code = looksLikeDamagedInput(restored.standardError) ? BackupResult::Unreadable
                                                                        : BackupResult::Failed;
        return undo(failure(code, u"pg_restore: "_s + restored.describe()));
    }
    report(StepRestore, total, total, 0);

    // What the login made to the owner role, links, then the old database's
    // settings (its read-only state last of all, as it would refuse the link changes).
    LinkTarget link;
    link.socketDir =
        scalar(db, u"SELECT btrim(split_part(current_setting('unix_socket_directories'), ',', 1))"_s).toString();
    link.port = scalar(db, u"SELECT current_setting('port')"_s).toString();
    link.target = target;
    if (!settleRestoredDatabase(db, params, work, login, link, &why))
        return undo(failure(BackupResult::Failed, u"پيوندهاي بانك اطلاعاتي تنظيم نشد: "_s + why));
    if (old.exists) {
        const QString w = Pg::quoteIdent(work);
        bool ok = true;
        for (const QString &clause : std::as_const(old.settings))
            ok = ok && execOn(db, u"ALTER DATABASE %1 SET %2"_s.arg(w, clause), {}, &err);
        for (const OldDatabase::RoleSetting &setting : std::as_const(old.roleSettings)) {
            ok = ok && execOn(db, u"ALTER ROLE %1 IN DATABASE %2 SET %3"_s.arg(Pg::quoteIdent(setting.role), w,
                                                                                 setting.clause),
                              {}, &err);
        }
        if (old.hasAcl) {
            ok = ok && execOn(db, u"REVOKE ALL ON DATABASE %1 FROM PUBLIC"_s.arg(w), {}, &err);
            for (const OldDatabase::Grant &grant : std::as_const(old.grants))
                ok = ok && execOn(db, u"GRANT %1 ON DATABASE %2 TO %3%4"_s.arg(
                                          grant.privilege, w,
                                          grant.grantee.isEmpty() ? u"PUBLIC"_s : Pg::quoteIdent(grant.grantee),
                                          grant.withGrantOption ? u" WITH GRANT OPTION"_s : QString()),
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
    // The swap waits for what runs beside the restore (the safety backup of
    // the database it replaces); a refusal leaves everything as it was.
    if (swapGate && !swapGate())
        return undo(failure(BackupResult::Cancelled, u"پشتيبان ايمني تهيه نشد؛ بازيابي انجام نشد."_s));

    // The swap. The period's database is renamed only when nobody is in it
    // (the server refuses otherwise), and only if it is still the one read above.
    report(StepSwap, total, total, 0);
    if (!execOn(db, u"UPDATE msdb.restore_swap SET state = 'swapping' WHERE swap_id = ?"_s, {id}, &err))
        return undo(failure(BackupResult::Failed, QString(), err));
    if (old.exists) {
        const QVariant current = scalar(db, u"SELECT oid::bigint FROM pg_database WHERE datname = ?"_s, {target}, &err);
        if (current.toLongLong() != old.oid)
            return undo(failure(BackupResult::Failed, u"بانك اطلاعاتي %1 در حين بازيابي تغيير كرد."_s.arg(LeftToRight(target)), err));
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

    // The restore stands. The old database is dropped after the call has
    // returned (its drop writes out all the server holds); the row stays
    // 'swapped' until then, for the next start should the program end first.
    BackupRestoreReply reply = done();
    if (old.exists) {
        dropAsideLater(db, params, id);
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

namespace ServerProcDetail {

int recoverSwaps(const QSqlDatabase &db, const QString &onlyTarget, QStringList *log, QString *error)
{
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
    QList<qint64> ids;
    QSqlQuery q(db);
    QSqlError err;
    if (!exec(q,
              u"SELECT swap_id FROM msdb.restore_swap "
              "WHERE state NOT IN ('done', 'undone') AND (COALESCE(?, '') = '' OR target_name = ?) ORDER BY swap_id"_s,
              {onlyTarget, onlyTarget}, &err)) {
        if (error)
            *error = errorText(err);
        return -1;
    }
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    const auto nameOf = [&](qint64 oid) {
        return oid == 0 ? QString()
                        : scalar(db, u"SELECT datname::text FROM pg_database WHERE oid = ?::oid"_s, {oid}).toString();
    };
    const auto exists = [&](const QString &database) {
        return !database.isEmpty()
               && scalar(db, u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {database}).toInt() > 0;
    };
    int handled = 0;
    for (const qint64 id : std::as_const(ids)) {
        // A restore still running in another session holds its lock (its
        // drop of the replaced database too).
        if (!scalar(db, u"SELECT pg_try_advisory_lock(?, ?)"_s, {RestoreLockClass, int(id)}).toBool())
            continue;
        const auto unlock = qScopeGuard(
            [&] { execOn(db, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)}); });
        // Read again under the lock: a restore that ended after the list was
        // read has closed its row itself.
        if (!exec(q,
                  u"SELECT target_name, work_name, aside_name, COALESCE(old_oid, 0), COALESCE(work_oid, 0), "
                  "COALESCE(tablespace_made, ''), state FROM msdb.restore_swap "
                  "WHERE swap_id = ? AND state NOT IN ('done', 'undone')"_s,
                  {id}, &err)) {
            if (error)
                *error = errorText(err);
            return -1;
        }
        if (!q.next())
            continue;
        const Swap s{id,
                     q.value(0).toString(),
                     q.value(1).toString(),
                     q.value(2).toString(),
                     q.value(5).toString(),
                     q.value(6).toString(),
                     q.value(3).toLongLong(),
                     q.value(4).toLongLong()};
        q.finish();
        const QString workNow = s.workOid ? nameOf(s.workOid) : (exists(s.work) ? s.work : QString());
        const QString oldNow = nameOf(s.oldOid);
        bool closed = true;
        QString state;
        if (s.state == u"swapped"_s || (s.state == u"swapping"_s && !workNow.isEmpty() && workNow == s.target)) {
            // The restored database took the name (a later restore may have
            // replaced it since): finish by dropping the old one.
            if (!oldNow.isEmpty() && oldNow != s.target) {
                closed = execOn(db, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(oldNow)), {}, &err);
                note(u"restore %1: dropped the replaced database %2"_s.arg(s.id).arg(oldNow));
            }
            state = u"done"_s;
        } else {
            // Undo: the half-restored database gone, the period's database
            // back under its name.
            if (!workNow.isEmpty() && workNow != s.target) {
                closed = execOn(db, u"DROP DATABASE %1 WITH (FORCE)"_s.arg(Pg::quoteIdent(workNow)), {}, &err);
                note(u"restore %1: dropped the half-restored database %2"_s.arg(s.id).arg(workNow));
            }
            if (closed && !oldNow.isEmpty() && oldNow != s.target) {
                if (exists(s.target)) {
                    // Its name is taken meanwhile: the old database stays aside
                    // and the journal open until the name is free again.
                    note(u"restore %1: %2 waits for the name %3 to be free"_s.arg(s.id).arg(oldNow, s.target));
                    continue;
                }
                closed = execOn(db, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(Pg::quoteIdent(oldNow),
                                                                            Pg::quoteIdent(s.target)),
                                {}, &err);
                note(u"restore %1: %2 renamed back to %3"_s.arg(s.id).arg(oldNow, s.target));
            }
            if (closed && !s.tablespaceMade.isEmpty()) {
                // Only when empty: another period may have been put there since.
                execOn(db, u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(s.tablespaceMade)));
            }
            state = u"undone"_s;
        }
        if (closed)
            dropRestoreLogin(db, restoreLoginName(s.id));
        if (!closed) {
            if (error)
                *error = errorText(err);
            note(u"restore %1: %2"_s.arg(s.id).arg(errorText(err)));
            return -1;
        }
        execOn(db, u"UPDATE msdb.restore_swap SET state = ?, ended = localtimestamp WHERE swap_id = ?"_s,
               {state, s.id});
        ++handled;
    }
    return handled;
}

} // namespace ServerProcDetail

int RecoverInterruptedRestores(const ConnectionParams &params, QStringList *log, QString *error)
{
    const QString name = nextConnectionName(u"recovery"_s);
    int handled = -1;
    QString why;
    {
        QSqlDatabase db = openCentral(params, name, &why);
        if (db.isValid())
            handled = recoverSwaps(db, QString(), log, &why);
    }
    Pg::close(name);
    if (handled < 0 && error)
        *error = why;
    return handled;
}

int RecoverInterruptedRestores(QSqlDatabase central, QStringList *log, QString *error)
{
    return recoverSwaps(central, QString(), log, error);
}

QString InterruptedRestoresQuery()
{
    return u"SELECT 1 FROM msdb.restore_swap s WHERE s.state NOT IN ('done', 'undone') AND NOT "_s
           + Pg::advisoryLockHeld(RestoreLockClass, u"s.swap_id"_s);
}
