/*
 * Starts the running test program a second time as a child process and keeps the two in step over
 * pipes. The parent passes the server's login through environment variables, which serverParams()
 * reads back in the child. The child reports with holdAt() and blocks; the parent picks the report
 * up with waitForLine() and releases the child with letGo(). start() must come before the calls
 * that use the process, while stop() may be called without it.
 */
#include "childrun.h"

#include "testserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>

using namespace Qt::StringLiterals;

QString ChildRun::start(const QStringList &args, const QList<std::pair<QString, QString>> &env)
{
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    const TestServer &server = TestServer::instance();
    all.insert(u"VARSKAD_CHILD_SERVER"_s, server.serverNameLine());
    all.insert(u"VARSKAD_CHILD_LOGIN"_s, server.login());
    all.insert(u"VARSKAD_CHILD_PASSWORD"_s, server.password());
    // Inserted last, so a caller's value replaces a server variable of the same name.
    for (const auto &[name, value] : env)
        all.insert(name, value);
    m_process->setProcessEnvironment(all);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationFilePath(), QStringList{u"--child"_s} + args);
    return m_process->waitForStarted() ? QString() : m_process->errorString();
}

// Lines that do not match are used up and survive only in m_output, so prefixes must be awaited in
// the order the child prints them. With prefix "at", the line "at commit" gives "commit".
bool ChildRun::takeLine(const QString &prefix, QString *value)
{
    while (m_process->canReadLine()) {
        const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
        m_output += line + u'\n';
        if (line.startsWith(prefix + u' ')) {
            *value = line.mid(prefix.size() + 1);
            return true;
        }
    }
    return false;
}

QString ChildRun::waitForLine(const QString &prefix)
{
    QString value;
    QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        if (takeLine(prefix, &value))
            return value;
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(200);
    }
    // What came in between the last read and the child's end.
    return takeLine(prefix, &value) ? value : QString();
}

bool ChildRun::ended()
{
    return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(kWaitMs);
}

void ChildRun::letGo()
{
    m_process->write("go\n");
}

void ChildRun::stop()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished();
    m_process.reset();
}

int ChildRun::othersNaming(const QString &text)
{
    int found = 0;
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + u"/cmdline"_s);
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        // Arguments in cmdline are separated by null bytes, so a text spanning two of them is not
        // found.
        if (line.contains(text.toUtf8()) && !line.contains("--child"))
            ++found;
    }
    return found;
}

ConnectionParams ChildRun::serverParams()
{
    ConnectionParams params;
    params.server = ServerAddress::parse(qEnvironmentVariable("VARSKAD_CHILD_SERVER"));
    params.login = qEnvironmentVariable("VARSKAD_CHILD_LOGIN");
    params.password = qEnvironmentVariable("VARSKAD_CHILD_PASSWORD");
    return params;
}

void ChildRun::holdAt(const char *point)
{
    std::printf("at %s\n", point);
    // Output to a pipe is buffered in blocks; without the flush the parent would wait for a line
    // still held here.
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return;
}
