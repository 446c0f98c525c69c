/*
 * Runs the built program against a test X display and looks at it from outside, through the
 * display's window list, a ping and the log file. The constructor prepares environment and files,
 * setVariable() may change the environment, and start() launches the program; the queries then ask
 * the X server afresh each time, so their answers can change from call to call. The XSession is
 * held by reference and must outlive the object. The free functions at the end build the folder
 * the program is started from.
 */
#include "programprocess.h"

#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// WM_CLASS of the program's windows: its application name, the file's name.
const QString kProgramClass = u"varskad"_s;
// Qt shows the application's display name after every other window's title.
const QString kTitleSuffix = u" \u2014 ورسكاد "_s;

QString builtProgram()
{
    return qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s;
}

// Fails when the target exists already or lies on another file system.
bool hardLink(const QString &from, const QString &to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

ProgramProcess::ProgramProcess(const XSession &x, const QString &programFolder, const QString &sharedRuntime)
    : m_x(x)
{
    const QString runtime = sharedRuntime.isEmpty() ? m_home.filePath(u"run"_s) : sharedRuntime;
    QDir().mkpath(runtime);
    // A runtime folder has to belong to its user alone; mkpath alone leaves the rights to the
    // umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, x.display());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // With this gone and the platform set to xcb, the program's windows go to the test display
    // even when the tests run in a Wayland session.
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    m_process.setProcessEnvironment(env);
    m_process.setProgram(QDir(programFolder).filePath(u"varskad"_s));
    // Not the program folder, so a file the program opens by a relative path is not found there by
    // chance.
    m_process.setWorkingDirectory(u"/"_s);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A file, not a pipe: what the program wrote is there at once, whether or
    // not this process's event loop has run.
    m_process.setStandardErrorFile(m_home.filePath(u"stderr.log"_s));
}

ProgramProcess::~ProgramProcess()
{
    // The wait lets the killed program end before m_home, destroyed after this body, removes the
    // folder it writes to.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(kWaitMs);
    }
}

// A program already running keeps the environment it was started with.
void ProgramProcess::setVariable(const QString &name, const QString &value)
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

bool ProgramProcess::start(const QStringList &arguments)
{
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted(kWaitMs);
}

int ProgramProcess::finish()
{
    if (!m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

// Opened afresh for each call; empty when there is no file yet.
QString ProgramProcess::log() const
{
    QFile file(m_home.filePath(u"stderr.log"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "Login" with the suffix after it comes back as "Login"; a title without the suffix comes back
// unchanged.
QString ProgramProcess::ownTitle(const QString &desktopTitle)
{
    return desktopTitle.endsWith(kTitleSuffix) ? desktopTitle.chopped(kTitleSuffix.size()) : desktopTitle;
}

QStringList ProgramProcess::shownTitles() const
{
    QStringList titles;
    for (const XSession::Window &w : m_x.shownWindows(kProgramClass))
        titles << ownTitle(w.title);
    return titles;
}

quint32 ProgramProcess::shownWindow(const QString &title) const
{
    for (const XSession::Window &w : m_x.shownWindows(kProgramClass)) {
        if (ownTitle(w.title) == title)
            return w.id;
    }
    return 0;
}

// A tray takes the icon's window into its own, so the icon is the mapped window of the program's
// class that is not top-level.
quint32 ProgramProcess::trayIcon() const
{
    for (const XSession::Window &w : m_x.windows()) {
        if (!w.topLevel && w.mapped && w.className.compare(kProgramClass, Qt::CaseInsensitive) == 0)
            return w.id;
    }
    return 0;
}

// The icon is asked first, as it is there even when no window is shown. With neither, the answer
// is false without a ping.
bool ProgramProcess::answers() const
{
    quint32 window = trayIcon();
    if (window == 0) {
        const QList<XSession::Window> shown = m_x.shownWindows(kProgramClass);
        if (!shown.isEmpty())
            window = shown.first().id;
    }
    return window != 0 && m_x.ping(window, kWaitMs);
}

QString ProgramProcess::describe() const
{
    return u"shown: ["_s + shownTitles().join(u" | "_s) + u"]; tray icon: "_s
           + (trayIcon() ? u"yes"_s : u"no"_s) + u"; log:\n"_s + log();
}

bool PlaceProgram(const QString &folder, const QString &spare)
{
    const QString target = QDir(folder).filePath(u"varskad"_s);
    // The program finds its files beside its real path: a hard link, never a
    // symbolic one. A build of another owner cannot be hard-linked (protected
    // links): one copy in spare serves every folder.
    if (hardLink(builtProgram(), target))
        return true;
    const QString copy = QDir(spare).filePath(u"varskad.copy"_s);
    // Made by the first call that needs it and found by later ones with the same spare, which must
    // share a file system with the folders for the link to work.
    if (!QFileInfo::exists(copy)
        && (!QFile::copy(builtProgram(), copy) || !QFile::setPermissions(copy, QFile::permissions(builtProgram())))) {
        qWarning("cannot copy %s to %s", qPrintable(builtProgram()), qPrintable(copy));
        return false;
    }
    if (!hardLink(copy, target)) {
        qWarning("cannot link %s to %s", qPrintable(copy), qPrintable(target));
        return false;
    }
    return true;
}

// The parent also serves as the spare, so sibling folders share one copy. The first use of the
// test server in a process starts it here.
QString MakeProgramFolder(const QString &parent, const QString &name)
{
    const QString folder = QDir(parent).filePath(name);
    if (!QDir().mkpath(folder) || !TestServer::instance().writeProgramFolder(folder)) {
        qWarning("cannot write the program folder %s", qPrintable(folder));
        return {};
    }
    return PlaceProgram(folder, parent) ? folder : QString();
}
