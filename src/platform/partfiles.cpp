#include "platform/partfiles.h"

#include "platform/filefailure.h"
#include "platform/persiantext.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QFileInfo>

#include <algorithm>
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

// The registry, open and locked for as long as this object lives; every
// reader and writer of it goes through one, so a sweep never interleaves
// with a writer that records its folder and makes its part. A writer waits
// for the lock; a sweep only tries it (Wait::No) and is skipped while
// another process sweeps or records: that one's sweep, or the next, does it.
class Registry
{
public:
    enum class Wait { Yes, No };
    explicit Registry(Wait wait = Wait::Yes)
    {
        const QString path = registryPath();
        if (path.isEmpty() || !SafeFile::makeFolders(QFileInfo(path).absolutePath(), nullptr))
            return;
        QByteArray name;
        const int dirFd = SafeFile::openParent(path, &name, nullptr);
        if (dirFd < 0)
            return;
        ::fchmod(dirFd, 0700);
        m_fd = ::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::close(dirFd);
        if (m_fd >= 0 && ::flock(m_fd, wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Registry()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    QStringList folders() const
    {
        QByteArray bytes;
        char buffer[4096];
        ::lseek(m_fd, 0, SEEK_SET);
        ssize_t n;
        // Far over any real list: a damaged file is not read without end.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0 && bytes.size() < 1024 * 1024)
            bytes.append(buffer, n);
        QStringList list;
        for (const QByteArray &line : bytes.split('\n')) {
            const QString folder = QFile::decodeName(line);
            if (QDir::isAbsolutePath(folder) && !list.contains(folder))
                list.append(folder);
        }
        return list;
    }

    void add(const QString &folder)
    {
        if (folders().contains(folder))
            return;
        const QByteArray line = QFile::encodeName(folder) + '\n';
        ::lseek(m_fd, 0, SEEK_END);
        (void)::write(m_fd, line.constData(), size_t(line.size()));
    }

    void replace(const QStringList &list)
    {
        QByteArray bytes;
        for (const QString &folder : list)
            bytes += QFile::encodeName(folder) + '\n';
        if (::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0)
            (void)::write(m_fd, bytes.constData(), size_t(bytes.size()));
    }

private:
    int m_fd = -1;
};

QString freshName(const QString &name)
{
    return u"."_s + name + u".varskad-"_s + QString::number(QRandomGenerator::system()->generate(), 36) + u".part"_s;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A part as create makes it: this account's, and nobody else's to open.
bool privateToThisAccount(const struct stat &st, bool folder)
{
    return (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool holdsParts(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return pattern().match(name).hasMatch(); });
}

} // namespace

QString registryPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return QString();
        state = home + u"/.local/state"_s;
    }
    return state + u"/varskad/part-folders"_s;
}

int removeStaleInRecordedFolders()
{
    Registry registry(Registry::Wait::No);
    if (!registry.isOpen())
        return 0;
    int removed = 0;
    QStringList kept;
    const QStringList folders = registry.folders();
    for (const QString &folder : folders) {
        removed += removeStale(folder);
        // A living writer's part keeps its folder on the list.
        if (holdsParts(folder))
            kept.append(folder);
    }
    if (kept != folders)
        registry.replace(kept);
    return removed;
}

int create(const QString &folder, const QString &name, bool asFolder, QString *path, QString *error, int *folderFd)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const int dirFd = SafeFile::openFolder(absolute, error);
    if (dirFd < 0)
        return -1;
    // Recorded before the part exists, so that a kill at any point after
    // leaves it where the next start looks; without a registry the next
    // write into the folder still removes it.
    Registry registry;
    if (registry.isOpen() && !absolute.contains(u'\n'))
        registry.add(absolute);
    int saved = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate = freshName(name);
        const QByteArray encoded = QFile::encodeName(candidate);
        int fd;
        if (asFolder) {
            if (::mkdirat(dirFd, encoded.constData(), 0700) != 0) {
                saved = errno;
                if (saved == EEXIST)
                    continue;
                break;
            }
            fd = ::openat(dirFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        } else {
            fd = ::openat(dirFd, encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        saved = errno;
        if (fd < 0)
            break;
        struct stat held{}, named{};
        if (::fstat(fd, &held) != 0 || !privateToThisAccount(held, asFolder)) {
            // The folder was opened again by its name, which someone who may
            // write here can have given to a folder of her own meanwhile:
            // not ours, so never used, nor removed.
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0
            || ::fstatat(dirFd, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(held, named)) {
            // A sweep of another run took it first and removes it.
            ::close(fd);
            continue;
        }
        *path = QDir(absolute).filePath(candidate);
        if (folderFd)
            *folderFd = dirFd;
        else
            ::close(dirFd);
        return fd;
    }
    ::close(dirFd);
    if (error)
        *error = WriteFailureText(saved ? saved : EEXIST, absolute);
    return -1;
}

bool moveIntoPlace(int dirFd, int fd, const QByteArray &partName, const QString &finalPath, QString *error,
                   int *errorNumber)
{
    const auto fail = [&](int saved, const QString &text) {
        if (error)
            *error = text;
        if (errorNumber)
            *errorNumber = saved;
        return false;
    };
    const QFileInfo final(finalPath);
    const QByteArray finalName = QFile::encodeName(final.fileName());
    struct stat held{};
    if (::fstat(fd, &held) != 0)
        return fail(errno, FileWriteFailureText(errno, finalPath));
    const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray name = partName;
    // A few rounds: each is lost only to someone who renames in this folder
    // at that very moment.
    for (int round = 0; round < 8; ++round) {
        struct stat named{};
        if (::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, held)) {
            // The name was taken from the file, or given to something else:
            // the file gets a new one of its own, through its descriptor.
            name = QFile::encodeName(freshName(final.fileName()));
            if (::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) != 0
                && ::linkat(AT_FDCWD, byDescriptor.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) != 0
                && errno != EEXIST)
                break;
            continue;
        }
        if (::renameat(dirFd, name.constData(), dirFd, finalName.constData()) != 0) {
            const int saved = errno;
            if (saved == ENOENT)
                continue;
            struct stat folder{}, there{};
            if ((saved == EPERM || saved == EACCES) && ::fstat(dirFd, &folder) == 0 && (folder.st_mode & S_ISVTX)
                && ::fstatat(dirFd, finalName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
                && there.st_uid != ::geteuid())
                return fail(saved, u"فايل %1 نوشته نشد: در پوشه %2 چيزي به همين نام از كاربر ديگري هست و اين پوشه "
                                   "(با بيت sticky) اجازه جايگزين كردن آن را نمي دهد."_s.arg(
                                       QuotedPath(final.fileName()), QuotedPath(final.absolutePath())));
            return fail(saved, FileWriteFailureText(saved, finalPath));
        }
        struct stat placed{};
        if (::fstatat(dirFd, finalName.constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(placed, held)) {
            // Only on disk once its folder is.
            if (::fsync(dirFd) != 0)
                return fail(errno, FileWriteFailureText(errno, finalPath));
            return true;
        }
        // What was moved was not the file: it still lies elsewhere here.
        name.clear();
    }
    return fail(EAGAIN, u"فايل %1 نوشته نشد: در پوشه %2 كاربر ديگري هم مي تواند بنويسد و نام فايل را در حين كار "
                        "به چيز ديگري داد؛ برنامه فايل را در آن پوشه نمي گذارد."_s.arg(
                            QuotedPath(final.fileName()), QuotedPath(final.absolutePath())));
}

void removeFolder(int folderFd, int parentFd, const QString &path)
{
    removeFolderContents(folderFd);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    struct stat held{}, named{};
    // Only while the name still names the folder that was emptied; a link
    // in its place is never removed as a folder (unlinkat would refuse it).
    if (::fstat(folderFd, &held) == 0 && ::fstatat(parentFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
        ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

int removeStale(const QString &folder)
{
    // Through the folder opened once: a folder swapped for a link meanwhile
    // loses nothing.
    const int dirFd = SafeFile::openFolder(folder, nullptr);
    if (dirFd < 0)
        return 0;
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!pattern().match(name).hasMatch())
            continue;
        const QByteArray entry = QFile::encodeName(name);
        struct stat before{};
        if (::fstatat(dirFd, entry.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 || before.st_uid != ::geteuid()
            || !(S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)))
            continue;
        const bool isFolder = S_ISDIR(before.st_mode);
        const int fd = ::openat(dirFd, entry.constData(),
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
                if (::unlinkat(dirFd, entry.constData(), AT_REMOVEDIR) == 0)
                    ++removed;
            } else if (::unlinkat(dirFd, entry.constData(), 0) == 0) {
                ++removed;
            }
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

mode_t narrowedMode(mode_t sourceMode)
{
    return sourceMode & 0666 & ~processUmask();
}

} // namespace PartFiles
