#pragma once

#include <QString>

// Why a file or folder at the path could not be written, in Persian, for the
// system error number: the folder does not exist, it cannot be written, it is
// read-only, the disk is full; any other error keeps the system's own text.
// The path stands isolated left to right, never first.
QString WriteFailureText(int error, const QString &path);

// The same, when the path names a file: a missing or unwritable folder is
// the folder the file goes into.
QString FileWriteFailureText(int error, const QString &file);

// Only the cause, for a message that names the file already.
QString WriteCauseText(int error);
