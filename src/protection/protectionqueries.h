#pragma once

#include "base/rightcode.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The read-only lists of the protection window and the set-based statements
// of its rights tabs, on the central connection. Every value is bound.
namespace Protection {

constexpr int ThisSystem = 100; // this program's own system
constexpr int ThisTool = 3;     // the protection window's tool of system 100

// Menu kinds (Mns03, Utl04).
enum MenuKind : int { EditForms = 1, Reports = 2, Features = 3, SideFeatures = 4 };

struct SystemItem
{
    int Sys01 = 0;
    QString Sys02;
};
struct MenuItem
{
    int Mns02 = 0;
    int Mns03 = 0;
    QString Mns04;
    int Mns13 = 0; // 0 when empty
};
struct PeriodItem
{
    int Dor02 = 0;
    QString Dor03, Dor04, Dor05, Dor06;
};

// SystemsAQ: the installed systems by code. *ok tells a failure from none.
QList<SystemItem> InstalledSystems(QSqlDatabase db, bool *ok = nullptr);
// MenuQuery: the menu items of a system by item number.
QList<MenuItem> SystemMenuItems(QSqlDatabase db, int system, bool *ok = nullptr);
// DorehQuery: the periods of a system by code.
QList<PeriodItem> SystemPeriods(QSqlDatabase db, int system, bool *ok = nullptr);

// The systems whose admitted users see only the editing-forms tab.
bool OnlyEditFormsTab(int system);

// The owning systems (Mns13) whose reports the reports tab of system 360
// lists: the installed systems 101 to 105. Empty: every report is listed.
QList<int> ReportOwnerSystems(QSqlDatabase db, bool *ok = nullptr);
// The menu items a rights tab offers: those of its kind, and for the
// reports of system 360 only those whose owner is in `reportOwners` (all of
// them when it is empty).
QList<MenuItem> TabMenuItems(const QList<MenuItem> &items, int system, int kind, const QList<int> &reportOwners);

// A select-all box: checked when no rights row of its kind of the admission
// holds 0 or nothing in its column. *ok false when the query failed.
bool SelectAllChecked(QSqlDatabase db, int system, int user, RightColumn column, int kind, bool *ok = nullptr);
// Sets the column on every row of the kind of the admission to that row's
// own check value (grant) or to 0. Neither locks nor writes Utl98/Utl99.
bool SetRightForKind(QSqlDatabase db, int system, int user, RightColumn column, int kind, bool grant,
                     QSqlError *error = nullptr);

// The guard of deleting an admission to system 100: another user keeps every
// right on the protection window. Only granted values count. -1 when the
// query failed, else 1 or 0.
int OtherProtectionHolder(QSqlDatabase db, int user, QSqlError *error = nullptr);

} // namespace Protection
