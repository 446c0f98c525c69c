/*
 * Decides what the main window may offer and run. Stored rows become rights in the TCurUser,
 * ApplyMenuRights condenses these into a MenuRights, and OpenMenuByTagTool checks a chosen tag
 * against it, so the rights must be loaded first. The other functions stand apart from this path
 * and serve the tools program, the server test and the installation's settings.
 */
#include "base/menurights.h"

#include "platform/persiantext.h"

#include "base/installsettings.h"
#include "platform/pgconnection.h"
#include "base/rightcode.h"

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

void LoadUserRights(const QList<TCentralDm::UserToolRow> &rows, TCurUser &user)
{
    // Clearing first leaves a tool without a row with no rights.
    user.clearRights();
    for (const TCentralDm::UserToolRow &row : rows) {
        if (row.Utl01 != 100 || row.Utl02 != user.UserCode || row.Utl03 < 1
            || row.Utl03 > MainMenu::ToolCount)
            continue;
        // The range test above keeps this index within 0 to 11. A second row for the same tool
        // replaces all four rights.
        auto &group = user.Rights[size_t(row.Utl03 - 1)];
        const auto granted = [&](qint64 stored, RightColumn column) -> quint8 {
            return RightGranted(stored, row.Utl01, row.Utl02, row.Utl03, column) ? 1 : 0;
        };
        group[size_t(Right::View)] = granted(row.Utl05, RightColumn::View);
        group[size_t(Right::Insert)] = granted(row.Utl06, RightColumn::Insert);
        group[size_t(Right::Delete)] = granted(row.Utl07, RightColumn::Delete);
        group[size_t(Right::Edit)] = granted(row.Utl08, RightColumn::Edit);
    }
}

MenuRights ApplyMenuRights(const TCurUser &user, bool profileHasExportTag)
{
    MenuRights rights;
    // Tools 10 to 12 may be enabled here while their menu is hidden; reachable() combines the two.
    for (int tool = 1; tool <= MainMenu::ToolCount; ++tool)
        rights.toolEnabled[size_t(tool - 1)] = user.hasRight(tool, Right::View);
    rights.updateToolsVisible = user.IsAdmin;
    rights.transferDataVisible = profileHasExportTag;
    return rights;
}

int OpenMenuByTagTool(int tag, const MenuRights &rights)
{
    // Tag 11000 gives tool 11, which also needs the update menu visible; tag 2500 gives 0.
    const int tool = MainMenu::toolOfTag(tag);
    return tool != 0 && rights.reachable(tool) ? tool : 0;
}

ToolsProgramCall RunToolsProgramCall(const QString &appPath, int action)
{
    const InstallSettings settings(appPath);
    ToolsProgramCall call;
    call.program = settings.toolsProgram();
    call.arguments = {settings.toolsAccessCode(), QString::number(action)};
    call.workingDirectory = QDir::cleanPath(appPath);
    return call;
}

QString ToolsProgramNotStartedText(const QString &program)
{
    // One arg() call fills all three places, so a "%2" inside the path is not replaced in turn.
    return u"برنامه ابزارها (%1) اجرا نشد. اين برنامه را در پوشه برنامه قرار دهيد، يا مسير آن را در فايل %2 "
           "(بخش [Commands]، كليد %3) تعيين كنيد."_s
        .arg(LeftToRight(program), LeftToRight(InstallSettings::fileName()), LeftToRight(u"ToolsProgram"_s));
}

bool IsServerMachine(const QString &serverNameLine, const QString &hostName)
{
    ServerAddress address;
    // Only the part before the first backslash names the machine: "SRV\DATA" gives "SRV", and
    // "\DATA" gives an empty name, answered false below.
    const qsizetype slash = serverNameLine.indexOf(u'\\');
    address.machine = slash < 0 ? serverNameLine : serverNameLine.left(slash);
    if (address.machine.trimmed().isEmpty())
        return false;
    return address.isThisComputer(hostName);
}

std::optional<int> ReadBackupIconFlag(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(u"SELECT CBbm12 FROM CBbackupMachine WHERE CBbm33 = 1 ORDER BY CBbm01 LIMIT 1"_s)
        || !q.next())
        return std::nullopt;
    // A null flag reads as 0, not as a missing row.
    return q.value(0).toInt();
}

ShownInstallation &CurInstallation()
{
    static ShownInstallation values;
    return values;
}
