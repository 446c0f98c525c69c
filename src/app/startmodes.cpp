#include "app/startmodes.h"

#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/logmessenger.h"
#include "app/exitcodes.h"
#include "base/messenger.h"
#include "platform/backupfile.h"
#include "platform/filecopy.h"
#include "platform/pgconnection.h"
#include "platform/processrunner.h"
#include "platform/systemlog.h"
#include "platform/zip.h"

#include <QCoreApplication>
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

namespace {

// The longest pause between two attempts to reach the server.
constexpr int kZipLongestPauseMs = 30000;

void noteServerDataFolder()
{
    // A backup the server's own account wrote is one the zip and copy steps take.
    QSqlQuery dataFolder(CentralDm->CentralAdoConnection());
    if (dataFolder.exec(u"SELECT pg_catalog.current_setting('data_directory')"_s) && dataFolder.next())
        NoteServerDataFolder(dataFolder.value(0).toString());
}

// The connection to CentralDB, waiting with growing pauses for a server that
// is only down or restarting, for as long as it takes; false at once, with
// *cause, when the server refuses the login of "Login.cfg": waiting does not
// mend that.
bool connectForZipFile(QString *cause)
{
    for (int pauseMs = 250;; pauseMs = qMin(pauseMs * 2, kZipLongestPauseMs)) {
        if (CentralDm->EnsureConnected())
            return true;
        const QString why = CentralDm->lastConnectError().trimmed();
        if (Pg::loginRefused(why)) {
            *cause = u"the server refused the login of Login.cfg: "_s + why;
            return false;
        }
        SystemLog::warning(u"Zip_File: no connection to CentralDB (%1); trying again in %2 ms"_s.arg(why).arg(pauseMs));
        QThread::msleep(pauseMs);
    }
}

// The copy folders of the code, read again over a new session when the
// server restarted under the old one; false at once, with *cause, for what
// waiting cannot mend.
bool copyFolders(int code, QStringList *folders, QString *cause)
{
    for (int pauseMs = 250;; pauseMs = qMin(pauseMs * 2, kZipLongestPauseMs)) {
        if (!connectForZipFile(cause))
            return false;
        const int session = CentralDm->sessionSerial();
        bool listed = false;
        QString why;
        *folders = CentralDm->ADQCopAddressList(code, &listed, &why);
        if (listed)
            return true;
        why = why.trimmed();
        // A session that still answers refused the query itself.
        if (CentralDm->EnsureConnected() && CentralDm->sessionSerial() == session) {
            *cause = u"the copy folders could not be read: "_s + why;
            return false;
        }
        SystemLog::warning(u"Zip_File: the copy folders could not be read (%1); trying again in %2 ms"_s.arg(why).arg(
            pauseMs));
        QThread::msleep(pauseMs);
    }
}

} // namespace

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

    // The archive needs no server, so it is made first: a server that is
    // away, or restarts meanwhile, costs only the copies' wait. A file of
    // another account may be the server's own, which only the server tells:
    // that one is zipped once it answers.
    QString source = info.absoluteFilePath();
    // What is copied is read through the descriptor it was opened or written
    // by: its folder may be one that someone else can write, where the name
    // can mean another file by the time the copies are made.
    int sourceFd = -1;
    const auto closeSource = qScopeGuard([&] {
        if (sourceFd >= 0)
            ::close(sourceFd);
    });
    const QString archive = Zip::ArchiveNameFor(source, u".Zip"_s);
    // A file that is already "<name>.Zip" would be zipped onto itself: it is
    // copied as it is.
    bool toZip = options.zipFirst && QFileInfo(archive).absoluteFilePath() != source;
    const auto zip = [&](bool last) {
        QString error;
        if (Zip::ZipSingleFile(source, archive, u"ZOLTA DATA BACKUP FOR SERVER"_s, &error, &sourceFd)) {
            source = archive;
            toZip = false;
            return true;
        }
        if (last || info.ownerId() == ::geteuid()) {
            messenger.showMsg(u"Zip_File"_s, u"zip failed, nothing copied: "_s + error, Msg::Error);
            return false;
        }
        return true;
    };
    if (toZip && !zip(false))
        return ExitCode::Failed;

    // What waiting cannot mend ends the run at once, with its cause.
    if (!CentralDm)
        CentralDm = new TCentralDm(messenger);
    CurUser.AppPath = appPath;
    const QString serverName = ReadServerName(appPath, messenger);
    if (!ServerAddress::parse(serverName).valid) {
        messenger.showMsg(u"Zip_File"_s,
                          serverName.isEmpty()
                              ? u"ServerName.txt is missing or empty: the copies are skipped"_s
                              : u"ServerName.txt names no server (\"%1\"): the copies are skipped"_s.arg(serverName),
                          Msg::Error);
        return ExitCode::ConfigError;
    }
    if (!ReadLoginCfg(appPath, CurUser.ServerLogin, CurUser.ServerPassword, messenger)) {
        messenger.showMsg(u"Zip_File"_s, u"Login.cfg is missing or cannot be read: the copies are skipped"_s,
                          Msg::Error);
        return ExitCode::ConfigError;
    }
    ReadConfigCfg(appPath, CurUser.OutPutPath, CurUser.ExcelPath);

    QString cause;
    QStringList folders;
    if (toZip) {
        if (!connectForZipFile(&cause)) {
            messenger.showMsg(u"Zip_File"_s, cause + u": nothing copied"_s, Msg::Error);
            return ExitCode::ConfigError;
        }
        noteServerDataFolder();
        if (!zip(true))
            return ExitCode::Failed;
    }
    if (!copyFolders(options.agentCode, &folders, &cause)) {
        messenger.showMsg(u"Zip_File"_s, cause + u": the copies are skipped"_s, Msg::Error);
        return cause.startsWith(u"the copy folders"_s) ? ExitCode::Failed : ExitCode::ConfigError;
    }
    noteServerDataFolder();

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
    for (const QString &folder : std::as_const(folders)) {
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
