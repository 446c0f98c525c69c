#pragma once

#include <QString>

class ProcessRunner;

// The systemd user unit that keeps the program's job runner going: it runs
// the program with the one argument "ZOLTA JOB AGENT", restarts it after a
// failure, and starts with the user's session (or at boot when the account
// lingers).
namespace JobAgentUnit {

inline QString unitName() { return QStringLiteral("varskad-jobs.service"); }

// The unit file's text for the program at programPath; empty when the path
// holds a control character.
QString unitText(const QString &programPath);

// $XDG_CONFIG_HOME/systemd/user/varskad-jobs.service (~/.config when unset).
QString unitPath();

// Writes the unit file when its text differs, then reloads the user manager
// and enables and starts the unit, through the runner. False and *error
// (what failed, for a message) otherwise.
bool install(const QString &programPath, ProcessRunner &runner, QString *error = nullptr);

} // namespace JobAgentUnit
