#pragma once

#include <QString>

// Copies a file into a folder under its own name (or the given one). The copy
// is written under a temporary name in that folder, 0600 until it is whole,
// and put in place at the end, replacing a file or a link of that name (a
// link is never followed), so a reader never sees half a file and a failed
// copy leaves the old file as it was. It succeeds only when the name then
// holds this account's copy, or the file itself.
bool CopyFileInto(const QString &sourcePath, const QString &folder, QString *error = nullptr,
                  const QString &targetName = {});

// The same for a file already open for reading (sourcePath names it in
// messages and gives the copy its name): read from its start, never
// through its name again.
bool CopyFileInto(int sourceFd, const QString &sourcePath, const QString &folder, QString *error = nullptr,
                  const QString &targetName = {});
