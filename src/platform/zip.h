#pragma once

#include <QString>

// Zip archives through libzip.
namespace Zip {

// Writes archivePath afresh: a standard zip archive that holds the one file
// under its bare name, with the archive comment. It is written into a part
// file of this account (mode 0600 until it is whole, then the file's mode,
// narrowed) through its descriptor alone and put in place at the end, so an
// old archive of that name is replaced (never added to) and a reader never
// sees half an archive. On failure nothing is left behind and *error says
// why. With archiveFd, the archive written is handed over open for reading
// (the caller closes it), so that its copies never read it by its name.
bool ZipSingleFile(const QString &filePath, const QString &archivePath, const QString &comment,
                   QString *error = nullptr, int *archiveFd = nullptr);

// The name of an archive beside a file: its last extension replaced by the
// given one (".Zip" for the Agent jobs, ".zip" for the scheduled backup).
QString ArchiveNameFor(const QString &filePath, const QString &extension);

} // namespace Zip
