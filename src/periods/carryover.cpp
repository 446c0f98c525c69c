#include "periods/carryover.h"

#include "periods/carryoverlists.h"

#include "base/periodjournal.h"
#include "platform/periodreader.h"
#include "platform/pgconnection.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace CarryOverLists;

namespace {

// Rows per round trip of the link: few trips, bounded memory.
constexpr int kFetchSize = 10000;
// How long the old database may take to see the link's sessions end.
constexpr int kSessionWaitMs = 10000;

QString serverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// A fixed name of the lists as the scripts made it: unquoted, so folded.
QString folded(const QString &name)
{
    return Pg::quoteIdent(name.toLower());
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return u"varskad-carryover-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

// What one carried table has in both databases.
struct Columns
{
    QString newTable;    // quoted, without schema
    QString oldTable;    // quoted foreign table, without schema
    QString insertList;  // the new table's columns
    QString selectList;  // the same columns of the old table, as s.column
    // Sequences of copied identity or serial columns: (column, sequence).
    QList<QPair<QString, QString>> sequences;
};

// One carry-over: the link, the look-up, the copies and the clean-up.
class Run
{
public:
    Run(QSqlDatabase newDb, const QString &oldDb, const QString &startDate, CreationProgress &progress)
        : m_db(newDb), m_oldDb(oldDb), m_start(startDate), m_progress(progress)
    {
    }

    bool TransferData101() { return transfer(101); }
    bool TransferData201() { return transfer(201); }
    bool TransferData301() { return transfer(301); }
    bool TransferData310() { return transfer(310); }

    void setGuards(const QList<int> &systems, int profile)
    {
        m_systems = systems;
        m_profile = profile;
    }
    QString error() const { return m_error; }

private:
    bool transfer(int system);
    bool openLink(const QStringList &tables);
    bool lookUp(const QStringList &tables);
    bool closeLink(bool ok);
    bool runSteps(const QList<const Step *> &walk);

    bool CopyTableData(const QString &table);
    bool CopyFactormenuPrints();
    bool CopyCurrentDistributionData(const QString &table);
    bool copy(const QString &table, const QString &overriding, const Filter *filter);
    bool moveSequences(const Columns &columns);
    bool resetColumns(const Step &step);

    QString newTable(const QString &listed) const;
    QString oldTable(const QString &listed) const;
    QString render(const QString &text, int *starts) const;

    bool exec(const QString &sql, const QVariantList &values = {});
    bool execOld(const QString &sql);
    bool fail(const QSqlError &error);
    void waitForSessionsToEnd();

    QSqlDatabase m_db;
    QString m_oldDb;
    QString m_start;
    CreationProgress &m_progress;
    QList<int> m_systems;
    int m_profile = 0;
    QString m_error;

    QString m_tag;              // application name of this run's sessions in the old database
    QString m_oldConnection;    // the program's own connection to the old database
    QSqlDatabase m_old;
    QString m_centralConnection; // to CentralDB, for the journal of the grants
    QSqlDatabase m_central;
    // The login the link connects as: made for this run, dropped after it.
    std::unique_ptr<OperationLogin> m_login;
    qint64 m_grantRecord = 0;   // the journal's row of this run's grants
    QStringList m_oldTables;    // listed objects of the old database to link, as named there
    QList<QList<QPair<QString, int>>> m_oldColumns; // their columns: name, type's index in m_oldTypes
    QHash<QPair<QString, int>, int> m_oldTypes;     // qualified quoted type name and modifier -> index
    QList<QPair<QString, int>> m_oldTypeKeys;       // the same, by index
    QList<qint64> m_oldTypeOids;                    // by the same index: the type in the new database, or 0
    QStringList m_granted;      // quoted dbo.table names granted to the link role by this run
    bool m_grantedSchema = false;
    bool m_inTransaction = false;
    bool m_linked = false;
    bool m_madeExtension = false;
    QHash<QString, Columns> m_columns;   // by lower-case table name; only tables in both
    QHash<QString, QString> m_newNames;  // lower-case name -> quoted table of the new database
};

bool Run::fail(const QSqlError &error)
{
    if (m_error.isEmpty())
        m_error = serverText(error);
    return false;
}

bool Run::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_db);
    const bool ok = Pg::execBound(q, sql, values);
    return ok || fail(q.lastError());
}

bool Run::execOld(const QString &sql)
{
    QSqlQuery q(m_old);
    return q.exec(sql) || fail(q.lastError());
}

bool Run::transfer(int system)
{
    const QList<const Step *> walk = Walk(system, m_systems, m_profile);
    bool ok = openLink(CarriedTables(walk)) && runSteps(walk);
    ok = closeLink(ok);
    return ok;
}

// The old database is read by the server itself, never by the program: the
// program only lets the link role read the listed objects for a while.
bool Run::openLink(const QStringList &tables)
{
    if (!m_db.isOpen())
        return fail(QSqlError(u"no connection to the new database"_s, {}, QSqlError::ConnectionError));
    QStringList wanted;
    QStringList readByFilters;
    static const QRegularExpression oldRef(u"\\{old (\\w+)\\}"_s);
    for (const QString &t : tables) {
        wanted << t.toLower();
        if (const Filter *filter = DistributionFilter(t)) {
            for (const QString &text : {filter->from, filter->where, filter->tail}) {
                for (auto it = oldRef.globalMatch(text); it.hasNext();)
                    readByFilters << it.next().captured(1).toLower();
            }
        }
    }
    const QString wantedText = wanted.join(u',');

    {
        QSqlQuery q(m_db);
        if (!q.exec(u"SELECT pg_backend_pid()"_s) || !q.next())
            return fail(q.lastError());
        m_tag = TCarryOver::sessionPrefix() + u'-' + q.value(0).toString();
    }

    // A connection of the program's login to the old database, only for the
    // grants: its settings are those of newDb but for the database.
    m_oldConnection = nextConnectionName();
    m_old = QSqlDatabase::cloneDatabase(m_db, m_oldConnection);
    m_old.setDatabaseName(m_oldDb);
    QStringList options;
    for (const QString &option : m_db.connectOptions().split(u';', Qt::SkipEmptyParts)) {
        if (!option.trimmed().startsWith(u"application_name"_s))
            options << option;
    }
    options << u"application_name="_s + m_tag;
    // The old period may come from a backup file: its names never shadow the catalogue's.
    options << Pg::pinnedSearchPathOption();
    m_old.setConnectOptions(options.join(u';'));

    // The journal of the grants, in CentralDB on the same server, and the
    // login the link connects as: on a thread of their own while this one
    // reads the old period, as each session costs the server a process and
    // an authentication. Rights that a carry-over from this period left when
    // it died go first. The old period's code runs as this login alone: not
    // a role that other carry-overs, exports or periods share.
    m_centralConnection = nextConnectionName();
    m_central = QSqlDatabase::cloneDatabase(m_old, m_centralConnection);
    m_central.setDatabaseName(u"CentralDB"_s);
    QSqlError centralError;
    std::thread centralWork([this, &centralError] {
        if (!m_central.open()) {
            centralError = m_central.lastError();
            return;
        }
        QString why;
        if (PeriodJournal::RecoverInterruptedGrants(m_central, nullptr, &why, m_oldDb) < 0) {
            centralError = QSqlError(why, {}, QSqlError::StatementError);
            return;
        }
        m_login = std::make_unique<OperationLogin>(m_central);
        if (!m_login->isValid())
            centralError = QSqlError(m_login->error(), {}, QSqlError::StatementError);
    });
    const auto joinCentral = [&] {
        if (centralWork.joinable())
            centralWork.join();
        return !centralError.isValid() || fail(centralError);
    };
    const auto joined = qScopeGuard([&] { joinCentral(); });

    if (!m_old.open())
        return fail(m_old.lastError());
    // A period closed read-only is read-only by its database's default: the
    // grants of this session are written all the same, and the database's
    // own setting stays as it is.
    if (!execOld(u"SET lock_timeout = '10s'"_s) || !execOld(u"SET statement_timeout = '300s'"_s)
        || !execOld(u"SET default_transaction_read_only = off"_s))
        return false;

    // Objects of any kind count: the look-up goes by name alone.
    // A table without a page holds no row: copying it would add nothing, so
    // it is not linked at all, unless a filter reads it. The login is new
    // and a member of nothing: what it may read is what everyone may.
    QList<bool> needsGrant;
    bool schemaGrant = false;
    {
        QSqlQuery q(m_old);
        q.setForwardOnly(true);
        q.prepare(u"SELECT c.relname, pg_catalog.has_table_privilege('public', c.oid, 'SELECT'),"
                  " a.attname, tn.nspname, t.typname, a.atttypmod"
                  " FROM pg_catalog.pg_class c"
                  " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid"
                  "  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped"
                  " LEFT JOIN pg_catalog.pg_type t ON t.oid OPERATOR(pg_catalog.=) a.atttypid"
                  " LEFT JOIN pg_catalog.pg_namespace tn ON tn.oid OPERATOR(pg_catalog.=) t.typnamespace"
                  " WHERE c.relnamespace OPERATOR(pg_catalog.=) pg_catalog.to_regnamespace('dbo')::pg_catalog.oid"
                  " AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
                  " AND pg_catalog.lower(c.relname::pg_catalog.text) OPERATOR(pg_catalog.=)"
                  "  ANY (pg_catalog.string_to_array(?::pg_catalog.text, ','))"
                  // relpages spares most tables the opening that their size needs.
                  " AND (c.relkind NOT IN ('r', 'm') OR CASE WHEN c.relpages OPERATOR(pg_catalog.>) 0 THEN true"
                  "  ELSE pg_catalog.pg_relation_size(c.oid::pg_catalog.regclass) OPERATOR(pg_catalog.>) 0 END"
                  "  OR pg_catalog.lower(c.relname::pg_catalog.text) OPERATOR(pg_catalog.=)"
                  "  ANY (pg_catalog.string_to_array(?::pg_catalog.text, ',')))"
                  " ORDER BY c.relname, a.attnum"_s);
        q.addBindValue(wantedText);
        q.addBindValue(readByFilters.join(u','));
        if (!q.exec())
            return fail(q.lastError());
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (m_oldTables.isEmpty() || m_oldTables.constLast() != name) {
                m_oldTables << name;
                m_oldColumns.emplace_back();
                needsGrant << !q.value(1).toBool();
            }
            if (!q.value(2).isNull()) {
                // A type by its quoted name and modifier: its text is written
                // by the new database, never taken from the old one.
                const QPair<QString, int> type(Pg::quoteIdent(q.value(3).toString()) + u'.'
                                                   + Pg::quoteIdent(q.value(4).toString()),
                                               q.value(5).toInt());
                auto found = m_oldTypes.constFind(type);
                if (found == m_oldTypes.cend()) {
                    found = m_oldTypes.insert(type, int(m_oldTypeKeys.size()));
                    m_oldTypeKeys.append(type);
                }
                m_oldColumns.last().append({q.value(2).toString(), *found});
            }
        }
        if (!m_oldTables.isEmpty()) {
            QSqlQuery s(m_old);
            if (!s.exec(u"SELECT pg_catalog.has_schema_privilege('public', 'dbo', 'USAGE')"_s) || !s.next())
                return fail(s.lastError());
            schemaGrant = !s.value(0).toBool();
        }
    }

    // The types of the old columns as the new database names them: a column
    // of a type it lacks is never copied, and goes unlinked.
    QStringList typeTexts;
    if (!m_oldTypeKeys.isEmpty()) {
        QJsonArray types;
        for (const auto &[name, modifier] : std::as_const(m_oldTypeKeys))
            types.append(QJsonArray{name, modifier});
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(u"SELECT coalesce(pg_catalog.format_type(t, (e->>1)::int), ''), coalesce(t::pg_catalog.int8, 0)"
                  " FROM pg_catalog.jsonb_array_elements(?::jsonb) WITH ORDINALITY AS u(e, n),"
                  " LATERAL pg_catalog.to_regtype(e->>0) AS t ORDER BY n"_s);
        q.addBindValue(QString::fromUtf8(QJsonDocument(types).toJson(QJsonDocument::Compact)));
        if (!q.exec())
            return fail(q.lastError());
        while (q.next()) {
            typeTexts << q.value(0).toString();
            m_oldTypeOids << q.value(1).toLongLong();
        }
    }
    // Only what is copied, or read by a filter, is granted and linked: a
    // table that the new period lacks, or that shares no column with it, is not.
    if (!lookUp(wanted))
        return false;
    QStringList grant;
    QStringList grantNames;
    {
        QStringList tables;
        QList<QList<QPair<QString, int>>> columns;
        for (qsizetype i = 0; i < m_oldTables.size(); ++i) {
            const QString name = m_oldTables[i];
            const auto copied = m_columns.constFind(name.toLower());
            if (!readByFilters.contains(name.toLower())
                && (copied == m_columns.cend() || copied->oldTable != Pg::quoteIdent(name)))
                continue;
            tables << name;
            columns << m_oldColumns[i];
            if (needsGrant[i]) {
                grant << u"dbo."_s + Pg::quoteIdent(name);
                grantNames << name;
            }
        }
        m_oldTables = tables;
        m_oldColumns = columns;
        if (m_oldTables.isEmpty())
            schemaGrant = false;
    }

    if (!joinCentral())
        return false;
    const QString role = m_login->name();
    {
        // What is granted is recorded first: a crash from here on leaves a
        // row that the next start (or the next carry-over from this period)
        // revokes.
        if (schemaGrant || !grant.isEmpty()) {
            QSqlError error;
            m_grantRecord = PeriodJournal::beginGrant(m_central, m_oldDb, role, schemaGrant,
                                                      grantNames, &error);
            if (m_grantRecord == 0)
                return fail(error);
        }
        if (schemaGrant) {
            if (!execOld(u"GRANT USAGE ON SCHEMA dbo TO "_s + Pg::quoteIdent(role)))
                return false;
            m_grantedSchema = true;
        }
        if (!grant.isEmpty()) {
            if (!execOld(u"GRANT SELECT ON TABLE "_s + grant.join(u", "_s) + u" TO "_s + Pg::quoteIdent(role)))
                return false;
            m_granted = grant;
        }
    }

    if (!m_db.transaction())
        return fail(m_db.lastError());
    m_inTransaction = true;
    if (!exec(u"SET LOCAL statement_timeout = '6000s'"_s) || !exec(u"SET LOCAL client_min_messages = warning"_s))
        return false;

    if (!m_oldTables.isEmpty()) {
        QString why;
        const QString host = LinkHost(m_db, &why);
        if (host.isEmpty())
            return fail(QSqlError(why, {}, QSqlError::StatementError));
        QSqlQuery q(m_db);
        if (!q.exec(u"SELECT current_setting('port'),"
                    " EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'postgres_fdw')"_s)
            || !q.next())
            return fail(q.lastError());
        const QString port = q.value(0).toString();
        if (!q.value(1).toBool()) {
            if (!exec(u"CREATE EXTENSION postgres_fdw WITH SCHEMA public"_s))
                return false;
            m_madeExtension = true;
        }
        // By password over the loopback address: the server's socket admits
        // only its own account, and the login has no other way in.
        QStringList serverOptions;
        serverOptions << u"host "_s + Pg::quoteLiteral(host);
        serverOptions << u"port "_s + Pg::quoteLiteral(port) << u"dbname "_s + Pg::quoteLiteral(m_oldDb)
                      << u"application_name "_s + Pg::quoteLiteral(m_tag)
                      << u"connect_timeout '10'"_s
                      // Closed when the transaction ends, so the old database is never kept in use.
                      << u"keep_connections 'off'"_s << u"updatable 'false'"_s
                      << u"fetch_size "_s + Pg::quoteLiteral(QString::number(kFetchSize));
        const QString server = Pg::quoteIdent(TCarryOver::linkServer());
        const QString schema = Pg::quoteIdent(TCarryOver::linkSchema());
        if (!exec(u"CREATE SERVER %1 FOREIGN DATA WRAPPER postgres_fdw OPTIONS (%2)"_s.arg(
                server, serverOptions.join(u", "_s)))
            || !exec(u"CREATE USER MAPPING FOR CURRENT_USER SERVER %1 OPTIONS (user %2, password %3)"_s.arg(
                server, Pg::quoteLiteral(role), Pg::quoteLiteral(m_login->password())))
            || !exec(u"CREATE SCHEMA "_s + schema))
            return false;
        // The foreign tables, each column with its type and modifier, made
        // from the catalogue read above and in one round trip; IMPORT FOREIGN
        // SCHEMA would connect and read it again, and took a quarter of a second.
        QStringList tables;
        for (qsizetype i = 0; i < m_oldTables.size(); ++i) {
            QStringList columns;
            // A column of a type the new database lacks is never copied: it goes unlinked.
            for (const auto &[name, type] : std::as_const(m_oldColumns[i])) {
                if (!typeTexts.value(type).isEmpty())
                    columns << Pg::quoteIdent(name) + u' ' + typeTexts.value(type);
            }
            tables << u"CREATE FOREIGN TABLE %1.%2 (%3) SERVER %4 OPTIONS (schema_name 'dbo', table_name %5)"_s.arg(
                schema, Pg::quoteIdent(m_oldTables[i]), columns.join(u", "_s), server,
                Pg::quoteLiteral(m_oldTables[i]));
        }
        if (!exec(u"DO "_s + Pg::quoteLiteral(u"BEGIN EXECUTE "_s + Pg::quoteLiteral(tables.join(u";\n"_s)) + u"; END"_s)))
            return false;
        m_linked = true;
    }
    return true;
}

// One look-up for every listed table: the columns that a table of that name
// has in both databases under the same name (case aside) and the same type
// (its length or precision aside), in the order of their names. Both
// catalogues are read in one query and matched here, which keeps the
// server's plan a plain index walk whatever its estimates.
bool Run::lookUp(const QStringList &wanted)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT true, lower(c.relname), quote_ident(c.relname), lower(a.attname), quote_ident(a.attname),"
              " a.atttypid::int8, CASE WHEN a.attidentity <> '' OR a.atthasdef"
              "  THEN pg_get_serial_sequence('dbo.' || quote_ident(c.relname), a.attname) END"
              " FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
              "  AND a.attgenerated = ''"
              " WHERE c.relnamespace = to_regnamespace('dbo') AND c.relkind IN ('r', 'p')"
              "  AND lower(c.relname) = ANY (string_to_array(?, ','))"
              " ORDER BY 2, 3, 4, 5"_s);
    q.addBindValue(wanted.join(u','));
    if (!q.exec())
        return fail(q.lastError());

    struct Column
    {
        QString key;
        QString name;
        qint64 type = 0;
        QString sequence;
    };
    struct Table
    {
        QString name;
        QList<Column> columns;
    };
    QHash<QString, Table> newTables;
    while (q.next()) {
        const QString key = q.value(1).toString();
        const QString name = q.value(2).toString();
        Table &table = newTables[key];
        if (table.name.isEmpty())
            table.name = name;
        else if (table.name != name)
            continue; // another table of the same name but for case: the first one counts
        table.columns.append({q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong(),
                              q.value(6).toString()});
    }
    // The old tables as read: their names are in the catalogue's order.
    QHash<QString, Table> oldTables;
    for (qsizetype i = 0; i < m_oldTables.size(); ++i) {
        Table &table = oldTables[m_oldTables[i].toLower()];
        if (!table.name.isEmpty())
            continue; // another table of the same name but for case: the first one counts
        table.name = Pg::quoteIdent(m_oldTables[i]);
        for (const auto &[name, type] : std::as_const(m_oldColumns[i])) {
            if (const qint64 oid = m_oldTypeOids.value(type))
                table.columns.append({name.toLower(), Pg::quoteIdent(name), oid, QString()});
        }
        // Of two columns whose names differ only in case, the first by name counts, as for the new tables.
        std::stable_sort(table.columns.begin(), table.columns.end(), [](const Column &a, const Column &b) {
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
    }

    for (auto it = newTables.cbegin(); it != newTables.cend(); ++it) {
        m_newNames.insert(it.key(), it->name);
        const auto old = oldTables.constFind(it.key());
        if (old == oldTables.cend())
            continue;
        QStringList insert;
        QStringList select;
        Columns c;
        for (const Column &column : it->columns) {
            const auto match = std::find_if(old->columns.cbegin(), old->columns.cend(), [&](const Column &o) {
                return o.key == column.key && o.type == column.type;
            });
            if (match == old->columns.cend())
                continue;
            insert << column.name;
            select << u"s."_s + match->name;
            if (!column.sequence.isEmpty())
                c.sequences << qMakePair(column.name, column.sequence);
        }
        if (insert.isEmpty())
            continue;
        c.newTable = it->name;
        c.oldTable = old->name;
        c.insertList = insert.join(u',');
        c.selectList = select.join(u',');
        m_columns.insert(it.key(), c);
    }
    return true;
}

QString Run::newTable(const QString &listed) const
{
    return u"dbo."_s + m_newNames.value(listed.toLower(), folded(listed));
}

QString Run::oldTable(const QString &listed) const
{
    const auto it = m_columns.constFind(listed.toLower());
    return Pg::quoteIdent(TCarryOver::linkSchema()) + u'.' + (it != m_columns.cend() ? it->oldTable : folded(listed));
}

// Fills in a filter text: tables resolved, columns quoted, the start date a
// placeholder (*starts counts them).
QString Run::render(const QString &text, int *starts) const
{
    static const QRegularExpression token(u"\\{(new|old) (\\w+)\\}|\\{(\\w+)\\}|:start"_s);
    QString out;
    qsizetype at = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        if (m.captured(0) == u":start"_s) {
            out += u'?';
            ++*starts;
        } else if (!m.captured(1).isEmpty()) {
            out += m.captured(1) == u"new"_s ? newTable(m.captured(2)) : oldTable(m.captured(2));
        } else {
            out += folded(m.captured(3));
        }
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

bool Run::runSteps(const QList<const Step *> &walk)
{
    for (const Step *step : walk) {
        switch (step->action) {
        case Action::Advance:
            m_progress.advance();
            break;
        case Action::SetFlag:
            break; // the walk has already applied it
        case Action::Reset:
            if (!resetColumns(*step))
                return false;
            break;
        case Action::Copy:
            for (const QString &table : step->tables) {
                bool ok = true;
                switch (step->copy) {
                case CopyKind::Plain:
                    ok = CopyTableData(table);
                    break;
                case CopyKind::Identity:
                    ok = CopyFactormenuPrints();
                    break;
                case CopyKind::Distribution:
                    ok = CopyCurrentDistributionData(table);
                    break;
                }
                if (!ok)
                    return false;
            }
            break;
        }
    }
    return true;
}

bool Run::CopyTableData(const QString &table)
{
    return copy(table, QString(), nullptr);
}

// The key keeps its values; the sequence is moved past them afterwards.
bool Run::CopyFactormenuPrints()
{
    return copy(u"FactormenuPrints"_s, u" OVERRIDING SYSTEM VALUE"_s, nullptr);
}

bool Run::CopyCurrentDistributionData(const QString &table)
{
    return copy(table, QString(), DistributionFilter(table));
}

bool Run::copy(const QString &table, const QString &overriding, const Filter *filter)
{
    m_progress.setInfo(TableLabel(table));
    const auto it = m_columns.constFind(table.toLower());
    // Missing from either database, or nothing in common: skipped, as ever.
    if (it == m_columns.cend())
        return true;
    const Columns &c = *it;
    int starts = 0;
    QString sql = u"INSERT INTO dbo."_s + c.newTable + u" ("_s + c.insertList + u')' + overriding + u" SELECT "_s
                  + c.selectList + u" FROM "_s + Pg::quoteIdent(TCarryOver::linkSchema()) + u'.' + c.oldTable
                  + u" s"_s;
    if (filter) {
        if (!filter->from.isEmpty())
            sql += u' ' + render(filter->from, &starts);
        if (!filter->where.isEmpty())
            sql += u" WHERE "_s + render(filter->where, &starts);
        if (!filter->tail.isEmpty())
            sql += u' ' + render(filter->tail, &starts);
    }
    QVariantList values;
    for (int i = 0; i < starts; ++i)
        values << m_start;
    return exec(sql, values) && moveSequences(c);
}

// Rows copied with their own key values leave the sequence behind; the next
// insert in the new period would collide without this.
bool Run::moveSequences(const Columns &columns)
{
    for (const auto &[column, sequence] : columns.sequences) {
        if (!exec(u"SELECT setval(?::regclass, m) FROM (SELECT max(%1) AS m FROM dbo.%2) x"
                  " WHERE m IS NOT NULL AND m > coalesce(pg_sequence_last_value(?::regclass), 0)"_s.arg(
                      column, columns.newTable),
                  {sequence, sequence}))
            return false;
    }
    return true;
}

bool Run::resetColumns(const Step &step)
{
    QStringList set;
    QVariantList values;
    for (const QString &column : step.zeroColumns)
        set << folded(column) + u" = 0"_s;
    for (const QString &column : step.startColumns) {
        set << folded(column) + u" = ?"_s;
        values << m_start;
    }
    return exec(u"UPDATE "_s + newTable(step.tables.value(0)) + u" SET "_s + set.join(u", "_s), values);
}

// Ends what openLink began, in every case: the link objects go with the
// transaction (dropped before a commit, undone by a rollback), the link's
// session ends with it, the grants are revoked and the program's own
// connection to the old database is closed.
bool Run::closeLink(bool ok)
{
    if (m_inTransaction) {
        if (ok && m_linked) {
            ok = exec(u"DROP SCHEMA %1 CASCADE"_s.arg(Pg::quoteIdent(TCarryOver::linkSchema())))
                 && exec(u"DROP USER MAPPING FOR CURRENT_USER SERVER "_s + Pg::quoteIdent(TCarryOver::linkServer()))
                 && exec(u"DROP SERVER "_s + Pg::quoteIdent(TCarryOver::linkServer()));
            if (ok && m_madeExtension)
                ok = exec(u"DROP EXTENSION postgres_fdw"_s);
        }
        if (ok) {
            if (!m_db.commit())
                ok = fail(m_db.lastError());
        }
        if (!ok)
            m_db.rollback();
        m_inTransaction = false;
    }

    // Revoked even when the run failed; a grant whose statement never ran
    // is revoked all the same (REVOKE of what is not there is no error).
    bool revoked = m_grantRecord == 0 || m_old.isOpen();
    if (m_old.isOpen()) {
        const QString role = m_login ? Pg::quoteIdent(m_login->name()) : QString();
        if (!m_granted.isEmpty()
            && !execOld(u"REVOKE SELECT ON TABLE "_s + m_granted.join(u", "_s) + u" FROM "_s + role))
            revoked = false;
        if (m_grantedSchema && !execOld(u"REVOKE USAGE ON SCHEMA dbo FROM "_s + role))
            revoked = false;
        m_old.close();
    }
    m_old = QSqlDatabase();
    if (!m_oldConnection.isEmpty())
        QSqlDatabase::removeDatabase(m_oldConnection);
    if (!revoked)
        ok = false;
    // Closed only when revoked; else the next start tries again.
    if (m_grantRecord != 0 && m_central.isOpen()) {
        if (revoked)
            PeriodJournal::endGrant(m_central, m_grantRecord);
        else
            PeriodJournal::releaseGrant(m_central, m_grantRecord);
    }
    if (m_login && m_central.isOpen()) {
        // The login goes with what the old period's code did to it; one whose
        // rights are still recorded as granted is only shut, and goes once
        // the recovery has revoked them.
        QString why;
        if (!revoked)
            m_login->disable();
        else if (!m_login->remove(&why))
            qWarning("carry-over: %s", qPrintable(why));
        // Roles the program keeps never keep what the old period gave them.
        if (ClearKeptRoles(m_central, nullptr, &why) < 0)
            ok = fail(QSqlError(why, {}, QSqlError::StatementError));
    }
    m_login.reset();
    if (m_central.isOpen())
        m_central.close();
    m_central = QSqlDatabase();
    if (!m_centralConnection.isEmpty())
        QSqlDatabase::removeDatabase(m_centralConnection);

    waitForSessionsToEnd();
    return ok;
}

// A closed session leaves the server's list a moment later; whoever restores
// or drops the old database right after must not find it in use.
void Run::waitForSessionsToEnd()
{
    if (m_tag.isEmpty() || !m_db.isOpen())
        return;
    QDeadlineTimer deadline(kSessionWaitMs);
    for (;;) {
        QSqlQuery q(m_db);
        q.prepare(u"SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND application_name = ?"_s);
        q.addBindValue(m_oldDb);
        q.addBindValue(m_tag);
        if (!q.exec() || !q.next() || q.value(0).toInt() == 0 || deadline.hasExpired())
            return;
        QThread::msleep(5);
    }
}

} // namespace

QString TCarryOver::linkServer()
{
    return u"src_period"_s;
}

QString TCarryOver::linkSchema()
{
    return u"src"_s;
}

QString TCarryOver::sessionPrefix()
{
    return u"varskad-carryover"_s;
}

bool TCarryOver::TransferDorehData(int system, QSqlDatabase newDb, const QString &oldDb, const QString &startDate,
                                   CreationProgress &progress, QString *error)
{
    Run run(newDb, oldDb, startDate, progress);
    run.setGuards(m_settings.systems, m_settings.customerProfile);
    bool ok = true;
    switch (system) {
    case 101:
        ok = run.TransferData101();
        break;
    case 201:
        ok = run.TransferData201();
        break;
    case 301:
        ok = run.TransferData301();
        break;
    case 310:
        ok = run.TransferData310();
        break;
    default:
        // Any other system carries nothing: no link, no statement, no step.
        return true;
    }
    if (!ok && error)
        *error = run.error();
    return ok;
}
