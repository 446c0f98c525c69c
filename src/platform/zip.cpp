#include "platform/zip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/backupfile.h"
#include "platform/partfiles.h"

#include <QScopeGuard>

#include <cstdio>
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

    // The source's mode, read without ever blocking on something that is
    // not a regular file.
    QString why;
    const int sourceFd = OpenRegularFile(filePath, &why);
    struct stat sourceStat{};
    if (sourceFd < 0 || ::fstat(sourceFd, &sourceStat) != 0) {
        if (sourceFd >= 0)
            ::close(sourceFd);
        setError(error, why);
        return false;
    }
    ::close(sourceFd);

    // libzip writes the archive with the process's default mode: it is made
    // inside a private folder, narrowed to the source's mode and only then
    // moved into place, so it is never more readable than the file.
    const QFileInfo target(archivePath);
    PartFiles::removeStale(target.absolutePath());
    QString privateFolder;
    const int folderFd = PartFiles::create(target.absolutePath(), target.fileName(), true, &privateFolder, &why);
    if (folderFd < 0) {
        setError(error, why);
        return false;
    }
    const auto removeFolder = qScopeGuard([&] {
        QDir(privateFolder).removeRecursively();
        ::close(folderFd);
    });
    const QString temporary = QDir(privateFolder).filePath(target.fileName());
    const QByteArray temporaryName = QFile::encodeName(temporary);

    int code = 0;
    zip_t *archive = zip_open(temporaryName.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, code);
        setError(error, QString::fromLocal8Bit(zip_error_strerror(&zerror)) + u": "_s + temporary);
        zip_error_fini(&zerror);
        return false;
    }

    const QByteArray sourceName = QFile::encodeName(source.absoluteFilePath());
    const QByteArray entryName = source.fileName().toUtf8();
    const QByteArray commentBytes = comment.toUtf8();
    bool ok = true;
    QString failure;
    // Length 0 means "to the end of the file" in libzip 1.7.
    zip_source_t *data = zip_source_file(archive, sourceName.constData(), 0, 0);
    if (!data) {
        ok = false;
        failure = libzipError(archive);
    } else if (zip_file_add(archive, entryName.constData(), data, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(data);
        ok = false;
        failure = libzipError(archive);
    } else if (zip_set_archive_comment(archive, commentBytes.constData(),
                                       zip_uint16_t(commentBytes.size()))
               < 0) {
        ok = false;
        failure = libzipError(archive);
    }
    // zip_close reads the file and writes the archive; its failure is the
    // failure of the whole zip (a file that vanished, a full disk).
    if (ok && zip_close(archive) < 0) {
        ok = false;
        failure = libzipError(archive);
    }
    if (!ok) {
        zip_discard(archive);
        QFile::remove(temporary);
        setError(error, failure);
        return false;
    }
    if (::chmod(temporaryName.constData(), PartFiles::narrowedMode(sourceStat.st_mode)) != 0
        || std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temporary);
        setError(error, u"cannot rename the archive to "_s + archivePath);
        return false;
    }
    return true;
}

} // namespace Zip
