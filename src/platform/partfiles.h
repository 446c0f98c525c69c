#pragma once

#include <QString>

#include <sys/types.h>

// The temporary files and folders that writers of backups, archives and
// copies keep beside their target until it is complete: hidden names
// ".<target>.varskad-<random>.part", held under an advisory lock while the writer
// lives, so that a later run can tell a killed writer's leftovers from work
// in progress.
namespace PartFiles {

// Creates and locks folder/.<name>.<random>.part, mode 0600 (a folder of its
// own, 0700, when asFolder), in folder opened as SafeFile::openFolder opens
// it. Returns the open descriptor (of a file, for reading and writing; keep
// it open while writing: it holds the lock), checked to be this account's
// and nobody else's to open, and *path; -1 and *error on failure. With
// folderFd, the opened folder is handed over too (the caller closes it):
// renames and removals of the part go through it, so that a folder swapped
// meanwhile for a link changes nothing. The folder is recorded first (see
// removeStaleInRecordedFolders).
int create(const QString &folder, const QString &name, bool asFolder, QString *path, QString *error,
           int *folderFd = nullptr);

// Puts the part partName, open as fd, in place of finalPath's name in the
// folder open as dirFd (a link there is replaced, never followed) and makes
// sure that name then holds that very file. In a folder others can write,
// the part's name can be given to something else at any time: the file is
// then linked under a fresh name of its own through its descriptor, and a
// round whose rename moved something else is done again; the folder is
// synced at the end. false and *error (naming the folder) when the file
// cannot be put in place; *errorNumber is the system's error, EAGAIN for
// someone else's renames.
bool moveIntoPlace(int dirFd, int fd, const QByteArray &partName, const QString &finalPath, QString *error,
                   int *errorNumber = nullptr);

// Removes the part folder made by create (path, open as folderFd, in the
// folder open as parentFd) and the files in it, never following a link:
// through the descriptors, so a name swapped meanwhile for a link to
// another folder leaves that folder alone.
void removeFolder(int folderFd, int parentFd, const QString &path);

// Removes from folder the leftovers of writers that are gone: only names of
// the pattern above, owned by this user, not locked. Returns how many.
int removeStale(const QString &folder);

// The list of folders where this user's writers made parts:
// $XDG_STATE_HOME/varskad/part-folders (else ~/.local/state/...), private.
QString registryPath();

// At the program's start: removes what killed writers left in every
// recorded folder, even one that is never written again, and forgets the
// folders where no part is left. Returns how many leftovers went. Never
// waits: while another process sweeps or records a folder it does nothing
// (that sweep, or the next start's, does the work).
int removeStaleInRecordedFolders();

// The mode for a copy or an archive of a file of sourceMode: never more
// open than the source, nor than new files of this process.
mode_t narrowedMode(mode_t sourceMode);

} // namespace PartFiles
