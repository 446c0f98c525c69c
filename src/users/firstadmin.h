#pragma once

#include <QSqlDatabase>
#include <QString>

// The first administrator: when nobody is admitted to this program (system
// 100) yet, one user is admitted with every right on the users and the
// protection tools (menu items 1 and 3), from where he grants the rest.
enum class FirstAdminResult {
    Granted,
    AlreadyAdmitted, // someone was admitted meanwhile; nothing written
    Failed,          // nothing written; *error says why
};

// GrantFirstAdmin: one transaction that locks UserSys against other writers,
// checks again that nobody is admitted to system 100, writes the admission
// and the rights rows, and fails (rolled back) when no rights row could be
// written, so a failure never locks everybody out and two first logins at
// once cannot both be granted. byUser and byDate fill the 98 and 99 columns.
FirstAdminResult GrantFirstAdmin(QSqlDatabase db, int userCode, int byUser, const QString &byDate,
                                 QString *error = nullptr);
