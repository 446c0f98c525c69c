#include "platform/partfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PartFiles {

namespace {

const QRegularExpression &pattern()
{
    static const QRegularExpression re(u"^\\..+\\.varskad-[0-9a-z]{1,13}\\.part$"_s);
    return re;
}

mode_t processUmask()
{
    // Read, never set: umask() would change it for every thread meanwhile.
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return 022;
}

// Empties a leftover folder of its files (a leftover holds no sub-folders).
void removeFolderContents(int dirFd)
{
    const int copy = ::dup(dirFd);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

int create(const QString &folder, const QString &name, bool asFolder, QString *path, QString *error)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            u"."_s + name + u".varskad-"_s + QString::number(QRandomGenerator::system()->generate(), 36) + u".part"_s);
        const QByteArray encoded = QFile::encodeName(candidate);
        int fd;
        if (asFolder) {
            if (::mkdir(encoded.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                break;
            }
            fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        } else {
            fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0)
            break;
        struct stat held{}, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0
            || ::lstat(encoded.constData(), &named) != 0 || held.st_ino != named.st_ino) {
            // A sweep of another run took it first and removes it.
            ::close(fd);
            continue;
        }
        *path = candidate;
        return fd;
    }
    if (error)
        *error = u"%1: %2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
}

int removeStale(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!pattern().match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat before{};
        if (::lstat(path.constData(), &before) != 0 || before.st_uid != ::geteuid()
            || !(S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)))
            continue;
        const bool isFolder = S_ISDIR(before.st_mode);
        const int fd = ::open(path.constData(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0));
        if (fd < 0)
            continue;
        struct stat opened{};
        // The lock tells a living writer; the inode, that the name still
        // names what was locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == before.st_ino
            && opened.st_dev == before.st_dev) {
            if (isFolder) {
                removeFolderContents(fd);
                if (::rmdir(path.constData()) == 0)
                    ++removed;
            } else if (::unlink(path.constData()) == 0) {
                ++removed;
            }
        }
        ::close(fd);
    }
    return removed;
}

mode_t narrowedMode(mode_t sourceMode)
{
    return sourceMode & 0666 & ~processUmask();
}

} // namespace PartFiles
