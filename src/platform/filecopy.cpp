/*
 * Copies a regular file into a folder through a temporary file that takes the final name only at
 * the end. The overload taking a path opens the source and hands its descriptor to the other,
 * which does the work. From the moment the temporary file exists, each way out goes through
 * finish(), which closes the copy and the folder and removes a copy that was not placed.
 */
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

bool CopyFileInto(const QString &sourcePath, const QString &folder, QString *error, const QString &targetName)
{
    QString why;
    const int in = OpenRegularFile(sourcePath, &why);
    if (in < 0) {
        if (error)
            *error = why;
        return false;
    }
    const bool copied = CopyFileInto(in, sourcePath, folder, error, targetName);
    ::close(in);
    return copied;
}

bool CopyFileInto(int in, const QString &sourcePath, const QString &folder, QString *error,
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
    // The name is joined to the folder and looked up relative to it, so a slash or ".." would lead
    // out of the folder.
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        return fail(u"not a file name: "_s + name);
    const QString target = QDir(folder).filePath(name);
    struct stat sourceStat{};
    // Checked on the descriptor, since a caller of this overload may have opened it in another
    // way.
    if (::fstat(in, &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return fail(u"not a regular file: "_s + sourcePath);

    // The copy is written 0600 under a hidden name, given the source's mode
    // (never a wider one) and then put in place of the target, all through
    // the folder opened once and the copy's own descriptor.
    PartFiles::removeStale(folder);
    QString why;
    QString temporary;
    int dirFd = -1;
    const int out = PartFiles::create(folder, name, false, &temporary, &why, &dirFd);
    if (out < 0)
        return fail(why);
    const QByteArray partName = QFile::encodeName(QFileInfo(temporary).fileName());
    const QByteArray finalName = QFile::encodeName(name);
    // Must run exactly once after create() succeeds, because it closes both descriptors. The
    // device and inode comparison keeps it from deleting another file that has meanwhile taken the
    // temporary name.
    const auto finish = [&](bool placed) {
        if (!placed) {
            // Only while the name still names the copy.
            struct stat held{}, named{};
            if (::fstat(out, &held) == 0 && ::fstatat(dirFd, partName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                ::unlinkat(dirFd, partName.constData(), 0);
        }
        ::close(out);
        ::close(dirFd);
    };

    // The file itself already stands at the name (the copy folder is its
    // own): only the very file counts, never a link to it.
    struct stat there{};
    if (::fstatat(dirFd, finalName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode)
        && there.st_dev == sourceStat.st_dev && there.st_ino == sourceStat.st_ino) {
        // Drops the still empty temporary file and reports success, as the name already holds the
        // source itself.
        finish(false);
        return true;
    }

    bool ok = true;
    QString failure;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // pread() with its own offset neither depends on the caller's file position nor moves it.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buffer.data(), size_t(buffer.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            failure = systemError() + u": "_s + sourcePath;
            break;
        }
        if (n == 0)
            break;
        at += n;
        // write() may take less than asked: if 1000000 of 1048576 bytes go out, the next round
        // sends the remaining 48576.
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
    // The source's mode is set only once the content is complete, so until then the copy stays
    // private. The sync comes before the move, or a crash could leave the final name on data that
    // never reached the disk.
    if (ok && (::fchmod(out, PartFiles::narrowedMode(sourceStat.st_mode)) != 0 || ::fsync(out) != 0)) {
        ok = false;
        failure = systemError() + u": "_s + target;
    }
    if (ok && !PartFiles::moveIntoPlace(dirFd, out, partName, target, &failure))
        ok = false;
    // The failure text was made before this, so the system calls in finish() cannot change the
    // error reported.
    finish(ok);
    return ok ? true : fail(failure);
}
