#include "periods/createnewdoreh.h"
#include "platform/persiantext.h"

#include "periods/doreh.h"
#include "periods/periodscripts.h"
#include "periods/periodtablespace.h"
#include "periods/periodtexts.h"

#include "platform/psqlrunner.h"
#include "platform/safefile.h"
#include "base/messenger.h"
#include "base/periodjournal.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

CreationProgress::~CreationProgress() = default;

void CreationProgress::start(const QString &, const QString &info, int maximum)
{
    m_maximum = std::max(0, maximum);
    m_position = 0;
    m_info = info;
    m_running = true;
}

void CreationProgress::setInfo(const QString &text)
{
    m_info = text;
}

void CreationProgress::setPosition(int position)
{
    m_position = std::clamp(position, 0, m_maximum);
}

void CreationProgress::finish()
{
    m_running = false;
}

void CreationProgress::mirror(const CreationProgress &other)
{
    m_position = other.m_position;
    m_maximum = other.m_maximum;
    m_info = other.m_info;
    m_running = other.m_running;
}

CarryOver::~CarryOver() = default;

namespace {

QString serverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// The table of that name (looked up as the suite's programs do, whatever its
// case) as a qualified name, schema dbo first; empty when there is none.
QString findTable(QSqlDatabase db, const QString &name, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname) "
              "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
              "WHERE lower(c.relname) = lower(?) AND c.relkind IN ('r', 'p') "
              "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
              "ORDER BY n.nspname <> 'dbo', n.nspname LIMIT 1"_s);
    q.addBindValue(name);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return u"varskad-newdoreh-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString WithPersianCause(const QString &serverText)
{
    // The server's and psql's own words stay for the administrator; the
    // cause a user can act on comes first, in Persian.
    if (serverText.contains(u"No space left on device"_s) || serverText.contains(u"Disk quota exceeded"_s))
        return u"فضاي ديسك سرور پر است.\n"_s + serverText;
    if (serverText.contains(u"Permission denied"_s) || serverText.contains(u"Read-only file system"_s))
        return u"حساب سرور PostgreSQL اجازه نوشتن در پوشه بانك اطلاعاتي را ندارد.\n"_s + serverText;
    return serverText;
}

TCreateNewDoreh::TCreateNewDoreh(QSqlDatabase serverDb, const ConnectionParams &params, Messenger &messenger,
                                 CreationProgress &progress, CarryOver &carryOver)
    : m_serverDb(serverDb), m_params(params), m_messenger(messenger), m_progress(progress), m_carryOver(carryOver)
{
}

TCreateNewDoreh::~TCreateNewDoreh()
{
    // Whatever was not closed is left to the recovery of the next start.
    releaseJournal();
}

bool TCreateNewDoreh::closeJournalIn(QSqlDatabase central, QSqlError *error)
{
    if (m_journal == 0)
        return true;
    return PeriodJournal::closeCreationIn(central, m_journal, error);
}

void TCreateNewDoreh::releaseJournal()
{
    if (m_journal != 0 && m_serverDb.isOpen())
        PeriodJournal::release(m_serverDb, m_journal);
    m_journal = 0;
}

QString TCreateNewDoreh::sessionName()
{
    return u"varskad-newdoreh"_s;
}

QString TCreateNewDoreh::scriptFile() const
{
    return QDir(m_settings.outputFolder).filePath(u"Dr.sql"_s);
}

QString TCreateNewDoreh::outputFile() const
{
    return QDir(m_settings.outputFolder).filePath(u"DrE.sql"_s);
}

void TCreateNewDoreh::report(const QString &cause)
{
    // One message: the window's text and, under it, why.
    m_messenger.showMsg(PeriodTexts::Error, PeriodTexts::MsgCreateFailed + u"\n"_s + WithPersianCause(cause),
                        Msg::Information);
}

bool TCreateNewDoreh::fail(const QString &message)
{
    m_progress.finish();
    report(message);
    dropCreated();
    return false;
}

bool TCreateNewDoreh::CreateDorehDataBase(const Request &request)
{
    releaseJournal();
    m_database = request.database;
    m_madeDatabase = false;
    m_madeTablespace.clear();
    m_tablespace.clear();

    // psql stands where the client tools and osql stood: checked before
    // anything shows or is made.
    const int serverMajor = Pg::serverMajorVersion(m_serverDb);
    PsqlRunner psql(m_params, m_settings.clientRoot.isEmpty() ? QString::fromLatin1(PgTools::DefaultClientRoot)
                                                              : m_settings.clientRoot);
    QString message;
    if (!psql.prepare(serverMajor, &message)) {
        report(message);
        return false;
    }
    if (QString why; m_settings.outputFolder.isEmpty() || !SafeFile::makeFolders(m_settings.outputFolder, &why)) {
        report(u"پوشه خروجي %1 قابل ساختن نيست."_s.arg(QuotedPath(m_settings.outputFolder))
               + (why.isEmpty() ? QString() : u"\n"_s + why));
        return false;
    }
    psql.setTimeLimitSeconds(m_settings.timeLimitSeconds);
    psql.setApplicationName(sessionName());

    const bool carry = request.carryOver && !request.sourceDatabase.isEmpty();
    m_progress.start(PeriodTexts::ProgressCaption, PeriodTexts::InfoCreateDatabase, carry ? 26 : 10);
    m_progress.setPosition(1);

    // What is made is journalled before it is made: CREATE DATABASE commits
    // at once, while the period's row waits in the central transaction, so
    // a crash from here on leaves a row that the next start undoes.
    {
        QSqlError error;
        m_journal = PeriodJournal::beginCreation(m_serverDb, request.database, scriptFile(), outputFile(), &error);
        if (m_journal == 0)
            return fail(serverText(error));
    }

    // The folder's tablespace comes first, so that a folder the server
    // refuses is reported before anything exists.
    const PeriodTablespace::Ensured space = PeriodTablespace::ensure(m_serverDb, request.folder);
    if (!space.ok)
        return fail(space.message);
    m_tablespace = space.name;
    if (space.made) {
        m_madeTablespace = space.name;
        QSqlError error;
        if (!PeriodJournal::noteTablespace(m_serverDb, m_journal, space.name, &error))
            return fail(serverText(error));
    }

    {
        QSqlQuery q(m_serverDb);
        if (!q.exec(u"CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0 TABLESPACE %2"_s.arg(
                Pg::quoteIdent(request.database), Pg::quoteIdent(m_tablespace))))
            return fail(serverText(q.lastError()));
    }
    m_madeDatabase = true;
    {
        QSqlError error;
        if (!PeriodJournal::noteDatabase(m_serverDb, m_journal, &error))
            return fail(serverText(error));
    }
    m_progress.setPosition(2);
    m_progress.setInfo(PeriodTexts::InfoCreateTables);
    m_progress.setPosition(3);

    // The scripts and the work in the new database block on the server:
    // they run aside, on connections of their own, and report through the
    // progress they are given; failures are shown here afterwards.
    QString failure;
    m_progress.runAside([&](CreationProgress &progress) {
        failure = runScripts(request, psql, progress);
        if (failure.isEmpty())
            failure = finishInNewDatabase(request, progress);
    });
    if (!failure.isEmpty())
        return fail(failure);
    m_progress.finish();
    return true;
}

QString TCreateNewDoreh::runScripts(const Request &request, PsqlRunner &psql, CreationProgress &progress)
{
    const QStringList order = PeriodScripts::RunOrder(request.system, m_settings.customerProfile, m_settings.systems);
    const QString base = PeriodScripts::baseScript(request.system);
    bool updating = false;
    for (const QString &script : order) {
        if (!updating && script != base) {
            // The base script (if any) is in: the module scripts follow.
            progress.setInfo(PeriodTexts::InfoUpdateDatabase);
            progress.setPosition(4);
            progress.keepAlive();
            progress.setPosition(5);
            updating = true;
        }
        // The script reaches psql without a name in the output folder, where
        // another user could swap it before psql reads it.
        QString error;
        QByteArray bytes;
        if (!PeriodScripts::LoadResource(script, &bytes, &error))
            return error;
        const PsqlRunner::Result run = psql.runScript(request.database, bytes);
        if (!run.ok)
            return run.timedOut ? run.message : u"اجراي اسكريپت %1 با خطا متوقف شد:\n%2"_s.arg(LeftToRight(script), run.message);
        progress.keepAlive();
    }
    progress.setPosition(6);
    removeFiles();

    progress.setInfo(PeriodTexts::InfoTransfer);
    progress.setPosition(8);
    progress.keepAlive();
    return QString();
}

QString TCreateNewDoreh::finishInNewDatabase(const Request &request, CreationProgress &progress)
{
    const QString name = nextConnectionName();
    ConnectionParams params = m_params;
    params.database = request.database;
    params.applicationName = sessionName();
    QString failure;
    {
        QSqlError error;
        QSqlDatabase db = Pg::open(name, params, &error);
        if (!db.isValid())
            failure = serverText(error);

        // The link to CentralDB goes over this server's own socket, where
        // the peer rule admits the read-only link role.
        if (failure.isEmpty()) {
            QSqlQuery q(db);
            if (!q.exec(u"SELECT coalesce(array_to_string(srvoptions, chr(10)), ''), "
                        "btrim(split_part(current_setting('unix_socket_directories'), ',', 1)), "
                        "current_setting('port') FROM pg_foreign_server WHERE srvname = 'centraldb'"_s)) {
                failure = serverText(q.lastError());
            } else if (q.next()) {
                QStringList present;
                for (const QString &option : q.value(0).toString().split(u'\n', Qt::SkipEmptyParts))
                    present << option.section(u'=', 0, 0);
                const QString socket = q.value(1).toString();
                const QString port = q.value(2).toString();
                QStringList options;
                const auto set = [&](const QString &key, const QString &value) {
                    options << (present.contains(key) ? u"SET "_s : u"ADD "_s) + key + u' ' + Pg::quoteLiteral(value);
                };
                if (socket.startsWith(u'/'))
                    set(u"host"_s, socket);
                set(u"port"_s, port);
                QSqlQuery alter(db);
                if (!alter.exec(u"ALTER SERVER centraldb OPTIONS ("_s + options.join(u", "_s) + u')'))
                    failure = serverText(alter.lastError());
            }
        }

        if (failure.isEmpty()) {
            QSqlError lookError;
            const QString gkind = findTable(db, u"Gkind"_s, &lookError);
            if (lookError.isValid()) {
                failure = serverText(lookError);
            } else if (!gkind.isEmpty()) {
                QSqlQuery q(db);
                if (!q.exec(u"INSERT INTO %1 SELECT g FROM generate_series(1, 50) AS g "
                            "WHERE NOT EXISTS (SELECT 1 FROM %1)"_s.arg(gkind)))
                    failure = serverText(q.lastError());
            }
        }
        if (failure.isEmpty())
            progress.setPosition(9);

        if (failure.isEmpty()) {
            if (request.carryOver && !request.sourceDatabase.isEmpty()) {
                QString error;
                if (!m_carryOver.TransferDorehData(request.system, db, request.sourceDatabase, request.startDate,
                                                   progress, &error))
                    failure = error.isEmpty() ? u"انتقال اطلاعات انجام نشد."_s : error;
            } else if (DorehFamily::of(request.system) == DorehFamily::Financial) {
                QSqlError lookError;
                const QString msath = findTable(db, u"Msath"_s, &lookError);
                if (lookError.isValid()) {
                    failure = serverText(lookError);
                } else if (msath.isEmpty()) {
                    failure = u"جدول Msath در بانك اطلاعاتي %1 پيدا نشد."_s.arg(LeftToRight(request.database));
                } else {
                    QSqlQuery q(db);
                    q.prepare(u"INSERT INTO %1 (Msat01, Msat02) VALUES (2, ?)"_s.arg(msath));
                    q.addBindValue(PeriodTexts::DefaultMsath);
                    if (!q.exec())
                        failure = serverText(q.lastError());
                }
            }
        }
        if (db.isValid())
            db.close();
    }
    // Closed before any drop: the program keeps no session in the new database.
    Pg::close(name);
    return failure;
}

void TCreateNewDoreh::removeFiles()
{
    SafeFile::removeFile(scriptFile(), nullptr);
    SafeFile::removeFile(outputFile(), nullptr);
}

void TCreateNewDoreh::dropCreated()
{
    removeFiles();
    // A server restart took the connection: one new attempt, else the next
    // start removes what is left.
    bool reconnected = false;
    {
        QSqlQuery probe(m_serverDb);
        if (!probe.exec(u"SELECT 1"_s)) {
            m_serverDb.close();
            m_serverDb.open();
            reconnected = true;
        }
    }
    if (m_madeDatabase) {
        // Only the creation's own sessions are ended (a psql run stopped at
        // its time limit may still be finishing its statement); anyone
        // else's session makes the drop fail rather than be cut off.
        for (int attempt = 0; attempt < 5 && m_madeDatabase; ++attempt) {
            QSqlQuery end(m_serverDb);
            end.prepare(u"SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                        "WHERE datname = ? AND application_name = ? AND usename = current_user "
                        "AND pid <> pg_backend_pid()"_s);
            end.addBindValue(m_database);
            end.addBindValue(sessionName());
            end.exec();
            QSqlQuery drop(m_serverDb);
            if (drop.exec(u"DROP DATABASE IF EXISTS %1"_s.arg(Pg::quoteIdent(m_database))))
                m_madeDatabase = false;
            else if (Pg::sqlState(drop.lastError()) == u"55006"_s)
                QThread::msleep(200);
            else
                break;
        }
    }
    if (!m_madeTablespace.isEmpty() && !m_madeDatabase) {
        // Another period may have been made in it meanwhile: then it stays.
        QSqlQuery drop(m_serverDb);
        drop.exec(u"DROP TABLESPACE IF EXISTS %1"_s.arg(Pg::quoteIdent(m_madeTablespace)));
        m_madeTablespace.clear();
    }
    if (m_journal != 0 && !m_madeDatabase)
        PeriodJournal::markUndone(m_serverDb, m_journal);
    // The journal's lock went with the old session.
    if (reconnected)
        m_journal = 0;
    releaseJournal();
}
