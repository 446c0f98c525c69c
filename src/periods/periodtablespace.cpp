/*
 * Finds, creates and locates PostgreSQL tablespaces by their folder. Folders are brought to one
 * cleaned form before they are compared with what the server records, so the same folder typed in
 * two ways leads to one tablespace. The creating path first searches, then issues CREATE
 * TABLESPACE, and searches again if the server answers that the name exists. A refusal that
 * remains is turned into Persian text from the SQL state and the server's message.
 */
#include "periods/periodtablespace.h"
#include "platform/persiantext.h"

#include "platform/pgconnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace PeriodTablespace {

QString cleanFolder(const QString &folder)
{
    // A typed " /srv/a/../b/ " becomes "/srv/b".
    QString clean = QDir::cleanPath(folder.trimmed());
    // The size check keeps the root folder "/" from being cut to nothing.
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

// An empty name with no error means that no tablespace lies there, so a caller that must tell this
// from a failed query has to pass error.
QString find(QSqlDatabase db, const QString &folder, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT spcname FROM pg_tablespace WHERE pg_tablespace_location(oid) = ? "
              "ORDER BY oid LIMIT 1"_s);
    q.addBindValue(cleanFolder(folder));
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

// On success message stays empty and name is filled; made tells a new tablespace from a reused
// one.
Ensured ensure(QSqlDatabase db, const QString &folder)
{
    Ensured result;
    const QString location = cleanFolder(folder);
    QSqlError error;
    result.name = find(db, location, &error);
    // Without this check a failed search would look like a missing tablespace and lead to a
    // creation.
    if (error.isValid()) {
        result.error = error;
        result.message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return result;
    }
    if (!result.name.isEmpty()) {
        result.ok = true;
        return result;
    }
    // The same name as the restore gives a folder's tablespace.
    const QString name = u"varskad_"_s
                         + QString::fromLatin1(
                             QCryptographicHash::hash(location.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    QSqlQuery q(db);
    // A utility statement takes no bound parameters, so both values are quoted into the text. The
    // server refuses this statement inside a transaction block, so db must have none open.
    if (q.exec(u"CREATE TABLESPACE %1 LOCATION %2"_s.arg(Pg::quoteIdent(name), Pg::quoteLiteral(location)))) {
        result.ok = true;
        result.made = true;
        result.name = name;
        return result;
    }
    result.error = q.lastError();
    // Another creation in the same folder made it meanwhile.
    if (Pg::sqlState(result.error) == u"42710"_s) {
        // The search goes by folder again, so only a tablespace that really lies there is
        // accepted, and the first error is kept if none does.
        result.name = find(db, location);
        if (!result.name.isEmpty()) {
            result.ok = true;
            result.error = QSqlError();
            return result;
        }
    }
    result.message = refusalMessage(location, result.error);
    return result;
}

QString refusalMessage(const QString &folder, const QSqlError &error)
{
    const QString state = Pg::sqlState(error);
    const QString serverText = error.databaseText();
    // The state or the wording is enough, and the first match decides.
    if (state == u"42P17"_s || serverText.contains(u"absolute path"_s))
        return u"مسير بانك اطلاعاتي (%1) بايد يك مسير كامل از ريشه (/) بر روي كامپيوتر سرور باشد."_s.arg(QuotedPath(folder));
    if (state == u"58P01"_s)
        return u"پوشه %1 بر روي كامپيوتر سرور وجود ندارد."_s.arg(QuotedPath(folder));
    if (state == u"55006"_s || serverText.contains(u"already in use"_s))
        return u"پوشه %1 در حال استفاده توسط فضاي بانك اطلاعاتي ديگري است؛ پوشه ديگري انتخاب كنيد."_s.arg(QuotedPath(folder));
    if (state == u"42501"_s)
        return u"پوشه %1 متعلق به حساب كاربري سرور PostgreSQL نيست. مالك پوشه را حساب سرور (معمولا postgres) "
               "قرار دهيد و دوباره سعي كنيد."_s.arg(QuotedPath(folder));
    // The arguments are filled in together, so a "%2" inside the folder's name is not replaced by
    // the server's text.
    return u"در پوشه %1 فضاي بانك اطلاعاتي ساخته نشد. پوشه بايد روي كامپيوتر سرور وجود داشته باشد و متعلق به "
           "حساب سرور PostgreSQL باشد.\n%2"_s.arg(QuotedPath(folder), serverText);
}

QString locationOf(QSqlDatabase db, const QString &database, bool *found, QSqlError *error)
{
    if (found)
        *found = false;
    QSqlQuery q(db);
    q.prepare(u"SELECT pg_tablespace_location(t.oid), t.spcname "
              "FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace WHERE d.datname = ?"_s);
    q.addBindValue(database);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return QString();
    }
    if (!q.next())
        return QString();
    if (found)
        *found = true;
    // The server reports an empty location for its built-in tablespaces.
    QString location = q.value(0).toString();
    if (location.isEmpty()) {
        // The default tablespaces lie inside the cluster's data folder.
        QSqlQuery dataDir(db);
        if (dataDir.exec(u"SELECT current_setting('data_directory')"_s) && dataDir.next())
            location = dataDir.value(0).toString();
    }
    return cleanFolder(location);
}

} // namespace PeriodTablespace
