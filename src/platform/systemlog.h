#pragma once

#include <QString>

// Problems of the modes that nobody watches: written to standard error and
// to the system log, never shown in a box.
namespace SystemLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);
} // namespace SystemLog
