/*
 * Resolves paths one folder at a time through descriptors, and writes files under a part name
 * before they get their final one. walk() does the resolving; openFolder and makeFolders call it
 * directly, openParent and removeFile reach it through openFolder. A Writer is used in the order
 * open, write as often as needed, commit. In between it holds one descriptor for the folder and
 * one for the part file; discard() closes both and unlinks the part file after a failure, on
 * reopening and on destruction. writeFile runs that sequence for a caller that has the bytes at
 * hand.
 */
#include "platform/safefile.h"

#include "platform/filefailure.h"
#include "platform/partfiles.h"
#include "platform/persiantext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SafeFile {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int MaxLinks = 40;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ownAccount(uid_t uid)
{
    // The effective user id counts, since that is the owner the kernel gives to files this process
    // makes.
    return uid == 0 || uid == ::geteuid();
}

// Only root or this account can have made the link, or put another one in
// its place since.
bool trustedLink(const struct stat &link, const struct stat &folder)
{
    // The folder's owner matters as much as the link's, because whoever owns a folder can replace
    // the entries in it.
    if (!ownAccount(link.st_uid) || !ownAccount(folder.st_uid))
        return false;
    // Under the sticky bit other users may add entries but not rename or delete ones they do not
    // own. So 0755 passes by the first test, 1777 by the second, and 0775 fails both.
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

// Keeps the text of the walked path in step with the descriptor. Cutting the last part for ".."
// agrees with the file system only because walk() never leaves a link in at: "/a/b" becomes "/a",
// and "/a" becomes "/".
QString joined(const QString &at, const QString &name)
{
    if (name == u".."_s) {
        const qsizetype slash = at.lastIndexOf(u'/');
        return slash <= 0 ? u"/"_s : at.left(slash);
    }
    return at.endsWith(u'/') ? QString(at + name) : QString(at + u'/' + name);
}

// The folder that path names, as a descriptor of O_PATH (good for the *at
// calls, not for reading); -1 and *error. With create, missing folders are
// made on the way.
int walk(const QString &path, bool create, QString *error)
{
    // cleanPath resolves ".." in the given path as text, so inside the loop ".." can only come
    // from the target of a link.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Callers build the message from errno before this runs, because the close may change errno.
    const auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    if (fd < 0)
        return failed(u"/: %1"_s.arg(systemText(errno)));
    QStringList todo = absolute.split(u'/', Qt::SkipEmptyParts);
    QString at = u"/"_s;
    int links = 0;
    while (!todo.isEmpty()) {
        const QString component = todo.takeFirst();
        if (component == u"."_s)
            continue;
        const QByteArray name = QFile::encodeName(component);
        const QString next = joined(at, component);
        struct stat entry{};
        if (::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing ".." is never created: it would have to be the parent of a folder that is
            // itself gone.
            if (errno != ENOENT || !create || component == u".."_s)
                return failed(WriteFailureText(errno, absolute));
            // EEXIST is no failure: another process may have made the entry in the meantime. The
            // second look fills entry, so what is there now goes through the same link check as an
            // older entry.
            if ((::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST)
                || ::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                return failed(WriteFailureText(errno, next));
        }
        if (S_ISLNK(entry.st_mode)) {
            struct stat here{};
            if (::fstat(fd, &here) != 0 || !trustedLink(entry, here))
                return failed(u"پوشه %1 يك پيوند (symbolic link) است كه كاربر ديگري مي تواند آن را عوض كند؛ "
                              "برنامه از آن عبور نمي كند."_s.arg(QuotedPath(next)));
            // The same counter also limits the retries further down, so links that point at each
            // other, or an entry that keeps changing, end with an error instead of a loop.
            if (++links > MaxLinks)
                return failed(WriteFailureText(ELOOP, next));
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(fd, name.constData(), target.data(), size_t(target.size()));
            // readlinkat neither ends the text with a zero nor reports that it cut it, so a target
            // that fills the whole buffer is treated as too long.
            if (n <= 0 || n >= target.size())
                return failed(WriteFailureText(n < 0 ? errno : ENAMETOOLONG, next));
            target.truncate(n);
            const QString to = QFile::decodeName(target);
            // The target's parts go before what is left of the path, and fd stays at the folder
            // holding the link, where a relative target starts. With at "/srv", a link data to
            // "../mnt/d" and "x" still to do, the list becomes "..", "mnt", "d", "x".
            todo = to.split(u'/', Qt::SkipEmptyParts) + todo;
            if (to.startsWith(u'/')) {
                ::close(fd);
                fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0)
                    return failed(u"/: %1"_s.arg(systemText(errno)));
                at = u"/"_s;
            }
            continue;
        }
        // O_NOFOLLOW closes the gap since the look above: an entry that turned into a link
        // meanwhile makes this fail rather than being followed.
        const int opened = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0) {
            const int saved = errno;
            // Made a link since it was looked at: looked at again, as a link.
            if ((saved == ELOOP || saved == ENOTDIR) && ++links <= MaxLinks
                && ::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
                // Put back so that the next round applies the owner check and reads the target. A
                // plain file also gives ENOTDIR, but it is no link and so ends in the failure
                // below.
                todo.prepend(component);
                continue;
            }
            return failed(WriteFailureText(saved, absolute));
        }
        ::close(fd);
        // The old descriptor had to stay open until here, as the next folder was opened relative
        // to it.
        fd = opened;
        at = next;
    }
    return fd;
}

} // namespace

int openFolder(const QString &folder, QString *error)
{
    const int walked = walk(folder, false, error);
    if (walked < 0)
        return -1;
    // The descriptor from walk() is O_PATH and cannot be read or synced, so the folder is opened
    // again. Going by "." from that descriptor reaches the same folder even if its name has been
    // given to another one since.
    const int fd = ::openat(walked, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    ::close(walked);
    if (fd < 0 && error)
        *error = WriteFailureText(saved, QFileInfo(folder).absoluteFilePath());
    return fd;
}

// A trailing slash is dropped first, so "/a/b/" gives the name "b" in "/a", while "/" has no name
// and fails. *name is set before the folder is opened and may therefore hold a value even when -1
// is returned.
int openParent(const QString &path, QByteArray *name, QString *error)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString fileName = info.fileName();
    if (fileName.isEmpty() || fileName == u".."_s || fileName == u"."_s) {
        if (error)
            *error = WriteFailureText(EISDIR, path);
        return -1;
    }
    *name = QFile::encodeName(fileName);
    return openFolder(info.path(), error);
}

// Folders made before a failure further down the path are left in place.
bool makeFolders(const QString &folder, QString *error)
{
    const int fd = walk(folder, true, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    QByteArray name;
    const int dirFd = openParent(path, &name, error);
    if (dirFd < 0)
        return false;
    // Without flags unlinkat takes away a link itself, not what it points to, and refuses a
    // folder.
    const bool removed = ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
    const int saved = errno;
    ::close(dirFd);
    if (!removed && error)
        *error = WriteFailureText(saved, path);
    return removed;
}

Writer::Writer() = default;

Writer::~Writer()
{
    discard();
}

// Returns false so that callers can end with it directly. The message survives discard(), and with
// m_fd at -1 later calls to write or commit return false without changing it.
bool Writer::fail(int error)
{
    m_error = FileWriteFailureText(error, m_path);
    m_errno = error;
    discard();
    return false;
}

bool Writer::open(const QString &path, mode_t mode)
{
    // A Writer can be used again: an earlier file that was not committed is dropped first.
    discard();
    m_error.clear();
    m_errno = 0;
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    m_mode = mode;
    PartFiles::removeStale(info.absolutePath());
    // Every later step goes through the folder opened here, never through
    // whatever its name came to mean meanwhile.
    QString partPath;
    m_fd = PartFiles::create(info.absolutePath(), info.fileName(), false, &partPath, &m_error, &m_dirFd);
    if (m_fd < 0) {
        // m_partName is still empty here, so this only closes a folder descriptor that may have
        // been set and unlinks nothing.
        discard();
        return false;
    }
    m_partName = QFile::encodeName(QFileInfo(partPath).fileName());
    m_finalName = QFile::encodeName(info.fileName());
    return true;
}

bool Writer::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return false;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // The system may take fewer bytes than offered: if it takes 4096 of 10000, data moves on
        // by 4096 and the loop offers the other 5904.
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as a full disk. Without this case the
        // loop could spin forever.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        left -= n;
    }
    return true;
}

bool Writer::commit()
{
    if (m_fd < 0)
        return false;
    // Its mode only now that it is whole: until then nobody else reads it.
    if (m_mode != 0600 && ::fchmod(m_fd, m_mode) != 0)
        return fail(errno);
    // A full disk may show only here: what the page cache took is not on disk.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // The file stays open until its name is checked: in a folder that
    // others can write, only its descriptor says which file it is.
    if (!PartFiles::moveIntoPlace(m_dirFd, m_fd, m_partName, m_path, &m_error, &m_errno)) {
        const QString why = m_error;
        const int saved = m_errno;
        discard();
        m_error = why;
        m_errno = saved;
        return false;
    }
    m_partName.clear();
    const int fd = m_fd;
    // Given up before the close, since a descriptor is not to be closed twice even when close
    // reports an error: its number may already belong to another file.
    m_fd = -1;
    const bool closed = ::close(fd) == 0;
    const int saved = errno;
    ::close(m_dirFd);
    m_dirFd = -1;
    if (!closed) {
        m_error = FileWriteFailureText(saved, m_path);
        m_errno = saved;
        return false;
    }
    return true;
}

// May be called at any time and repeatedly, since closed descriptors are set to -1. After a
// successful commit it finds nothing to do.
void Writer::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        // Unlinking goes through the folder's descriptor and must come before that is closed.
        if (!m_partName.isEmpty())
            ::unlinkat(m_dirFd, m_partName.constData(), 0);
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    m_partName.clear();
}

bool writeFile(const QString &path, QByteArrayView bytes, QString *error, mode_t mode)
{
    Writer writer;
    // Stops at the first step that fails; the Writer keeps the reason, which is read before it
    // goes out of scope.
    if (writer.open(path, mode) && writer.write(bytes) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

} // namespace SafeFile
