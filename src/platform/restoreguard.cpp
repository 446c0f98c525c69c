// What a restore lets a backup file do. pg_restore runs as a login of its
// own without superuser or server-file rights, so the file's SQL never runs
// as the server's account; what a period database legitimately needs beyond
// an owner's rights (its extensions and the user mappings of its links) the
// program prepares itself.
#include "platform/serverprocedures_p.h"
#include "platform/pglocks.h"
#include "platform/periodreader.h"
#include "platform/persiantext.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

using namespace Qt::StringLiterals;

namespace ServerProcDetail {

namespace {

// Extensions a period database uses; each is made by the program.
const QStringList AllowedExtensions = {u"plpgsql"_s, u"postgres_fdw"_s, u"dblink"_s};

// The link options a restored server keeps; connection options that could
// point a password-free link elsewhere are dropped.
const QStringList LinkOptions = {u"dbname"_s,          u"host"_s,           u"port"_s,
                                 u"keep_connections"_s, u"fetch_size"_s,     u"batch_size"_s,
                                 u"use_remote_estimate"_s, u"fdw_startup_cost"_s, u"fdw_tuple_cost"_s,
                                 u"extensions"_s,      u"updatable"_s,      u"truncatable"_s,
                                 u"async_capable"_s,   u"parallel_commit"_s};

// The refusal of extensions a period database does not have, whether the
// file's list names them or the restore finds them made.
QString extensionRefusal(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names)
        shown << LeftToRight(name);
    return u"فايل پشتيبان افزونه %1 را مي خواهد كه بانك اطلاعاتي دوره ندارد؛ بازيابي انجام نشد."_s.arg(
        shown.join(u"، "_s));
}

QString randomSecret()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString secret;
    for (int i = 0; i < 40; ++i)
        secret += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(62)]);
    return secret;
}

} // namespace

QString restoreLoginName(qint64 swapId)
{
    return RestoreOwnerRole + u'_' + QString::number(swapId);
}

bool readRestorePlan(const QString &pgRestore, const QString &path, const QString &password, RestorePlan *plan,
                     QString *why)
{
    BackupReader reader;
    if (reader.open(path, password, why) != BackupReader::Status::Ok)
        return false;
    ToolRun run;
    run.program = pgRestore;
    run.arguments = {u"-l"_s};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_MESSAGES"_s, u"C"_s);
    run.environment = env;
    QString readError;
    if (reader.encrypted()) {
        run.input = [&](QByteArray *chunk) { return reader.next(chunk, &readError); };
    } else {
        run.arguments << path;
    }
    QByteArray listing;
    run.output = [&](const QByteArray &chunk) {
        listing += chunk;
        return listing.size() < 256 * 1024 * 1024;
    };
    const ToolResult result = RunTool(run);
    if (!result.ok()) {
        *why = u"pg_restore: "_s + result.describe();
        return false;
    }
    static const QRegularExpression entry(u"^(\\d+); \\d+ \\d+ (.*)$"_s);
    const QStringList lines = QString::fromUtf8(listing).split(u'\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const qint64 id = m.captured(1).toLongLong();
        const QString rest = m.captured(2);
        if (rest.startsWith(u"EXTENSION - "_s)) {
            const QString name = rest.mid(12).section(u' ', 0, 0);
            if (!AllowedExtensions.contains(name)) {
                *why = extensionRefusal({name});
                return false;
            }
            if (!plan->extensions.contains(name))
                plan->extensions.append(name);
            plan->filtered = true;
            continue;
        }
        // Comments on extensions belong to their owner; user mappings are
        // the program's (no password is ever taken from a file).
        if (rest.startsWith(u"COMMENT - EXTENSION "_s) || rest.startsWith(u"USER MAPPING "_s)) {
            plan->filtered = true;
            continue;
        }
        if (!plan->keep.contains(id))
            plan->keep.append(id);
    }
    return true;
}

bool ensureOwnerRole(const QSqlDatabase &db, QString *why)
{
    // A password or a setting that a restored period's code gave the
    // owner role goes before the role is used again.
    if (ClearKeptRoles(db, nullptr, why) < 0)
        return false;
    QSqlError err;
    for (const QString &name : {RestoreOwnerRole, LinkReaderRole}) {
        bool made = false;
        for (int attempt = 0; attempt < 2 && !made; ++attempt) {
            QSqlQuery q(db);
            if (!exec(q,
                      u"SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls "
                      "OR r.rolcanlogin OR EXISTS (SELECT 1 FROM pg_auth_members m "
                      "WHERE m.member = r.oid OR m.roleid = r.oid) "
                      "FROM pg_roles r WHERE r.rolname = ?"_s,
                      {name}, &err)) {
                *why = errorText(err);
                return false;
            }
            if (q.next()) {
                if (q.value(0).toBool()) {
                    *why = u"نقش %1 دسترسي بيش از مالك بانك اطلاعاتي دارد (ورود، عضويت يا اختيارات ديگر)؛ "
                           "بازيابي با اين نقش انجام نمي شود."_s.arg(LeftToRight(name));
                    return false;
                }
                made = true;
            } else if (execOn(db, u"CREATE ROLE %1 NOLOGIN NOINHERIT"_s.arg(Pg::quoteIdent(name)), {}, &err)) {
                made = true;
            }
            // Otherwise another restore made it at the same moment: look again.
        }
        if (!made) {
            *why = errorText(err);
            return false;
        }
    }
    return true;
}

bool prepareRestoreLogin(const QSqlDatabase &central, const ConnectionParams &base, const QString &work,
                         const QString &login, const RestorePlan &plan, QString *password, QString *why)
{
    QSqlError err;
    const QString secret = randomSecret();
    const QString verifier = Pg::encryptedPassword(central, login, secret);
    if (verifier.isEmpty()) {
        *why = u"رمز نقش بازيابي ساخته نشد."_s;
        return false;
    }
    const QString until = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
    const QString role = Pg::quoteIdent(login);
    if (!execOn(central,
                u"CREATE ROLE %1 LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                "VALID UNTIL %2 PASSWORD %3"_s.arg(role, Pg::quoteLiteral(until), Pg::quoteLiteral(verifier)),
                {}, &err)
        || !execOn(central, u"GRANT CONNECT, CREATE, TEMPORARY ON DATABASE %1 TO %2"_s.arg(Pg::quoteIdent(work), role),
                   {}, &err)) {
        *why = errorText(err);
        return false;
    }
    ConnectionParams params = base;
    params.database = work;
    params.periodDatabase = true;
    const QString name = nextConnectionName(u"prepare"_s);
    bool ok = false;
    {
        QSqlDatabase db = Pg::open(name, params, &err);
        ok = db.isValid();
        for (const QString &extension : plan.extensions) {
            ok = ok && execOn(db, u"CREATE EXTENSION IF NOT EXISTS %1 WITH SCHEMA public"_s.arg(Pg::quoteIdent(extension)),
                              {}, &err);
        }
        // The schema every database starts with, as its owner would have it.
        ok = ok && execOn(db, u"ALTER SCHEMA public OWNER TO %1"_s.arg(role), {}, &err);
        if (ok && plan.extensions.contains(u"postgres_fdw"_s))
            ok = execOn(db, u"GRANT USAGE ON FOREIGN DATA WRAPPER postgres_fdw TO %1"_s.arg(role), {}, &err);
    }
    Pg::close(name);
    if (!ok) {
        *why = errorText(err);
        return false;
    }
    *password = secret;
    return true;
}

namespace {

// The link objects a period database gets from the program: the server of
// CentralDB and foreign tables of the CentralDB tables the period scripts
// import. Anything else of the kind would let a login of the server (or the
// file's own code) reach another database as the link role.
const QString CentralLinkServer = u"centraldb"_s;
const QStringList CentralLinkTables = {u"doreh"_s, u"usertool"_s, u"tatilatsalane"_s, u"setsystem"_s};

// What the file brought that the program does not make; empty when nothing.
// Every name is qualified: this session is the server's administrator's.
QString foreignLinkObjects(const QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!exec(q,
              u"SELECT 1, s.srvname::pg_catalog.text FROM pg_catalog.pg_foreign_server s "
              "JOIN pg_catalog.pg_foreign_data_wrapper w ON w.oid OPERATOR(pg_catalog.=) s.srvfdw "
              "WHERE s.srvname OPERATOR(pg_catalog.<>) ?::pg_catalog.name "
              "OR w.fdwname OPERATOR(pg_catalog.<>) 'postgres_fdw'::pg_catalog.name "
              "OR EXISTS (SELECT FROM pg_catalog.aclexplode(s.srvacl) a "
              "           WHERE a.grantee OPERATOR(pg_catalog.<>) s.srvowner) "
              "UNION ALL "
              "SELECT 2, s.srvname::pg_catalog.text FROM pg_catalog.pg_user_mapping m "
              "JOIN pg_catalog.pg_foreign_server s ON s.oid OPERATOR(pg_catalog.=) m.umserver "
              "UNION ALL "
              "SELECT 3, c.oid::pg_catalog.regclass::pg_catalog.text FROM pg_catalog.pg_foreign_table f "
              "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) f.ftrelid "
              "JOIN pg_catalog.pg_foreign_server s ON s.oid OPERATOR(pg_catalog.=) f.ftserver "
              "WHERE s.srvname OPERATOR(pg_catalog.<>) ?::pg_catalog.name "
              "OR f.ftoptions IS NULL "
              "OR NOT ('schema_name=public' OPERATOR(pg_catalog.=) ANY (f.ftoptions)) "
              "OR NOT EXISTS (SELECT FROM pg_catalog.unnest(f.ftoptions) o(v) "
              "               WHERE o.v OPERATOR(pg_catalog.=) ANY (?::pg_catalog.text[])) "
              "OR pg_catalog.cardinality(f.ftoptions) OPERATOR(pg_catalog.<>) 2 "
              // The period scripts let the link's reader role read it.
              "OR EXISTS (SELECT FROM pg_catalog.aclexplode(c.relacl) a "
              "           WHERE a.grantee OPERATOR(pg_catalog.<>) c.relowner "
              "           AND NOT (a.privilege_type OPERATOR(pg_catalog.=) 'SELECT' AND a.grantee "
              "                    OPERATOR(pg_catalog.=) (SELECT r.oid FROM pg_catalog.pg_roles r "
              "                                            WHERE r.rolname OPERATOR(pg_catalog.=) ?::pg_catalog.name))) "
              "OR EXISTS (SELECT FROM pg_catalog.pg_attribute t WHERE t.attrelid OPERATOR(pg_catalog.=) c.oid "
              "           AND t.attacl IS NOT NULL) "
              // A column of a type the file defines (a domain with a check)
              // would run the file's code as whoever reads the link.
              "OR EXISTS (SELECT FROM pg_catalog.pg_attribute t "
              "           JOIN pg_catalog.pg_type y ON y.oid OPERATOR(pg_catalog.=) t.atttypid "
              "           WHERE t.attrelid OPERATOR(pg_catalog.=) c.oid AND t.attnum OPERATOR(pg_catalog.>) 0 "
              "           AND y.typnamespace OPERATOR(pg_catalog.<>) 'pg_catalog'::pg_catalog.regnamespace) "
              "UNION ALL "
              // A table of which a link table is a child or a partition reads
              // CentralDB for whoever may read it; a child of a link table
              // puts the file's rows among the link's.
              "SELECT CASE WHEN c.relispartition THEN 5 ELSE 4 END, "
              "i.inhrelid::pg_catalog.regclass::pg_catalog.text OPERATOR(pg_catalog.||) E'\\n' "
              "OPERATOR(pg_catalog.||) i.inhparent::pg_catalog.regclass::pg_catalog.text "
              "FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) i.inhrelid "
              "WHERE EXISTS (SELECT FROM pg_catalog.pg_foreign_table f "
              "              WHERE f.ftrelid OPERATOR(pg_catalog.=) i.inhrelid "
              "              OR f.ftrelid OPERATOR(pg_catalog.=) i.inhparent) "
              "ORDER BY 1, 2"_s,
              QVariantList{CentralLinkServer, CentralLinkServer,
                           QString(u"{table_name="_s + CentralLinkTables.join(u",table_name="_s) + u"}"_s),
                           LinkReaderRole},
              error))
        return u"-"_s;
    QStringList found;
    while (q.next()) {
        const QString name = q.value(1).toString();
        switch (q.value(0).toInt()) {
        case 1: found << u"سرور خارجي %1"_s.arg(LeftToRight(name)); break;
        case 2: found << u"نگاشت كاربر روي سرور %1"_s.arg(LeftToRight(name)); break;
        case 3: found << u"جدول خارجي %1"_s.arg(LeftToRight(name)); break;
        case 4:
            found << u"ارث بري %1 از %2"_s.arg(LeftToRight(name.section(u'\n', 0, 0)),
                                               LeftToRight(name.section(u'\n', 1)));
            break;
        default:
            found << u"پارتيشن %1 از %2"_s.arg(LeftToRight(name.section(u'\n', 0, 0)),
                                               LeftToRight(name.section(u'\n', 1)));
            break;
        }
    }
    if (found.isEmpty())
        return QString();
    return u"فايل پشتيبان پيوندي دارد كه برنامه براي دوره نمي سازد (%1)؛ بازيابي انجام نشد و بانك اطلاعاتي "
           "دوره تغيير نكرد."_s.arg(found.join(u"، "_s));
}

// What the file brought that reads the link's tables for others: a view of
// them (or of such a view) that anyone but its owner may read, and any other
// object that depends on them (a rule, a policy, a function whose body or
// type names them). The file's objects cannot read the link after the
// restore (only the program's own readers do), but such an object shows a
// file made to read CentralDB for others, and is named rather than left to
// fail. Views that only their owner reads, as the period scripts make, stay.
QString linkReaders(const QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!exec(q,
              u"WITH RECURSIVE reached(rel) AS ("
              " SELECT f.ftrelid FROM pg_catalog.pg_foreign_table f"
              " UNION"
              " SELECT r.ev_class FROM reached x"
              " JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) x.rel"
              " JOIN pg_catalog.pg_depend d ON d.deptype OPERATOR(pg_catalog.=) 'n'"
              "  AND ((d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass"
              "        AND d.refobjid OPERATOR(pg_catalog.=) x.rel)"
              "    OR (d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_type'::pg_catalog.regclass"
              "        AND d.refobjid OPERATOR(pg_catalog.=) c.reltype))"
              " JOIN pg_catalog.pg_rewrite r ON d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_rewrite'::pg_catalog.regclass"
              "  AND r.oid OPERATOR(pg_catalog.=) d.objid"
              "), dependent AS ("
              " SELECT DISTINCT d.classid, d.objid FROM reached x"
              " JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) x.rel"
              " JOIN pg_catalog.pg_depend d ON d.deptype OPERATOR(pg_catalog.=) 'n'"
              "  AND ((d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass"
              "        AND d.refobjid OPERATOR(pg_catalog.=) x.rel)"
              "    OR (d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_type'::pg_catalog.regclass"
              "        AND d.refobjid OPERATOR(pg_catalog.=) c.reltype))"
              ")"
              " SELECT k.kind, k.name FROM ("
              " SELECT CASE WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_rewrite'::pg_catalog.regclass THEN 1"
              "  WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass THEN 2"
              "  WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_policy'::pg_catalog.regclass THEN 3 ELSE 4 END AS kind,"
              " CASE WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_rewrite'::pg_catalog.regclass THEN"
              "   (SELECT r.ev_class::pg_catalog.regclass::pg_catalog.text FROM pg_catalog.pg_rewrite r"
              "    WHERE r.oid OPERATOR(pg_catalog.=) d.objid)"
              "  WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass THEN"
              "   d.objid::pg_catalog.regprocedure::pg_catalog.text"
              "  WHEN d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_policy'::pg_catalog.regclass THEN"
              "   (SELECT p.polrelid::pg_catalog.regclass::pg_catalog.text OPERATOR(pg_catalog.||) '.'"
              "    OPERATOR(pg_catalog.||) pg_catalog.quote_ident(p.polname::pg_catalog.text)"
              "    FROM pg_catalog.pg_policy p WHERE p.oid OPERATOR(pg_catalog.=) d.objid)"
              "  ELSE pg_catalog.pg_describe_object(d.classid, d.objid, 0) END AS name"
              " FROM dependent d"
              " WHERE NOT EXISTS (SELECT FROM pg_catalog.pg_rewrite r"
              "  JOIN pg_catalog.pg_class v ON v.oid OPERATOR(pg_catalog.=) r.ev_class"
              "  WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_rewrite'::pg_catalog.regclass"
              "  AND r.oid OPERATOR(pg_catalog.=) d.objid AND r.rulename OPERATOR(pg_catalog.=) '_RETURN'"
              "  AND v.relkind IN ('v', 'm')"
              "  AND NOT EXISTS (SELECT FROM pg_catalog.aclexplode(v.relacl) a"
              "                  WHERE a.grantee OPERATOR(pg_catalog.<>) v.relowner)"
              "  AND NOT EXISTS (SELECT FROM pg_catalog.pg_attribute t WHERE t.attrelid OPERATOR(pg_catalog.=) v.oid"
              "                  AND t.attacl IS NOT NULL))"
              " ) k ORDER BY 1, 2"_s,
              {}, error))
        return u"-"_s;
    QStringList found;
    while (q.next()) {
        const QString name = q.value(1).toString();
        switch (q.value(0).toInt()) {
        case 1: found << u"نماي %1"_s.arg(LeftToRight(name)); break;
        case 2: found << u"تابع %1"_s.arg(LeftToRight(name)); break;
        case 3: found << u"سياست امنيتي %1"_s.arg(LeftToRight(name)); break;
        default: found << LeftToRight(name); break;
        }
    }
    if (found.isEmpty())
        return QString();
    return u"فايل پشتيبان اشيائي دارد كه جدول هاي پيوند با CentralDB را براي ديگران مي خوانند (%1)؛ بازيابي "
           "انجام نشد و بانك اطلاعاتي دوره تغيير نكرد."_s.arg(found.join(u"، "_s));
}

// What the restore made of extensions, whatever the file's list called the
// entries that made them: only those a period database uses, made by the
// program as the administrator (plpgsql comes with every database).
QString restoredExtensions(const QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!exec(q,
              u"SELECT e.extname::pg_catalog.text FROM pg_catalog.pg_extension e "
              "LEFT JOIN pg_catalog.pg_roles r ON r.oid OPERATOR(pg_catalog.=) e.extowner "
              "WHERE NOT (e.extname OPERATOR(pg_catalog.=) ANY (?::pg_catalog.name[])) "
              "OR NOT COALESCE(r.rolsuper, false) ORDER BY 1"_s,
              {QString(u"{"_s + AllowedExtensions.join(u',') + u"}"_s)}, error))
        return u"-"_s;
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    return found.isEmpty() ? QString() : extensionRefusal(found);
}

// The program's own pieces of the link, as its period scripts make them:
// each block from "-- <kind>: <link table>" to "-- end of <kind>".
struct ScriptBlock
{
    QString table;
    QString sql;
};

QList<ScriptBlock> scriptBlocks(const QString &kind)
{
    const QString begin = u"-- "_s + kind + u": "_s;
    const QString end = u"-- end of "_s + kind;
    QList<ScriptBlock> blocks;
    const QDir dir(u":/sql/period"_s);
    for (const QString &name : dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (qsizetype at = text.indexOf(begin); at >= 0; at = text.indexOf(begin, at)) {
            const qsizetype body = text.indexOf(u'\n', at) + 1;
            const qsizetype stop = body > 0 ? text.indexOf(end, body) : -1;
            if (stop < 0)
                break;
            blocks.append({text.mid(at + begin.size(), body - 1 - at - begin.size()).trimmed(),
                           text.mid(body, stop - body)});
            at = stop + end.size();
        }
    }
    return blocks;
}

QString qualifiedName(const QString &table)
{
    return Pg::quoteIdent(table.section(u'.', 0, 0)) + u'.' + Pg::quoteIdent(table.section(u'.', 1));
}

// What a foreign table reads and how: its server and options, each column
// with its type, collation, constraint, default and options, and whether
// anything is attached to it. Empty when it is not a foreign table.
QString foreignTableShape(const QSqlDatabase &db, const QString &table, QSqlError *error, bool *ok)
{
    QSqlQuery q(db);
    *ok = exec(q,
               u"SELECT pg_catalog.jsonb_build_array(f.ftserver::pg_catalog.int8, "
               " (SELECT pg_catalog.array_agg(o.v ORDER BY o.v) FROM pg_catalog.unnest(f.ftoptions) o(v)), "
               " (SELECT pg_catalog.jsonb_agg(pg_catalog.jsonb_build_array(a.attname::pg_catalog.text, "
               "   a.atttypid::pg_catalog.int8, a.atttypmod, a.attcollation::pg_catalog.int8, a.attnotnull, "
               "   a.atthasdef, a.attgenerated::pg_catalog.text, "
               "   (SELECT pg_catalog.array_agg(o.v ORDER BY o.v) FROM pg_catalog.unnest(a.attfdwoptions) o(v))) "
               "   ORDER BY a.attnum) "
               "  FROM pg_catalog.pg_attribute a WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid "
               "  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped), "
               " EXISTS (SELECT FROM pg_catalog.pg_inherits i WHERE i.inhrelid OPERATOR(pg_catalog.=) c.oid "
               "         OR i.inhparent OPERATOR(pg_catalog.=) c.oid) "
               " OR EXISTS (SELECT FROM pg_catalog.pg_trigger t WHERE t.tgrelid OPERATOR(pg_catalog.=) c.oid) "
               " OR EXISTS (SELECT FROM pg_catalog.pg_constraint k WHERE k.conrelid OPERATOR(pg_catalog.=) c.oid) "
               " OR EXISTS (SELECT FROM pg_catalog.pg_rewrite r WHERE r.ev_class OPERATOR(pg_catalog.=) c.oid) "
               " OR EXISTS (SELECT FROM pg_catalog.pg_policy p WHERE p.polrelid OPERATOR(pg_catalog.=) c.oid) "
               " OR EXISTS (SELECT FROM pg_catalog.pg_statistic_ext x WHERE x.stxrelid OPERATOR(pg_catalog.=) c.oid)"
               ")::pg_catalog.text "
               "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_foreign_table f ON f.ftrelid OPERATOR(pg_catalog.=) c.oid "
               "WHERE c.oid OPERATOR(pg_catalog.=) pg_catalog.to_regclass(?::pg_catalog.text)"_s,
               {table}, error);
    return *ok && q.next() ? q.value(0).toString() : QString();
}

// One link table of the period made from the program's block. The file's
// table stays only when it is exactly what the block makes; any other goes,
// with the views of it that only their owner reads (nothing else of the file
// depends on a link table: the restore refused that before).
bool remakeLinkTable(const QSqlDatabase &db, const ScriptBlock &block, QSqlError *error)
{
    const QString table = qualifiedName(block.table);
    const QString asideName = u"varskad_file_"_s + block.table.section(u'.', 1);
    const QString aside = Pg::quoteIdent(block.table.section(u'.', 0, 0)) + u'.' + Pg::quoteIdent(asideName);
    if (!execOn(db, u"ALTER FOREIGN TABLE %1 RENAME TO %2"_s.arg(table, Pg::quoteIdent(asideName)), {}, error)
        || !execOn(db, block.sql, {}, error))
        return false;
    bool ok = false;
    const QString theFiles = foreignTableShape(db, block.table.section(u'.', 0, 0) + u'.' + asideName, error, &ok);
    if (!ok)
        return false;
    const QString theProgram = foreignTableShape(db, block.table, error, &ok);
    if (!ok)
        return false;
    if (theProgram.isEmpty()) {
        *error = QSqlError(u"جدول پيوند %1 از CentralDB ساخته نشد."_s.arg(LeftToRight(block.table)), {}, QSqlError::StatementError);
        return false;
    }
    if (theFiles == theProgram) {
        return execOn(db, u"DROP FOREIGN TABLE %1"_s.arg(table), {}, error)
               && execOn(db, u"ALTER FOREIGN TABLE %1 RENAME TO %2"_s.arg(
                                 aside, Pg::quoteIdent(block.table.section(u'.', 1))),
                         {}, error);
    }
    return execOn(db, u"DROP FOREIGN TABLE %1 CASCADE"_s.arg(aside), {}, error);
}

} // namespace

bool settleRestoredDatabase(const QSqlDatabase &central, const ConnectionParams &base, const QString &work,
                            const QString &login, const LinkTarget &link, QString *why)
{
    ConnectionParams params = base;
    params.database = work;
    params.periodDatabase = true;
    const QString name = nextConnectionName(u"settle"_s);
    const QString role = Pg::quoteIdent(login);
    QSqlError err;
    bool ok = false;
    QString refused;
    {
        QSqlDatabase db = Pg::open(name, params, &err);
        ok = db.isValid();
        // A background vacuum that has found the freshly restored database
        // holds locks that the ownership changes below wait for; it gives
        // way once they have waited this long, not the server's usual second.
        ok = ok && execOn(db, u"SET deadlock_timeout = '20ms'"_s, {}, &err);
        // What the login made goes to the owner role, which cannot log in and
        // has no rights of its own; what was granted to the login goes.
        if (ok
            && scalar(db, u"SELECT pg_catalog.count(*) FROM pg_catalog.pg_namespace "
                          "WHERE nspname OPERATOR(pg_catalog.=) 'public'::pg_catalog.name"_s)
                       .toInt()
                   > 0)
            ok = execOn(db, u"ALTER SCHEMA public OWNER TO pg_database_owner"_s, {}, &err);
        ok = ok && execOn(db, u"REASSIGN OWNED BY %1 TO %2"_s.arg(role, Pg::quoteIdent(RestoreOwnerRole)), {}, &err)
             && execOn(db, u"DROP OWNED BY %1"_s.arg(role), {}, &err);

        for (auto check : {restoredExtensions, foreignLinkObjects, linkReaders}) {
            if (!ok)
                break;
            refused = check(db, &err);
            if (refused == u"-"_s) {
                ok = false;
                refused.clear();
            } else if (!refused.isEmpty()) {
                ok = false;
            }
        }

        // The link: to CentralDB on this server's local socket, as the link role, without a password.
        QSqlQuery q(db);
        ok = ok
             && exec(q,
                     u"SELECT s.srvname::pg_catalog.text, "
                     "COALESCE(pg_catalog.array_to_string(s.srvoptions, E'\\n'), '') "
                     "FROM pg_catalog.pg_foreign_server s"_s,
                     {}, &err);
        struct Server { QString name; QStringList options; };
        QList<Server> servers;
        while (ok && q.next())
            servers.append({q.value(0).toString(), q.value(1).toString().split(u'\n', Qt::SkipEmptyParts)});
        for (const Server &server : std::as_const(servers)) {
            if (!ok)
                break;
            QHash<QString, QString> current;
            for (const QString &option : server.options)
                current.insert(option.section(u'=', 0, 0), option.section(u'=', 1));
            QStringList changes;
            for (auto it = current.cbegin(); it != current.cend(); ++it) {
                if (!LinkOptions.contains(it.key()))
                    changes << u"DROP "_s + Pg::quoteIdent(it.key());
            }
            const auto set = [&](const QString &key, const QString &value) {
                changes << (current.contains(key) ? u"SET "_s : u"ADD "_s) + Pg::quoteIdent(key) + u' '
                               + Pg::quoteLiteral(value);
            };
            if (!link.socketDir.isEmpty())
                set(u"host"_s, link.socketDir);
            else if (current.contains(u"host"_s))
                changes << u"DROP host"_s;
            set(u"port"_s, link.port);
            set(u"dbname"_s, CentralDbName);
            const QString server_ = Pg::quoteIdent(server.name);
            // The link belongs to the administrator, as in a period the
            // program made: no code of the period can point it elsewhere.
            ok = execOn(db, u"ALTER SERVER %1 OPTIONS (%2)"_s.arg(server_, changes.join(u", "_s)), {}, &err)
                 && execOn(db, u"ALTER SERVER %1 OWNER TO CURRENT_USER"_s.arg(server_), {}, &err)
                 && execOn(db,
                           u"CREATE USER MAPPING IF NOT EXISTS FOR PUBLIC SERVER %1 "
                           "OPTIONS (user 'zolta_link', password_required 'false')"_s.arg(server_),
                           {}, &err);
        }
        // The link's tables are the program's own, made from its scripts
        // where the file's differ; no other foreign table stays.
        QStringList linkTables;
        const QList<ScriptBlock> tableBlocks = ok ? scriptBlocks(u"link table"_s) : QList<ScriptBlock>();
        for (const ScriptBlock &block : tableBlocks) {
            if (!ok || linkTables.contains(block.table))
                continue;
            bool read = false;
            const bool present = !foreignTableShape(db, block.table, &err, &read).isEmpty();
            ok = read && (!present || remakeLinkTable(db, block, &err));
            if (present)
                linkTables << block.table;
        }
        QStringList others;
        if (ok) {
            ok = exec(q,
                      u"SELECT c.oid::pg_catalog.regclass::pg_catalog.text FROM pg_catalog.pg_foreign_table f "
                      "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) f.ftrelid "
                      "WHERE NOT EXISTS (SELECT FROM pg_catalog.unnest(?::pg_catalog.text[]) t(name) "
                      "                  WHERE pg_catalog.to_regclass(t.name) OPERATOR(pg_catalog.=) c.oid) "
                      "ORDER BY 1"_s,
                      {QString(u"{"_s + linkTables.join(u',') + u"}"_s)}, &err);
            while (ok && q.next())
                others << q.value(0).toString();
        }
        for (const QString &table : std::as_const(others))
            ok = ok && execOn(db, u"DROP FOREIGN TABLE %1 CASCADE"_s.arg(table), {}, &err);
        // Their schema is the program's too: the owner of a schema may drop
        // what is in it.
        QStringList linkSchemas;
        for (const ScriptBlock &block : tableBlocks) {
            if (!linkSchemas.contains(block.table.section(u'.', 0, 0)))
                linkSchemas << block.table.section(u'.', 0, 0);
        }
        for (const QString &schema : std::as_const(linkSchemas)) {
            const QVariant present = ok ? scalar(db, u"SELECT pg_catalog.to_regnamespace(?::pg_catalog.text) IS NOT NULL"_s,
                                                 {Pg::quoteIdent(schema)}, &err)
                                        : QVariant();
            ok = present.isValid();
            if (!ok || !present.toBool())
                continue;
            ok = execOn(db, u"ALTER SCHEMA %1 OWNER TO CURRENT_USER"_s.arg(Pg::quoteIdent(schema)), {}, &err)
                 && exec(q,
                         u"SELECT DISTINCT a.grantee OPERATOR(pg_catalog.=) 0, "
                         "COALESCE(pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text, '') "
                         "FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a "
                         "WHERE n.nspname OPERATOR(pg_catalog.=) ?::pg_catalog.name "
                         "AND a.grantee OPERATOR(pg_catalog.<>) n.nspowner"_s,
                         {schema}, &err);
            QStringList grantees;
            while (ok && q.next())
                grantees << (q.value(0).toBool() ? u"PUBLIC"_s : Pg::quoteIdent(q.value(1).toString()));
            if (ok && !grantees.isEmpty())
                ok = execOn(db, u"REVOKE ALL ON SCHEMA %1 FROM %2"_s.arg(Pg::quoteIdent(schema), grantees.join(u", "_s)),
                            {}, &err);
        }
        // Only the administrator and the link's reader role read them, never
        // the owner role of the file's objects.
        QStringList tables;
        if (ok) {
            ok = exec(q,
                      u"SELECT c.oid::pg_catalog.regclass::pg_catalog.text FROM pg_catalog.pg_foreign_table f "
                      "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) f.ftrelid ORDER BY 1"_s,
                      {}, &err);
            while (ok && q.next())
                tables << q.value(0).toString();
        }
        for (const QString &table : std::as_const(tables)) {
            ok = ok && execOn(db, u"ALTER FOREIGN TABLE %1 OWNER TO CURRENT_USER"_s.arg(table), {}, &err);
        }
        // The readers of the link come from the program's own scripts, in
        // place of the file's, for each link table the period has.
        const QList<ScriptBlock> readers = ok ? scriptBlocks(u"link reader"_s) : QList<ScriptBlock>();
        for (const ScriptBlock &reader : readers) {
            ok = ok
                 && exec(q,
                         u"SELECT pg_catalog.count(*) FROM pg_catalog.pg_class "
                         "WHERE oid OPERATOR(pg_catalog.=) pg_catalog.to_regclass(?::pg_catalog.text) "
                         "AND relkind OPERATOR(pg_catalog.=) 'f'"_s,
                         {reader.table}, &err)
                 && q.next();
            if (ok && q.value(0).toInt() > 0)
                ok = execOn(db, reader.sql, {}, &err);
        }
    }
    Pg::close(name);
    // The login goes with its own settings, whatever it did.
    QString removal;
    if (ok && !RemoveLogin(central, login, &removal)) {
        ok = false;
        err = QSqlError(removal, {}, QSqlError::StatementError);
    }
    if (!ok)
        *why = refused.isEmpty() ? errorText(err) : refused;
    return ok;
}

QString restoreLoginState(const QSqlDatabase &central, const QString &login)
{
    return scalar(central,
                  u"SELECT COALESCE(a.rolpassword, '') || '/' || (SELECT count(*) FROM pg_catalog.pg_db_role_setting s "
                  "WHERE s.setrole = a.oid) FROM pg_catalog.pg_authid a WHERE a.rolname = ?"_s,
                  {login})
        .toString();
}

int removeLeftoverRestoreLogins(const QSqlDatabase &central, QStringList *log, QString *error)
{
    QSqlQuery q(central);
    QSqlError err;
    if (!exec(q,
              u"SELECT rolname::text, substr(rolname, length(?) + 2)::bigint FROM pg_catalog.pg_authid "
              "WHERE rolname ~ ('^' || ? || '_[0-9]{1,9}$') ORDER BY 1"_s,
              {RestoreOwnerRole, RestoreOwnerRole}, &err)) {
        if (error)
            *error = errorText(err);
        return -1;
    }
    QList<QPair<QString, qint64>> logins;
    while (q.next())
        logins.append({q.value(0).toString(), q.value(1).toLongLong()});
    int removed = 0;
    bool ok = true;
    for (const auto &[login, id] : std::as_const(logins)) {
        // A restore still running holds its lock.
        if (!scalar(central, u"SELECT pg_try_advisory_lock(?, ?)"_s, {RestoreLockClass, int(id)}).toBool())
            continue;
        QString why;
        if (RemoveLogin(central, login, &why)) {
            ++removed;
            if (log)
                log->append(u"restore %1: removed its login %2"_s.arg(id).arg(login));
        } else {
            ok = false;
            if (log)
                log->append(why);
            if (error)
                *error = why;
        }
        execOn(central, u"SELECT pg_advisory_unlock(?, ?)"_s, {RestoreLockClass, int(id)});
    }
    return ok ? removed : -1;
}

bool dropRestoreLogin(const QSqlDatabase &central, const QString &login)
{
    // Its sessions end first (a tool killed half-way may leave one); what
    // it made anywhere goes; a login that cannot go yet is shut and left
    // to the next recovery, which finds it by its name.
    return RemoveLogin(central, login);
}

bool looksLikeMissingRights(const QString &toolErrors)
{
    static const QStringList signs = {u"permission denied"_s, u"must be superuser"_s, u"must be owner"_s,
                                      u"must be member"_s, u"must have"_s, u"only superuser"_s};
    for (const QString &sign : signs) {
        if (toolErrors.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ServerProcDetail

int RemoveLeftoverLogins(QSqlDatabase central, QStringList *log, QString *error)
{
    using namespace ServerProcDetail;
    const int restores = removeLeftoverRestoreLogins(central, log, error);
    const int operations = RemoveLeftoverOperationLogins(central, log, error);
    const int kept = ClearKeptRoles(central, log, error);
    if (restores < 0 || operations < 0 || kept < 0)
        return -1;
    return restores + operations + kept;
}

QString LeftoverLoginsQuery()
{
    using namespace ServerProcDetail;
    // The same names, keys and journal rule as the removals below and
    // RemoveLeftoverOperationLogins.
    const QString restoreKey = u"CASE WHEN a.rolname ~ ('^' || '%1' || '_[0-9]{1,9}$') "
                                "THEN substr(a.rolname, length('%1') + 2)::bigint END"_s.arg(RestoreOwnerRole);
    const QString opKey = u"substring(a.rolname from '^varskad_op_([0-9]{1,10})_')::bigint"_s;
    QStringList kept;
    for (const QString &role : KeptRoles())
        kept << Pg::quoteLiteral(role);
    return u"SELECT 1 FROM pg_catalog.pg_authid a WHERE "
           "(a.rolname ~ ('^' || '%1' || '_[0-9]{1,9}$') AND NOT %2) "
           "OR (a.rolname LIKE 'varskad\\_op\\_%' AND %3 BETWEEN 1 AND 2147483647 AND NOT %4 "
           "AND NOT EXISTS (SELECT 1 FROM msdb.link_grant g WHERE g.state = 'granted' "
           "AND g.role_name::text = a.rolname::text)) "
           "OR (a.rolname LIKE 'varskad\\_reader\\_%' AND COALESCE(a.rolvaliduntil < now(), true) "
           "AND NOT EXISTS (SELECT 1 FROM msdb.link_grant g WHERE g.state = 'granted' "
           "AND g.role_name::text = a.rolname::text)) "
           "OR (a.rolname IN (%5) AND (a.rolpassword IS NOT NULL "
           "OR EXISTS (SELECT 1 FROM pg_catalog.pg_db_role_setting s WHERE s.setrole = a.oid)))"_s
        .arg(RestoreOwnerRole, Pg::advisoryLockHeld(RestoreLockClass, restoreKey), opKey,
             Pg::advisoryLockHeld(OperationLoginLockClass, opKey), kept.join(u", "_s));
}
