/*
 * Brings up the database side of a shot in a fixed order: template path, running server, program
 * folder, current user, and last the data module. Later steps use what earlier ones set up, and
 * the first that fails leaves its reason in error.
 */
#include "shotprogram.h"

#include "testserver.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

bool ShotProgram::connect(Messenger &messenger)
{
    // Run from the build tree, the template sits beside the tools folder.
    if (qEnvironmentVariableIsEmpty("VARSKAD_PG_TEMPLATE"))
        qputenv("VARSKAD_PG_TEMPLATE",
                QDir(QCoreApplication::applicationDirPath() + u"/../../pg-template"_s)
                    .absolutePath()
                    .toLocal8Bit());
    TestServer &server = TestServer::instance();
    if (!server.isRunning()) {
        error = u"no server (run ctest once to build the template): "_s + server.error();
        return false;
    }
    if (!folder.isValid() || !server.writeProgramFolder(folder.path())) {
        error = u"no program folder"_s;
        return false;
    }
    // Starts from a blank user and replaces CurUser before the data module is created and
    // connects.
    user = TCurUser();
    user.AppPath = folder.path() + u'/';
    user.ServerLogin = server.login();
    user.ServerPassword = server.password();
    CurUser = user;
    dm = std::make_unique<TCentralDm>(messenger);
    if (!dm->ConnectCentralDb() || !dm->RunSqlConfig()) {
        error = u"no central connection"_s;
        return false;
    }
    return true;
}
