#include "platform/pgtools.h"
#include "platform/persiantext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PgTools {

QString find(const QString &name, int serverMajor, QString *error, const QString &root)
{
    QList<int> versions;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int major = entry.toInt(&ok);
        if (ok && QFileInfo(root + u'/' + entry + u"/bin/"_s + name).isExecutable())
            versions.append(major);
    }
    std::sort(versions.begin(), versions.end(), std::greater<>());
    if (!versions.isEmpty() && versions.first() >= serverMajor)
        return root + u'/' + QString::number(versions.first()) + u"/bin/"_s + name;
    if (error) {
        if (versions.isEmpty())
            *error = u"برنامه %1 بر روي اين كامپيوتر نصب نشده است. بسته %2 را نصب كنيد."_s
                         .arg(LeftToRight(name), LeftToRight(u"postgresql-client-"_s + QString::number(serverMajor)));
        else
            *error = u"نسخه برنامه %1 (%2) قديمي تر از نسخه سرور (%3) است. نسخه %3 يا جديدتر آن "
                     "(بسته %4) را نصب كنيد."_s
                         .arg(LeftToRight(name), LeftToRight(QString::number(versions.first())),
                              LeftToRight(QString::number(serverMajor)),
                              LeftToRight(u"postgresql-client-"_s + QString::number(serverMajor)));
    }
    return QString();
}

QStringList connectionArguments(const ConnectionParams &params, const QString &database)
{
    QStringList args;
    if (!params.server.host.isEmpty())
        args << u"-h"_s << params.server.host;
    args << u"-p"_s << QString::number(params.server.port);
    if (!params.login.isEmpty())
        args << u"-U"_s << params.login;
    // Never prompt: a refused password ends the tool instead of waiting on stdin.
    args << u"-w"_s;
    args << u"-d"_s << u"dbname="_s + Pg::quoteConnValue(database);
    return args;
}

} // namespace PgTools

UnnamedFile::UnnamedFile()
{
    // Only the tool it is handed to can open it, and nothing is left on disk
    // whatever happens to the program.
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QByteArray name = dir + "/varskad-pg-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    ::fchmod(fd, 0600);
    m_fd = fd;
}

UnnamedFile::~UnnamedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UnnamedFile::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    return true;
}

QString UnnamedFile::path() const
{
    return m_fd < 0 ? QString() : u"/proc/self/fd/%1"_s.arg(m_fd);
}

PgPassFile::PgPassFile(const QString &password)
{
    QString escaped = password;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u":"_s, u"\\:"_s);
    if (m_file.write("*:*:*:*:" + escaped.toUtf8() + '\n'))
        m_path = m_file.path();
}

QProcessEnvironment PgPassFile::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited PG* settings (a PGPASSWORD, PGOPTIONS, PGDATABASE) would
    // change what the tools do or where they connect.
    const QStringList keys = env.keys();
    for (const QString &key : keys) {
        if (key.startsWith(u"PG"_s))
            env.remove(key);
    }
    env.insert(u"PGPASSFILE"_s, m_path);
    // Tools of version 16 and later refuse to send the password in clear;
    // older ones do not know the variable and ignore it.
    env.insert(u"PGREQUIREAUTH"_s, u"!password"_s);
    // Messages in one language, so that failures can be told apart.
    env.insert(u"LC_MESSAGES"_s, u"C"_s);
    env.remove(u"LC_ALL"_s);
    env.remove(u"LANGUAGE"_s);
    return env;
}

QString ToolResult::describe() const
{
    if (!started)
        return errorText;
    QStringList lines;
    const QStringList all = standardError.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = std::max<qsizetype>(0, all.size() - 4); i < all.size(); ++i)
        lines.append(all.at(i).trimmed());
    if (!lines.isEmpty())
        return lines.join(u'\n');
    if (crashed)
        return u"برنامه متوقف شد."_s;
    if (stopped)
        return u"عمليات متوقف شد."_s;
    return u"كد خروج %1"_s.arg(LeftToRight(QString::number(exitCode)));
}

ToolResult RunTool(const ToolRun &run)
{
    // Enough for the pipe and a little more; the producer waits beyond it.
    constexpr qint64 MaxPendingInput = 4 * 1024 * 1024;
    // The largest pipe an unprivileged process may ask for by default.
    constexpr int ToolPipeBytes = 1024 * 1024;
    // A low-priority tool: nice 10, and the lowest level of the best-effort
    // disk class (<linux/ioprio.h>: class 2 in the top bits, level 7).
    constexpr int ToolLowNice = 10;
    constexpr int IoprioWhoProcess = 1;
    constexpr int ToolLowIoPriority = (2 << 13) | 7;

    ToolResult result;
    QProcess process;
    process.setProgram(run.program);
    process.setArguments(run.arguments);
    process.setProcessEnvironment(run.environment);
    // A password file handed over as /proc/self/fd/N stays open in the tool
    // (and only there); the tool ends when the thread that started it does,
    // so it never outlives the program.
    QList<int> passOn = run.passOn;
    const QString passFile = run.environment.value(u"PGPASSFILE"_s);
    if (passFile.startsWith(u"/proc/self/fd/"_s))
        passOn.append(passFile.mid(14).toInt());
    const pid_t parent = ::getpid();
    const bool streamsOut = bool(run.output);
    const bool lowPriority = run.lowPriority;
    process.setChildProcessModifier([passOn, parent, streamsOut, lowPriority] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        for (const int fd : passOn)
            ::fcntl(fd, F_SETFD, 0);
        // A tool that streams its output (pg_dump) stalls whenever the
        // default 64 KiB pipe is full; a larger one lets it run on while this
        // side writes, and lets this side take more at a time. Where the
        // system refuses, the default pipe still works.
        if (streamsOut)
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, ToolPipeBytes);
        if (lowPriority) {
            // Best effort: a tool left at its normal priority still works.
            ::setpriority(PRIO_PROCESS, 0, ToolLowNice);
            ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, ToolLowIoPriority);
        }
    });
    if (!run.input)
        process.setStandardInputFile(QProcess::nullDevice());
    if (!run.output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    const qint64 pid = process.processId();

    bool stop = run.poll && !run.poll(pid);
    bool inputOpen = bool(run.input);
    QElapsedTimer sincePoll;
    sincePoll.start();
    while (!stop) {
        while (inputOpen && process.bytesToWrite() < MaxPendingInput
               && process.state() == QProcess::Running) {
            QByteArray chunk;
            if (!run.input(&chunk)) {
                stop = true;
                break;
            }
            if (chunk.isEmpty()) {
                process.closeWriteChannel();
                inputOpen = false;
                break;
            }
            process.write(chunk);
        }
        if (stop || process.state() == QProcess::NotRunning)
            break;
        if (process.bytesToWrite() > 0)
            process.waitForBytesWritten(100);
        else if (run.output)
            process.waitForReadyRead(100);
        else
            process.waitForFinished(100);
        if (run.output) {
            const QByteArray out = process.readAllStandardOutput();
            if (!out.isEmpty() && !run.output(out)) {
                stop = true;
                break;
            }
        }
        if (run.poll && sincePoll.elapsed() >= 100) {
            sincePoll.restart();
            if (!run.poll(pid))
                stop = true;
        }
    }
    if (stop) {
        result.stopped = true;
        process.kill();
        process.waitForFinished(10000);
    } else {
        process.waitForFinished(-1);
        if (run.output) {
            const QByteArray out = process.readAllStandardOutput();
            if (!out.isEmpty() && !run.output(out))
                result.stopped = true;
        }
    }
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    result.crashed = !result.stopped && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}
