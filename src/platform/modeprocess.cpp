/*
 * Looks through /proc for a process of this user whose first argument and program file both match.
 * The cheap tests come first, and a process that vanishes between two steps is just skipped.
 */
#include "platform/modeprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool ModeProcessRunning(const QString &programPath, const QString &modeArgument)
{
    const QString wanted = modeArgument.trimmed();
    const QString program = QFileInfo(programPath).canonicalFilePath();
    // The path does not resolve to an existing file; an unreadable exe link also gives an empty
    // path, and the two must not compare equal.
    if (program.isEmpty())
        return false;
    const QDir proc(u"/proc"_s);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray folder = QFile::encodeName(proc.filePath(entry));
        struct stat info{};
        if (::stat(folder.constData(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        QFile cmdline(proc.filePath(entry) + u"/cmdline"_s);
        if (!cmdline.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // Arguments end in a zero byte; index 0 is the program's name, so the mode is at index 1.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.size() < 2 || QString::fromLocal8Bit(arguments.at(1)).trimmed() != wanted)
            continue;
        // The program file itself, wherever it was started from.
        if (QFileInfo(proc.filePath(entry) + u"/exe"_s).canonicalFilePath() == program)
            return true;
    }
    return false;
}
