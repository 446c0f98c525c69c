#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The carry-over lists: which tables a new period takes over from an earlier
// one, in which order, under which guards, and which columns are reset after
// them. The carry-over engine (carryover.h) walks these steps; nothing here
// touches a database.
namespace CarryOverLists {

enum class Action : quint8 {
    Copy,    // carry each table of `tables`, in order, with `copy`
    Reset,   // set `zeroColumns` to 0 and `startColumns` to the start date in table `tables[0]`
    SetFlag, // raise `flag` for the rest of the run
    Advance, // one step of the gauge
};

enum class CopyKind : quint8 {
    Plain,        // CopyTableData
    Identity,     // CopyFactormenuPrints: the identity key keeps its values
    Distribution, // CopyCurrentDistributionData: filtered by date or by header
};

// Raised by one block so that a later block does not carry its tables again.
enum class Flag : quint8 { None, Bank, Personnel };

struct Step
{
    Action action = Action::Advance;
    // Guards, all of which must hold. Advance steps have none: a guarded
    // block advances the gauge whether it ran or not.
    int system = 0;           // a Systems row with this Sys01 (0: none)
    int profile = 0;          // the installation's CustomerProfile (0: none)
    Flag unless = Flag::None; // runs only while this flag is down
    CopyKind copy = CopyKind::Plain;
    Flag flag = Flag::None;   // SetFlag
    QStringList tables;
    QStringList zeroColumns;
    QStringList startColumns;
};

// The steps of a system's carry-over (101, 201, 301, 310) in their order;
// empty for any other system, which carries nothing.
const QList<Step> &Steps(int system);

// The steps that run, in order, when SysQuery holds the Systems codes
// `systems` (only a row's presence counts) under `customerProfile`. A pure
// function of its arguments.
QList<const Step *> Walk(int system, const QList<int> &systems, int customerProfile);

// The tables the walked steps carry, in order.
QStringList CarriedTables(const QList<const Step *> &walk);

// Which rows a filtered copy (CopyKind::Distribution) takes from the old
// table, aliased s: `from` joins it, `where` and `tail` restrict it. In the
// texts {Name} is a column, {new T} a table of the new database, {old T} one
// of the old database, and :start the new period's start date "YYYY/MM/DD"
// (text order is date order).
struct Filter
{
    QString table;
    QString from;
    QString where;
    QString tail;
};

// The filter of a distribution table, by its exact name; nullptr for a table
// that is carried whole.
const Filter *DistributionFilter(const QString &table);

// The label of the progress window while a table is carried.
QString TableLabel(const QString &table);

} // namespace CarryOverLists
