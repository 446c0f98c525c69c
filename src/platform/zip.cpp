#include "platform/zip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/backupfile.h"
#include "platform/partfiles.h"

#include <QScopeGuard>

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

} // namespace

QString ArchiveNameFor(const QString &filePath, const QString &extension)
{
    const QFileInfo info(filePath);
    return QDir(info.path()).filePath(info.completeBaseName() + extension);
}

bool ZipSingleFile(const QString &filePath, const QString &archivePath, const QString &comment,
                   QString *error)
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

    // libzip writes the archive with the process's default mode: it is made
    // inside a private folder, narrowed to the source's mode and only then
    // moved into place, so it is never more readable than the file. The
    // folder lies in the archive's folder, which someone else may be able to
    // write: it is reached only through its open descriptor (libzip by the
    // descriptor's /proc path), never by its name, which could be swapped
    // for a link to another folder meanwhile.
    const QFileInfo target(archivePath);
    PartFiles::removeStale(target.absolutePath());
    QString privateFolder;
    int targetFd = -1;
    const int folderFd =
        PartFiles::create(target.absolutePath(), target.fileName(), true, &privateFolder, &why, &targetFd);
    if (folderFd < 0) {
        setError(error, why);
        return false;
    }
    const QByteArray entry = QFile::encodeName(target.fileName());
    const auto removeFolder = qScopeGuard([&] {
        PartFiles::removeFolder(folderFd, targetFd, privateFolder);
        ::close(folderFd);
        ::close(targetFd);
    });
    const QString temporary = u"/proc/self/fd/%1/"_s.arg(folderFd) + target.fileName();
    const QByteArray temporaryName = QFile::encodeName(temporary);

    int code = 0;
    zip_t *archive = zip_open(temporaryName.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, code);
        setError(error, QString::fromLocal8Bit(zip_error_strerror(&zerror)) + u": "_s + archivePath);
        zip_error_fini(&zerror);
        return false;
    }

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
    if (::fchmodat(folderFd, entry.constData(), PartFiles::narrowedMode(sourceStat.st_mode), 0) != 0
        || ::renameat(folderFd, entry.constData(), targetFd, entry.constData()) != 0) {
        setError(error, u"cannot rename the archive to "_s + archivePath);
        return false;
    }
    ::fsync(targetFd);
    return true;
}

} // namespace Zip
