#pragma once

#include <QString>
#include <QStringList>

class ProcessRunner;

// The service that starts the resident scheduled-backup instance: a systemd
// user unit "ZOLTA.service" that runs the program with the one argument
// "RUN ZOLTA AUTO BACKUP" when the user's service manager starts (at login,
// or at boot when the user lingers). The launcher exits after starting the
// resident instance, which systemd then follows as the service's process
// (Type=forking). systemctl and loginctl are reached only through the runner.
namespace ServiceUnit {

inline QString unitName() { return QStringLiteral("ZOLTA.service"); }

// The unit's text for a program. The path is quoted for the unit file: "\"
// and "\"" escaped, "%" doubled (unit specifiers) and "$" doubled (variable
// expansion). Empty when the path cannot stand in a unit file (a line break
// or another control character).
QString unitText(const QString &programPath);

// $XDG_CONFIG_HOME/systemd/user (else ~/.config/systemd/user).
QString unitFolder();
QString unitFilePath();

struct Result
{
    bool ok = false;
    QString error;   // what failed, with the command's own message
};

// Writes the unit, reloads the user's manager and enables the unit; with
// startAtBoot also lets the user's manager run without a login (lingering).
// Every command runs through the runner with a time limit.
Result install(ProcessRunner &runner, const QString &programPath, bool startAtBoot);

// What the user can do about a failed install or remove (error as Result
// and the job runner's unit give it), in Persian: the user's service manager
// unreachable, systemctl missing, or a refusal whose detail is in the log.
// Where no service manager answers, runCommand (from commandLine()) is named
// as what does the work without one.
QString failureAdvice(const QString &error, const QString &runCommand = {});

// The command line that starts the program with one argument, each word in
// double quotes, for a message: "/path/varskad" "ZOLTA JOB AGENT".
QString commandLine(const QString &programPath, const QString &argument);

// Disables the unit and removes its file; a unit that is not there is no
// failure. A running resident instance is left alone.
Result remove(ProcessRunner &runner);

} // namespace ServiceUnit
