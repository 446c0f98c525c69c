#pragma once

#include <QString>
#include <array>

// Rights of one tool, in the order the record keeps them.
enum class Right : int { View = 0, Delete = 1, Edit = 2, Insert = 3 };

// The logged-in user. The login fills everything but Rights; the main window
// loads Rights each time it is shown.
struct TCurUser
{
    qint16 UserCode = 0;
    QString UserName;
    std::array<std::array<quint8, 4>, 12> Rights{}; // tools 1..12, see Right
    QString LoginDate;                               // Persian "YYYY/MM/DD"
    QString ServerLogin;
    QString ServerPassword;
    QString AppPath;                                 // with its trailing "/"
    QString OutPutPath;
    QString ExcelPath;
    bool IsAdmin = false;

    bool hasRight(int tool, Right right) const
    {
        if (tool < 1 || tool > 12)
            return false;
        return Rights[size_t(tool - 1)][size_t(right)] != 0;
    }
    void clearRights() { Rights = {}; }
};

extern TCurUser CurUser;
// The tool whose window is open: users 1, periods 2, protection 3, server connections 9.
extern int CurMenu;

// The rights test of the windows that set CurMenu: false means the action is
// abandoned without a message.
inline bool CurMenuAllows(Right right)
{
    return CurUser.hasRight(CurMenu, right);
}
