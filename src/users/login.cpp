/*
 * Decides who may enter the program and records the outcome. LoginCheck::run reads the
 * configuration, connects the central database, compares the password digest and then the
 * admission to system 100. While nobody is admitted yet, it calls back to the first-administrator
 * dialog, whose OK check is FirstAdminCheck::run, and afterwards reads the user again. Success
 * fills CurUser, a global shared with the rest of the program, and sets the process-wide login
 * flag.
 */
#include "users/login.h"

#include "users/firstadmin.h"
#include "platform/persiantext.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/messenger.h"
#include "base/persiancalendar.h"

#include <QSettings>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

constexpr int ThisSystem = 100;
bool g_loggedIn = false;

const QString kError = u"خطا"_s;

// QSettings can be neither copied nor moved; returning the temporary works because it is built
// directly in the caller's object. A named local could not be returned here.
QSettings registry()
{
    return QSettings(u"ZoltaPackage"_s, u"Varskad"_s);
}

} // namespace

// The system number sits in the join condition, not in WHERE, so a user without admission is still
// found, with a null Uss02. If several rows share a login id, the one with the lowest Use01 is
// taken. Pass a null user to test for existence alone.
FindUserResult FindLoginUser(QSqlDatabase db, const QString &loginId, LoginUser *user,
                             QSqlError *error)
{
    QSqlQuery q(db);
    // Whether anybody is admitted yet comes in the same round trip.
    q.prepare(u"SELECT u.Use01, u.Use04, u.Use05, u.Use06, s.Uss02, "
              "NOT EXISTS (SELECT 1 FROM UserSys f WHERE f.Uss01 = ?) "
              "FROM Users u LEFT JOIN UserSys s ON s.Uss01 = ? AND s.Uss02 = u.Use01 "
              "WHERE lower(rtrim(u.Use09)) = lower(rtrim(?)) "
              "ORDER BY u.Use01 LIMIT 1"_s);
    // Bound in the order of the question marks: the NOT EXISTS subquery, the join, then the login
    // id.
    q.addBindValue(ThisSystem);
    q.addBindValue(ThisSystem);
    q.addBindValue(NormalizePersian(loginId));
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return FindUserResult::Error;
    }
    if (!q.next())
        return FindUserResult::NotFound;
    if (user) {
        user->Use01 = q.value(0).toInt();
        // A null Use04 converts to 0, the same as a stored 0; this flag keeps the two apart.
        user->hasDigest = !q.value(1).isNull();
        user->Use04 = qint32(q.value(1).toLongLong());
        user->Use05 = q.value(2).toString();
        user->Use06 = q.value(3).toInt();
        user->admitted = !q.value(4).isNull();
        user->firstLogin = q.value(5).toBool();
    }
    return FindUserResult::Found;
}

bool IsFirstLogin(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.prepare(u"SELECT Uss01 FROM UserSys WHERE Uss01 = ? LIMIT 1"_s);
    q.addBindValue(ThisSystem);
    return q.exec() && !q.next();
}

QString ReadEntryUser()
{
    return registry().value(u"EntryUser"_s).toString();
}

void WriteEntryUser(const QString &loginId)
{
    QSettings settings = registry();
    settings.setValue(u"EntryUser"_s, loginId);
    settings.sync();
}

bool IsUserLoggedIn()
{
    return g_loggedIn;
}

void SetUserLoggedIn(bool loggedIn)
{
    g_loggedIn = loggedIn;
}

LoginCheck::LoginCheck(Messenger &messenger, const Clock &clock, ShowSetUser showSetUser)
    : m_messenger(messenger), m_clock(clock), m_showSetUser(std::move(showSetUser))
{
}

LoginCheck::Result LoginCheck::run(const QString &loginId, const QString &password,
                                   const QString &appPath, const QString &rememberedId)
{
    if (loginId.isEmpty()) {
        m_messenger.showMsg(kError, u"شناسه كاربر را وارد كنيد."_s, Msg::Information);
        return {false, Focus::LoginId};
    }
    if (password.isEmpty()) {
        m_messenger.showMsg(kError, u"كلمه عبور را وارد كنيد."_s, Msg::Information);
        return {false, Focus::Password};
    }
    // Kept after a refusal, so the next attempt reuses the same object.
    if (!CentralDm)
        CentralDm = new TCentralDm(m_messenger);

    CurUser.AppPath = appPath;
    // These CurUser fields are set even if the login is refused later; the server login and
    // password are handed to the first-administrator dialog below.
    ReadLoginCfg(appPath, CurUser.ServerLogin, CurUser.ServerPassword, m_messenger);
    ReadConfigCfg(appPath, CurUser.OutPutPath, CurUser.ExcelPath);
    // An empty result means refused with no field to correct, so the dialog leaves the focus where
    // it is.
    if (!CentralDm->ConnectCentralDb())
        return {};
    CentralDm->RunSqlConfig();
    CentralDm->RecoverInterruptedWork();
    QSqlDatabase db = CentralDm->CentralAdoConnection();

    LoginUser user;
    QSqlError error;
    switch (FindLoginUser(db, loginId, &user, &error)) {
    case FindUserResult::Error:
        m_messenger.showMsg(kError, DbErrorText(error), Msg::Information);
        return {};
    case FindUserResult::NotFound:
        m_messenger.showMsg(kError, u"اين كاربر در برنامه تعريف نشده است."_s, Msg::Information);
        return {false, Focus::LoginId};
    case FindUserResult::Found:
        break;
    }
    // Without the hasDigest test, a user with no stored digest would match any password whose code
    // is 0.
    if (!user.hasDigest || user.Use04 != PasswordCode(password)) {
        m_messenger.showMsg(kError, u"كلمه عبور اشتباه است."_s, Msg::Information);
        return {false, Focus::Password};
    }

    const QString notAdmitted = u"اين كاربر اجازه ورود به سيستم را ندارد."_s;
    // Reached only after the password matched, so the grant is offered to a proven user. With no
    // callback set, a first login is refused.
    if (user.firstLogin) {
        if (!m_showSetUser || !m_showSetUser(user.Use01, CurUser.ServerLogin, CurUser.ServerPassword))
            return {};
        // Another first login may have won the grant meanwhile: only an
        // admission actually written lets this user in.
        if (FindLoginUser(db, loginId, &user, &error) != FindUserResult::Found || !user.admitted) {
            m_messenger.showMsg(kError, notAdmitted, Msg::Information);
            return {};
        }
    } else if (!user.admitted) {
        m_messenger.showMsg(kError, notAdmitted, Msg::Information);
        return {};
    }

    // Filled only once every check has passed. After a first login these values come from the
    // second read of the user.
    CurUser.UserCode = qint16(user.Use01);
    CurUser.UserName = user.Use05;
    CurUser.LoginDate = PersianToday(m_clock);
    CurUser.IsAdmin = user.Use06 == 1;
    // An exact comparison, unlike the query's: with "ali" remembered, typing "Ali" finds the same
    // user but stores the new spelling.
    if (loginId != rememberedId)
        WriteEntryUser(loginId);
    SetUserLoggedIn(true);
    return {true, Focus::None};
}

FirstAdminCheck::FirstAdminCheck(Messenger &messenger, QSqlDatabase db, int userCode,
                                 QString expectedLogin, QString expectedPassword)
    : m_messenger(messenger)
    , m_db(std::move(db))
    , m_userCode(userCode)
    , m_expectedLogin(std::move(expectedLogin))
    , m_expectedPassword(std::move(expectedPassword))
{
}

// Checks the login before the password, so just the first wrong field is reported. Blanks alone
// are not empty: they pass the first test and are then compared as an empty text.
FirstAdminCheck::Result FirstAdminCheck::run(const QString &typedLogin, const QString &typedPassword)
{
    if (typedLogin.isEmpty()) {
        m_messenger.showMsg(kError, u"کد كاربر را وارد كنيد."_s, Msg::Information);
        return {false, Focus::Login};
    }
    if (typedLogin.trimmed() != m_expectedLogin) {
        m_messenger.showMsg(kError, u"کد كاربر اشتباه است."_s, Msg::Information);
        return {false, Focus::Login};
    }
    if (typedPassword.trimmed() != m_expectedPassword) {
        m_messenger.showMsg(kError, u"رمز عبور اشتباه است."_s, Msg::Information);
        return {false, Focus::Password};
    }
    QString error;
    switch (GrantFirstAdmin(m_db, m_userCode, CurUser.UserCode, CurUser.LoginDate, &error)) {
    case FirstAdminResult::Granted:
    case FirstAdminResult::AlreadyAdmitted: // the login check tells this user apart
        return {true, Focus::None};
    case FirstAdminResult::Failed:
        break;
    }
    // The grant's own error text is shown; the dialog stays open, with no field singled out.
    m_messenger.showMsg(kError, error, Msg::Information);
    return {};
}
