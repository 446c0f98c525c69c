#pragma once

// Period databases for the carry-over tests and its benchmark: built by the
// compiled-in scripts through psql, filled with generated rows.

#include "testserver.h"

#include "periods/createnewdoreh.h"
#include "platform/pgconnection.h"

#include <QFile>
#include <QStringList>

namespace CarryOverTest {

using namespace Qt::StringLiterals;

inline bool createDatabase(const QString &name, QString *error, const QString &templateDb = QString())
{
    QString sql = u"CREATE DATABASE "_s + Pg::quoteIdent(name);
    if (!templateDb.isEmpty())
        sql += u" TEMPLATE "_s + Pg::quoteIdent(templateDb);
    return TestServer::instance().psql(u"postgres"_s, sql + u";\n"_s, error);
}

inline bool dropDatabase(const QString &name, QString *error = nullptr)
{
    return TestServer::instance().psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + Pg::quoteIdent(name) + u";\n"_s,
                                       error);
}

// Runs each compiled-in script in the database with psql, as a new period's
// database receives them; stops at the first error.
inline bool runScripts(const QString &database, const QStringList &scripts, QString *error)
{
    for (const QString &script : scripts) {
        QFile resource(u":/sql/period/"_s + script + u".sql"_s);
        if (!resource.open(QIODevice::ReadOnly)) {
            *error = script + u": not compiled in"_s;
            return false;
        }
        QString out;
        if (!TestServer::instance().psql(database, QString::fromUtf8(resource.readAll()), &out)) {
            *error = script + u": "_s + out;
            return false;
        }
    }
    return true;
}

// SQL that fills each table of dbo named in `tables` (any case) with `rows`
// generated rows: row g holds g in its integer columns (so integer keys stay
// distinct), a date in its char(10) columns and a text elsewhere.
inline QString fillSql(const QStringList &tables, int rows)
{
    QStringList lower;
    for (const QString &t : tables)
        lower << Pg::quoteLiteral(t.toLower());
    return uR"(DO $fill$
DECLARE
    r record;
    v_cols text;
    v_vals text;
BEGIN
    FOR r IN SELECT c.oid::regclass AS t FROM pg_class c
              WHERE c.relnamespace = 'dbo'::regnamespace AND c.relkind = 'r'
                AND c.relname = ANY (ARRAY[%1]::text[]) LOOP
        SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum),
               string_agg(CASE
                   WHEN a.atttypid IN ('integer'::regtype, 'bigint'::regtype) THEN 'g'
                   WHEN a.atttypid = 'smallint'::regtype THEN '(g % 200)::smallint'
                   WHEN a.atttypid = 'numeric'::regtype THEN '(g * 1.5)::numeric(18,3)'
                   WHEN a.atttypid = 'double precision'::regtype THEN 'g::double precision'
                   WHEN a.atttypid = 'boolean'::regtype THEN 'true'
                   WHEN a.atttypid = 'bpchar'::regtype THEN '''1402/06/15'''
                   WHEN a.atttypid IN ('varchar'::regtype, 'text'::regtype) THEN '''row '' || g'
                   ELSE 'NULL' END, ', ' ORDER BY a.attnum)
          INTO v_cols, v_vals
          FROM pg_attribute a
         WHERE a.attrelid = r.t AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = ''
           AND a.attidentity = '';
        EXECUTE format('INSERT INTO %s (%s) SELECT %s FROM generate_series(1, %s) g', r.t, v_cols, v_vals, %2);
    END LOOP;
END
$fill$;
)"_s.arg(lower.join(u", "_s))
        .arg(rows);
}

// Counts what a creation's progress window was shown.
class CountingProgress : public CreationProgress
{
public:
    void setInfo(const QString &text) override
    {
        CreationProgress::setInfo(text);
        infos << text;
    }
    void setPosition(int position) override
    {
        CreationProgress::setPosition(position);
        ++moves;
    }
    QStringList infos;
    int moves = 0;
};

} // namespace CarryOverTest
