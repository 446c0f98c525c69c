#include "platform/zip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/backupfile.h"
#include "platform/filefailure.h"
#include "platform/partfiles.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace Zip {

namespace {

QString libzipError(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The archive's file as libzip sees it: a descriptor that is written, read
// back and sought in. It starts empty (the archive is made afresh).
struct DescriptorSink
{
    int fd = -1;
    zip_uint64_t readAt = 0;
    zip_error_t error;

    zip_int64_t failed(int code, int saved = 0)
    {
        zip_error_set(&error, code, saved);
        return -1;
    }

    zip_int64_t size()
    {
        struct stat st{};
        if (::fstat(fd, &st) != 0)
            return failed(ZIP_ER_READ, errno);
        return st.st_size;
    }

    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            const zip_int64_t bytes = st ? size() : -1;
            if (bytes < 0)
                return -1;
            zip_stat_init(st);
            st->size = zip_uint64_t(bytes);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            readAt = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const ssize_t n = ::pread(fd, data, size_t(length), off_t(readAt));
            if (n < 0)
                return failed(ZIP_ER_READ, errno);
            readAt += zip_uint64_t(n);
            return n;
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t bytes = size();
            const zip_int64_t at =
                bytes < 0 ? -1 : zip_source_seek_compute_offset(readAt, zip_uint64_t(bytes), data, length, &error);
            if (at < 0)
                return -1;
            readAt = zip_uint64_t(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(readAt);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                return failed(ZIP_ER_WRITE, errno);
            return 0;
        case ZIP_SOURCE_WRITE: {
            const char *bytes = static_cast<const char *>(data);
            for (zip_uint64_t done = 0; done < length;) {
                const ssize_t n = ::write(fd, bytes + done, size_t(length - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return failed(ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
                done += zip_uint64_t(n);
            }
            return zip_int64_t(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
            if (!args)
                return -1;
            if (::lseek(fd, off_t(args->offset), args->whence) < 0)
                return failed(ZIP_ER_SEEK, errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            return at < 0 ? failed(ZIP_ER_TELL, errno) : zip_int64_t(at);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        default:
            return failed(ZIP_ER_OPNOTSUPP);
        }
    }

    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<DescriptorSink *>(self)->handle(data, length, command);
    }
};

} // namespace

QString ArchiveNameFor(const QString &filePath, const QString &extension)
{
    const QFileInfo info(filePath);
    return QDir(info.path()).filePath(info.completeBaseName() + extension);
}

bool ZipSingleFile(const QString &filePath, const QString &archivePath, const QString &comment, QString *error,
                   int *archiveFd)
{
    const QFileInfo source(filePath);
    if (!source.isFile()) {
        setError(error, u"not a regular file: "_s + filePath);
        return false;
    }
    if (QFileInfo(archivePath).absoluteFilePath() == source.absoluteFilePath()) {
        setError(error, u"the archive would replace the file itself: "_s + filePath);
        return false;
    }

    // The source, opened once without ever blocking on something that is not
    // a regular file; libzip reads that same file, whatever its name names later.
    QString why;
    const int sourceFd = OpenRegularFile(filePath, &why);
    struct stat sourceStat{};
    if (sourceFd < 0 || ::fstat(sourceFd, &sourceStat) != 0) {
        if (sourceFd >= 0)
            ::close(sourceFd);
        setError(error, why);
        return false;
    }
    FILE *sourceStream = ::fdopen(sourceFd, "rb");
    if (!sourceStream) {
        ::close(sourceFd);
        setError(error, u"cannot read "_s + filePath);
        return false;
    }
    bool sourceOwned = true;
    const auto closeSource = qScopeGuard([&] {
        if (sourceOwned)
            std::fclose(sourceStream);
    });

    // The archive is written into a part file of this account, 0600 from its
    // first byte, through its descriptor alone: libzip gets a sink of ours
    // instead of a path, so it makes no file of its own (with its own mode)
    // in a folder that someone else may be able to write, and nothing there
    // is reached by a name that could be swapped meanwhile.
    const QFileInfo target(archivePath);
    PartFiles::removeStale(target.absolutePath());
    QString partPath;
    int targetFd = -1;
    const int partFd = PartFiles::create(target.absolutePath(), target.fileName(), false, &partPath, &why, &targetFd);
    if (partFd < 0) {
        setError(error, why);
        return false;
    }
    const QByteArray partName = QFile::encodeName(QFileInfo(partPath).fileName());
    bool placed = false;
    const auto closeParts = qScopeGuard([&] {
        if (!placed) {
            // Only while the name still names the part: never something
            // else put there meanwhile.
            struct stat held{}, named{};
            if (::fstat(partFd, &held) == 0
                && ::fstatat(targetFd, partName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                ::unlinkat(targetFd, partName.constData(), 0);
            ::close(partFd);
        }
        ::close(targetFd);
    });

    DescriptorSink sink;
    sink.fd = partFd;
    zip_error_init(&sink.error);
    const auto finishSink = qScopeGuard([&] { zip_error_fini(&sink.error); });
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t *output = zip_source_function_create(&DescriptorSink::callback, &sink, &openError);
    zip_t *archive = output ? zip_open_from_source(output, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!archive) {
        if (output)
            zip_source_free(output);
        setError(error, QString::fromLocal8Bit(zip_error_strerror(&openError)) + u": "_s + archivePath);
        zip_error_fini(&openError);
        return false;
    }
    zip_error_fini(&openError);

    const QByteArray entryName = source.fileName().toUtf8();
    const QByteArray commentBytes = comment.toUtf8();
    bool ok = true;
    QString failure;
    // Length 0 means "to the end of the file" in libzip 1.7; the source
    // takes the stream over once it is made.
    zip_source_t *data = zip_source_filep(archive, sourceStream, 0, 0);
    if (!data) {
        ok = false;
        failure = libzipError(archive);
    } else {
        sourceOwned = false;
        if (zip_file_add(archive, entryName.constData(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            ok = false;
            failure = libzipError(archive);
        } else if (zip_set_archive_comment(archive, commentBytes.constData(), zip_uint16_t(commentBytes.size()))
                   < 0) {
            ok = false;
            failure = libzipError(archive);
        }
    }
    // zip_close reads the file and writes the archive; its failure is the
    // failure of the whole zip (a file that vanished, a full disk).
    if (ok && zip_close(archive) < 0) {
        ok = false;
        failure = libzipError(archive);
    }
    if (!ok) {
        zip_discard(archive);
        setError(error, failure);
        return false;
    }
    // The mode changes on the open file, never through a name.
    if (::fchmod(partFd, PartFiles::narrowedMode(sourceStat.st_mode)) != 0 || ::fsync(partFd) != 0) {
        setError(error, WriteFailureText(errno, archivePath));
        return false;
    }
    if (!PartFiles::moveIntoPlace(targetFd, partFd, partName, archivePath, &why)) {
        setError(error, why);
        return false;
    }
    placed = true;
    if (archiveFd) {
        ::lseek(partFd, 0, SEEK_SET);
        *archiveFd = partFd;
    } else {
        ::close(partFd);
    }
    return true;
}

} // namespace Zip
