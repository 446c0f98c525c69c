#include "platform/periodreader.h"

#include "platform/pgtools.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

QString randomText(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(36)]);
    return text;
}

QString describe(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

QString PeriodReader::loginPrefix()
{
    return u"varskad_reader_"_s;
}

PeriodReader::PeriodReader(const QSqlDatabase &admin, const ConnectionParams &params, const QString &database,
                           const QString &memberOf)
    : m_admin(admin)
{
    static QAtomicInt counter;
    {
        // Logins of readers that never came back; they can no longer log in.
        QSqlQuery q(m_admin);
        QStringList stale;
        if (q.exec(u"SELECT rolname::pg_catalog.text FROM pg_catalog.pg_roles WHERE rolname::pg_catalog.text "
                   "OPERATOR(pg_catalog.~~) 'varskad\\_reader\\_%' "
                   "AND rolvaliduntil OPERATOR(pg_catalog.<) pg_catalog.now()"_s)) {
            while (q.next())
                stale << q.value(0).toString();
        }
        for (const QString &role : std::as_const(stale))
            QSqlQuery(m_admin).exec(u"DROP ROLE IF EXISTS "_s + Pg::quoteIdent(role));
    }
    const QString login = loginPrefix() + randomText(16);
    QString secret = randomText(40);
    const QString verifier = Pg::encryptedPassword(m_admin, login, secret);
    if (verifier.isEmpty()) {
        m_error = u"رمز نقش خواندن دوره ساخته نشد."_s;
        return;
    }
    // Valid long enough to log in; a login left behind expires by itself.
    const QString until = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    QSqlQuery make(m_admin);
    if (!make.exec(u"CREATE ROLE %1 LOGIN INHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                   "VALID UNTIL %2 PASSWORD %3 IN ROLE %4"_s.arg(Pg::quoteIdent(login), Pg::quoteLiteral(until),
                                                               Pg::quoteLiteral(verifier),
                                                               Pg::quoteIdent(memberOf)))) {
        m_error = describe(make.lastError());
        return;
    }
    m_login = login;
    ConnectionParams p = params;
    p.database = database;
    p.login = login;
    p.password = secret;
    p.periodDatabase = true;
    m_connection = u"varskad-reader-%1"_s.arg(counter.fetchAndAddRelaxed(1));
    QSqlError err;
    m_db = Pg::open(m_connection, p, &err);
    if (!m_db.isValid())
        m_error = describe(err);
}

PeriodReader::~PeriodReader()
{
    m_db = QSqlDatabase();
    if (!m_connection.isEmpty())
        Pg::close(m_connection);
    if (!m_login.isEmpty() && m_admin.isOpen())
        QSqlQuery(m_admin).exec(u"DROP ROLE IF EXISTS "_s + Pg::quoteIdent(m_login));
}
