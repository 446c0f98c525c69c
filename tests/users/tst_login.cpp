// The login, the first administrator and the rights check values, against the
// real server of the test fixture.
#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/menurights.h"
#include "users/firstadmin.h"
#include "users/gui/fmsetuser.h"
#include "users/gui/passwordfm.h"
#include "users/login.h"
#include "base/rightcode.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Expected texts are compared letter for letter with what the messenger recorded. They mix Arabic
// and Persian forms of the same letters: kEnterServerLogin starts with a Persian kaf and goes on
// with an Arabic one. Normalising them in an editor would break the comparison.
const QString kNotDefined = u"اين كاربر در برنامه تعريف نشده است."_s;
const QString kWrongPassword = u"كلمه عبور اشتباه است."_s;
const QString kNotAdmitted = u"اين كاربر اجازه ورود به سيستم را ندارد."_s;
const QString kEnterId = u"شناسه كاربر را وارد كنيد."_s;
const QString kEnterPassword = u"كلمه عبور را وارد كنيد."_s;
const QString kEnterServerLogin = u"کد كاربر را وارد كنيد."_s;
const QString kWrongServerLogin = u"کد كاربر اشتباه است."_s;
const QString kWrongServerPassword = u"رمز عبور اشتباه است."_s;
const QString kConnectFailed = u"اتصال به SQL SERVER مقدور نمي باشد، كد كاربر يا كلمه عبور اشتباه است."_s;

class FixedClock final : public Clock
{
public:
    // 21 March 2023 is the first day of the year 1402 in the Persian calendar, which gives
    // kLoginDate below. Change the two together.
    QDateTime now() const override { return QDateTime(QDate(2023, 3, 21), QTime(9, 30)); }
};
const QString kLoginDate = u"1402/01/01"_s;

// Runs fn on the next modal dialog of type T, once it is up.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    // The timer fires only once an event loop runs. Call whenModal before the click that opens the
    // dialog: that click does not return until the dialog closes, and fn runs inside the dialog's
    // own loop.
    QTimer::singleShot(0, qApp, [fn] {
        // On timeout the macro records a failure and returns from this lambda, so fn is never
        // handed a null dialog.
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        fn(qobject_cast<T *>(QApplication::activeModalWidget()));
    });
}

} // namespace

// Qt Test runs init, the test and cleanup once per data row. The catalogue and m_db outlive a row,
// so a test either rebuilds the catalogue or first checks that what it finds will do.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCheck_data();
    void loginCheck();
    void firstAdministrator_data();
    void firstAdministrator();
    void firstAdministratorFailsWithoutRightsRows();
    void concurrentFirstLogins();
    void rememberedLoginId();
    void silentLogin_data();
    void silentLogin();
    void rightCodeMatchesServer();
    void oneConnectionPerLogin_data();
    void oneConnectionPerLogin();

private:
    void resetCatalogue();
    QSqlQuery sql(const QString &text);
    // kind 1 with admitted true gives a user who logs in as administrator. admitted false leaves
    // the user without a row in UserSys.
    void addUser(int code, const QString &loginId, const QString &password, int kind, bool admitted);
    int count(const QString &query);

    QTemporaryDir m_dir;
    // Ends with a slash, as does the replacement path that silentLogin builds.
    QString m_appPath;
    FixedClock m_clock;
    // Collects messages instead of showing them, so a refused login does not block the test. init
    // empties it, which lets the tests compare exact counts.
    RecordingMessenger m_messenger;
    // Invalid until the first resetCatalogue, so isOpen() is false and the tests that reuse a
    // catalogue build one when they run first.
    QSqlDatabase m_db;
};

void TestLogin::initTestCase()
{
    // "EntryUser" goes to a settings file of this test only.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_dir.filePath(u"prog"_s)));
    m_appPath = m_dir.filePath(u"prog"_s) + u'/';
}

// The current user and the logged-in flag are global. Without this reset a refused login would
// still show the user of an earlier row, and the checks for user code 0 would fail.
void TestLogin::init()
{
    m_messenger.clear();
    CurUser = TCurUser();
    SetUserLoggedIn(false);
}

// Runs after a failed test too. The null pointer matters because resetCatalogue deletes CentralDm
// again, and deleting null does nothing.
void TestLogin::cleanup()
{
    delete CentralDm;
    CentralDm = nullptr;
}

// Whatever uses the connection goes first, then the connection, then the old data. Qt requires
// that no handle or query still uses a connection when it is removed, so callers must not keep a
// QSqlQuery across this call.
void TestLogin::resetCatalogue()
{
    delete CentralDm;
    CentralDm = nullptr;
    m_db = QSqlDatabase();
    Pg::close(u"test"_s);
    // A failed check in this helper marks the test as failed but returns only from the helper, not
    // from the test that called it.
    QVERIFY(TestServer::instance().resetCentralDb());
    m_db = TestServer::instance().connect(u"test"_s);
    QVERIFY(m_db.isOpen());
}

// A failing statement only logs a warning. The query comes back without rows, which count turns
// into -1.
QSqlQuery TestLogin::sql(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        qWarning("%s: %s", qPrintable(text), qPrintable(q.lastError().text()));
    return q;
}

int TestLogin::count(const QString &query)
{
    QSqlQuery q = sql(query);
    // -1 keeps a failed query apart from a real count of 0, so the checks for an empty UserSys
    // cannot pass because of an SQL error.
    return q.next() ? q.value(0).toInt() : -1;
}

// Names are derived from the code: user 2 gets "نام 2" in Use05, the text loginCheck expects in
// CurUser.UserName. Use02 gets a different word, so mixing up the two columns would show.
void TestLogin::addUser(int code, const QString &loginId, const QString &password, int kind, bool admitted)
{
    QSqlQuery q(m_db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use04, Use05, Use06, Use09) VALUES (?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(code);
    q.addBindValue(QString(u"كاربر "_s + QString::number(code)));
    // The table holds the result of PasswordCode, while the tests type the plain password into the
    // dialog.
    q.addBindValue(PasswordCode(password));
    q.addBindValue(QString(u"نام "_s + QString::number(code)));
    q.addBindValue(kind);
    q.addBindValue(loginId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // The row for system 100 is what admits a user. While UserSys has no row at all, a login can
    // lead to the first administrator grant instead of a refusal.
    if (admitted) {
        q.prepare(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, ?)"_s);
        q.addBindValue(code);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

void TestLogin::loginCheck_data()
{
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("focus");   // objectName of the field to correct
    QTest::addColumn<int>("userCode");
    QTest::addColumn<bool>("isAdmin");

    QTest::newRow("empty login id") << QString() << u"x"_s << kEnterId << u"NoEdit"_s << 0 << false;
    QTest::newRow("empty password") << u"ali"_s << QString() << kEnterPassword << u"PasswordEdit"_s << 0 << false;
    QTest::newRow("unknown id") << u"nobody"_s << u"x"_s << kNotDefined << u"NoEdit"_s << 0 << false;
    QTest::newRow("wrong password") << u"ali"_s << u"wrong"_s << kWrongPassword << u"PasswordEdit"_s << 0 << false;
    // The password is judged before the admission: bob with a wrong password gets the same message
    // as ali, and learns that he is not admitted only with the right one.
    QTest::newRow("not admitted, wrong password tells no more")
        << u"bob"_s << u"wrong"_s << kWrongPassword << u"PasswordEdit"_s << 0 << false;
    // No single field is to blame here, so focus stays empty and loginCheck skips the focus
    // comparison.
    QTest::newRow("not admitted") << u"bob"_s << u"bob-pw"_s << kNotAdmitted << QString() << 0 << false;
    QTest::newRow("admitted user") << u"ali"_s << u"ali-pw"_s << QString() << QString() << 2 << false;
    QTest::newRow("case and trailing blanks ignored")
        << u"ALI  "_s << u"ali-pw"_s << QString() << QString() << 2 << false;
    QTest::newRow("administrator") << u"admin"_s << u"admin-pw"_s << QString() << QString() << 1 << true;
    // The typed id ends in the Persian ye, while loginCheck stores user 4 with the Arabic one. The
    // two strings differ by code point, so only a login that treats both as equal finds the user.
    QTest::newRow("Persian ye typed for the stored Arabic ye")
        << u"علی"_s << u"ye-pw"_s << QString() << QString() << 4 << false;
}

void TestLogin::loginCheck()
{
    QFETCH(QString, loginId);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, userCode);
    QFETCH(bool, isAdmin);

    // Four users are the sign that this test's catalogue is in place. A login adds no user, so the
    // first row fills the tables and later rows reuse them.
    if (!m_db.isOpen() || count(u"SELECT count(*) FROM Users"_s) != 4) {
        resetCatalogue();
        addUser(1, u"admin"_s, u"admin-pw"_s, 1, true);
        addUser(2, u"ali"_s, u"ali-pw"_s, 0, true);
        addUser(3, u"bob"_s, u"bob-pw"_s, 0, false);
        addUser(4, u"علي"_s, u"ye-pw"_s, 0, true);
    }

    TPasswordFm dialog(m_messenger, m_appPath, nullptr, m_clock);
    // The dialog must be on screen, because the checks below ask for its visibility and its focus
    // widget.
    dialog.show();
    // Widgets are looked up by objectName, so renaming one in the dialog breaks the tests at run
    // time, not at compile time.
    dialog.findChild<QLineEdit *>(u"NoEdit"_s)->setText(loginId);
    dialog.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(password);
    dialog.findChild<QPushButton *>(u"OkBitBtn"_s)->click();

    if (message.isEmpty()) {
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(CurUser.UserCode), userCode);
        QCOMPARE(CurUser.UserName, u"نام "_s + QString::number(userCode));
        QCOMPARE(CurUser.IsAdmin, isAdmin);
        QCOMPARE(CurUser.LoginDate, kLoginDate);
        // ServerLogin is the account used on the database server, not the login id typed into the
        // dialog.
        QCOMPARE(CurUser.ServerLogin, TestServer::instance().login());
        QVERIFY(IsUserLoggedIn());
        return;
    }
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, message);
    QVERIFY(dialog.isVisible());
    // Rejected is 0, also the initial result of a QDialog, so this shows only that the dialog was
    // not accepted. That it is still open follows from isVisible above.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(int(CurUser.UserCode), 0);
    QVERIFY(!IsUserLoggedIn());
    if (!focus.isEmpty())
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
}

void TestLogin::firstAdministrator_data()
{
    const QString login = TestServer::instance().login();
    const QString password = TestServer::instance().password();
    QTest::addColumn<QString>("typedLogin");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message"); // empty: granted

    QTest::newRow("blanks around are ignored") << u"  "_s + login + u" "_s << u" "_s + password + u"  "_s << false
                                               << QString();
    QTest::newRow("empty server login") << QString() << password << false << kEnterServerLogin;
    // Needs a server login with at least one lower-case letter, otherwise the upper-case form
    // equals the right one.
    QTest::newRow("letter case counts") << login.toUpper() << password << false << kWrongServerLogin;
    QTest::newRow("wrong server password") << login << password + u"x"_s << false << kWrongServerPassword;
    // The credentials are right, so cancelling is the only reason why nothing is granted.
    QTest::newRow("cancel") << login << password << true << QString();
}

void TestLogin::firstAdministrator()
{
    QFETCH(QString, typedLogin);
    QFETCH(QString, typedPassword);
    QFETCH(bool, cancel);
    QFETCH(QString, message);

    // Rebuilt for every row, because a granted row leaves an admitted user behind and the next
    // login would no longer be a first one.
    resetCatalogue();
    addUser(5, u"carol"_s, u"carol-pw"_s, 1, false);
    addUser(6, u"dave"_s, u"dave-pw"_s, 0, false);

    TPasswordFm dialog(m_messenger, m_appPath, nullptr, m_clock);
    dialog.show();
    dialog.findChild<QLineEdit *>(u"NoEdit"_s)->setText(u"carol"_s);
    dialog.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"carol-pw"_s);
    QString serverShown;
    // Capturing by reference works because the click below blocks until this handler has closed
    // the dialog, so the locals are still alive.
    whenModal<TFmSetUser>([&](TFmSetUser *setUser) {
        serverShown = setUser->findChild<QLabel *>(u"ServerNameLabel"_s)->text();
        setUser->findChild<QLineEdit *>(u"NoEdit"_s)->setText(typedLogin);
        setUser->findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(typedPassword);
        if (!cancel)
            setUser->findChild<QPushButton *>(u"OkBitBtn"_s)->click();
        // A refusal leaves the dialog open: give up then.
        if (setUser->isVisible())
            setUser->findChild<QPushButton *>(u"CancelBitBtn"_s)->click();
    });
    dialog.findChild<QPushButton *>(u"OkBitBtn"_s)->click();
    // Also proves that the dialog came up: otherwise serverShown would still be empty.
    QCOMPARE(serverShown, TestServer::instance().serverNameLine());

    // An empty message alone does not mean success, since the cancel row expects no message
    // either.
    const bool granted = message.isEmpty() && !cancel;
    if (!granted) {
        if (message.isEmpty())
            QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        else
            QCOMPARE(m_messenger.texts(), QStringList{message});
        QVERIFY(dialog.isVisible());
        QCOMPARE(count(u"SELECT count(*) FROM UserSys"_s), 0);
        QCOMPARE(count(u"SELECT count(*) FROM UserTool"_s), 0);
        return;
    }
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(int(CurUser.UserCode), 5);
    // The 98/99 columns hold what CurUser held before this first login.
    QCOMPARE(count(u"SELECT count(*) FROM UserSys WHERE Uss01 = 100 AND Uss02 = 5 AND Uss98 = 0"_s), 1);
    QCOMPARE(count(u"SELECT count(*) FROM UserSys"_s), 1);

    // Every right on menu items 1 and 3 of system 100, and nothing else.
    QSqlQuery q = sql(u"SELECT Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl96 FROM UserTool "
                      "ORDER BY Utl03"_s);
    QList<int> items;
    while (q.next()) {
        const int m = q.value(2).toInt();
        items << m;
        QCOMPARE(q.value(0).toInt(), 100);
        QCOMPARE(q.value(1).toInt(), 5);
        QCOMPARE(q.value(3).toInt(), 1);
        // The stored value depends on system, user, menu item and column, so it is recomputed for
        // each row instead of compared with a constant.
        QCOMPARE(q.value(4).toInt(), RightCode(100, 5, m, RightColumn::View));
        QCOMPARE(q.value(5).toInt(), RightCode(100, 5, m, RightColumn::Insert));
        QCOMPARE(q.value(6).toInt(), RightCode(100, 5, m, RightColumn::Delete));
        QCOMPARE(q.value(7).toInt(), RightCode(100, 5, m, RightColumn::Edit));
        QCOMPARE(q.value(8).toInt(), 100);
    }
    QCOMPARE(items, (QList<int>{1, 3}));

    // Reads the rights back the way the program does. Tools 1 and 3 must have all four rights and
    // the other ten none, which also shows that the stored codes are accepted.
    LoadUserRights(CentralDm->UserToolTB(5), CurUser);
    for (int tool = 1; tool <= 12; ++tool) {
        const bool expected = tool == 1 || tool == 3;
        for (Right r : {Right::View, Right::Insert, Right::Delete, Right::Edit})
            QCOMPARE(CurUser.hasRight(tool, r), expected);
    }

    // Now someone is admitted: the next user is refused, not offered the grant.
    m_messenger.clear();
    TPasswordFm next(m_messenger, m_appPath, nullptr, m_clock);
    next.show();
    // dave's password is right, so the refusal comes from his missing admission. whenModal is not
    // armed here: an offered grant would leave its dialog waiting.
    QVERIFY(!next.autoLogin(u"dave"_s, u"dave-pw"_s));
    QCOMPARE(m_messenger.texts(), QStringList{kNotAdmitted});
}

void TestLogin::firstAdministratorFailsWithoutRightsRows()
{
    resetCatalogue();
    addUser(5, u"carol"_s, u"carol-pw"_s, 1, false);
    // Items 1 and 3 are the ones firstAdministrator sees rights granted on. Without them the grant
    // has nothing to give rights to.
    sql(u"DELETE FROM Menues WHERE Mns01 = 100 AND Mns02 IN (1, 3)"_s);

    // Both pairs of credentials are the same and right, so the refusal can come only from the
    // missing menu items.
    FirstAdminCheck check(m_messenger, m_db, 5, TestServer::instance().login(), TestServer::instance().password());
    const FirstAdminCheck::Result result = check.run(TestServer::instance().login(), TestServer::instance().password());
    QVERIFY(!result.accepted);
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY(!m_messenger.last().text.isEmpty());
    // Nobody admitted without rights: the road to the grant stays open.
    QCOMPARE(count(u"SELECT count(*) FROM UserSys"_s), 0);
    QVERIFY(IsFirstLogin(m_db));
}

void TestLogin::concurrentFirstLogins()
{
    resetCatalogue();
    constexpr int Users = 6;
    for (int i = 0; i < Users; ++i)
        addUser(11 + i, u"user%1"_s.arg(i), u"pw"_s, 0, false);

    // Hold the writers back until all of them wait, then let them race.
    QVERIFY(m_db.transaction());
    // This mode blocks inserts and other lockers of the same mode but lets plain reads through, so
    // each thread can still find UserSys empty before it has to wait. The lock lasts until the
    // commit below.
    sql(u"LOCK TABLE UserSys IN SHARE ROW EXCLUSIVE MODE"_s);

    // Preset to Failed, so a thread that delivers no result counts as a failure. Each thread
    // writes only its own element and the vectors never grow, so no mutex is needed.
    std::vector<FirstAdminResult> results(Users, FirstAdminResult::Failed);
    std::vector<QString> errors(Users);
    std::vector<std::thread> threads;
    const ConnectionParams params = TestServer::instance().params();
    for (int i = 0; i < Users; ++i) {
        // i is copied because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            // Qt allows a connection to be used only in the thread that created it, hence one name
            // per thread. The inner block ends the life of db before the connection is closed.
            const QString name = u"grant%1"_s.arg(i);
            {
                QSqlError error;
                QSqlDatabase db = Pg::open(name, params, &error);
                // The value is in milliseconds. All six threads must still be waiting when the
                // test looks, so GrantFirstAdmin has to outlast this limit, not fail on it.
                QSqlQuery(db).exec(u"SET lock_timeout = 1"_s); // as the program's own session
                results[size_t(i)] = GrantFirstAdmin(db, 11 + i, 0, QString(), &errors[size_t(i)]);
            }
            Pg::close(name);
        });
    }
    // A separate connection, because m_db is inside a transaction, where PostgreSQL may keep
    // returning the first snapshot of pg_stat_activity.
    QSqlDatabase watch = TestServer::instance().connect(u"watch"_s);
    const auto waiting = [&] {
        QSqlQuery q(watch);
        q.exec(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
               "AND datname = 'CentralDB'"_s);
        return q.next() ? q.value(0).toInt() : -1;
    };
    // Releasing the lock only after six sessions wait makes the race certain. Committing earlier
    // could let the threads run one after another and prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), Users, 60000);
    QVERIFY(m_db.commit());
    for (std::thread &t : threads)
        t.join();
    Pg::close(u"watch"_s);

    int granted = 0;
    for (int i = 0; i < Users; ++i) {
        // Losing the race is a proper outcome, so only Failed is an error here. The exact number
        // of winners is checked after the loop.
        QVERIFY2(results[size_t(i)] != FirstAdminResult::Failed, qPrintable(errors[size_t(i)]));
        granted += results[size_t(i)] == FirstAdminResult::Granted;
    }
    QCOMPARE(granted, 1);
    QCOMPARE(count(u"SELECT count(*) FROM UserSys"_s), 1);
    QCOMPARE(count(u"SELECT count(*) FROM UserTool"_s), 2);
    // Two rows could also come from two half-finished grants. One distinct user shows that both
    // belong to the same winner.
    QCOMPARE(count(u"SELECT count(DISTINCT Utl02) FROM UserTool"_s), 1);
}

void TestLogin::rememberedLoginId()
{
    resetCatalogue();
    addUser(1, u"admin"_s, u"admin-pw"_s, 1, true);
    addUser(2, u"ali"_s, u"ali-pw"_s, 0, true);
    // Earlier logins in this run may have left an id in the settings file.
    WriteEntryUser(QString());

    {
        TPasswordFm first(m_messenger, m_appPath, nullptr, m_clock);
        first.show();
        QVERIFY(first.findChild<QLineEdit *>(u"NoEdit"_s)->text().isEmpty());
        QVERIFY(first.autoLogin(u"ali"_s, u"ali-pw"_s));
    }
    QCOMPARE(ReadEntryUser(), u"ali"_s);

    // The next showing proposes it and puts the focus on the password.
    TPasswordFm second(m_messenger, m_appPath, nullptr, m_clock);
    second.show();
    QCOMPARE(second.findChild<QLineEdit *>(u"NoEdit"_s)->text(), u"ali"_s);
    QCOMPARE(second.focusWidget()->objectName(), u"PasswordEdit"_s);
    QCOMPARE(second.rememberedLoginId(), u"ali"_s);

    // A login with the proposed id does not write it again...
    WriteEntryUser(u"written meanwhile"_s);
    // Only the password is filled in, so the proposed id stays untouched.
    second.findChild<QLineEdit *>(u"PasswordEdit"_s)->setText(u"ali-pw"_s);
    QVERIFY(second.checkLogin());
    // The placeholder text makes a write visible: had this login stored its id, "ali" would stand
    // here again.
    QCOMPARE(ReadEntryUser(), u"written meanwhile"_s);

    // ...a refused login writes nothing, another id is remembered.
    TPasswordFm third(m_messenger, m_appPath, nullptr, m_clock);
    third.show();
    QVERIFY(!third.autoLogin(u"admin"_s, u"wrong"_s));
    QCOMPARE(ReadEntryUser(), u"written meanwhile"_s);
    QVERIFY(third.autoLogin(u"admin"_s, u"admin-pw"_s));
    QCOMPARE(ReadEntryUser(), u"admin"_s);
}

void TestLogin::silentLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("message");

    QTest::newRow("right password") << u"ali-pw"_s << true << QString();
    QTest::newRow("wrong password") << u"wrong"_s << true << kWrongPassword;
    QTest::newRow("unreachable server") << u"ali-pw"_s << false << kConnectFailed;
}

void TestLogin::silentLogin()
{
    QFETCH(QString, password);
    QFETCH(bool, reachable);
    QFETCH(QString, message);

    // Any catalogue with ali in it will do, so one left by an earlier test is reused.
    if (!m_db.isOpen() || count(u"SELECT count(*) FROM Users WHERE Use09 = 'ali'"_s) != 1) {
        resetCatalogue();
        addUser(2, u"ali"_s, u"ali-pw"_s, 0, true);
    }
    QString appPath = m_appPath;
    QTemporaryDir other;
    if (!reachable) {
        // A second program folder, so that the changed server name does not reach the tests that
        // use m_appPath.
        QVERIFY(TestServer::instance().writeProgramFolder(other.path()));
        QFile server(other.filePath(u"ServerName.txt"_s));
        QVERIFY(server.open(QIODevice::WriteOnly | QIODevice::Truncate));
        server.write("127.0.0.1\\1\n");
        server.close();
        appPath = other.path() + u'/';
    }
    const bool ok = AutoLogin(m_messenger, appPath, u"ali"_s, password);
    QCOMPARE(ok, message.isEmpty());
    if (ok)
        QVERIFY(m_messenger.isEmpty());
    else
        QCOMPARE(m_messenger.texts(), QStringList{message});
}

// The code is computed twice, by RightCode in the program and by rightcode in the database.
// Changing one without the other fails here.
void TestLogin::rightCodeMatchesServer()
{
    if (!m_db.isOpen())
        resetCatalogue();
    // Systems, users and menu items over the whole smallint range that rights
    // rows can hold, every right column.
    QSqlQuery q(m_db);
    // Rows are read once in order, so Qt need not cache those already passed.
    q.setForwardOnly(true);
    QVERIFY2(q.exec(u"SELECT s, u, m, c, rightcode(s, u, m, c) FROM "
                    "(SELECT unnest(ARRAY[1, 100, 101, 140, 201, 360, 32767]) UNION "
                    " SELECT generate_series(0, 32767, 1637)) AS sy(s), "
                    "generate_series(0, 32767, 331) AS us(u), "
                    "(SELECT 32767 UNION SELECT generate_series(0, 400, 17)) AS me(m), "
                    "generate_series(5, 8) AS co(c)"_s),
             qPrintable(q.lastError().text()));
    qint64 rows = 0;
    while (q.next()) {
        const int s = q.value(0).toInt(), u = q.value(1).toInt(), m = q.value(2).toInt(), c = q.value(3).toInt();
        // The cast relies on the RightColumn values being the column numbers 5 to 8 that the query
        // generates.
        const qint32 expected = RightCode(s, u, m, RightColumn(c));
        if (q.value(4).toInt() != expected)
            QFAIL(qPrintable(u"rightcode(%1, %2, %3, %4): server %5, program %6"_s.arg(s).arg(u).arg(m).arg(c)
                                 .arg(q.value(4).toInt()).arg(expected)));
        ++rows;
    }
    // 28 systems, 99 users, 25 menu items and 4 columns make 277200 rows. The limit catches a
    // query that returns few rows or none, which the loop would let pass without a mismatch.
    QVERIFY(rows > 100000);
}

void TestLogin::oneConnectionPerLogin_data()
{
    QTest::addColumn<QString>("leftOpen"); // a journal row a crash left open, or none
    QTest::addColumn<QString>("closed");   // counts it once the login's recovery closed it

    QTest::newRow("no open journal row") << QString() << QString();
    QTest::newRow("a restore cut short")
        << u"INSERT INTO msdb.restore_swap (target_name, work_name, aside_name) "
           "VALUES ('GonePeriod', 'GonePeriod_work', 'GonePeriod_aside')"_s
        << u"SELECT count(*) FROM msdb.restore_swap WHERE state = 'undone'"_s;
    QTest::newRow("a period creation cut short")
        << u"INSERT INTO msdb.period_creation (database_name) VALUES ('GoneCreation')"_s
        << u"SELECT count(*) FROM msdb.period_creation WHERE state = 'undone'"_s;
}

// A login connects once: the recovery of interrupted work goes over the
// program's own connection, and costs more than a query only when a
// journal has an open row.
void TestLogin::oneConnectionPerLogin()
{
    QFETCH(QString, leftOpen);
    QFETCH(QString, closed);

    resetCatalogue();
    addUser(2, u"ali"_s, u"ali-pw"_s, 0, true);
    if (!leftOpen.isEmpty())
        sql(leftOpen);

    // Counting starts after the set-up, so the test's own connection from resetCatalogue is not
    // part of the 1 expected below.
    const TestServer::ConnectionCount connections = TestServer::instance().countConnections();
    QVERIFY2(connections.isValid(), qPrintable(connections.error()));
    LoginCheck check(m_messenger, m_clock, {});
    QVERIFY(check.run(u"ali"_s, u"ali-pw"_s, m_appPath, u"ali"_s).accepted);
    QCOMPARE(connections.sessions(u"CentralDB"_s), 1);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    // The journal row was inserted without the state "undone", so finding it in that state shows
    // that the login's recovery handled it.
    if (!closed.isEmpty())
        QCOMPARE(count(closed), 1);
}

// With the widgets module in use, this main creates a QApplication, which the dialogs and the qApp
// timer in whenModal need.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
