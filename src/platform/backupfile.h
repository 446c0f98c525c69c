#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

#include <sys/types.h>

// Backup files on disk: pg_dump custom-format archives, plain or wrapped in
// the encrypted form of backupcrypto.h.

// What the header of a custom-format archive says.
struct DumpInfo
{
    QString databaseName;   // the database the archive was made from
    QDateTime created;      // local time of pg_dump's start
    QString serverVersion;  // of the dumped server
    QString dumpVersion;    // of pg_dump
    int archiveVersion = 0; // major*10000 + minor*100 + revision
};

// Whose regular files OpenRegularFile takes.
enum class FileOwner {
    ThisOrServer, // this account's or the PostgreSQL server's account's
    Anyone,
};

// Opens a regular file for reading without ever blocking on a FIFO or a
// device, and without following a link at its name or a link on its path
// that another account controls (see SafeFile::openFolder): -1 and *error,
// naming the path, for anything else, a missing file, or a file of an owner
// not taken.
int OpenRegularFile(const QString &path, QString *error, FileOwner owners = FileOwner::ThisOrServer);

// The OS account that runs the PostgreSQL server, when it runs on this
// computer: the owner of its data folder, noted once connected. Its backups
// are files OpenRegularFile takes.
void NoteServerDataFolder(const QString &dataFolder);
uid_t ServerAccount(); // uid_t(-1) when not known

// Reads the header at the start of an archive; false when the bytes are not
// a custom-format archive (or too few to tell).
bool ParseDumpHeader(const QByteArray &head, DumpInfo *info);

// Reads a backup file of either form as a stream of archive bytes.
class BackupReader
{
public:
    enum class Status { Ok, Unreadable };
    // Why open() failed.
    enum class Problem {
        None,
        CannotOpen, // missing, or not readable by this account
        NotBackup,  // not a backup of this program (or not a file at all)
        Password,   // encrypted: no password or a wrong one
        Damaged,    // a backup of this program, damaged or cut off
    };

    BackupReader();
    ~BackupReader();
    BackupReader(const BackupReader &) = delete;
    BackupReader &operator=(const BackupReader &) = delete;

    // Opens the file and reads as far as the archive's header: an encrypted
    // file needs the password (its key check answers at once), a plain one
    // ignores it. Unreadable with *error for a missing, damaged or foreign
    // file and for a wrong password.
    Status open(const QString &path, const QString &password, QString *error);

    bool encrypted() const;
    bool wrongPassword() const;
    Problem problem() const;
    const DumpInfo &info() const;
    qint64 fileSize() const;
    qint64 position() const;   // bytes of the file consumed so far

    // The next piece of the archive; an empty piece at the end. false when
    // the file turns out damaged or cut off (*error says so).
    bool next(QByteArray *chunk, QString *error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Writes a backup file under a temporary name in the same folder (0600) and
// puts it in place only when it is complete and on disk, so a failed backup
// never leaves a file that looks whole and never destroys an older file of
// the same name.
class BackupWriter
{
public:
    BackupWriter();
    ~BackupWriter();   // removes the temporary file unless committed
    BackupWriter(const BackupWriter &) = delete;
    BackupWriter &operator=(const BackupWriter &) = delete;

    // An empty password writes a plain archive.
    bool create(const QString &finalPath, const QString &password, QString *error);
    QString temporaryPath() const;
    // Archive bytes, sealed in chunks when encrypted.
    bool write(const QByteArray &data, QString *error);
    // Seals the last chunk, syncs, renames over the final path and syncs the folder.
    bool commit(QString *error);
    void discard();
    qint64 size() const;   // bytes in the file after commit

private:
    struct Private;
    std::unique_ptr<Private> d;
};
