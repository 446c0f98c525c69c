/*
 * Carries the settings of a server backup job between the window's values, the CBbackupMachine row
 * and the parameters of STRMakeJOB. createJob drives the path: it checks the values, saves the row
 * and its copy folders in one transaction, builds the parameters with the key from that save,
 * creates the job and then tries to enable the runner's unit. The save is committed before
 * STRMakeJOB runs, so a later failure leaves the saved row in place. For loading, ResetAgentForm
 * has to run before loadRow, which leaves some fields untouched.
 */
#include "backup/backupagent.h"

#include "base/configfiles.h"
#include "base/messenger.h"
#include "base/persiancalendar.h"
#include "platform/clock.h"
#include "platform/jobagentunit.h"
#include "platform/modeprocess.h"
#include "platform/systemlog.h"
#include "platform/serviceunit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace BackupAgent {

namespace {

QString unitWord(int unit)
{
    switch (unit) {
    case 0:
        return u"DAYS"_s;
    case 1:
        return u"WEEKS"_s;
    default:
        return u"MONTHS"_s;
    }
}

// "YYYY/MM/DD" as the Gregorian number YYYYMMDD; empty text gives `empty`.
std::optional<int> dateParam(const QString &persian, std::optional<int> empty)
{
    if (persian.trimmed().isEmpty())
        return empty;
    const QDate date = PersianToGregorian(persian.trimmed());
    // An unreadable date gives no value, which keeps it apart from an empty text and its default.
    if (!date.isValid())
        return std::nullopt;
    // Year, month and day take separate decimal places: 20 March 2024 gives 20240000 + 300 + 20 =
    // 20240320.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// "HH:MM:SS" without its colons, as a number; empty text gives `empty`.
std::optional<int> timeParam(const QString &text, int empty)
{
    QString digits = text.trimmed();
    // A time field with its colons but no digits counts as empty too.
    if (digits.isEmpty() || digits == u"::"_s)
        return empty;
    digits.remove(u':');
    bool ok = false;
    const int value = digits.toInt(&ok);
    // The number is split again to check its parts: "08:30:00" becomes 83000, which gives hour 8,
    // minute 30 and second 0. "12:60:00" becomes 126000 and is refused for its minute 60.
    if (!ok || !QTime(value / 10000, value / 100 % 100, value % 100).isValid())
        return std::nullopt;
    return value;
}

} // namespace

QString extensionForKind(int kind)
{
    return kind == 1 ? u"TRN"_s : u"Bak"_s;
}

int maxDeleteCount(int unit)
{
    return unit == 0 ? 365 : unit == 1 ? 52 : 12;
}

void ResetAgentForm(AgentSettings &s)
{
    // Folders, kind, the delete, sub-folder and zip switches are not emptied here; loadRow assigns
    // each of them from the row.
    s.jobName.clear();
    s.database.clear();
    s.note.clear();
    s.extension.clear();
    s.errFile.path.clear();
    s.errFile.deleteOld = false;
    s.email.clear();
    s.emailLevel = 0;
    s.computer.clear();
    s.computerLevel = 0;
    s.timer.name.clear();
    s.timer.dateBegin.clear();
    s.timer.dateEnd.clear();
    s.timer.timeBegin.clear();
    s.timer.timeEnd.clear();
    s.timer.repeat = false;
    s.timer.weekMask = 0;
    s.timer.dailyEvery = 1;
    s.timer.weeklyEvery = 1;
    s.timer.monthDay = 1;
    s.timer.monthlyEvery = 1;
}

void loadRow(AgentSettings &s, const BackupMachineRow &row)
{
    s.jobName = row.CBbm02;
    s.note = row.CBbm03;
    // SaveAgentSettings ends each folder with a line break, so the split leaves an empty last
    // piece that has to be skipped. Index 0 is the backup folder and the rest are copy folders, so
    // the order must be kept.
    s.folders = row.CBbm04.split(QRegularExpression(u"\r?\n"_s), Qt::SkipEmptyParts);
    s.kind = row.CBbm05;
    s.deleteOld = row.CBbm06 == 1;
    if (s.deleteOld) {
        s.deleteCount = row.CBbm07.value_or(1);
        s.deleteUnit = row.CBbm08.value_or(0);
    }
    s.extension = row.CBbm09;
    s.subFolder = row.CBbm10 == 1;
    s.database = row.CBbm32;
    s.zip = row.CBbm34 == 1;
    // Both groups are replaced as a whole: what the row leaves out takes the struct's default, not
    // the value that was in the window.
    s.timer = TimerValues::readFrom(row);
    s.errFile = ErrFileValues::readFrom(row);
    s.emailLevel = row.CBbm29;
    // Without a level the address in s stays, which is empty only if ResetAgentForm ran first. The
    // computer name below follows the same rule.
    if (s.emailLevel != 0)
        s.email = row.CBbm28;
    s.computerLevel = row.CBbm31;
    if (s.computerLevel != 0)
        s.computer = row.CBbm30;
}

QString BuildMaintCommand(const AgentSettings &s)
{
    QString c;
    const QString report = s.errFile.path.trimmed();
    // Without a report path the age switch is left out as well, even when deleteOld is set.
    if (!report.isEmpty()) {
        c += u" -Rpt \""_s + report + u"\" "_s;
        if (s.errFile.deleteOld)
            c += u" -DelTxtRpt "_s + QString::number(s.errFile.age) + unitWord(s.errFile.unit);
    }
    c += s.kind == 1 ? u" -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpLog \""_s
                     : u" -WriteHistory  -VrfyBackup -BkUpMedia DISK -BkUpDB \""_s;
    // Only the backup folder goes into the switches; the copy folders are kept in
    // CBbackupAgentFiles. On an empty list value(0) gives an empty text, where at(0) would be out
    // of range.
    c += s.folders.value(0) + u'"';
    // Count and unit are joined without a space: a count of 2 with unit 1 gives "2WEEKS".
    if (s.deleteOld)
        c += u" -DelBkUps "_s + QString::number(s.deleteCount) + unitWord(s.deleteUnit);
    if (s.subFolder)
        c += u" -CrBkSubDir "_s;
    c += u" -BkExt \""_s + s.extension.trimmed() + u'"';
    return c;
}

QString BuildZipStepText(const QString &programPath, const QString &database, int relCode, bool zip)
{
    return u"\"%1\" Zip_File \"<newest backup of %2>\" %3 %4"_s.arg(programPath, database)
        .arg(relCode)
        .arg(zip ? u"1"_s : u"0"_s);
}

QStringList databaseNames(const QSqlDatabase &db, QSqlError *error)
{
    QStringList names;
    QSqlQuery q(db);
    // Periods may share a database or name none, so duplicates, NULL and empty names are filtered
    // out in the query.
    if (!q.exec(u"SELECT DISTINCT Dor06 FROM Doreh WHERE COALESCE(Dor06, '') <> '' ORDER BY Dor06"_s)) {
        if (error)
            *error = q.lastError();
        return names;
    }
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool SaveAgentSettings(const QSqlDatabase &db, const AgentSettings &s, int *code, QSqlError *error)
{
    BackupMachineRow row;
    row.CBbm02 = s.jobName.trimmed();
    row.CBbm03 = s.note;
    // The row keeps the whole list, backup folder included, because loadRow fills the window from
    // this column alone.
    for (const QString &folder : s.folders)
        row.CBbm04 += folder + u"\r\n"_s;
    row.CBbm05 = s.kind;
    row.CBbm06 = s.deleteOld ? 1 : 0;
    // When unticked, the age columns stay without a value, and loadRow then keeps the window's
    // numbers.
    if (s.deleteOld) {
        row.CBbm07 = s.deleteCount;
        row.CBbm08 = s.deleteUnit;
    }
    row.CBbm09 = s.extension;
    row.CBbm10 = s.subFolder ? 1 : 0;
    s.timer.writeTo(row);
    s.errFile.writeTo(row);
    row.CBbm29 = s.emailLevel;
    if (s.emailLevel != 0)
        row.CBbm28 = s.email;
    row.CBbm31 = s.computerLevel;
    if (s.computerLevel != 0)
        row.CBbm30 = s.computer;
    row.CBbm32 = s.database;
    // 0 marks the row as a server job; BackupMachine::readTaskRow looks for 1.
    row.CBbm33 = 0;
    row.CBbm34 = s.zip ? 1 : 0;

    // transaction(), commit() and rollback() need a non-const object; the copy refers to the same
    // connection.
    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        if (error)
            *error = conn.lastError();
        return false;
    }
    // The error arrives as an argument, so it is taken before the rollback can replace the
    // connection's last error.
    const auto fail = [&](const QSqlError &e) {
        if (error)
            *error = e;
        conn.rollback();
        return false;
    };
    QSqlQuery q(conn);
    // The stored name can be padded with spaces, hence rtrim before the comparison. The test on
    // CBbm33 keeps the scheduled backup's row even if it has the same name.
    q.prepare(u"DELETE FROM CBbackupMachine WHERE CBbm33 = 0 AND lower(rtrim(CBbm02)) = lower(?)"_s);
    q.addBindValue(row.CBbm02);
    if (!q.exec())
        return fail(q.lastError());
    QSqlError insertError;
    // insertRow sets row.CBbm01 to the largest key plus one, and the statements below rely on it.
    // If the row just deleted had the largest key, say 7 after 6, the new row gets 7 again.
    if (!BackupMachine::insertRow(conn, row, &insertError))
        return fail(insertError);
    // The key may be one that an earlier job had: its copy folders go first,
    // so that the new job copies only into its own.
    q.prepare(u"DELETE FROM CBbackupAgentFiles WHERE Cagf02 = ?"_s);
    q.addBindValue(row.CBbm01);
    if (!q.exec())
        return fail(q.lastError());
    // Starts at 1 because folder 0 is the backup folder. Each insert sees the one before it, so
    // Cagf01 rises in list order, the order in which CBbackupAgentFiles reads the folders back.
    for (qsizetype i = 1; i < s.folders.size(); ++i) {
        q.prepare(u"INSERT INTO CBbackupAgentFiles (Cagf01, Cagf02, Cagf03) "
                  "SELECT COALESCE(max(Cagf01), 0) + 1, ?, ? FROM CBbackupAgentFiles"_s);
        q.addBindValue(row.CBbm01);
        q.addBindValue(s.folders.at(i));
        if (!q.exec())
            return fail(q.lastError());
    }
    if (!conn.commit())
        return fail(conn.lastError());
    // Written only after the commit, so the caller's value is unchanged when the save fails.
    if (code)
        *code = row.CBbm01;
    return true;
}

QStringList CBbackupAgentFiles(const QSqlDatabase &db, int code, bool *ok)
{
    QStringList folders;
    QSqlQuery q(db);
    q.prepare(u"SELECT Cagf03 FROM CBbackupAgentFiles WHERE Cagf02 = ? ORDER BY Cagf01"_s);
    q.addBindValue(code);
    const bool done = q.exec();
    if (ok)
        *ok = done;
    // After a failed query the loop is skipped and the list is empty, the same as for a job
    // without copy folders; *ok separates the two.
    while (done && q.next())
        folders << q.value(0).toString();
    return folders;
}

StrMakeJobParams makeJobParams(const AgentSettings &s, const QString &serverName,
                               const QString &programPath, int relCode, const Clock &clock)
{
    StrMakeJobParams p;
    p.Name = s.jobName;
    p.Description = s.note;
    p.Command = BuildMaintCommand(s);
    p.DataBaseName = s.database;
    p.ServerName = serverName.trimmed() == u"."_s ? u"(Local)"_s : serverName;
    p.Levmail = s.emailLevel;
    p.LevNetSend = s.computerLevel;
    const TimerValues &t = s.timer;
    // For weekly and monthly schedules the repeat count goes into freqrecurrencefactor and
    // FregInterval says which days; for daily ones FregInterval is the count itself. Day 15 of
    // every 2 months gives interval 15 and factor 2, while every 3 days gives interval 3 and
    // factor 1.
    switch (t.frequency) {
    case 1:
        p.FregType = 8;
        // refusal() lets an empty mask pass only for a disabled schedule; FregInterval then keeps
        // the default of its struct.
        if (t.weekMask != 0)
            p.FregInterval = t.weekMask;
        p.freqrecurrencefactor = t.weeklyEvery;
        break;
    case 2:
        p.FregType = 16;
        p.FregInterval = t.monthDay;
        p.freqrecurrencefactor = t.monthlyEvery;
        break;
    default:
        p.FregType = 4;
        p.FregInterval = t.dailyEvery;
        p.freqrecurrencefactor = 1;
        break;
    }
    const QDate today = clock.today();
    p.StartDate = dateParam(t.dateBegin, today.year() * 10000 + today.month() * 100 + today.day());
    // An empty end date becomes the last day of the year 9999, so the schedule is open-ended.
    p.EndDate = dateParam(t.dateEnd, 99991231);
    p.StartTime = timeParam(t.timeBegin, 0);
    // An end time without repetition is neither checked nor used.
    p.EndTime = t.repeat ? timeParam(t.timeEnd, 235959) : std::optional<int>(235959);
    if (t.repeat) {
        p.FregSubdayType = t.repeatUnit == 0 ? 4 : 8;
        p.FregSubDayInterval = t.repeatCount;
    }
    // The schedule's name is a label: the default is cut to the parameter's width.
    p.SchName = t.name.trimmed().isEmpty() ? QString(u"SCH"_s + s.jobName.trimmed()).left(StrMakeJob::MaxScheduleName)
                                           : t.name;
    p.Enabled = t.enabled ? 1 : 0;
    // With level 0 the parameter is a text of two single quotes, not an empty text.
    p.Email = s.emailLevel != 0 ? s.email : u"''"_s;
    p.NetSend = s.computerLevel != 0 ? s.computer : u"''"_s;
    p.Command2 = BuildZipStepText(programPath, s.database, relCode, s.zip);
    return p;
}

CreateResult createJob(const AgentSettings &s, const CreateContext &c)
{
    const QString kError = u"خطا"_s;
    CreateResult result;
    // The messenger, clock and runner are dereferenced without a test, so the caller has to set
    // all three although they default to null.
    Messenger &messenger = *c.messenger;
    if (s.jobName.trimmed().isEmpty()) {
        messenger.showMsg(kError, u"نام پشتيبان را مشخص كنيد."_s, Msg::Error);
        result.focus = CreateFocus::JobName;
        return result;
    }
    if (s.database.trimmed().isEmpty()) {
        messenger.showMsg(kError, u"نام بانك اطلاعاتي را مشخص كنيد."_s, Msg::Error);
        result.focus = CreateFocus::Database;
        return result;
    }
    // Refused before anything is written, so the saved job stays as it was.
    if (s.kind != 0) {
        messenger.showMsg(kError, StrMakeJob::logBackupRefusedText(), Msg::Error);
        result.focus = CreateFocus::Kind;
        return result;
    }
    // The schedule is checked before the save for the same reason: a refused one leaves the stored
    // job untouched.
    if (const QString refusal = s.timer.refusal(); !refusal.isEmpty()) {
        messenger.showMsg(kError, refusal, Msg::Error);
        result.focus = CreateFocus::Schedule;
        return result;
    }
    int code = 0;
    if (!SaveAgentSettings(c.db, s, &code)) {
        messenger.showMsg(kError, u"ساخت پشتيبان موفقيت آميز نبود."_s, Msg::Error);
        return result;
    }
    // Set before the job is created, so a result with created false can still carry the key of a
    // saved row.
    result.relCode = code;
    const QString server = ReadServerName(c.appPath, messenger);
    StrMakeJobParams p = makeJobParams(s, server, c.programPath, code, *c.clock);
    const StrMakeJobReply reply = STRMakeJOB(c.params, p, c.clock);
    // Success is read from p, which is passed in for STRMakeJOB to fill; reply supplies the text
    // for the message.
    if (p.Result == 1) {
        messenger.showMsg(kError, u"ساخت پشتيبان موفقيت آميز نبود!"_s + u'\n' + reply.message, Msg::Error);
        return result;
    }
    result.created = true;
    // Saving makes no backup: the message says what was done and who runs the job.
    QString why;
    // The job exists by now, so a failure here changes only the message and created stays true.
    if (JobAgentUnit::install(c.programPath, *c.runner, &why)) {
        messenger.showMsg(u"پيام"_s, JobSavedText + u'\n' + RunnerEnabledText, Msg::Information);
        return result;
    }
    SystemLog::warning(u"the job runner's unit was not enabled: "_s + why);
    // A runner that is already running can carry out the job without the unit, so this is reported
    // as information and not as a warning.
    if (ModeProcessRunning(c.programPath, u"ZOLTA JOB AGENT"_s)) {
        messenger.showMsg(u"پيام"_s, JobSavedText + u'\n' + RunnerRunningText, Msg::Information);
        return result;
    }
    messenger.showMsg(u"هشدار"_s,
                      u"كار پشتيبان ذخيره شد، ولي اجراي خودكار كارهاي پشتيبان فعال نشد."_s + u'\n'
                          + ServiceUnit::failureAdvice(
                              why, ServiceUnit::commandLine(QFileInfo(c.programPath).absoluteFilePath(),
                                                            u"ZOLTA JOB AGENT"_s)),
                      Msg::Warning);
    return result;
}

} // namespace BackupAgent
