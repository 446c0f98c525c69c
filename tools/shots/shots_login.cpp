// Shots of the start: the splash, the login dialog, the first-administrator
// dialog and the main window of an administrator with every right.
#include "shots.h"

#include "recordingmessenger.h"

#include "platform/processrunner.h"
#include "base/curuser.h"
#include "app/loadfm.h"
#include "app/mainfm.h"
#include "users/gui/fmsetuser.h"
#include "users/gui/passwordfm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// No message is shown while the windows only sit for their picture.
Messenger &messenger()
{
    static RecordingMessenger instance;
    return instance;
}

// A program folder whose ServerName.txt names a server.
QString programFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QFile file(dir.filePath(u"ServerName.txt"_s));
        return file.open(QIODevice::WriteOnly) && file.write("127.0.0.1\\5432\n") > 0;
    }();
    Q_UNUSED(written);
    return dir.path() + u'/';
}

std::unique_ptr<QWidget> splash()
{
    auto window = std::make_unique<TLoadFm>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

std::unique_ptr<QWidget> login()
{
    return std::make_unique<TPasswordFm>(messenger(), programFolder());
}

void typeLogin(QWidget *window)
{
    window->findChild<QLineEdit *>(u"NoEdit"_s)->setText(u"admin"_s);
    window->findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"secret"_s);
}

std::unique_ptr<QWidget> firstAdmin()
{
    return std::make_unique<TFmSetUser>(messenger(), programFolder(), QSqlDatabase(), 1, u"varskad"_s,
                                        u"x"_s);
}

std::unique_ptr<QWidget> mainWindow()
{
    CurUser = TCurUser();
    CurUser.IsAdmin = true;
    for (auto &group : CurUser.Rights)
        group = {1, 1, 1, 1};
    auto window = std::make_unique<TMainFm>(messenger(), SystemProcessRunner::instance());
    window->ApplyMenuRights();
    return window;
}

const ShotRegistrar registrar{
    {u"splash"_s, u"the splash of the interactive start"_s, &splash, {}},
    {u"login"_s, u"login dialog with a login id and a password typed"_s, &login, &typeLogin},
    {u"firstadmin"_s, u"first-administrator dialog"_s, &firstAdmin, {}},
    {u"mainwindow"_s, u"main window of an administrator with every right"_s, &mainWindow, {}},
};

} // namespace
