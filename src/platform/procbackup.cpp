// Backup (flag 1) and the list of a backup file's contents.
#include "platform/serverprocedures_p.h"
#include "platform/persiantext.h"

using namespace Qt::StringLiterals;
using namespace ServerProcDetail;

BackupRestoreReply ServerProcedures::Private::backup(const BackupRestoreParams &p, const QString &password)
{
    QString why;
    QSqlDatabase db = central(&why);
    if (!db.isValid())
        return failure(BackupResult::Failed, why);
    QSqlError err;
    const QVariant exists = scalar(db, u"SELECT count(*) FROM pg_database WHERE datname = ?"_s, {p.SourceDBName}, &err);
    if (!exists.isValid())
        return failure(BackupResult::Failed, QString(), err);
    if (exists.toInt() == 0)
        return failure(BackupResult::Failed, u"بانك اطلاعاتي %1 وجود ندارد."_s.arg(LeftToRight(p.SourceDBName)));

    const QString pgDump = PgTools::find(u"pg_dump"_s, Pg::serverMajorVersion(db), &why);
    if (pgDump.isEmpty())
        return failure(BackupResult::ToolMissing, why);
    PgPassFile passFile(params.password);
    if (!passFile.isValid())
        return failure(BackupResult::Failed, passFile.errorText());

    const QString target = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupWriter writer;
    if (!writer.create(target, password, &why))
        return failure(BackupResult::Failed, why);

    const QDateTime started = now();
    ToolRun run;
    run.program = pgDump;
    // zlib's fastest level: at its default level pg_dump spends nearly all
    // its time compressing, about two and a half times as long, for a file
    // only a few per cent smaller. Every backup (by hand, scheduled, a job's,
    // a restore's safety backup) comes through here.
    run.arguments = QStringList{u"-F"_s, u"c"_s, u"-Z"_s, u"1"_s}
                    + PgTools::connectionArguments(params, p.SourceDBName);
    run.environment = passFile.environment();
    if (!dumpApplicationName.isEmpty())
        run.environment.insert(u"PGAPPNAME"_s, dumpApplicationName);
    run.lowPriority = dumpLowPriority;
    QString writeError;
    qint64 written = 0;
    // Every byte goes through the program's own checked writes, plain or
    // encrypted: pg_dump writing its file itself can end with success on a
    // full disk when only its last bytes failed, leaving a cut archive.
    run.output = [&](const QByteArray &chunk) {
        written += chunk.size();
        return writer.write(chunk, &writeError);
    };
    run.poll = [&](qint64 pid) { return report(StepBackup, written, -1, pid); };
    const ToolResult result = RunTool(run);
    // A full disk, for one: the older file of that name stays as it was.
    const QString notWritten = u"نسخه پشتيبان در %1 نوشته نشد: "_s.arg(QuotedPath(target));
    if (!writeError.isEmpty()) {
        writer.discard();
        return failure(BackupResult::Failed, notWritten + writeError);
    }
    if (!result.ok()) {
        writer.discard();
        return failure(result.stopped ? BackupResult::Cancelled : BackupResult::Failed,
                       u"pg_dump: "_s + result.describe());
    }
    if (backupStepHook && !backupStepHook(BackupStep::DumpWritten)) {
        writer.discard();
        return failure(BackupResult::Cancelled, u"عمليات متوقف شد."_s);
    }
    if (!writer.commit(&why))
        return failure(BackupResult::Failed, notWritten + why);
    report(StepBackup, writer.size(), writer.size(), 0);

    BackupRestoreReply reply = done();
    // The server may have restarted while the dump was written out: the
    // history goes over a connection that answers.
    db = QSqlDatabase();
    db = central(&why);
    if (!db.isValid() || !execOn(db,
                u"INSERT INTO msdb.backupset (database_name, backup_start_date, backup_finish_date, "
                "physical_device_name, backup_size, description, encrypted, machine_name) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {p.SourceDBName, started, now(), target, writer.size(), p.DescriptionFile, !password.isEmpty(),
                 QSysInfo::machineHostName()},
                &err)) {
        // The file is whole and in place; only its line in the history is missing.
        reply.message = u"سابقه ثبت نشد: "_s + (db.isValid() ? errorText(err) : why);
    }
    return reply;
}

BackupRestoreReply ServerProcedures::Private::fileList(const BackupRestoreParams &p, const QString &password)
{
    const QString path = QFileInfo(p.BackupFileName.trimmed()).absoluteFilePath();
    BackupReader reader;
    QString why;
    if (reader.open(path, password, &why) != BackupReader::Status::Ok)
        return unreadable(reader, why);
    BackupRestoreReply reply = done();
    BackupFileRow row;
    row.LogicalName = reader.info().databaseName;
    row.PhysicalName = path;
    row.Size = reader.fileSize();
    row.BackupStartDate = reader.info().created;
    row.Encrypted = reader.encrypted();
    reply.files.append(row);
    return reply;
}
