// The main window: commands enabled exactly from the rights of the logged-in
// user, a new login from the notification-area menu, OpenMenuByTag and the
// commands that run only on the server.
#include "recordingmessenger.h"
#include "testserver.h"

#include "platform/hostname.h"
#include "platform/processrunner.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "app/mainfm.h"
#include "base/installsettings.h"
#include "base/menurights.h"
#include "users/login.h"
#include "base/rightcode.h"

#include <QAction>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kRefused = u"مجاز به اجراي اين منو  نمي باشيد."_s;
const QString kServerOnly = u"اين بخش فقط قابليت اجرا بر روي سرور را دارد."_s;
const QString kNetwork = u"تنظيمات شبكه صحيح نمي باشد، با شركت سورنك تماس حاصل نماييد."_s;

// Position is meaning here: tool n is entry n - 1, so tool 1 is DefUserMenu and tool 12 is
// UpdateMenuesMenu. The same numbers are stored in Utl03 and, times 1000, form the menu tags, so
// reordering the names breaks the expectations.
const char *const kToolItems[12] = {
    "DefUserMenu", "NewDorehMenu", "HefazatMenu", "BackupMenu", "RestoreMenu", "ReindexMenu",
    "BackupAgentMenu", "BackupAutoMenu", "ManageServerMenu", "UpdateTablesMenu", "UpdateTablesEdariMenu",
    "UpdateMenuesMenu",
};

// Records the programs the window starts instead of starting them.
class RecordingRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    // The program goes first and its arguments follow, so first() gives the program and mid(1) the
    // arguments. The attempt is recorded even when programMissing makes it fail, and the process
    // id parameter is left unwritten.
    bool startDetached(const QString &program, const QStringList &arguments, const QString &,
                       qint64 *) override
    {
        started << (QStringList{program} + arguments);
        return !programMissing;
    }
    QList<QStringList> started;
    bool programMissing = false; // no program starts
};

using Tools = QList<int>;

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsFollowRights_data();
    void commandsFollowRights();
    void newLoginFromTrayReplacesRights();
    void openMenuByTag_data();
    void openMenuByTag();
    void missingToolsProgramIsReported();
    void serverMachineTest_data();
    void serverMachineTest();
    void unknownHostName();
    void closingAndExit();
    void statusWindowNeedsLogin();

private:
    QSqlQuery sql(const QString &text);
    // A user with the view right (and the others) on the given tools.
    void addUser(int code, const QString &loginId, int kind, const Tools &tools);
    bool login(const QString &loginId);
    void setServerName(const QString &line);
    // findChild gives null when no action has that object name, and callers use the result
    // directly, so the names passed in must match those set by the window.
    QAction *item(const char *name) { return m_window->findChild<QAction *>(QLatin1StringView(name)); }
    Tools enabledTools();

    QTemporaryDir m_dir;
    // Ends in a slash, because setServerName appends the bare file name to it.
    QString m_appPath;
    RecordingMessenger m_messenger;
    RecordingRunner m_runner;
    QSqlDatabase m_db;
    // Declared after the messenger and the runner it is built with, so it is destroyed before
    // them.
    std::unique_ptr<TMainFm> m_window;
    QList<int> m_opened; // MainCommand values, in order
    // Runs parallel to m_opened: the same index in both lists belongs to the same opener call.
    QList<bool> m_fromButton;
};

void TestMainWindow::initTestCase()
{
    // Keeps settings stored under the configuration folder inside the temporary directory, away
    // from those of the account running the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_dir.filePath(u"prog"_s)));
    m_appPath = m_dir.filePath(u"prog"_s) + u'/';
    m_db = TestServer::instance().connect(u"test"_s);
    QVERIFY(m_db.isOpen());
    // A menu item past the twelve tools, to show that its rights change nothing.
    sql(u"INSERT INTO Menues (Mns01, Mns02, Mns03, Mns04) VALUES (100, 13, 3, 'x') ON CONFLICT DO NOTHING"_s);
}

// Qt Test calls this before each data row too, so a row starts from empty user tables and a new
// window. The globals and tables are reset before the window is built.
void TestMainWindow::init()
{
    m_messenger.clear();
    m_runner.started.clear();
    m_runner.programMissing = false;
    m_opened.clear();
    m_fromButton.clear();
    CurUser = TCurUser();
    ClearTerminateRequest();
    // statusWindowNeedsLogin depends on starting logged out; a login left over from an earlier
    // test would let the status window open without asking.
    SetUserLoggedIn(false);
    // With these three tables emptied, tests can reuse the same user codes and login names, and an
    // UPDATE on UserTool without a user condition touches just the current test's rows.
    sql(u"DELETE FROM UserTool"_s);
    sql(u"DELETE FROM UserSys"_s);
    sql(u"DELETE FROM Users"_s);
    // serverMachineTest and unknownHostName overwrite this file, so the test server's own line has
    // to be back before the next login.
    setServerName(TestServer::instance().serverNameLine());

    m_window = std::make_unique<TMainFm>(m_messenger, m_runner);
    // Commands 10 to 12 get no opener: the update tools are expected to show up as a started
    // program in m_runner instead. The list has to include MainCommand::Status, which
    // statusWindowNeedsLogin looks for in m_opened.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 101, 102, 103, 104}) {
        m_window->setWindowOpener(MainCommand(c), [this, c](const CommandContext &context) {
            m_opened << c;
            m_fromButton << context.fromToolButton;
        });
    }
}

// The window goes first, while CentralDm still exists. The pointer is then cleared so that nothing
// in the next test meets a deleted object; deleting it when it is null does nothing.
void TestMainWindow::cleanup()
{
    m_window.reset();
    delete CentralDm;
    CentralDm = nullptr;
    ClearTerminateRequest();
}

// A failing statement prints a warning and does not fail the test by itself. The text is run as it
// stands, so callers put values into it beforehand.
QSqlQuery TestMainWindow::sql(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        qWarning("%s: %s", qPrintable(text), qPrintable(q.lastError().text()));
    return q;
}

void TestMainWindow::setServerName(const QString &line)
{
    QFile file(m_appPath + u"ServerName.txt"_s);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((line + u'\n').toUtf8());
}

// Stores the code of the password "pw", the one login() enters, and ties the user to system 100.
// Kind 1 makes an administrator, 0 an ordinary user. For code 7 and tools {1, 3} it writes two
// UserTool rows, with Utl03 set to 1 and 3. A failed QVERIFY2 leaves this helper, not the test
// that called it.
void TestMainWindow::addUser(int code, const QString &loginId, int kind, const Tools &tools)
{
    QSqlQuery q(m_db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use04, Use05, Use06, Use09) VALUES (?, 'x', ?, 'x', ?, ?)"_s);
    q.addBindValue(code);
    q.addBindValue(PasswordCode(u"pw"_s));
    q.addBindValue(kind);
    q.addBindValue(loginId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, %1)"_s.arg(code));
    for (int tool : tools) {
        // The server computes the four right values from system, user, tool and column number, so
        // a value is valid for just that combination. The first arg() fills both kinds of place
        // marked %1 with the user code, the second fills %2 with the tool.
        sql(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) "
            "SELECT 100, %1, %2, 1, rightcode(100, %1, %2, 5), rightcode(100, %1, %2, 6), "
            "rightcode(100, %1, %2, 7), rightcode(100, %1, %2, 8)"_s.arg(code).arg(tool));
    }
}

bool TestMainWindow::login(const QString &loginId)
{
    LoginCheck check(m_messenger, SystemClock::instance(), {});
    return check.run(loginId, u"pw"_s, m_appPath, loginId).accepted;
}

// Collects the numbers in ascending order, so expected lists have to be ascending as well: {3, 1}
// would not equal {1, 3}.
Tools TestMainWindow::enabledTools()
{
    Tools tools;
    for (int tool = 1; tool <= 12; ++tool) {
        if (item(kToolItems[tool - 1])->isEnabled())
            tools << tool;
    }
    return tools;
}

void TestMainWindow::commandsFollowRights_data()
{
    QTest::addColumn<Tools>("granted");
    QTest::addColumn<QString>("extraSql"); // %1 stands for the user code
    QTest::addColumn<int>("kind");
    QTest::addColumn<Tools>("enabled");

    const Tools all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("every tool") << all << QString() << 0 << all;
    QTest::newRow("no rights row") << Tools{} << QString() << 0 << Tools{};
    QTest::newRow("users and protection") << Tools{1, 3} << QString() << 0 << Tools{1, 3};
    QTest::newRow("menu item 13 changes nothing") << Tools{13} << QString() << 0 << Tools{};
    // The row belongs to user 7 but its values are computed for user 99. They are well formed, yet
    // differ from what user 7 needs for tool 2, so the command stays disabled.
    QTest::newRow("the values of another user's row grant nothing")
        << Tools{2}
        << u"UPDATE UserTool SET Utl05 = rightcode(100, 99, Utl03, 5), Utl06 = rightcode(100, 99, Utl03, 6), "
           "Utl07 = rightcode(100, 99, Utl03, 7), Utl08 = rightcode(100, 99, Utl03, 8) WHERE Utl02 = %1"_s
        << 0 << Tools{};
    // Spoils the view value of tool 4 by one and leaves tool 5 alone, so a check for "not zero"
    // would wrongly enable both.
    QTest::newRow("a foreign non-zero value is no right")
        << Tools{4, 5} << u"UPDATE UserTool SET Utl05 = Utl05 + 1 WHERE Utl03 = 4"_s << 0 << Tools{5};
    // Utl05 stays valid while the other three become zero or NULL, which shows that it alone
    // decides whether the command is enabled.
    QTest::newRow("view alone enables") << Tools{6}
        << u"UPDATE UserTool SET Utl06 = 0, Utl07 = 0, Utl08 = NULL"_s << 0 << Tools{6};
    // Being an administrator adds no tools: the two granted ones are enabled and the other ten are
    // not.
    QTest::newRow("administrator") << Tools{1, 10} << QString() << 1 << Tools{1, 10};
}

void TestMainWindow::commandsFollowRights()
{
    QFETCH(Tools, granted);
    QFETCH(QString, extraSql);
    QFETCH(int, kind);
    QFETCH(Tools, enabled);

    // Code 7 has to agree with the "7" put in place of %1 in the extra statement below.
    addUser(7, u"ali"_s, kind, granted);
    if (!extraSql.isEmpty())
        sql(QString(extraSql).replace(u"%1"_s, u"7"_s));
    QVERIFY(login(u"ali"_s));
    m_window->ShowByProgram();

    QCOMPARE(enabledTools(), enabled);
    // These tool buttons have to follow the same rights as the menu items of tools 1 to 3.
    const struct { const char *button; int tool; } buttons[] = {
        {"DefUsersSpeedButton", 1}, {"NewDorehSpeedButton", 2}, {"HefazatSpeedButton", 3}};
    for (const auto &b : buttons)
        QCOMPARE(m_window->findChild<QToolButton *>(QLatin1StringView(b.button))->isEnabled(), enabled.contains(b.tool));
    QVERIFY(m_window->findChild<QToolButton *>(u"BtnExitProgram"_s)->isEnabled());
    // This submenu follows the user's kind, not the tool rights: it is visible to an administrator
    // even without a right to tool 11 or 12.
    QCOMPARE(m_window->findChild<QMenu *>(u"UpdateToolsMenu"_s)->menuAction()->isVisible(), kind == 1);
    QVERIFY(!m_window->findChild<QMenu *>(u"TransferDataMenu"_s)->menuAction()->isVisible());

    // Every enabled menu item runs its command; a disabled one never does.
    for (int tool : {1, 2, 3, 4, 5, 6, 9})
        item(kToolItems[tool - 1])->trigger();
    Tools opened;
    for (int c : std::as_const(m_opened))
        opened << c;
    // Tools 7 and 8 are left out because they also depend on the machine, and 10 to 12 because
    // they have no opener. With all twelve enabled the expected list is therefore {1, 2, 3, 4, 5,
    // 6, 9}.
    Tools expected;
    for (int tool : {1, 2, 3, 4, 5, 6, 9})
        if (enabled.contains(tool))
            expected << tool;
    QCOMPARE(opened, expected);
}

void TestMainWindow::newLoginFromTrayReplacesRights()
{
    addUser(1, u"all"_s, 0, Tools{1, 2, 3, 4, 5, 6, 7, 8, 9});
    addUser(2, u"few"_s, 0, Tools{1});
    QVERIFY(login(u"all"_s));
    m_window->ShowByProgram();
    QCOMPARE(enabledTools(), (Tools{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    QString next = u"few"_s;
    // The handler captures next by reference, so assigning to it changes who logs in at the
    // following trigger of N14.
    m_window->setLoginHandler([&] { return login(next); });
    item("N14")->trigger(); // the window is showing: the show steps run again
    QCOMPARE(int(CurUser.UserCode), 2);
    QCOMPARE(enabledTools(), Tools{1});
    QVERIFY(!m_window->findChild<QToolButton *>(u"NewDorehSpeedButton"_s)->isEnabled());
    QVERIFY(!m_window->findChild<QToolButton *>(u"HefazatSpeedButton"_s)->isEnabled());
    // Triggers the action directly instead of clicking its button, so that the action itself is
    // shown to be disabled as well.
    m_window->findChild<QAction *>(u"HefazatAction"_s)->trigger();
    QVERIFY(m_opened.isEmpty());

    next = u"all"_s;
    item("N14")->trigger();
    QCOMPARE(enabledTools(), (Tools{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    m_window->findChild<QToolButton *>(u"HefazatSpeedButton"_s)->click();
    QCOMPARE(m_opened, QList<int>{3});
    QCOMPARE(m_fromButton, QList<bool>{true}); // the button opens its page first

    // A cancelled login leaves the user and his commands as they were.
    m_window->setLoginHandler([] { return false; });
    item("N14")->trigger();
    QCOMPARE(int(CurUser.UserCode), 1);
    QCOMPARE(enabledTools(), (Tools{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The update-tools commands say so when the tools program does not start,
// and where it belongs.
void TestMainWindow::missingToolsProgramIsReported()
{
    // Kind 1 is needed: for an ordinary user the tag would be refused before any program was
    // tried.
    addUser(3, u"ali"_s, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    QVERIFY(login(u"ali"_s));
    m_runner.programMissing = true;
    // Tag 11000 stands for tool 11, and false leaves the window open after the command.
    m_window->setSilentStart(11000, false);
    m_window->ShowByProgram();
    QCOMPARE(m_runner.started.size(), 1);
    const QString program = InstallSettings(m_appPath).toolsProgram();
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    // The characters U+2066 and U+2069 isolate the left-to-right path and names inside the
    // right-to-left sentence. They are part of the compared text.
    QCOMPARE(m_messenger.last().text,
             u"برنامه ابزارها (\u2066%1\u2069) اجرا نشد. اين برنامه را در پوشه برنامه قرار دهيد، يا مسير آن را در "
             "فايل \u2066varskad.ini\u2069 (بخش [Commands]، كليد \u2066ToolsProgram\u2069) تعيين كنيد."_s
                 .arg(program));
    m_window->hide();
}

// A tag is the tool number times 1000: 7000 means tool 7, while 1500 and 13000 match no tool and
// are refused.
void TestMainWindow::openMenuByTag_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<Tools>("granted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QList<int>>("opened");
    QTest::addColumn<QStringList>("started"); // the tools program's argument list

    const Tools all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QTest::newRow("tag of an allowed tool") << 1000 << all << 0 << false << QList<int>{1} << QStringList{};
    QTest::newRow("tool without the right") << 2000 << Tools{1} << 0 << true << QList<int>{} << QStringList{};
    QTest::newRow("tag 0 runs no untagged item") << 0 << all << 1 << true << QList<int>{} << QStringList{};
    QTest::newRow("tag between tools") << 1500 << all << 1 << true << QList<int>{} << QStringList{};
    QTest::newRow("tag past the tools") << 13000 << all << 1 << true << QList<int>{} << QStringList{};
    QTest::newRow("not a number") << 0 << all << 0 << true << QList<int>{} << QStringList{};
    // All rights are granted, yet tool 10 is refused, because its menu is hidden from users who
    // are not administrators.
    QTest::newRow("update tools hidden from a user") << 10000 << all << 0 << true << QList<int>{}
                                                     << QStringList{};
    QTest::newRow("update tools of an administrator")
        << 11000 << all << 1 << false << QList<int>{} << QStringList{u"ZLTA1383"_s, u"2"_s};
    // Passes because init has written the test server's own line, which counts as this computer.
    QTest::newRow("server-only tool on this computer") << 7000 << all << 0 << false << QList<int>{7}
                                                       << QStringList{};
}

void TestMainWindow::openMenuByTag()
{
    QFETCH(int, tag);
    QFETCH(Tools, granted);
    QFETCH(int, kind);
    QFETCH(bool, refused);
    QFETCH(QList<int>, opened);
    QFETCH(QStringList, started);

    addUser(3, u"ali"_s, kind, granted);
    QVERIFY(login(u"ali"_s));
    // Has to come before ShowByProgram, which carries out the tag; true asks for the window to
    // close afterwards.
    m_window->setSilentStart(tag, true);
    m_window->ShowByProgram();

    QCOMPARE(m_opened, opened);
    // A refusal must be the one message shown; in the other rows even an unrelated message fails
    // the test.
    if (refused)
        QCOMPARE(m_messenger.texts(), QStringList{kRefused});
    else
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    if (started.isEmpty()) {
        QVERIFY(m_runner.started.isEmpty());
    } else {
        QCOMPARE(m_runner.started.size(), 1);
        QCOMPARE(m_runner.started.first().first(), InstallSettings(m_appPath).toolsProgram());
        QCOMPARE(m_runner.started.first().mid(1), started);
    }
    // With "1" the window closes afterwards; nothing pending, so the program ends.
    QVERIFY(TerminateRequested());

    // The tag belongs to the start: a later showing opens nothing again.
    m_opened.clear();
    m_messenger.clear();
    ClearTerminateRequest();
    m_window->ShowByProgram();
    QVERIFY(m_opened.isEmpty());
    QVERIFY(m_messenger.isEmpty());
}

void TestMainWindow::serverMachineTest_data()
{
    QString host;
    QVERIFY(LookUpOfficialHostName(&host));
    // Keeps the part before the first dot, so a host "pc1.example.org" gives "pc1". The rows below
    // then build "PC1\SQL2008" and "pc1.corp.example\5432" from it, and both have to count as this
    // computer.
    const QString machine = host.section(u'.', 0, 0);

    QTest::addColumn<QString>("serverName");
    QTest::addColumn<bool>("passes");
    QTest::newRow("dot with blanks") << u" . "_s << true;
    QTest::newRow("localhost and port") << u"localhost\\5432"_s << true;
    QTest::newRow("loopback address") << u"127.0.0.1\\5433"_s << true;
    // A name starting with a slash is a folder of Unix sockets to PostgreSQL, and such a socket
    // can be reached from the same machine only.
    QTest::newRow("socket folder") << u"/var/run/postgresql\\5432"_s << true;
    QTest::newRow("own name in capitals with an instance") << machine.toUpper() + u"\\SQL2008"_s << true;
    QTest::newRow("own name with a domain") << machine + u".corp.example\\5432"_s << true;
    QTest::newRow("another computer") << u"fileserver-x\\5432"_s << false;
    // Lies in a range reserved for documentation, so no real machine should own it.
    QTest::newRow("another address") << u"192.0.2.10"_s << false;
}

void TestMainWindow::serverMachineTest()
{
    QFETCH(QString, serverName);
    QFETCH(bool, passes);

    addUser(3, u"ali"_s, 0, Tools{7, 8});
    QVERIFY(login(u"ali"_s));
    m_window->ShowByProgram();
    // Replaced after the login and the showing, so that both still work with the test server's
    // line. The result follows the new text, so the commands have to read the name when they run,
    // not keep an earlier one.
    setServerName(serverName);
    m_messenger.clear();
    item("BackupAgentMenu")->trigger();
    item("BackupAutoMenu")->trigger();
    const QList<int> opened = passes ? QList<int>{7, 8} : QList<int>{};
    // Two refusals, one for each of the two commands triggered.
    const QStringList texts = passes ? QStringList{} : QStringList{kServerOnly, kServerOnly};
    QCOMPARE(m_opened, opened);
    QCOMPARE(m_messenger.texts(), texts);
}

// A computer whose name the resolver does not know: the window says the
// network settings are wrong and the program ends; the commands that run only
// on the server refuse.
void TestMainWindow::unknownHostName()
{
    // Tries the lookup by itself first. Names under .invalid are reserved and never resolve, a
    // blank name is refused, and localhost has to work.
    QString official;
    QVERIFY(!LookUpOfficialName(u"no-such-host.invalid"_s, &official));
    QVERIFY(!LookUpOfficialName(u"  "_s, &official));
    QVERIFY(LookUpOfficialName(u"localhost"_s, &official));

    addUser(3, u"ali"_s, 0, Tools{1, 7, 8});
    QVERIFY(login(u"ali"_s));
    // A dot normally means this computer, as serverMachineTest shows. The refusals below therefore
    // come from the unknown host name and not from the server's name.
    setServerName(u"."_s);
    // Has to be set before the showing, which performs the lookup and reports its failure.
    m_window->setHostLookup([](QString *name) { return LookUpOfficialName(u"no-such-host.invalid"_s, name); });
    m_window->ShowByProgram();
    QCOMPARE(m_messenger.texts(), QStringList{kNetwork});
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QVERIFY(TerminateRequested());
    QVERIFY(m_window->HostName().isEmpty());
    // The rest of the showing still ran.
    QVERIFY(item("DefUserMenu")->isEnabled());

    m_messenger.clear();
    item("BackupAgentMenu")->trigger();
    item("BackupAutoMenu")->trigger();
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(m_messenger.texts(), (QStringList{kServerOnly, kServerOnly}));
}

void TestMainWindow::closingAndExit()
{
    addUser(3, u"ali"_s, 0, Tools{1});
    QVERIFY(login(u"ali"_s));
    bool pending = true;
    // The showing runs this handler, so CloseAllowed is false after each ShowByProgram for as long
    // as the handler stays set; pending remains true throughout.
    m_window->setScheduleAutoBackupHandler([&](TMainFm &w) { w.setCloseAllowed(!pending); });
    m_window->ShowByProgram();
    QVERIFY(!m_window->CloseAllowed());

    // A pending scheduled backup keeps the program; here no notification
    // area could bring a hidden window back, so the exit asks the icon's
    // question: no keeps the window as it was, yes ends the program.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    // Answers are used up in order: the first close gets No and is refused, the second gets Yes
    // and ends the program.
    m_messenger.queueAnswers({Msg::No, Msg::Yes});
    QVERIFY(!m_window->close());
    QVERIFY(!TerminateRequested());
    QVERIFY(m_window->isVisible() && !m_window->isMinimized());
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 1);
    QCOMPARE(m_messenger.last().caption, u"خروج"_s);
    QCOMPARE(m_messenger.last().text, u"آيا مايل به خروج از برنامه مي باشيد؟"_s);
    QVERIFY(m_window->close());
    QVERIFY(TerminateRequested());
    m_messenger.clear();
    ClearTerminateRequest();
    m_window->ShowByProgram();
    QVERIFY(!m_window->CloseAllowed());

    // The close after a command-line menu is no exit of the user's: the
    // window only steps aside, without a question.
    m_window->setSilentStart(0, true);
    m_window->ShowByProgram();
    // Counts the yes/no questions alone, because tag 0 also brings up the refusal message, as
    // openMenuByTag shows. The clear that follows drops it, so the later count of 2 covers just
    // the two N12 triggers.
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 0);
    m_messenger.clear();
    QVERIFY(!TerminateRequested());
    QVERIFY(m_window->isHidden() || m_window->isMinimized());

    // "خروج از برنامه" asks, and ends the program on yes only.
    m_messenger.queueAnswers({Msg::No, Msg::Yes});
    item("N12")->trigger();
    QVERIFY(!TerminateRequested());
    item("N12")->trigger();
    QVERIFY(TerminateRequested());
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 2);
    QCOMPARE(m_messenger.last().caption, u"خروج"_s);
    QVERIFY(m_window->close()); // a requested end is never refused

    // Without an engine nothing is pending and closing ends the program.
    ClearTerminateRequest();
    // With an empty handler nothing sets CloseAllowed to false, so the showing has to leave it
    // true.
    m_window->setScheduleAutoBackupHandler({});
    m_window->ShowByProgram();
    QVERIFY(m_window->CloseAllowed());
    m_window->findChild<QAction *>(u"ExitProgram"_s)->trigger();
    QVERIFY(TerminateRequested());
}

void TestMainWindow::statusWindowNeedsLogin()
{
    addUser(3, u"ali"_s, 0, Tools{});
    int logins = 0;
    bool allow = false;
    // While allow is false the && stops before login(), so the attempt is counted but no user is
    // logged in. The three triggers below give one refused login, one accepted login and none,
    // hence logins is 2 and the window has been opened twice.
    m_window->setLoginHandler([&] {
        ++logins;
        return allow && login(u"ali"_s);
    });
    item("MenuItem1")->trigger();
    QCOMPARE(logins, 1);
    QVERIFY(m_opened.isEmpty());

    allow = true;
    item("MenuItem1")->trigger();
    QCOMPARE(m_opened, QList<int>{int(MainCommand::Status)});
    item("MenuItem1")->trigger(); // logged in now: no second login
    QCOMPARE(logins, 2);
    QCOMPARE(m_opened.size(), 2);
}

// Supplies main() with an application object, which has to exist before init builds the window.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
