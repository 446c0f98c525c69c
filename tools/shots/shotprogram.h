#pragma once

#include "base/centraldm.h"
#include "base/curuser.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class Messenger;

// What the shots of windows over CentralDB share: a private test server from
// the template that ctest builds, a program folder written for it, and a data
// module connected as the program's server login. Each shot file adds its own
// sample rows and rights.
struct ShotProgram
{
    QTemporaryDir folder;
    TCurUser user;                   // AppPath and the server login filled in
    std::unique_ptr<TCentralDm> dm;  // connected, sql_config run
    QString error;

    // False (and error) when there is no server or no connection.
    bool connect(Messenger &messenger);
};
