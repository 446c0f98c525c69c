#pragma once

#include <QString>

// Copies a file into a folder under its own name (or the given one). The copy
// is written under a temporary name in that folder and renamed at the end,
// replacing a file of that name, so a reader never sees half a file and a
// failed copy leaves the old file as it was.
bool CopyFileInto(const QString &sourcePath, const QString &folder, QString *error = nullptr,
                  const QString &targetName = {});
