#pragma once

#include "backup/backupmachine.h"
#include "platform/pgconnection.h"
#include "platform/strmakejob.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

class Clock;
class Messenger;
class ProcessRunner;

// What the server-job window edits: its own fields and the values of the
// schedule, error-file and notice dialogs.
struct AgentSettings
{
    QString jobName;             // EDJobName
    QString note;                // EDNote
    QString database;            // the text of CMBDatabases
    int kind = 0;                // RDKindBackup: 0 full, 1 transaction log
    QStringList folders;         // EDAddress: the backup folder, then the copy folders
    QString extension = QStringLiteral("BAK");  // EDFam
    bool deleteOld = false;      // CHBDelBackup
    int deleteCount = 1;         // SPNum
    int deleteUnit = 0;          // CMBKindDel: 0 days, 1 weeks, 2 months
    bool subFolder = false;      // CHBSubDir
    bool zip = false;            // CHBZip
    TimerValues timer;           // TFMTimer
    ErrFileValues errFile;       // TFmErrFile
    QString email;               // EDEmail
    int emailLevel = 0;          // EM1 to EM4
    QString computer;            // EDSysName
    int computerLevel = 0;       // NT1 to NT4
};

namespace BackupAgent {

// The extension that choosing a kind of backup proposes.
QString extensionForKind(int kind);
// The largest age of old backups for a unit: days 365, weeks 52, months 12.
int maxDeleteCount(int unit);

// ResetAgentForm: the window and its dialogs emptied before a saved job is
// loaded: name, database, note, extension, error file, e-mail, computer,
// schedule name, dates, times, repeat and weekdays; the four counts 1.
void ResetAgentForm(AgentSettings &settings);

// A saved job row copied into the window (after ResetAgentForm); what the
// row leaves unsaid (the age of old backups when unticked) stays as it was.
void loadRow(AgentSettings &settings, const BackupMachineRow &row);

// BuildMaintCommand: the switches of the backup, kept as the job's text.
QString BuildMaintCommand(const AgentSettings &settings);

// The zip-and-copy step as the runner carries it out, kept as its text.
QString BuildZipStepText(const QString &programPath, const QString &database, int relCode, bool zip);

// The period databases for CMBDatabases ("SELECT DISTINCT Dor06 FROM Doreh").
QStringList databaseNames(const QSqlDatabase &db, QSqlError *error = nullptr);

// SaveAgentSettings: replaces the job row of that name (letter case ignored)
// by a new row with a new key, and sets the copy folders of that key. All or
// nothing: a failed save leaves the old row and folders as they were.
bool SaveAgentSettings(const QSqlDatabase &db, const AgentSettings &settings, int *code,
                       QSqlError *error = nullptr);

// CBbackupAgentFiles: the copy folders stored under a job's key, in the
// order they were added; *ok false when the read failed.
QStringList CBbackupAgentFiles(const QSqlDatabase &db, int code, bool *ok = nullptr);

// The parameters of STRMakeJOB for a saved job. serverName: the first line of
// "ServerName.txt"; clock: the day an empty start date stands for.
StrMakeJobParams makeJobParams(const AgentSettings &settings, const QString &serverName,
                               const QString &programPath, int relCode, const Clock &clock);

// What creating a job needs besides the window's values.
struct CreateContext
{
    QSqlDatabase db;           // the central connection (the settings rows)
    ConnectionParams params;   // for STRMakeJOB's connection of its own
    QString appPath;           // "ServerName.txt"
    QString programPath;       // the program the zip step starts
    const Clock *clock = nullptr;
    Messenger *messenger = nullptr;
    ProcessRunner *runner = nullptr;  // systemctl for the runner's unit
};

enum class CreateFocus { None, JobName, Database, Kind, Schedule };
struct CreateResult
{
    bool created = false;
    CreateFocus focus = CreateFocus::None;  // the field a refused check points at
    int relCode = -1;                        // the saved row's key; -1 when nothing was saved
};

// The messages after a job was saved (no backup is made then): the unit of
// the job runner enabled, or a runner of this program already running.
inline const QString JobSavedText = QStringLiteral(u"كار پشتيبان ذخيره شد.");
inline const QString RunnerEnabledText =
    QStringLiteral(u"اجراكننده كارهاي پشتيبان (\u2066ZOLTA JOB AGENT\u2069) فعال است و اين كار را در زمان تعيين شده اجرا مي كند.");
inline const QString RunnerRunningText =
    QStringLiteral(u"اجراكننده كارهاي پشتيبان (\u2066ZOLTA JOB AGENT\u2069) در حال اجرا است و اين كار را در زمان تعيين شده اجرا مي كند.");

// "ايجاد تنظيمات": the checks, SaveAgentSettings, STRMakeJOB and the
// runner's unit, with their messages.
CreateResult createJob(const AgentSettings &settings, const CreateContext &context);

} // namespace BackupAgent
