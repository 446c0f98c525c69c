#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The rights copy: adds, in one statement, rights rows of UserTool for one
// admission (a user in a system). Without a source user it grants every
// menu item of the chosen kinds with all four rights; with one it copies
// the source user's rows of those kinds in the same system, each right
// granted exactly when the source holds it validly. Rows the user already
// holds are never changed.
namespace Protection {

struct RightsCopyRequest
{
    int system = 0;
    int user = 0;
    QList<int> kinds;   // menu kinds 1 to 4; none: nothing is written
    int sourceUser = 0; // 0: grant
    int writer = 0;     // Utl98
    QString writeDate;  // Utl99
};

// False and *error when the server refused the statement (nothing added).
// *added (optional) receives the number of rows added.
bool RunRightsCopy(QSqlDatabase db, const RightsCopyRequest &request, QSqlError *error = nullptr,
                   int *added = nullptr);

} // namespace Protection
