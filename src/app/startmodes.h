#pragma once

#include "app/startoptions.h"

#include <QString>

class Messenger;
class ProcessRunner;

// The program's folder with its trailing "/": where "ServerName.txt",
// "Login.cfg" and "Config.cfg" are read.
QString ProgramFolder();

// The set-up of the modes without a login: CurUser.AppPath, the server login
// of "Login.cfg", the folders of "Config.cfg", creates CentralDm when needed,
// connects and runs sql_config(). Problems go through the messenger; false
// when there is no connection.
bool ConnectWithoutLogin(const QString &appPath, Messenger &messenger);
// The same for an unattended instance: nothing is shown (a server that is not
// up yet is logged once, and waited for by whoever polls it); `windows` is for
// the windows the user opens later.
bool ConnectUnattended(const QString &appPath, Messenger &windows);

// "Zip_File": zips the file (when asked) into "<name>.Zip" beside it and
// copies the archive, or the file itself, into every existing folder listed
// in CBbackupAgentFiles for the code. The archive is made first, without the
// server; the list then waits, across restarts, for a server that is only
// down. Returns an ExitCode: Ok, NoInput, ConfigError (at once, and with its
// cause: ServerName.txt or Login.cfg missing or unreadable, or the login
// refused by the server; the archive is made, the copies are skipped) or
// Failed (the zip, the list or at least one copy failed; the other copies are
// still made). Problems are reported through messenger.
int RunZipFileMode(const StartOptions &options, const QString &appPath, Messenger &messenger);

// "RUN ZOLTA AUTO BACKUP": starts programPath again, detached, with the one
// argument "ZOLTA AUTO BACKUP". Returns an ExitCode (Ok or Failed).
int RelaunchResident(const QString &programPath, const QString &appPath, ProcessRunner &runner,
                     Messenger &messenger);
