#pragma once

#include <QString>
#include <QStringList>

// The command line, taken apart before any application object exists: the
// mode decides whether the program may open windows at all.
struct StartOptions
{
    enum class Mode {
        Interactive,   // no argument: splash, login, main window
        SilentLogin,   // four arguments: login id, password, menu tag, close flag
        ZipFile,       // "Zip_File" file code flag: zip and copy, no window
        RunAutoBackup, // "RUN ZOLTA AUTO BACKUP": start the resident instance and end
        AutoBackup,    // "ZOLTA AUTO BACKUP": resident scheduled-backup instance
        JobAgent,      // "ZOLTA JOB AGENT": the server backup jobs' runner, no window
        Unknown,       // any other count: end at once without a message
    };

    Mode mode = Mode::Interactive;
    // The single-instance rule refuses only these starts when another holds
    // the lock: no argument, or four whose first is not "Zip_File".
    bool interactiveForLock = true;

    // "Zip_File"
    QString zipFile;
    int agentCode = 0;
    bool zipFirst = false;

    // Silent login. The password is kept only here: it is never logged.
    QString loginId;
    QString password;
    int menuTag = 0;
    bool closeAfterMenu = false;

    bool needsWindows() const
    {
        return mode == Mode::Interactive || mode == Mode::SilentLogin || mode == Mode::AutoBackup;
    }
};

// Arguments without the program's own name. Each one the modes read is
// trimmed; mode words are compared exactly.
StartOptions ParseStartOptions(const QStringList &arguments);

// Mode words of the command line.
namespace ModeWord {
inline QString zipFile() { return QStringLiteral("Zip_File"); }
inline QString runAutoBackup() { return QStringLiteral("RUN ZOLTA AUTO BACKUP"); }
inline QString autoBackup() { return QStringLiteral("ZOLTA AUTO BACKUP"); }
inline QString jobAgent() { return QStringLiteral("ZOLTA JOB AGENT"); }
} // namespace ModeWord
