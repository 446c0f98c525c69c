/*
 * Gives each test process a PostgreSQL server of its own. The first instance() call copies a
 * prepared cluster into a new folder under /tmp and starts it on a free local port; if that fails,
 * the reason stays in m_error and the process goes on. Tests then reach it through Qt connections
 * or psql, with the login read from the template's credentials. Port and data folder stay the same
 * when it is stopped and started again, so params() stays right. PostgreSQL refuses to run as
 * root, so in a root run the server's commands go through another account.
 */
#include "testserver.h"

#include "base/configfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool isRoot()
{
    return ::geteuid() == 0;
}

// Sorted as numbers, since as text "16" would come before "9". Names that are not numbers count as
// 0 and come first; without any version the result is empty.
QString latestPgBin()
{
    QDir dir(u"/usr/lib/postgresql"_s);
    QStringList versions = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString() : dir.filePath(versions.last() + u"/bin"_s);
}

// Port 0 lets the system choose. The probe lets go of the port on return, so another process can
// take it before the server does; start() tries again for that reason. A result of 0 means none
// was found.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool runCommand(const QStringList &command, QString *output, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The command may run under another account, which might not be able to enter the tests' own
    // folder.
    p.setWorkingDirectory(u"/tmp"_s);
    p.start(command.first(), command.mid(1));
    if (!p.waitForStarted(10000)) {
        if (output)
            *output = p.errorString();
        return false;
    }
    p.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TestServer &TestServer::instance()
{
    // Made by the first call and destroyed at normal exit, which stops the server and removes its
    // folder.
    static TestServer server;
    return server;
}

TestServer::TestServer()
{
    m_running = start();
}

TestServer::~TestServer()
{
    stop();
}

QString TestServer::pgTool(const QString &name)
{
    return latestPgBin() + u'/' + name;
}

bool TestServer::runAsServer(const QStringList &command, QString *output) const
{
    QStringList full = command;
    // The "--" ends runuser's own options, so that those of the command, such as -D, are left to
    // the command.
    if (isRoot())
        full = QStringList{u"runuser"_s, u"-u"_s, m_osUser, u"--"_s} + command;
    return runCommand(full, output);
}

bool TestServer::start()
{
    const QString tpl = qEnvironmentVariable("VARSKAD_PG_TEMPLATE");
    if (tpl.isEmpty()) {
        m_error = u"VARSKAD_PG_TEMPLATE is not set (run the tests through ctest)"_s;
        return false;
    }
    QFile credentials(tpl + u"/credentials"_s);
    if (!credentials.open(QIODevice::ReadOnly)) {
        m_error = u"no template cluster at "_s + tpl;
        return false;
    }
    // One value a line, in this order: system account, database login, password.
    const QStringList lines = QString::fromUtf8(credentials.readAll()).split(u'\n');
    if (lines.size() < 3) {
        m_error = u"bad credentials file"_s;
        return false;
    }
    m_osUser = lines[0];
    m_login = lines[1];
    m_password = lines[2];

    // Short paths: the socket path is limited to about 107 bytes.
    QByteArray rootTemplate = "/tmp/vk-XXXXXX";
    // mkdtemp puts the real name in place of the X's in this same array, which is why it is read
    // again below.
    if (!::mkdtemp(rootTemplate.data())) {
        m_error = u"mkdtemp failed"_s;
        return false;
    }
    m_root = QString::fromLocal8Bit(rootTemplate);
    // With a five-digit port the socket path, such as /tmp/vk-XXXXXX/s/.s.PGSQL.54321, takes 31
    // bytes.
    m_socketDir = m_root + u"/s"_s;
    QDir().mkpath(m_socketDir);
    QFile marker(m_root + u"/template"_s);
    if (marker.open(QIODevice::WriteOnly))
        marker.write(tpl.toLocal8Bit());
    marker.close();

    // The cluster lies where the server's account can reach it; an older
    // template kept it inside the template folder.
    QString cluster = tpl;
    QFile clusterFile(tpl + u"/cluster"_s);
    if (clusterFile.open(QIODevice::ReadOnly))
        cluster = QString::fromLocal8Bit(clusterFile.readAll()).trimmed();
    // Every PostgreSQL data folder holds this file, so a missing one means there is no cluster to
    // copy.
    if (!QFileInfo::exists(cluster + u"/data/PG_VERSION"_s)) {
        m_error = u"no template cluster at "_s + cluster + u" (run the tests through ctest)"_s;
        return false;
    }
    QString out;
    // The -a keeps the modes: PostgreSQL does not start on a data folder that is open to others.
    if (!runCommand({u"cp"_s, u"-a"_s, cluster + u"/data"_s, dataDir()}, &out)) {
        m_error = u"copy of the template failed: "_s + out;
        return false;
    }
    // A lock file copied along would name a process that is not this server and could make pg_ctl
    // think one is running.
    QFile::remove(dataDir() + u"/postmaster.pid"_s);
    if (isRoot()) {
        // Root made the folder and the copy, but the server's account must own its data. The mode
        // then becomes 0711: others can pass through to paths they know but cannot list the
        // folder.
        runCommand({u"chown"_s, u"-R"_s, m_osUser, m_root}, &out);
        QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }

    const QString pgctl = latestPgBin() + u"/pg_ctl"_s;
    // Each attempt takes a new port, in case the last one was taken in between. When all eight
    // fail, out holds what the last pg_ctl said.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_port = freePort();
        if (m_port == 0)
            continue;
        const QString options = u"-c listen_addresses=127.0.0.1 -c port=%1 -k %2"_s.arg(m_port).arg(m_socketDir);
        // With -w, pg_ctl returns once the server takes connections, or after 60 seconds. The
        // shell started below gets this process's id as $1 and m_root as $2. It checks once a
        // second that the process lives; after its end it sends SIGQUIT to the server named in
        // postmaster.pid, if that file is still there, and removes the folder.
        if (runAsServer({pgctl, u"-D"_s, dataDir(), u"-w"_s, u"-t"_s, u"60"_s, u"-l"_s,
                         m_root + u"/server.log"_s, u"-o"_s, options, u"start"_s},
                        &out)) {
            // A watcher stops the server if this process dies without stopping it.
            QProcess::startDetached(u"/bin/sh"_s,
                                    {u"-c"_s,
                                     u"while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
                                     "if [ -f \"$2/data/postmaster.pid\" ]; then "
                                     "kill -QUIT \"$(head -n 1 \"$2/data/postmaster.pid\")\" 2>/dev/null; fi; "
                                     "sleep 2; rm -rf \"$2\""_s,
                                     u"watch"_s, QString::number(QCoreApplication::applicationPid()), m_root});
            return true;
        }
    }
    m_error = u"the test server did not start: "_s + out;
    // The server's own words say why.
    QFile log(m_root + u"/server.log"_s);
    // Only the last 4000 bytes, where the reason for a failed start stands.
    if (log.open(QIODevice::ReadOnly))
        m_error += u"\n"_s + QString::fromLocal8Bit(log.readAll().right(4000));
    return false;
}

// Immediate mode drops all sessions without a checkpoint, so the server comes back through crash
// recovery, as after a power cut. Committed data is there again, but open connections are dead.
bool TestServer::restartImmediately()
{
    QString out;
    const QString options = u"-c listen_addresses=127.0.0.1 -c port=%1 -k %2"_s.arg(m_port).arg(m_socketDir);
    if (!runAsServer({latestPgBin() + u"/pg_ctl"_s, u"-D"_s, dataDir(), u"-m"_s, u"immediate"_s, u"-w"_s, u"-t"_s,
                      u"60"_s, u"-l"_s, m_root + u"/server.log"_s, u"-o"_s, options, u"restart"_s},
                     &out)) {
        m_error = u"the test server did not restart: "_s + out;
        return false;
    }
    return true;
}

// m_running stays true, so stop() still removes the folder at the end even if startAgain() is not
// called.
bool TestServer::stopImmediately()
{
    QString out;
    if (!runAsServer({latestPgBin() + u"/pg_ctl"_s, u"-D"_s, dataDir(), u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s},
                     &out)) {
        m_error = u"the test server did not stop: "_s + out;
        return false;
    }
    return true;
}

bool TestServer::startAgain()
{
    QString out;
    // Port, address and socket folder were given on the command line, not in the cluster's
    // configuration, so each start has to name them again.
    const QString options = u"-c listen_addresses=127.0.0.1 -c port=%1 -k %2"_s.arg(m_port).arg(m_socketDir);
    if (!runAsServer({latestPgBin() + u"/pg_ctl"_s, u"-D"_s, dataDir(), u"-w"_s, u"-t"_s, u"60"_s, u"-l"_s,
                      m_root + u"/server.log"_s, u"-o"_s, options, u"start"_s},
                     &out)) {
        m_error = u"the test server did not start again: "_s + out;
        return false;
    }
    return true;
}

void TestServer::stop()
{
    // Makes a second call, or one after a failed start, do nothing.
    if (!m_running)
        return;
    m_running = false;
    QString out;
    // Immediate mode is enough, as the data is deleted next. With the folder gone, the watcher
    // finds no lock file and signals nobody.
    runAsServer({latestPgBin() + u"/pg_ctl"_s, u"-D"_s, dataDir(), u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s}, &out);
    runCommand({u"rm"_s, u"-rf"_s, m_root}, &out);
}

// Host, a backslash and the port, such as host\54321; writeProgramFolder() puts this line into
// ServerName.txt.
QString TestServer::serverNameLine() const
{
    return host() + u'\\' + QString::number(m_port);
}

ConnectionParams TestServer::params(const QString &database) const
{
    ConnectionParams p;
    p.server = address();
    p.login = m_login;
    p.password = m_password;
    p.database = database;
    p.applicationName = u"varskad-test"_s;
    return p;
}

// A failure is printed and an invalid database returned, so the caller has to check isValid().
QSqlDatabase TestServer::connect(const QString &connectionName, const QString &database) const
{
    QSqlError error;
    QSqlDatabase db = Pg::open(connectionName, params(database), &error);
    if (!db.isValid())
        qWarning("test connection failed: %s", qPrintable(error.text()));
    return db;
}

// On failure the text returned is psql's output with its error message, not an empty string.
QString TestServer::psqlText(const QString &database, const QString &sql) const
{
    QString out;
    if (!psql(database, sql, &out))
        qWarning("psql: %s", qPrintable(out));
    return out.trimmed();
}

// Switches the server's connection log on, waits until that has taken effect and notes where the
// log ends; sessions() later counts from there. The setting stays on for the rest of the server's
// life.
TestServer::ConnectionCount TestServer::countConnections() const
{
    ConnectionCount count;
    count.m_log = m_root + u"/server.log"_s;
    QString out;
    if (!psql(u"postgres"_s, u"ALTER SYSTEM SET log_connections = on;\nSELECT pg_reload_conf();\n"_s, &out)) {
        count.m_error = out;
        return count;
    }
    // The postmaster reads the reload when it gets to it: a session it starts
    // afterwards says so.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each try is a new psql and so a new session. There are up to 100 tries with 50 ms
        // between them, five seconds besides the time psql takes.
        if (psqlText(u"postgres"_s, u"SHOW log_connections"_s) == u"on"_s) {
            // Taken after the tries, so that what was logged before counting began is left out.
            count.m_offset = QFileInfo(count.m_log).size();
            return count;
        }
        QThread::msleep(50);
    }
    count.m_error = u"log_connections stayed off"_s;
    return count;
}

int TestServer::ConnectionCount::sessions(const QString &database) const
{
    QFile log(m_log);
    // -1 says that the count could not be had, as against 0 for no sessions.
    if (m_offset < 0 || !log.open(QIODevice::ReadOnly) || !log.seek(m_offset))
        return -1;
    const QByteArray wanted = " database=" + database.toUtf8();
    int n = 0;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        const qsizetype at = line.indexOf(wanted);
        // The name must end the line or be followed by a space: counting "shop" leaves out a line
        // with "database=shop2". The end of the line can be tested because trimmed() has taken off
        // the newline.
        if (line.contains("connection authorized: ") && at >= 0
            && (at + wanted.size() == line.size() || line.at(at + wanted.size()) == ' '))
            ++n;
    }
    return n;
}

// A new folder that the server's account can write to. The caller has to remove it, and error must
// point to a string, as it is written without a check for null.
QString TestServer::makeServerFolder(const QString &prefix, QString *error) const
{
    QByteArray dir = QFile::encodeName(u"/tmp/%1-XXXXXX"_s.arg(prefix));
    if (!::mkdtemp(dir.data())) {
        *error = u"mkdtemp: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    const QString path = QFile::decodeName(dir);
    if (isRoot()) {
        // mkdtemp makes the folder for its owner alone. In a root run that would shut the server
        // out, so the folder is given to its account; otherwise the server runs as this same user.
        const passwd *pw = ::getpwnam(m_osUser.toLocal8Bit().constData());
        if (!pw || ::chown(dir.constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = u"the server's account %1 cannot be given %2"_s.arg(m_osUser, path);
            QDir(path).removeRecursively();
            return QString();
        }
    }
    return path;
}

bool TestServer::psql(const QString &database, const QString &sql, QString *output) const
{
    QTemporaryDir dir;
    const QString passFile = dir.filePath(u"pgpass"_s);
    {
        // The block closes the file, which writes it out, before psql reads it.
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // psql ignores a password file that the group or others can read.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Backslashes are doubled before colons are escaped; the other way round, those added for
        // the colons would be doubled too. The password a:b\c is written as a\:b\\c.
        f.write(u"*:*:*:*:%1\n"_s.arg(QString(m_password).replace(u"\\"_s, u"\\\\"_s).replace(u":"_s, u"\\:"_s)).toUtf8());
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGPASSFILE"_s, passFile);
    env.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -X keeps the user's psqlrc out, -At prints bare values without headings, and ON_ERROR_STOP
    // makes a failed statement end the script with a failing exit code. The database goes in as a
    // quoted connection value, so that a name with spaces or an equals sign stays one name.
    p.start(pgTool(u"psql"_s), {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s, host(), u"-p"_s,
                                QString::number(m_port), u"-U"_s, m_login,
                                u"-d"_s, u"dbname="_s + Pg::quoteConnValue(database), u"-At"_s});
    if (!p.waitForStarted())
        return false;
    p.write(sql.toUtf8());
    // The end of its input is what tells psql that the script is over; without it psql would wait
    // for more.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    const QString out = QString::fromUtf8(p.readAll());
    if (output)
        *output = out;
    if (p.exitCode() != 0)
        qWarning("psql failed: %s", qPrintable(out));
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes the folder if needed and replaces the files of an earlier call. It returns false at the
// first file that cannot be written, leaving those before it in place.
bool TestServer::writeProgramFolder(const QString &folder) const
{
    QDir().mkpath(folder);
    {
        QFile f(QDir(folder).filePath(u"ServerName.txt"_s));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write((serverNameLine() + u"\n"_s).toUtf8());
    }
    {
        QFile f(QDir(folder).filePath(u"Config.cfg"_s));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream out(&f);
        // The two folders are only named here, not made.
        out << "[OutPut]\nOutPutPath=" << QDir(folder).filePath(u"OutPut"_s)
            << "\nExcelPath=" << QDir(folder).filePath(u"Excel"_s) << "\n";
    }
    // The program trusts these files only when no one else can change them,
    // whatever the umask of the run.
    for (const QString &name : {u"ServerName.txt"_s, u"Config.cfg"_s})
        QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                               | QFile::ReadOther);
    // Only the write rights of group and others are taken away; the folder's other rights stay as
    // they were.
    QFile::setPermissions(folder, QFile::permissions(folder) & ~(QFile::WriteGroup | QFile::WriteOther));
    QString error;
    if (!WriteLoginCfg(QDir(folder).filePath(u"Login.cfg"_s), m_login, m_password,
                       LoginScramble::fromSettings(folder), &error)) {
        qWarning("Login.cfg: %s", qPrintable(error));
        return false;
    }
    return true;
}

bool TestServer::resetCentralDb()
{
    // Template copies keep a pristine CentralDB as "CentralDB_template".
    QString out;
    // A database cannot be dropped while sessions use it, so these are ended first, and psql
    // connects to postgres instead. Connections a test still holds to CentralDB are dead
    // afterwards and must be opened again. psql sends the statements one by one, which matters
    // because DROP and CREATE DATABASE cannot run inside a transaction.
    return psql(u"postgres"_s,
                u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE datname = 'CentralDB' AND pid <> pg_backend_pid();\n"
                "DROP DATABASE IF EXISTS \"CentralDB\";\n"
                "CREATE DATABASE \"CentralDB\" TEMPLATE \"CentralDB_template\";\n"_s,
                &out);
}
