// varskad-setup: prepares a PostgreSQL server for the program (CentralDB, the
// link role and its peer rule, the first administrator) and writes the
// program folder's ServerName.txt, Login.cfg, Config.cfg and (when there is
// none) varskad.ini.

#include "setup.h"

#include "base/configfiles.h"
#include "base/installsettings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>
#include <unistd.h>

using namespace Setup;

namespace {

// Prepares the server first and the configuration files second, with one SetupOptions and one
// Secrets object passed through every step. Options, program folder and passwords are settled
// before any connection opens, so bad input ends the run with the server untouched. The server
// block creates the link role and CentralDB, then works inside CentralDB on the scripts and the
// first user, and last sets up authentication for the links. A Failure thrown in any step goes
// straight to main, so the files are written only after the whole server block has finished.
int run(const QCoreApplication &app)
{
    const SetupOptions o = parseOptions(app);
    const QDir folder = checkProgramFolder(o.programFolder);
    const Secrets s = readSecrets(o);
    const LoginScramble scramble = LoginScramble::fromSettings(folder.path());
    {
        // The encoded result is dropped; only its emptiness matters. WriteLoginCfg gets the same
        // login, password and scramble much later, when the server would already have been
        // changed.
        QString error;
        if (EncodeLoginCfg(o.login, s.serverPassword, scramble, &error).isEmpty())
            fail(UsageError, u"the server login or password cannot be kept in Login.cfg: "_s + error);
    }

    {
        QString maintenance = u"postgres"_s;
        std::optional<Connection> server;
        server.emplace(u"varskad-setup-server"_s, o, s, maintenance);
        // A server may lack the postgres database, so template1 is tried next. emplace destroys
        // the first Connection before building the second, which reuses its name. If that fails
        // too, requireConnection reports it.
        if (!server->isOpen() && server->error().contains(u"does not exist"_s)) {
            maintenance = u"template1"_s;
            server.emplace(u"varskad-setup-server"_s, o, s, maintenance);
        }
        requireConnection(*server, o, maintenance);
        checkSuperuser(*server, o);
        say(u"connected to the server \"%1\" as %2 (PostgreSQL %3)."_s.arg(
            o.serverLine, o.login, server->value(u"SHOW server_version"_s).toString()));

        // First the role: catalogue scripts may grant it reading rights.
        ensureLinkRole(*server);
        ensureCentralDb(*server);
        {
            Connection central(u"varskad-setup-central"_s, o, s, CentralDbName);
            requireConnection(central, o, CentralDbName);
            applyCentralScripts(central);
            const UserResult user = ensureFirstUser(central, o, s);
            reportUser(user, o, s);
            if (o.grantFirstAdmin)
                admitFirstAdministrator(central, user, o);
        }
        checkExtensions(*server);
        configureLinkAuthentication(*server, o);
    }

    const QString serverNamePath = serverNameTarget(folder);
    writeServerName(serverNamePath, o.serverLine);
    const QString loginPath = folder.filePath(LoginCfgFile);
    QString error;
    if (!WriteLoginCfg(loginPath, o.login, s.serverPassword, scramble, &error))
        fail(FileError, error);
    // The message below prints the returned paths, not those in o, because an option left out is
    // empty there.
    const ConfigCfg config = writeConfigCfg(folder.filePath(ConfigCfgFile), o, folder.filePath(u"OutPut"_s));
    say(u"program folder %1: wrote %2, %3 (mode 0600) and %4 (OutPutPath=%5, ExcelPath=%6)."_s.arg(
        folder.path(), QFileInfo(serverNamePath).fileName(), LoginCfgFile, ConfigCfgFile, config.outPutPath,
        config.excelPath));

    const QString settingsPath = folder.filePath(InstallSettings::fileName());
    if (writeInstallSettings(settingsPath))
        say(u"wrote %1 with every setting at its default (CustomerProfile 12 to 15 shows the exports)."_s.arg(
            settingsPath));
    else
        say(u"kept the existing %1."_s.arg(settingsPath));

    // New files belong to the effective user. Run as root on a folder owned by another account,
    // this warns, since mode 0600 shuts that account out of Login.cfg; the exit code stays 0.
    const QFileInfo folderInfo(folder.path());
    if (folderInfo.ownerId() != ::geteuid())
        warn(u"the program folder belongs to %1, but the files were written as this user: Login.cfg can be read "
             "only by this user. Run the program as this user, or run this command again as %1."_s.arg(
                 folderInfo.owner()));
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"varskad-setup"_s);
    try {
        return run(app);
    } catch (const Failure &failure) {
        std::fputs(qUtf8Printable(u"varskad-setup: error: "_s + failure.message + u'\n'), stderr);
        // Only usage errors get the hint; server and file errors are not cured by reading the
        // options.
        if (failure.exitCode == UsageError)
            std::fputs("Try 'varskad-setup --help'.\n", stderr);
        return failure.exitCode;
    }
}

