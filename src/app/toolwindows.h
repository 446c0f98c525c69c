#pragma once

#include <functional>

class Messenger;
class QWidget;
class TMainFm;

// The commands of the main window that open a window. Each window's issue
// plugs its window in by adding one line to RegisterToolWindows(); a command
// without a window yet stays in the menu, governed by rights, and does nothing.
enum class MainCommand {
    DefUser = 1,       // TDefUserFm
    NewDoreh = 2,      // TNewDorehFm
    Hefazat = 3,       // TUserFm
    Backup = 4,        // TFmBackup
    Restore = 5,       // TFmRestore
    Reindex = 6,       // TFmReindex
    BackupAgent = 7,   // TFmBackupAgent (after the server-machine test)
    BackupAuto = 8,    // TFmBackupAuto (after the server-machine test; the schedule is re-read after it)
    ManageServer = 9,  // TFmManageServer
    TransferDataMali = 101, // TFmTransferDataMali
    TransferDataSala = 102, // TFmTransferDataSala
    Status = 103,           // TFMStatus, from the notification-area menu
    About = 104,            // TFmAbout
};

struct CommandContext
{
    TMainFm *mainWindow = nullptr; // the owner of the window (not for 7, 8 and Status)
    Messenger *messenger = nullptr;
    bool fromToolButton = false;   // tool 3: select the page "فرمهاي ويرايش " first
};

// Creates the window, shows it modally and frees it; returns when it closed.
using WindowOpener = std::function<void(const CommandContext &)>;

// The program's windows, registered on the main window at start-up.
void RegisterToolWindows(TMainFm &mainWindow);
