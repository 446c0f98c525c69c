#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>

#include <optional>

// One row of CBbackupMachine: the scheduled backup's task row (CBbm33 = 1)
// or the row of a server backup job (CBbm33 = 0). A column that a row fills
// only under a condition is empty (nullopt, NULL in the table) otherwise.
struct BackupMachineRow
{
    int CBbm01 = 0;          // key
    QString CBbm02;          // name
    QString CBbm03;          // description
    QString CBbm04;          // job: its folders, one per line
    int CBbm05 = 0;          // kind of backup
    int CBbm06 = 0;          // delete old backups
    std::optional<int> CBbm07, CBbm08;  // their age and its unit (0 days, 1 weeks, 2 months)
    QString CBbm09;          // extension of the backup files, without the dot
    int CBbm10 = 0;          // a subfolder per database
    QString CBbm11;          // schedule name
    int CBbm12 = 0;          // schedule enabled
    int CBbm13 = 0;          // frequency: 0 daily, 1 weekly, 2 monthly
    std::optional<int> CBbm14;  // every N days, weeks or months
    std::optional<int> CBbm15;  // weekday mask (Sunday 1 ... Saturday 64)
    std::optional<int> CBbm16;  // day of the month
    QString CBbm17, CBbm18;  // start and end time "HH:MM:SS"
    QString CBbm19, CBbm20;  // start and end date, Persian "YYYY/MM/DD"
    int CBbm21 = 0;          // repeat during the day
    std::optional<int> CBbm22, CBbm23;  // repeat count and unit (0 minutes, 1 hours)
    QString CBbm24;          // error file path
    int CBbm25 = 0;          // delete old error files
    std::optional<int> CBbm26, CBbm27;  // their age and unit
    QString CBbm28;          // e-mail address
    int CBbm29 = 0;          // e-mail level
    QString CBbm30;          // computer of the network messages
    int CBbm31 = 0;          // network-message level (task row: the users of NetSend)
    QString CBbm32;          // job: its database
    int CBbm33 = 1;          // 1 task row, 0 job row
    int CBbm34 = 0;          // compress into a zip archive

    // Fixed-width texts come back without the blanks that pad them.
    static BackupMachineRow fromRecord(const QSqlRecord &record);
};

// The notice levels of e-mail, one computer and the listed users.
namespace NoticeLevel {
inline constexpr int Never = 0;
inline constexpr int OnSuccess = 1;
inline constexpr int OnFailure = 2;
inline constexpr int Always = 3;
inline bool onSuccess(int level) { return level == OnSuccess || level == Always; }
inline bool onFailure(int level) { return level == OnFailure || level == Always; }
} // namespace NoticeLevel

// Weekday bits of CBbm15.
namespace WeekdayBit {
inline constexpr int Sunday = 1;
inline constexpr int Monday = 2;
inline constexpr int Tuesday = 4;
inline constexpr int Wednesday = 8;
inline constexpr int Thursday = 16;
inline constexpr int Friday = 32;
inline constexpr int Saturday = 64;
// The bit of a day of the week as Qt numbers it (1 Monday ... 7 Sunday).
int ofDayOfWeek(int qtDayOfWeek);
} // namespace WeekdayBit

// What the schedule dialog edits (CBbm11 to CBbm23).
struct TimerValues
{
    QString name;
    bool enabled = false;
    int frequency = 0;       // 0 daily, 1 weekly, 2 monthly
    int dailyEvery = 1;      // 1 to 31
    int weeklyEvery = 1;     // 1 to 48
    int weekMask = 0;
    int monthDay = 1;        // 1 to 31
    int monthlyEvery = 1;    // 1 to 48
    QString timeBegin = QStringLiteral("08:00:00");
    QString timeEnd = QStringLiteral("23:59:59");
    QString dateBegin;
    QString dateEnd;
    bool repeat = false;
    int repeatCount = 1;
    int repeatUnit = 0;      // 0 minutes, 1 hours

    // Into the row's columns CBbm11 to CBbm23, the frequency's own count
    // in CBbm14 and only its own day columns filled.
    void writeTo(BackupMachineRow &row) const;
    // From a stored row: the page follows the stored values (a weekday mask
    // means weekly, else a day of the month monthly, else daily).
    static TimerValues readFrom(const BackupMachineRow &row);
    // Why a window must not save this schedule (the Persian message), or
    // empty: a schedule with neither name nor start time, an enabled one
    // without a start time (it would never run), a start time that is not one,
    // and enabled ones that would never run: weekly with no weekday, or every
    // 2 or more days, weeks or months with no start date.
    QString refusal() const;
};

// What the error-file dialog edits (CBbm24 to CBbm27).
struct ErrFileValues
{
    QString path;
    bool deleteOld = false;
    int age = 1;             // 1 to 365
    int unit = 0;            // 0 days, 1 weeks, 2 months

    void writeTo(BackupMachineRow &row) const;
    static ErrFileValues readFrom(const BackupMachineRow &row);
};

namespace BackupMachine {

// The task row (CBbm33 = 1); nullopt when there is none or the read failed
// (*error tells them apart).
std::optional<BackupMachineRow> readTaskRow(const QSqlDatabase &db, QSqlError *error = nullptr);

// Inserts the row with the key max(CBbm01) + 1, which it stores in row.CBbm01.
// Runs inside the caller's transaction when one is open.
bool insertRow(const QSqlDatabase &db, BackupMachineRow &row, QSqlError *error = nullptr);

// The list of saved rows of one kind (CBbm33 = rowKind) for the list dialog:
// CBbm01 to CBbm32, CBbm34 and EXIST, which is the name of the server job of
// the same name, or "0" when there is none.
QString listQueryText(const QSqlDatabase &db);

} // namespace BackupMachine
