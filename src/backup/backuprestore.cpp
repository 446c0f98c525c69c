#include "backup/backuprestore.h"

#include "backup/backupnames.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "platform/serverprocedures.h"
#include "platform/workthread.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/messenger.h"
#include "platform/persiantext.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

const QString kError = u"خطا"_s;
const QString kInfo = u"پيام"_s;

const QString kNoSystem = u"عنوان سيستم را مشخص كنيد."_s;
const QString kNoPeriod = u"دوره  مرتبط با سيستم را مشخص كنيد."_s;
const QString kNoFile = u"نام فايل پشتيبان اطلاعات را مشخص كنيد."_s;
const QString kDefaultDescription = u"پشتيبان ورسكاد"_s;
const QString kBackupDone = u"تهيه نسخه پشتيبان اطلاعات انجام شد."_s;
const QString kLogFailed = u"حذف اطلاعات وابسته در فايل Log مقدور نمي باشد."_s;
const QString kBackupFailed = u"تهيه نسخه پشتيبان اطلاعات مقدور نمي باشد."_s;
const QString kPasswordRepeat = u"تكرار كلمه رمز صحيح نمي باشد."_s;

const QString kNoDatabaseFolder = u"مسير بانك اطلاعاتي مشخص نشده است."_s;
const QString kAskCaption = u"اخطار"_s;
const QString kAskRestore = u"آيا نسخه پشتيبان بر روي دوره انتخاب شده بازيابي شود ؟"_s;
const QString kNoBackupFolder =
    u"مسيري جهت تهيه نسخه پشتيبان براي اين دوره مشخص نشده است. ادامه عمليات بازيابي امکان پذير نمي باشد."_s;
const QString kSafetyDescription = u"پشتيبان اوتوماتيک قبل از بازيابي"_s;
const QString kWrongFile = u"فايل پشتيبان با دوره انتخاب شده سازگار نمي باشد."_s;
const QString kRestoreDone = u"بازيابي نسخه پشتيبان اطلاعات انجام شد."_s;
const QString kUnreadable = u"خواندن فايل پشتيبان شكست خورد. صحيح بودن رمز را بررسي نماييد."_s;
// A file that cannot be a backup of this program: no password is involved.
const QString kNotBackup = u"فايل %1 نسخه پشتيبان اين برنامه نيست و بازيابي نمي شود. فايل پشتيبان ديگري انتخاب كنيد."_s;
const QString kCannotOpen = u"فايل %1 خوانده نشد. وجود فايل و اجازه خواندن آن را بررسي كنيد."_s;
const QString kDamaged = u"فايل پشتيبان %1 خراب يا ناقص است و بازيابي نمي شود."_s;
const QString kInUse = u"كاربر ديگري در حال كاركردن با دوره مالي انتخاب شده مي باشد."_s;
const QString kRestoreFailed = u"بازيابي نسخه پشتيبان اطلاعات شكست خورد."_s;

} // namespace

// The procedures run on threads of their own (one for the work, one for a
// safety backup beside a restore), each with its own connection made, used
// and closed on that thread; the window's thread waits with its events going.
struct BackupRestore::Impl
{
    Impl(const ConnectionParams &params, const Clock &clock) : params(params), clock(&clock) {}
    ~Impl()
    {
        // Queued, not waited for with an event loop (the window may be half
        // gone): the threads, destroyed first, run them before they end.
        work.start([this] { procedures.reset(); });
        safety.start([this] { safetyProcedures.reset(); });
    }
    ServerProcedures &on(std::unique_ptr<ServerProcedures> &slot)
    {
        if (!slot) {
            slot = std::make_unique<ServerProcedures>(params, clock);
            slot->setProgressHook(progress);
        }
        return *slot;
    }
    ConnectionParams params;
    const Clock *clock;
    ProgressHook progress;
    std::unique_ptr<ServerProcedures> procedures;        // used on work only
    std::unique_ptr<ServerProcedures> safetyProcedures;  // used on safety only
    WorkThread work;
    WorkThread safety;
};

BackupRestore::BackupRestore(const ConnectionParams &params, const QString &appPath,
                             const Clock &clock, Messenger &messenger, ProcessRunner &runner,
                             QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(params, clock))
    , m_appPath(appPath)
    , m_clock(clock)
    , m_messenger(messenger)
    , m_runner(runner)
{
    d->progress = [this](const ProcProgress &p) {
        emit progress(p.step, p.done, p.total);
        return true;
    };
}

BackupRestore::~BackupRestore() = default;

QString BackupRestore::proposedFileName(const BackupCatalog::Period &period) const
{
    return BackupNames::proposedFileName(period.Dor10, period.Dor06, m_clock);
}

QString BackupRestore::sourceDatabase(const Choice &choice)
{
    if (choice.system && choice.system->Sys01 == BackupCatalog::CentralSystem)
        return choice.system->Sys06;
    return choice.period ? choice.period->Dor06 : QString();
}

BackupRestore::Result BackupRestore::check(const Choice &choice, bool periodAlwaysNeeded)
{
    if (!choice.system || choice.system->Sys01 < 1) {
        m_messenger.showMsg(kError, kNoSystem, Msg::Error);
        return {Outcome::Stopped, Focus::System};
    }
    if (!choice.period
        && (periodAlwaysNeeded || choice.system->Sys01 != BackupCatalog::CentralSystem)) {
        m_messenger.showMsg(kError, kNoPeriod, Msg::Error);
        return {Outcome::Stopped, Focus::Period};
    }
    if (choice.fileName.trimmed().isEmpty()) {
        m_messenger.showMsg(kError, kNoFile, Msg::Error);
        return {Outcome::Stopped, Focus::FileName};
    }
    return {Outcome::Done, Focus::None};
}

namespace {

BackupRestoreReply callOn(ServerProcedures &procedures, bool withPassword, const QString &password,
                          const BackupRestoreParams &params)
{
    return withPassword ? procedures.Db_Backup_Restore_WithPassword(params, password)
                        : procedures.Db_Backup_Restore(params);
}

// A call that raised an error counts as failed whatever @Result says.
int resultOf(const BackupRestoreReply &reply)
{
    return reply.ReturnValue != 0 && reply.Result == BackupResult::Done ? BackupResult::Failed
                                                                         : reply.Result;
}

} // namespace

int BackupRestore::call(const Choice &choice, const BackupRestoreParams &params,
                        BackupRestoreReply *out)
{
    BackupRestoreReply reply;
    emit busy(true);
    d->work.run([&] {
        reply = callOn(d->on(d->procedures), choice.withPassword, choice.password, params);
    });
    emit busy(false);
    const int result = resultOf(reply);
    if (out)
        *out = std::move(reply);
    return result;
}

BackupRestore::Result BackupRestore::backup(const Choice &choice)
{
    Result result = check(choice, false);
    if (result.outcome != Outcome::Done)
        return result;
    // The file is encrypted with it: a typo would make a backup nobody can
    // restore, so it is typed twice, as the password dialogs ask.
    if (choice.withPassword && choice.password != choice.passwordRepeat) {
        m_messenger.showMsg(kError, kPasswordRepeat, Msg::Information);
        return {Outcome::Stopped, Focus::PasswordRepeat};
    }

    emit copyWaitShown();
    BackupRestoreParams params;
    params.Flag = int(BackupRestoreFlag::Backup);
    params.SourceDBName = sourceDatabase(choice);
    params.BackupFileName = choice.fileName;
    params.DescriptionFile = choice.description.isEmpty() ? kDefaultDescription
                                                          : choice.description;
    BackupRestoreReply reply;
    result.procResult = call(choice, params, &reply);
    emit copyWaitHidden();

    switch (result.procResult) {
    case BackupResult::Done:
        m_messenger.showMsg(kInfo, kBackupDone, Msg::Information);
        result.outcome = Outcome::Done;
        break;
    case BackupResult::LogDataFailed:
        m_messenger.showMsg(kError, kLogFailed, Msg::Error);
        result.outcome = Outcome::Failed;
        break;
    default:
        // The window's text, and under it why (a missing folder, one that
        // cannot be written, a full disk).
        m_messenger.showMsg(kError, reply.message.isEmpty() ? kBackupFailed : kBackupFailed + u'\n' + reply.message,
                            Msg::Error);
        result.outcome = Outcome::Failed;
        break;
    }
    return result;
}

BackupRestore::Result BackupRestore::restore(const Choice &choice)
{
    m_lastSafetyBackup.clear();
    Result result = check(choice, true);
    if (result.outcome != Outcome::Done)
        return result;
    const BackupCatalog::System &system = *choice.system;
    const BackupCatalog::Period &period = *choice.period;
    result.outcome = Outcome::Stopped;

    if (period.Dor07.isEmpty()) {
        m_messenger.showMsg(kError, kNoDatabaseFolder, Msg::Error);
        return result;
    }
    // A file that is not there is said before the question, not after it.
    if (!QFileInfo::exists(choice.fileName.trimmed())) {
        m_messenger.showMsg(kError, kCannotOpen.arg(QuotedPath(choice.fileName.trimmed())), Msg::Error);
        result.focus = Focus::FileName;
        return result;
    }
    if (m_messenger.askYesNo(kAskCaption, kAskRestore) != Msg::Yes)
        return result;

    if (choice.safetyBackup && period.Dor10.isEmpty()) {
        m_messenger.showMsg(kError, kNoBackupFolder, Msg::Error);
        return result;
    }

    // The file is checked before anything is made: a file that cannot be
    // restored gets no safety backup, and its message says what is wrong
    // with it. It must hold a database of the chosen system.
    emit checkWaitShown();
    BackupRestoreParams check;
    check.Flag = int(BackupRestoreFlag::FileList);
    check.BackupFileName = choice.fileName;
    BackupRestoreReply listed;
    result.procResult = call(choice, check, &listed);
    emit checkWaitHidden();
    if (result.procResult != BackupResult::Done || listed.files.isEmpty()) {
        if (result.procResult == BackupResult::Done)
            result.procResult = BackupResult::Failed; // a file that lists nothing holds nothing to restore
        showRestoreFailure(result.procResult, listed.fileProblem, choice.fileName, false);
        result.outcome = Outcome::Failed;
        return result;
    }
    const bool encryptedFile = listed.files.first().Encrypted;

    BackupRestoreParams safety;
    if (choice.safetyBackup) {
        SafeFile::makeFolders(BackupNames::safetyFolder(period.Dor10), nullptr);
        safety.Flag = int(BackupRestoreFlag::Backup);
        safety.SourceDBName = period.Dor06;
        safety.BackupFileName = BackupNames::safetyFileName(period.Dor10, period.Dor06, m_clock);
        safety.DescriptionFile = kSafetyDescription;
    }

    // The period's database stays as it is until the swap: its safety backup
    // starts with the restore and runs beside it, and the swap waits for it;
    // a failed safety backup cancels the restore. A file of another system
    // gets its safety backup all the same, so either way it is made and
    // reported first. The backup's session in the period's database is
    // named for this restore alone, and only that session is not counted
    // as someone else's work there.
    std::mutex mutex;
    std::condition_variable changed;
    bool safetyStarted = false;
    bool safetyEnded = false;
    int safetyResult = -1;
    const QString besideName =
        u"varskad-safety-"_s + QString::number(QRandomGenerator::system()->generate64(), 16);
    const auto startSafety = [&] {
        safetyStarted = true;
        d->safety.start([&] {
            ServerProcedures &procedures = d->on(d->safetyProcedures);
            procedures.setDumpApplicationName(besideName);
            // The restore is what the user waits for; the swap waits for this
            // backup too, but it has the restore's whole length to finish.
            procedures.setDumpLowPriority(true);
            const int r = resultOf(callOn(procedures, choice.withPassword, choice.password, safety));
            procedures.setDumpLowPriority(false);
            procedures.setDumpApplicationName(QString());
            std::lock_guard lock(mutex);
            safetyResult = r;
            safetyEnded = true;
            changed.notify_all();
        });
    };
    const bool wrongFile = !listed.files.first().LogicalName.startsWith(system.Sys06, Qt::CaseSensitive);
    const bool restoring = !wrongFile;
    const bool working = restoring || choice.safetyBackup;
    if (working) {
        emit copyWaitShown();
        emit busy(true);
    }
    BackupRestoreReply restored;
    if (restoring) {
        BackupRestoreParams params;
        params.Flag = int(choice.replace ? BackupRestoreFlag::RestoreReplace
                                         : BackupRestoreFlag::Restore);
        params.DBName = system.Sys06;
        params.DestDBName = period.Dor06;
        params.DestFilePath = period.Dor07;
        params.BackupFileName = choice.fileName;
        if (choice.safetyBackup)
            startSafety();
        d->work.run([&] {
            ServerProcedures &procedures = d->on(d->procedures);
            if (choice.safetyBackup) {
                procedures.setSessionsBeside(besideName);
                procedures.setSwapGate([&] {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return safetyEnded; });
                    return safetyResult == BackupResult::Done;
                });
            }
            restored = callOn(procedures, choice.withPassword, choice.password, params);
            procedures.setSessionsBeside(QString());
            procedures.setSwapGate({});
        });
        result.procResult = resultOf(restored);
    }
    if (choice.safetyBackup && !safetyStarted)
        startSafety();
    d->safety.wait();
    if (working) {
        emit busy(false);
        emit copyWaitHidden();
    }

    if (choice.safetyBackup) {
        if (safetyResult != BackupResult::Done) {
            m_messenger.showMsg(kError,
                                safetyResult == BackupResult::LogDataFailed ? kLogFailed : kBackupFailed,
                                Msg::Error);
            result.procResult = safetyResult;
            result.outcome = Outcome::Failed;
            return result;
        }
        m_lastSafetyBackup = safety.BackupFileName;
        m_messenger.showMsg(kInfo, kBackupDone, Msg::Information);
    }
    if (wrongFile) {
        m_messenger.showMsg(kError, kWrongFile, Msg::Error);
        return result;
    }

    if (result.procResult == BackupResult::Done) {
        m_messenger.showMsg(kInfo, kRestoreDone, Msg::Information);
        result.outcome = Outcome::Done;
        runToolsAfterRestore(period);
        return result;
    }
    showRestoreFailure(result.procResult, restored.fileProblem, choice.fileName, encryptedFile);
    result.outcome = Outcome::Failed;
    return result;
}

void BackupRestore::showRestoreFailure(int procResult, BackupFileProblem problem, const QString &fileName,
                                       bool encryptedFile)
{
    const QString file = QuotedPath(fileName.trimmed());
    switch (procResult) {
    case BackupResult::Unreadable:
        switch (problem) {
        case BackupFileProblem::NotBackup:
            m_messenger.showMsg(kError, kNotBackup.arg(file), Msg::Error);
            return;
        case BackupFileProblem::CannotOpen:
            m_messenger.showMsg(kError, kCannotOpen.arg(file), Msg::Error);
            return;
        case BackupFileProblem::Damaged:
            m_messenger.showMsg(kError, kDamaged.arg(file), Msg::Error);
            return;
        case BackupFileProblem::Password:
            break;
        case BackupFileProblem::None:
            // Found unreadable while restoring: only an encrypted file can
            // have been read with a wrong password.
            if (!encryptedFile) {
                m_messenger.showMsg(kError, kDamaged.arg(file), Msg::Error);
                return;
            }
            break;
        }
        m_messenger.showMsg(kError, kUnreadable, Msg::Error);
        return;
    case BackupResult::InUseReplace:
    case BackupResult::InUse:
        m_messenger.showMsg(kError, kInUse, Msg::Error);
        return;
    default:
        m_messenger.showMsg(kError, kRestoreFailed, Msg::Error);
        return;
    }
}

void BackupRestore::runToolsAfterRestore(const BackupCatalog::Period &period)
{
    emit toolsWaitShown();
    const InstallSettings settings(m_appPath);
    // Action 1 of the tools program, for the restored period. A missing tools
    // program goes unnoticed, as every start of it does.
    m_runner.startDetached(settings.toolsProgram(),
                           {settings.toolsAccessCode(), u"1"_s, period.Dor06, period.Dor03},
                           m_appPath);
    emit toolsWaitHidden();
}

QList<BackupRestore::HistoryColumn> BackupRestore::historyColumns(HistoryKind kind)
{
    if (kind == HistoryKind::Backups)
        return {
            {u"database_name"_s, u"نـام بانك اطلاعاتي"_s, 120},
            {u"backup_start_date"_s, u"تاريخ و ساعت شروع  پشتيبان"_s, 180},
            {u"backup_finish_date"_s, u"تاريخ و ساعت پايان پشتيبان"_s, 0},
            {u"physical_device_name"_s, u"مسير فايل پشتيبان"_s, 270},
            {u"backup_size"_s, u"سايز فايل پشتيبان"_s, 130},
            {u"description"_s, u"شـرح فـايل پشتيبان"_s, 270},
        };
    return {
        {u"destination_database_name"_s, u"نـام بانك اطلاعاتي"_s, 120},
        {u"restore_date"_s, u"تاريخ و ساعت بازيابي پشتيبان"_s, 180},
        {u"backup_start_date"_s, u"تاريخ و ساعت تهيه پشتيبان"_s, 0},
        {u"physical_device_name"_s, u"مسير فايل پشتيبان"_s, 270},
        {u"backup_size"_s, u"سايز فايل پشتيبان"_s, 130},
        {u"description"_s, u"شـرح فـايل پشتيبان"_s, 270},
    };
}

std::optional<QList<QVariantList>> BackupRestore::history(HistoryKind kind,
                                                          const QString &databaseName)
{
    BackupRestoreParams params;
    params.Flag = int(kind == HistoryKind::Backups ? BackupRestoreFlag::BackupHistory
                                                   : BackupRestoreFlag::RestoreHistory);
    params.SourceDBName = databaseName;
    // The lists always use the plain procedure.
    BackupRestoreReply reply;
    emit busy(true);
    d->work.run([&] { reply = d->on(d->procedures).Db_Backup_Restore(params); });
    emit busy(false);
    if (reply.Result != BackupResult::Done || reply.ReturnValue != 0)
        return std::nullopt;
    QList<QVariantList> rows;
    if (kind == HistoryKind::Backups) {
        for (const BackupHistoryRow &r : reply.backups)
            rows.append({r.database_name, r.backup_start_date, r.backup_finish_date,
                         r.physical_device_name, r.backup_size, r.description});
    } else {
        for (const RestoreHistoryRow &r : reply.restores)
            rows.append({r.destination_database_name, r.restore_date, r.backup_start_date,
                         r.physical_device_name, r.backup_size, r.description});
    }
    return rows;
}
