#include "app/startmodes.h"

#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/logmessenger.h"
#include "app/exitcodes.h"
#include "base/messenger.h"
#include "platform/backupfile.h"
#include "platform/filecopy.h"
#include "platform/processrunner.h"
#include "platform/systemlog.h"
#include "platform/zip.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool ConnectWithoutLogin(const QString &appPath, Messenger &messenger)
{
    if (!CentralDm)
        CentralDm = new TCentralDm(messenger);
    CurUser.AppPath = appPath;
    ReadLoginCfg(appPath, CurUser.ServerLogin, CurUser.ServerPassword, messenger);
    ReadConfigCfg(appPath, CurUser.OutPutPath, CurUser.ExcelPath);
    if (!CentralDm->ConnectCentralDb()) {
        // The user has had the program's own message; the driver's words
        // are for whoever reads the log.
        SystemLog::error(u"no connection to CentralDB: "_s + CentralDm->lastConnectError());
        return false;
    }
    CentralDm->RunSqlConfig();
    CentralDm->RecoverInterruptedWork();
    // A backup the server's own account wrote is one the zip and copy steps take.
    QSqlQuery dataFolder(CentralDm->CentralAdoConnection());
    if (dataFolder.exec(u"SELECT pg_catalog.current_setting('data_directory')"_s) && dataFolder.next())
        NoteServerDataFolder(dataFolder.value(0).toString());
    return true;
}

namespace {
// How long "Zip_File" waits for the server; the same bound as the job runner's.
constexpr int kZipServerWaitMs = 120000;
} // namespace

bool ConnectUnattended(const QString &appPath, Messenger &windows)
{
    if (!CentralDm)
        CentralDm = new TCentralDm(windows);
    LogMessenger logged;
    CurUser.AppPath = appPath;
    ReadLoginCfg(appPath, CurUser.ServerLogin, CurUser.ServerPassword, logged);
    ReadConfigCfg(appPath, CurUser.OutPutPath, CurUser.ExcelPath);
    // Connects without a word on screen, and sets up the session as a login does.
    if (CentralDm->EnsureConnected())
        return true;
    SystemLog::error(u"no connection to CentralDB: "_s + CentralDm->lastConnectError());
    return false;
}

int RunZipFileMode(const StartOptions &options, const QString &appPath, Messenger &messenger)
{
    const QString file = options.zipFile;
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) {
        messenger.showMsg(u"Zip_File"_s,
                          file.isEmpty() ? u"no file given"_s : u"not a regular file: "_s + file,
                          Msg::Error);
        return ExitCode::NoInput;
    }
    // The archive needs no server; only the list of copy folders does.
    bool connected = ConnectWithoutLogin(appPath, messenger);
    // Started by the job runner, it waits for a server that restarts as the
    // runner does: growing pauses, for a bounded time.
    const QDeadlineTimer deadline(kZipServerWaitMs);
    for (int pauseMs = 250; !connected && !CentralDm->connectionParams().database.isEmpty()
                            && !deadline.hasExpired();
         pauseMs = qMin(pauseMs * 2, 8000)) {
        SystemLog::warning(u"Zip_File: no connection to CentralDB (%1); trying again in %2 ms"_s.arg(
            CentralDm->lastConnectError().trimmed()).arg(pauseMs));
        QThread::msleep(qMin<qint64>(pauseMs, qMax<qint64>(1, deadline.remainingTime())));
        connected = CentralDm->EnsureConnected();
    }

    QString source = info.absoluteFilePath();
    // What is copied is read through the descriptor it was opened or written
    // by: its folder may be one that someone else can write, where the name
    // can mean another file by the time the copies are made.
    int sourceFd = -1;
    const auto closeSource = qScopeGuard([&] {
        if (sourceFd >= 0)
            ::close(sourceFd);
    });
    if (options.zipFirst) {
        const QString archive = Zip::ArchiveNameFor(source, u".Zip"_s);
        // A file that is already "<name>.Zip" would be zipped onto itself:
        // it is copied as it is.
        if (QFileInfo(archive).absoluteFilePath() != source) {
            QString error;
            if (!Zip::ZipSingleFile(source, archive, u"ZOLTA DATA BACKUP FOR SERVER"_s, &error, &sourceFd)) {
                messenger.showMsg(u"Zip_File"_s, u"zip failed, nothing copied: "_s + error, Msg::Error);
                return ExitCode::Failed;
            }
            source = archive;
        }
    }

    if (!connected) {
        messenger.showMsg(u"Zip_File"_s, u"no connection to the server: the copies are skipped"_s, Msg::Error);
        return ExitCode::ConfigError;
    }

    bool listed = false;
    const QStringList folders = CentralDm->ADQCopAddressList(options.agentCode, &listed);
    if (!listed) {
        messenger.showMsg(u"Zip_File"_s, u"the copy folders could not be read"_s, Msg::Error);
        return ExitCode::Failed;
    }
    bool allCopied = true;
    if (sourceFd < 0 && std::any_of(folders.cbegin(), folders.cend(),
                                    [](const QString &folder) { return !folder.trimmed().isEmpty(); })) {
        QString error;
        sourceFd = OpenRegularFile(source, &error);
        if (sourceFd < 0) {
            messenger.showMsg(u"Zip_File"_s, u"copy failed: "_s + error, Msg::Error);
            return ExitCode::Failed;
        }
    }
    for (const QString &folder : folders) {
        if (folder.trimmed().isEmpty())
            continue;
        // A copy folder that is gone is a copy not made: the job must fail
        // and say which folder; the other copies are still made.
        if (!QFileInfo(folder).isDir()) {
            allCopied = false;
            messenger.showMsg(u"Zip_File"_s, u"copy failed: the copy folder does not exist: "_s + folder, Msg::Error);
            continue;
        }
        QString error;
        if (!CopyFileInto(sourceFd, source, folder, &error)) {
            allCopied = false;
            messenger.showMsg(u"Zip_File"_s, u"copy failed: "_s + error, Msg::Error);
        }
    }
    return allCopied ? ExitCode::Ok : ExitCode::Failed;
}

int RelaunchResident(const QString &programPath, const QString &appPath, ProcessRunner &runner,
                     Messenger &messenger)
{
    if (!runner.startDetached(programPath, {ModeWord::autoBackup()}, QDir::cleanPath(appPath))) {
        messenger.showMsg(ModeWord::runAutoBackup(), u"cannot start "_s + programPath, Msg::Error);
        return ExitCode::Failed;
    }
    return ExitCode::Ok;
}
