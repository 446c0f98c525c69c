/*
 * Connects the main window's commands to the windows they open. Registration only stores an opener
 * for each command; a window is built when its opener is called, from the parent and messenger in
 * the CommandContext and the shared clock or process runner. The windows built here are locals run
 * with exec(), so each one is destroyed when its opener returns.
 */
#include "app/toolwindows.h"

#include "backup/gui/fmbackup.h"
#include "backup/gui/fmbackupagent.h"
#include "backup/gui/fmbackupauto.h"
#include "backup/gui/fmmanageserver.h"
#include "backup/gui/fmreindex.h"
#include "backup/gui/fmrestore.h"
#include "backup/gui/fmstatus.h"
#include "app/fmabout.h"
#include "app/mainfm.h"
#include "exports/exportnames.h"
#include "exports/gui/transferdatamalifm.h"
#include "exports/gui/transferdatasalafm.h"
#include "periods/gui/newdorehfm.h"
#include "protection/gui/takhsiswindows.h"
#include "protection/gui/userfm.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "users/gui/defuserfm.h"

#include <QCoreApplication>

namespace {

// The windows of the backup family share one constructor.
template<typename Window>
void OpenBackupWindow(const CommandContext &context)
{
    // Window must accept exactly these four arguments in this order; a window with another
    // constructor needs an opener of its own, as the transfer windows have.
    Window window(context.mainWindow, *context.messenger, SystemClock::instance(),
                  SystemProcessRunner::instance());
    window.exec();
}

} // namespace

// The resident start calls this before ConnectUnattended has created CentralDm, so code here may
// use the connection only inside an opener, which runs later.
void RegisterToolWindows(TMainFm &mainWindow)
{
    mainWindow.setWindowOpener(MainCommand::DefUser, [](const CommandContext &context) {
        ShowDefUserFm(context.mainWindow, *context.messenger, SystemProcessRunner::instance());
    });
    mainWindow.setWindowOpener(MainCommand::NewDoreh, [](const CommandContext &context) {
        TNewDorehFm window(*context.messenger, SystemProcessRunner::instance(), context.mainWindow);
        window.exec();
    });
    RegisterAssignmentWindows();
    mainWindow.setWindowOpener(MainCommand::Hefazat, [](const CommandContext &context) {
        ShowUserFm(context.mainWindow, *context.messenger, SystemProcessRunner::instance(), context.fromToolButton);
    });
    mainWindow.setWindowOpener(MainCommand::Backup, &OpenBackupWindow<TFmBackup>);
    mainWindow.setWindowOpener(MainCommand::Restore, &OpenBackupWindow<TFmRestore>);
    mainWindow.setWindowOpener(MainCommand::Reindex, &OpenBackupWindow<TFmReindex>);
    mainWindow.setWindowOpener(MainCommand::BackupAgent, &OpenBackupWindow<TFmBackupAgent>);
    mainWindow.setWindowOpener(MainCommand::ManageServer, &OpenBackupWindow<TFmManageServer>);
    mainWindow.setWindowOpener(MainCommand::TransferDataMali, [](const CommandContext &context) {
        TFmTransferDataMali window(*context.messenger, SystemClock::instance(), context.mainWindow);
        window.exec();
    });
    mainWindow.setWindowOpener(MainCommand::TransferDataSala, [](const CommandContext &context) {
        TFmTransferDataSala window(*context.messenger, SystemClock::instance(), context.mainWindow);
        window.exec();
    });
    // Hands over the function itself, not a result, so the rule is evaluated whenever the main
    // window calls it.
    mainWindow.setExportProfileRule(&ExportProfiles::HasTag);
    mainWindow.setWindowOpener(MainCommand::BackupAuto, [](const CommandContext &context) {
        // The window takes a reference, so a null CentralDm must be caught before it is
        // dereferenced; the command then does nothing and shows no message.
        if (!CentralDm)
            return;
        TFmBackupAuto window(*CentralDm, *context.messenger, SystemProcessRunner::instance(),
                             QCoreApplication::applicationFilePath(), context.mainWindow);
        window.exec();
    });
    mainWindow.setWindowOpener(MainCommand::Status, [](const CommandContext &context) {
        // Tested at each opening, not at registration, because CentralDm can be created in
        // between.
        if (!CentralDm)
            return;
        TFMStatus window(*CentralDm, *context.messenger, context.mainWindow);
        window.exec();
    });
    mainWindow.setWindowOpener(MainCommand::About, [](const CommandContext &context) {
        // AppPath is read when the window opens: the connection set-up may fill it only after this
        // opener was registered.
        TFmAbout about(*context.messenger, InstallSettings(CurUser.AppPath), context.mainWindow);
        about.exec();
    });
}
