#include "platform/safefile.h"

#include "platform/filefailure.h"
#include "platform/partfiles.h"
#include "platform/persiantext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SafeFile {

int openFolder(const QString &folder, QString *error)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const int fd = ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int saved = errno;
    struct stat st{};
    if (error) {
        if (::lstat(QFile::encodeName(absolute).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            *error = u"پوشه %1 يك پيوند (symbolic link) است و در آن نوشته نمي شود."_s.arg(QuotedPath(absolute));
        else
            *error = WriteFailureText(saved, absolute);
    }
    return -1;
}

Writer::Writer() = default;

Writer::~Writer()
{
    discard();
}

bool Writer::fail(int error)
{
    m_error = FileWriteFailureText(error, m_path);
    m_errno = error;
    discard();
    return false;
}

bool Writer::open(const QString &path, mode_t mode)
{
    discard();
    m_error.clear();
    m_errno = 0;
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    m_mode = mode;
    m_dirFd = openFolder(info.absolutePath(), &m_error);
    if (m_dirFd < 0)
        return false;
    QString partPath;
    PartFiles::removeStale(info.absolutePath());
    m_fd = PartFiles::create(info.absolutePath(), info.fileName(), false, &partPath, &m_error);
    if (m_fd < 0) {
        discard();
        return false;
    }
    m_partName = QFile::encodeName(QFileInfo(partPath).fileName());
    m_finalName = QFile::encodeName(info.fileName());
    // The part must lie in the folder that was opened, not in whatever the
    // folder's name came to mean meanwhile: every later step goes through
    // the opened folder.
    struct stat held{}, named{};
    if (::fstat(m_fd, &held) != 0 || ::fstatat(m_dirFd, m_partName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        ::close(m_fd);
        m_fd = -1;
        m_partName.clear();
        m_error = u"پوشه فايل %1 در حين نوشتن عوض شد."_s.arg(QuotedPath(m_path));
        discard();
        return false;
    }
    if (mode != 0600 && ::fchmod(m_fd, mode) != 0)
        return fail(errno);
    return true;
}

bool Writer::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return false;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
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
    // A full disk may show only here: what the page cache took is not on disk.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::renameat(m_dirFd, m_partName.constData(), m_dirFd, m_finalName.constData()) != 0)
        return fail(errno);
    m_partName.clear();
    const bool synced = ::fsync(m_dirFd) == 0;
    const int saved = errno;
    ::close(m_dirFd);
    m_dirFd = -1;
    if (!synced) {
        m_error = FileWriteFailureText(saved, m_path);
        return false;
    }
    return true;
}

void Writer::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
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
    if (writer.open(path, mode) && writer.write(bytes) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

} // namespace SafeFile
