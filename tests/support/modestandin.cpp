/*
 * Copies the system's tail to the program path and runs it on an empty file named after the mode,
 * so it stays alive until the destructor kills it. The constructor does all of this in order; the
 * first step that fails leaves its reason in m_error and ends the work.
 */
#include "modestandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

ModeStandIn::ModeStandIn(const QString &programPath, const QString &mode)
{
    const QString tail = QStandardPaths::findExecutable(u"tail"_s);
    const QFileInfo program(programPath);
    if (tail.isEmpty() || !QDir().mkpath(program.absolutePath())) {
        m_error = u"no tail, or no folder for "_s + programPath;
        return;
    }
    // QFile::copy does not overwrite, so an earlier file has to go first.
    QFile::remove(programPath);
    QFile followed(program.absoluteDir().filePath(mode));
    if (!QFile::copy(tail, programPath)
        || !QFile::setPermissions(programPath, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner)
        || !followed.open(QIODevice::WriteOnly)) {
        m_error = u"the stand-in was not made at "_s + programPath;
        return;
    }
    followed.close();
    // The mode is the first argument, as the program is started in it.
    m_process.setWorkingDirectory(program.absolutePath());
    // The mode is a relative file name, found through the working folder set above.
    m_process.start(programPath, {mode, u"-f"_s});
    if (!m_process.waitForStarted(60000))
        m_error = u"the stand-in did not start: "_s + m_process.errorString();
}

ModeStandIn::~ModeStandIn()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(60000);
    }
}
