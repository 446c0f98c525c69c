#pragma once

#include "base/centraldm.h"
#include "base/curuser.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class Messenger;

// What the main window decides, apart from its widgets.
namespace MainMenu {

constexpr int ToolCount = 12;
constexpr int UpdateToolsFirst = 10; // tools 10 to 12 sit under UpdateToolsMenu

// Tag of a tool's menu item.
constexpr int tagOf(int tool) { return tool * 1000; }
// The tool of a tag; 0 for a tag that names no tool (0, 1500, 13000 ...).
constexpr int toolOfTag(int tag)
{
    return tag > 0 && tag % 1000 == 0 && tag / 1000 <= ToolCount ? tag / 1000 : 0;
}

} // namespace MainMenu

// LoadUserRights: all twelve groups cleared, then each row of system 100 and
// tool 1..12 sets the rights whose column equals the row's own check value.
// Rows of other menu items, and copied or foreign values, grant nothing.
void LoadUserRights(const QList<TCentralDm::UserToolRow> &rows, TCurUser &user);

// ApplyMenuRights: which commands the window offers.
struct MenuRights
{
    std::array<bool, MainMenu::ToolCount> toolEnabled{}; // by the view right
    bool updateToolsVisible = false;                    // administrators only
    bool transferDataVisible = false;                   // a profile with an export tag

    bool enabled(int tool) const
    {
        return tool >= 1 && tool <= MainMenu::ToolCount && toolEnabled[size_t(tool - 1)];
    }
    // The tool may run from a menu: enabled, and every menu above it shown.
    bool reachable(int tool) const
    {
        return enabled(tool) && (tool < MainMenu::UpdateToolsFirst || updateToolsVisible);
    }
};
MenuRights ApplyMenuRights(const TCurUser &user, bool profileHasExportTag);

// OpenMenuByTag: the tool to run, or 0 when the message of refusal is due
// (a tag that names no tool, or one the user may not run).
int OpenMenuByTagTool(int tag, const MenuRights &rights);

// The tools program's start: program path and argument list (access code,
// then the action number), never through a shell.
struct ToolsProgramCall
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
};
ToolsProgramCall RunToolsProgramCall(const QString &appPath, int action);
// The message when the tools program did not start: which program, and where
// to put it or name another.
QString ToolsProgramNotStartedText(const QString &program);

// The server-machine test of the commands that run only on the server (and of
// the scheduled backup): ".", "localhost", a loopback address and a socket
// folder are this computer; other names are compared with this computer's
// host name by their first label, ignoring case and blanks around them.
bool IsServerMachine(const QString &serverNameLine, const QString &hostName);

// The notification-icon flag (CBbm12) of the scheduled backup's settings
// row; nothing when there is no such row or it cannot be read.
std::optional<int> ReadBackupIconFlag(QSqlDatabase db);

// The installation values the main window reads anew each time it is shown;
// the other windows use these.
struct ShownInstallation
{
    int CustomerProfile = 0;
    bool DecimalAmounts = false;
    bool BackupWithPassword = false;
};
ShownInstallation &CurInstallation();
