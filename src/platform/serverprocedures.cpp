// The server procedures' object: its connection, hooks and the dispatch of a call by flag.
#include "platform/serverprocedures_p.h"

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

// Opens no connection yet, only prepares the parameters and names. The re-index run gets a
// connection name of its own, apart from that of the procedures. The clock is kept as a plain
// pointer, so it must outlive this object.
ServerProcedures::ServerProcedures(const ConnectionParams &params, const Clock *clock)
    : d(std::make_unique<Private>())
{
    d->params = params;
    d->params.database = CentralDbName;
    d->clock = clock;
    d->connName = nextConnectionName(u"procedures"_s);
    d->reindexConnName = nextConnectionName(u"reindex"_s);
}

// Defined here because destroying the unique_ptr needs the full type of Private, which the public
// header only declares.
ServerProcedures::~ServerProcedures() = default;

void ServerProcedures::setProgressHook(ProgressHook hook)
{
    d->progress = std::move(hook);
}

void ServerProcedures::setRestoreStepHook(RestoreStepHook hook)
{
    d->stepHook = std::move(hook);
}

void ServerProcedures::setBackupStepHook(BackupStepHook hook)
{
    d->backupStepHook = std::move(hook);
}

void ServerProcedures::setSwapGate(SwapGate gate)
{
    d->swapGate = std::move(gate);
}

void ServerProcedures::setDumpApplicationName(const QString &name)
{
    d->dumpApplicationName = name;
}

void ServerProcedures::setDumpLowPriority(bool low)
{
    d->dumpLowPriority = low;
}

void ServerProcedures::setSessionsBeside(const QString &name)
{
    d->sessionsBeside = name;
}

QSqlDatabase ServerProcedures::connection(QString *error)
{
    return d->central(error);
}

BackupRestoreReply ServerProcedures::Db_Backup_Restore(const BackupRestoreParams &params)
{
    return d->call(params, QString());
}

BackupRestoreReply ServerProcedures::Db_Backup_Restore_WithPassword(const BackupRestoreParams &params,
                                                                    const QString &BackupPassword)
{
    // Checked here because call() hands only the other parameters to checkParams. size() counts
    // UTF-16 units, so 20 pass and 21 are refused before any work starts.
    if (BackupPassword.size() > MaxBackupPasswordLength)
        return failure(BackupResult::BadParameter, tooLong(u"@BackupPassword"_s, MaxBackupPasswordLength));
    return d->call(params, BackupPassword);
}

BackupRestoreReply ServerProcedures::Private::call(const BackupRestoreParams &p, const QString &password)
{
    // Runs ahead of the dispatch, so both public procedures get the same refusals.
    if (auto refused = checkParams(p))
        return *refused;
    // Flags 2 and 6 share history(), and 5 and 7 share restore(); the last argument tells them
    // apart, true standing for 6 and for 5.
    switch (p.Flag) {
    case 1:
        return backup(p, password);
    case 2:
        return history(p, false);
    case 4:
        return fileList(p, password);
    case 5:
        return restore(p, password, true);
    case 6:
        return history(p, true);
    case 7:
        return restore(p, password, false);
    }
    // Reached by a flag without a case, such as 3, if checkParams let it through.
    return failure(BackupResult::BadParameter, QString());
}
