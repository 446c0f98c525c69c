#pragma once

#include "platform/pgconnection.h"

#include <QString>

#include <optional>

class Clock;

// STRMakeJOB: creates (or replaces, by name) a server backup job in schema
// msdb of CentralDB: the job, its two steps and its schedule, which the
// program's job runner carries out.
//
// The steps are structured data from a fixed set, never a command line:
// step 1 is a full backup of @DataBaseName, step 2 the program's own
// "Zip_File" start. What the backup step needs beyond the parameters (its
// folders, extension, clean-up, report file, zip flag and copy code) is taken
// from the job's settings row of the same name (CBbackupMachine, CBbm33 = 0),
// which the job window saves just before. @Command and @Command2 are kept as
// the steps' texts for the record only.
struct StrMakeJobParams
{
    QString Name;             // @Name nvarchar(30)
    QString Description;      // @Description nvarchar(200)
    QString Command;          // @Command nvarchar(500)
    QString DataBaseName;     // @DataBaseName nvarchar(25)
    QString ServerName;       // @ServerName nvarchar(30)
    int Levmail = 0;          // @Levmail: 0 never, 1 on success, 2 on failure, 3 always
    int LevNetSend = 0;       // @LevNetSend, the same levels
    int FregType = 4;         // @FregType: 4 daily, 8 weekly, 16 monthly
    std::optional<int> StartDate;           // @StartDate YYYYMMDD
    std::optional<int> StartTime;           // @StartTime HHMMSS
    std::optional<int> FregInterval;        // @FregInterval
    std::optional<int> FregSubdayType;      // @FregSubdayType: 4 minutes, 8 hours; empty: once
    std::optional<int> FregSubDayInterval;  // @FregSubDayInterval
    std::optional<int> freqrecurrencefactor;  // @freqrecurrencefactor
    std::optional<int> EndDate;             // @EndDate YYYYMMDD
    std::optional<int> EndTime;             // @EndTime HHMMSS
    QString SchName;          // @SchName nvarchar(30)
    int Enabled = 0;          // @Enabled tinyint
    QString Email;            // @Email nvarchar(30); "''" when the level is 0
    QString NetSend;          // @NetSend nvarchar(30); "''" when the level is 0
    int Result = 0;           // @Result, input and output: 1 when the job was not created
    QString Command2;         // @Command2 nvarchar(2000)
};

struct StrMakeJobReply
{
    int Result = 1;     // as @Result: 1 not created, 0 created
    QString message;    // why it was not created, in Persian
    qint64 jobId = 0;   // msdb.sysjobs.job_id of the new job
};

namespace StrMakeJob {
inline constexpr int MaxName = 30;
inline constexpr int MaxDescription = 200;
inline constexpr int MaxCommand = 500;
inline constexpr int MaxDatabaseName = 25;
inline constexpr int MaxServerName = 30;
inline constexpr int MaxScheduleName = 30;
inline constexpr int MaxAddress = 30;
inline constexpr int MaxCommand2 = 2000;
// The step names, as the runner's history shows them.
QString backupStepName();
QString zipStepName();
// Why a transaction-log backup (kind 1) is refused.
QString logBackupRefusedText();
// An e-mail address that can follow "--" on sendmail's command line: one
// "@" with text on both sides, no blank or line break, no leading "-".
bool isPlainEmail(const QString &address);
// A computer name or address for the network notice command.
bool isPlainComputer(const QString &name);
} // namespace StrMakeJob

// Runs on a connection of its own to CentralDB, all in one transaction: a
// refused job leaves the job of that name as it was. Sets p.Result.
StrMakeJobReply STRMakeJOB(const ConnectionParams &params, StrMakeJobParams &p,
                           const Clock *clock = nullptr);

// Deletes the job of that name (letter case ignored) with its steps,
// schedule and history. False and *error when the statement failed; a job
// that does not exist is not an error.
bool DeleteAgentJob(const ConnectionParams &params, const QString &name, QString *error = nullptr);
