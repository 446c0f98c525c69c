#include "platform/filecopy.h"

#include "platform/backupfile.h"
#include "platform/partfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool CopyFileInto(const QString &sourcePath, const QString &folder, QString *error,
                  const QString &targetName)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    const QFileInfo source(sourcePath);
    const QString name = targetName.isEmpty() ? source.fileName() : targetName;
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        return fail(u"not a file name: "_s + name);
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath() && source.exists())
        return true; // the file is already there

    QString why;
    const int in = OpenRegularFile(sourcePath, &why);
    if (in < 0)
        return fail(why);
    struct stat sourceStat{};
    ::fstat(in, &sourceStat);

    // The copy is written 0600 under a hidden name, given the source's mode
    // (never a wider one) and then renamed over the target, all through the
    // folder opened once.
    PartFiles::removeStale(folder);
    QString temporary;
    int dirFd = -1;
    const int out = PartFiles::create(folder, name, false, &temporary, &why, &dirFd);
    if (out < 0) {
        ::close(in);
        return fail(why);
    }
    const QByteArray partName = QFile::encodeName(QFileInfo(temporary).fileName());
    const QByteArray finalName = QFile::encodeName(name);
    bool ok = true;
    QString failure;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            failure = systemError() + u": "_s + sourcePath;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                ok = false;
                failure = systemError() + u": "_s + target;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok && (::fchmod(out, PartFiles::narrowedMode(sourceStat.st_mode)) != 0 || ::fsync(out) != 0)) {
        ok = false;
        failure = systemError() + u": "_s + target;
    }
    ::close(out);
    if (ok && ::renameat(dirFd, partName.constData(), dirFd, finalName.constData()) != 0) {
        ok = false;
        failure = systemError() + u": "_s + target;
    }
    if (!ok) {
        ::unlinkat(dirFd, partName.constData(), 0);
        ::close(dirFd);
        return fail(failure);
    }
    ::fsync(dirFd);
    ::close(dirFd);
    return true;
}
