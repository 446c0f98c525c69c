#pragma once

#include "platform/clock.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

class Messenger;

// A user as the login reads him: Users left-joined to his admission to
// system 100.
struct LoginUser
{
    int Use01 = 0;
    bool hasDigest = false;
    qint32 Use04 = 0;
    QString Use05;
    int Use06 = 0;
    bool admitted = false; // Uss02 not null
    bool firstLogin = false; // nobody admitted to system 100, read with the user (as IsFirstLogin)
};

enum class FindUserResult { Found, NotFound, Error };

// FindLoginUser: the user whose login id equals loginId as the suite always
// compared them, ignoring letter case and trailing blanks (and a Persian ye
// counts as the Arabic ye). The id is a bound value.
FindUserResult FindLoginUser(QSqlDatabase db, const QString &loginId, LoginUser *user,
                             QSqlError *error = nullptr);

// IsFirstLogin: nobody is admitted to system 100. False when it cannot be
// read, so an error never opens the first-administrator road.
bool IsFirstLogin(QSqlDatabase db);

// "EntryUser": the login id of the last successful login on this computer
// (QSettings "ZoltaPackage" / "Varskad").
QString ReadEntryUser();
void WriteEntryUser(const QString &loginId);

// Whether a login has succeeded in this process (the resident instance
// starts without one).
bool IsUserLoggedIn();
void SetUserLoggedIn(bool loggedIn); // tests and the login only

// The login check of the OK button (and of the silent login): each refusal
// shows its message through the Messenger and says which field to correct.
class LoginCheck
{
public:
    enum class Focus { None, LoginId, Password };
    struct Result
    {
        bool accepted = false;
        Focus focus = Focus::None;
    };
    // ShowSetUser: the first-administrator dialog for that user; true when it
    // ended with OK (the grant was written).
    using ShowSetUser = std::function<bool(int userCode, const QString &serverLogin,
                                           const QString &serverPassword)>;

    LoginCheck(Messenger &messenger, const Clock &clock, ShowSetUser showSetUser);

    // appPath: the program's folder with its trailing "/". rememberedId: the
    // id proposed when the dialog was shown; a different id is remembered.
    // Creates CentralDm when none exists; fills CurUser on success.
    Result run(const QString &loginId, const QString &password, const QString &appPath,
               const QString &rememberedId);

private:
    Messenger &m_messenger;
    const Clock &m_clock;
    ShowSetUser m_showSetUser;
};

// The OK button of the first-administrator dialog: the typed server login and
// password (blanks around them ignored, letter case not) must be the
// installation's; then GrantFirstAdmin for the user.
class FirstAdminCheck
{
public:
    enum class Focus { None, Login, Password };
    struct Result
    {
        bool accepted = false;
        Focus focus = Focus::None;
    };

    FirstAdminCheck(Messenger &messenger, QSqlDatabase db, int userCode, QString expectedLogin,
                    QString expectedPassword);
    Result run(const QString &typedLogin, const QString &typedPassword);

private:
    Messenger &m_messenger;
    QSqlDatabase m_db;
    int m_userCode;
    QString m_expectedLogin;
    QString m_expectedPassword;
};
