#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

// One row of Doreh, the periods of the systems.
struct DorehRow
{
    int Dor01 = 0;      // system
    int Dor02 = 0;      // period code
    QString Dor03;      // name
    QString Dor04;      // start date "YYYY/MM/DD"
    QString Dor05;      // end date
    QString Dor06;      // database name
    QString Dor07;      // database folder, as the server sees it
    int Dor08 = 0;      // source period of the carry-over
    int Dor09 = 0;      // carried over
    QString Dor10;      // backup folder
    QString Dor11;      // scan folder
    int Dor12 = 0;      // read-only
    int Dor13 = 0;
    QString Dor15, Dor16, Dor17, Dor18; // read, never set here
    int Dor19 = 0;      // decimal amounts
    int Dor20 = 0;      // currency 0..10
    int Dor98 = 0;
    QString Dor99;

    static DorehRow fromRecord(const QSqlRecord &record);
};

// The families that share one database per period.
namespace DorehFamily {
enum Kind { None, Financial, Secretariat };

// The family a chosen system is treated as: 101..199 financial, 201..210
// secretariat.
Kind of(int system);
// The condition on Dor01 (or Sys01) that selects the sibling systems of a
// family, without the head: 102..199 and 360, or 202..209. Empty for None.
QString siblingCondition(Kind kind, const QString &column);
// The condition on Dor01 whose largest Dor02 gives a new code: the family
// range from the chosen system (the Part's ranges), else the system alone.
// Binds nothing; the system is a number.
QString codeRangeCondition(int system);
} // namespace DorehFamily

// Sys06 + the last two digits of the start year + "_" + the code: Acc92_4.
QString PeriodDatabaseName(const QString &sys06, const QString &startDate, int code);

// The currency texts of Dor20 (1..10); code 0 and unknown codes show "".
QString CurrencyText(int code);
// The code of a text; `current` when the text names no currency.
int CurrencyCode(const QString &text, int current);
QStringList CurrencyTexts();

// The checks of a save, in their order. `field` names the control that
// takes the focus (empty when none).
struct SaveCheck
{
    bool ok = true;
    QString message;
    QString field;
};

struct SaveCheckInput
{
    bool inserting = false;
    bool decimalAmounts = false;
    // Inserting under DecimalAmounts with a source period chosen: the
    // source period's Dor19 (asked only then; -1 when there is no such row).
    std::function<int(int sourceCode)> sourceDor19;
    // Inserting: whether the server has a database of that name (asked only
    // when the earlier checks passed).
    std::function<bool(const QString &name)> databaseExists;
};

// Runs the checks on row; Dor08 must already hold the chosen source period.
SaveCheck CheckDorehSave(const DorehRow &row, const SaveCheckInput &input);

// A row of Systems as subsystem 3 reads it.
struct SystemRow
{
    int Sys01 = 0;
    QString Sys02;
    int Sys03 = 0;
    QString Sys05;
    QString Sys06;
};

// SystemsAQ: the systems that own period databases (Sys04 = 1), by code.
QList<SystemRow> ReadPeriodSystems(QSqlDatabase db, bool *ok = nullptr);
// SysQuery: every system.
QList<SystemRow> ReadAllSystems(QSqlDatabase db, bool *ok = nullptr);

// OldDorehQuery: the source periods of a carry-over, by code.
struct SourcePeriod
{
    int Dor02 = 0;
    QString Dor03;
    QString Dor06;
};
QList<SourcePeriod> ReadSourcePeriods(QSqlDatabase db, int system, bool *ok = nullptr);
