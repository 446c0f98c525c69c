#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// Files the program writes for the user (texts, reports, error files,
// settings, unit files), written the one safe way: the folder opened without
// following a link in its place, the bytes put under a hidden part name of
// its own (see partfiles.h) with every write checked, synced, and renamed
// over the final name, so that a link there is replaced and never written
// through, a reader never sees half a file and a full disk is a reported
// failure that leaves the older file as it was.
namespace SafeFile {

// Opens folder for writing into, walking its path from "/" one component
// at a time. A symbolic link on the way is followed only when no one but
// root and this account could have put it there: owned by one of them, in a
// folder of one of them that group and others cannot write (or may write
// only under the sticky bit). -1 and *error (naming the path) when a
// component is missing, not a folder, or a link of anyone else.
int openFolder(const QString &folder, QString *error);

// The folder that holds path, opened as openFolder does, and the name of
// path in it. -1 and *error as openFolder, or when path names no entry.
int openParent(const QString &path, QByteArray *name, QString *error);

// Makes folder and its missing parents (as QDir::mkpath does), walked as
// openFolder walks; false and *error when it cannot.
bool makeFolders(const QString &folder, QString *error);

// Removes the file at path through its parent, opened as openParent opens
// it. A missing file counts as removed.
bool removeFile(const QString &path, QString *error);

class Writer
{
public:
    Writer();
    ~Writer(); // discards what was not committed
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // mode: of the final file (0600 unless the file is meant to be shared).
    bool open(const QString &path, mode_t mode = 0600);
    bool write(QByteArrayView bytes);
    // Syncs the file, renames it over the final name and syncs the folder.
    bool commit();
    void discard();
    // Why the last call failed: the path and what the system said.
    QString errorString() const { return m_error; }
    // The system's error number of the last failure (0 when none).
    int errorNumber() const { return m_errno; }

private:
    bool fail(int error);

    int m_dirFd = -1;
    int m_fd = -1;
    mode_t m_mode = 0600;
    QString m_path;
    QByteArray m_partName;
    QByteArray m_finalName;
    QString m_error;
    int m_errno = 0;
};

// The whole file at once; false and *error when it was not written (the
// older file, if any, stays).
bool writeFile(const QString &path, QByteArrayView bytes, QString *error, mode_t mode = 0600);

} // namespace SafeFile
