// The main window on a private desktop with a tray: its icon follows CBbm12
// of the scheduled backup's row each time the window is shown, and while a
// scheduled backup of this machine is pending, closing the window hides it
// into the tray instead of ending the program.
#include "recordingmessenger.h"
#include "testserver.h"
#include "xsession.h"

#include "app/autobackupwiring.h"
#include "app/mainfm.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "platform/clock.h"
#include "platform/processrunner.h"
#include "users/login.h"

#include <QAction>
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 60000; // a bound for the X server and the tray, not a speed check

XSession *g_x = nullptr;

class NoRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return true; }
};

bool iconInTray()
{
    return g_x->hasTrayIcon(QCoreApplication::applicationName());
}

} // namespace

class TestMainWindowTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void iconFollowsTheBackupSetting_data();
    void iconFollowsTheBackupSetting();
    void closeWhileABackupIsPending_data();
    void closeWhileABackupIsPending();

private:
    void logIn();
    QSqlQuery sql(const QString &text);

    QTemporaryDir m_folder;
    QSqlDatabase m_db;
    RecordingMessenger m_messenger;
};

void TestMainWindowTray::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(TestServer::instance().writeProgramFolder(m_folder.path()));
    m_db = TestServer::instance().connect(u"tray"_s);
    QVERIFY(m_db.isOpen());
    QSqlQuery q(m_db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use04, Use05, Use06, Use09) VALUES (3, 'x', ?, 'x', 0, 'ali')"_s);
    q.addBindValue(PasswordCode(u"pw"_s));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    sql(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, 3)"_s);
}

void TestMainWindowTray::init()
{
    sql(u"DELETE FROM CBbackupMachine"_s);
    m_messenger.clear();
    CurUser = TCurUser();
    ClearTerminateRequest();
}

void TestMainWindowTray::cleanup()
{
    delete CentralDm;
    CentralDm = nullptr;
    ClearTerminateRequest();
}

QSqlQuery TestMainWindowTray::sql(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        qWarning("%s: %s", qPrintable(text), qPrintable(q.lastError().text()));
    return q;
}

void TestMainWindowTray::logIn()
{
    LoginCheck check(m_messenger, SystemClock::instance(), {});
    QVERIFY2(check.run(u"ali"_s, u"pw"_s, m_folder.path() + u'/', u"ali"_s).accepted,
             qPrintable(m_messenger.describe()));
}

void TestMainWindowTray::iconFollowsTheBackupSetting_data()
{
    QTest::addColumn<int>("flag"); // -1: no row
    QTest::addColumn<bool>("visibleBefore");
    QTest::addColumn<bool>("visibleAfter");

    QTest::newRow("CBbm12 1 shows it") << 1 << false << true;
    QTest::newRow("CBbm12 0 hides it") << 0 << true << false;
    QTest::newRow("no row keeps it shown") << -1 << true << true;
    QTest::newRow("no row keeps it hidden") << -1 << false << false;
}

// Each showing of the window sets the icon from CBbm12; without a row the
// icon keeps its state. The icon really comes into or leaves the tray.
void TestMainWindowTray::iconFollowsTheBackupSetting()
{
    QFETCH(int, flag);
    QFETCH(bool, visibleBefore);
    QFETCH(bool, visibleAfter);

    if (flag >= 0)
        sql(u"INSERT INTO CBbackupMachine (CBbm01, CBbm12, CBbm33) VALUES (1, %1, 1)"_s.arg(flag));
    logIn();

    NoRunner runner;
    TMainFm window(m_messenger, runner);
    window.TrayNotifyIcon1()->setVisible(visibleBefore);
    QTRY_COMPARE_WITH_TIMEOUT(iconInTray(), visibleBefore, kWaitMs);
    window.ShowByProgram();
    QCOMPARE(window.TrayNotifyIcon1()->isVisible(), visibleAfter);
    QTRY_COMPARE_WITH_TIMEOUT(iconInTray(), visibleAfter, kWaitMs);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    window.TrayNotifyIcon1()->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!iconInTray(), kWaitMs);
}

void TestMainWindowTray::closeWhileABackupIsPending_data()
{
    QTest::addColumn<bool>("pending");
    QTest::newRow("pending: hidden in the tray") << true;
    QTest::newRow("nothing due: the program ends") << false;
}

// The resident instance's window, shown after a login from the icon, with
// the real scheduled-backup engine: this machine is the server, and today's
// backup starts later, so it is pending; a row whose date window has not
// opened leaves nothing pending.
void TestMainWindowTray::closeWhileABackupIsPending()
{
    QFETCH(bool, pending);
    if (pending && QTime::currentTime() >= QTime(23, 59))
        QSKIP("too close to midnight for a start later today");
    sql(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm12, CBbm13, CBbm14, CBbm17, CBbm18, CBbm19, CBbm20, "
        "CBbm21, CBbm33) VALUES (1, 'nightly', 1, 0, 1, '23:59:59', '', %1, '', 0, 1)"_s.arg(
            pending ? u"'1403/01/01'"_s : u"'1499/01/01'"_s));
    logIn();

    NoRunner runner;
    TMainFm window(m_messenger, runner);
    AttachAutoBackupEngine(window, runner, true);
    window.PrepareResident();
    window.ShowByProgram();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(iconInTray(), kWaitMs);
    QCOMPARE(window.CloseAllowed(), !pending);

    const bool closed = window.close();
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    if (!pending) {
        QVERIFY(closed);
        QVERIFY(TerminateRequested());
        window.TrayNotifyIcon1()->hide();
        return;
    }
    QVERIFY(!closed);
    QVERIFY(window.isHidden());
    QVERIFY(!window.isMinimized());
    QVERIFY(!TerminateRequested());
    QTRY_VERIFY_WITH_TIMEOUT(g_x->shownWindows(QCoreApplication::applicationName()).isEmpty(), kWaitMs);
    QVERIFY(iconInTray());

    // The icon's exit entry still ends the program, after its question.
    m_messenger.queueAnswer(Msg::Yes);
    window.findChild<QAction *>(u"N12"_s)->trigger();
    QVERIFY(TerminateRequested());
    window.TrayNotifyIcon1()->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!iconInTray(), kWaitMs);
}

// The display comes before the application: Qt picks its platform when the
// application is made.
int main(int argc, char *argv[])
{
    XSession x;
    if (!x.start(true)) {
        std::fprintf(stderr, "FAIL: no private desktop for the test: %s\n", qPrintable(x.error()));
        return 1;
    }
    g_x = &x;
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestMainWindowTray test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int status = QTest::qExec(&test, argc, argv);
    g_x = nullptr;
    return status;
}

#include "tst_mainwindowtray.moc"
