// The interactive starts run as real processes on a private desktop: without
// arguments the splash and the login dialog, and a cancelled login ends the
// program; with four arguments a silent login that opens the menu item of the
// given tag; any other count ends at once. Many starts in a row on one
// display, each beside a relaunch of the resident, are never refused, and a
// display that refuses its first connections is asked again.
#include "flakydisplay.h"
#include "programprocess.h"
#include "testserver.h"
#include "xsession.h"

#include "app/exitcodes.h"
#include "base/configfiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString kLogin = u"  ورود به سيستم"_s;
const QString kSplash = u"ورسكاد"_s;
const QString kMain = u"ورسكاد "_s;
const QString kUsers = u"كـاربـران "_s;
const QString kError = u"  خطا"_s;
const QString kPassword = u"pw-Secret7"_s;

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QByteArray commandLine(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Processes whose program file is exactly this path.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && QFile::symLinkTarget(u"/proc/"_s + entry + u"/exe"_s) == program)
            pids << pid;
    }
    return pids;
}

} // namespace

class TestStartProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loginCancelled();
    void silentStart_data();
    void silentStart();
    void otherCountEndsAtOnce_data();
    void otherCountEndsAtOnce();
    void displayThatRefusesAtFirst_data();
    void displayThatRefusesAtFirst();
    void manyStartsBesideARelaunch();

private:
    QString newFolder();

    XSession m_x;
    QTemporaryDir m_dir;
    int m_folders = 0;
};

void TestStartProcess::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_x.start(false), qPrintable(u"no private desktop: "_s + m_x.error()));
    // ali may use the users window (tool 1) and nothing else.
    QSqlDatabase db = TestServer::instance().connect(u"start"_s);
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use04, Use05, Use06, Use09) VALUES (3, 'x', ?, 'x', 0, 'ali')"_s);
    q.addBindValue(PasswordCode(kPassword));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, 3)"_s), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08) "
                    "SELECT 100, 3, 1, 1, rightcode(100, 3, 1, 5), rightcode(100, 3, 1, 6), "
                    "rightcode(100, 3, 1, 7), rightcode(100, 3, 1, 8)"_s),
             qPrintable(q.lastError().text()));
}

QString TestStartProcess::newFolder()
{
    return MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
}

// No argument: the splash and then the login dialog; closing the login
// dialog cancels it, and the program ends with its status for that (0)
// without showing anything else.
void TestStartProcess::loginCancelled()
{
    const QString folder = newFolder();
    QVERIFY(!folder.isEmpty());
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start({}));

    QTRY_VERIFY2_WITH_TIMEOUT(program.shownWindow(kLogin) != 0 || !program.running(),
                              qPrintable(program.describe()), ProgramProcess::kWaitMs);
    QVERIFY2(program.answers(), qPrintable(program.describe()));
    QCOMPARE(sorted(program.shownTitles()), sorted({kSplash, kLogin}));

    QVERIFY(m_x.close(program.shownWindow(kLogin)));
    QCOMPARE(program.finish(), int(ExitCode::Ok));
}

void TestStartProcess::silentStart_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("closeAfter");
    QTest::addColumn<QStringList>("shown");     // once the start has settled
    QTest::addColumn<QString>("answer");        // the window then closed
    QTest::addColumn<QStringList>("remaining"); // empty: the program ends
    QTest::addColumn<int>("exitCode");

    QTest::newRow("tag 1000, then close")
        << kPassword << u"1000"_s << u"1"_s << QStringList{kMain, kUsers} << kUsers << QStringList{}
        << int(ExitCode::Ok);
    QTest::newRow("tag 1000, the main window stays")
        << kPassword << u" 1000 "_s << u"0"_s << QStringList{kMain, kUsers} << kUsers << QStringList{kMain}
        << int(ExitCode::Ok);
    QTest::newRow("tag 2000 without the right")
        << kPassword << u"2000"_s << u"1"_s << QStringList{kMain, kError} << kError << QStringList{}
        << int(ExitCode::Ok);
    QTest::newRow("wrong password: the message, then the end")
        << u"nope"_s << u"1000"_s << u"1"_s << QStringList{kError} << kError << QStringList{}
        << int(ExitCode::LoginRefused);
}

// Four arguments: login id, password, menu tag, close flag. No splash and no
// login dialog; the main window opens the menu item of the tag, and with "1"
// closes after it, which ends the program (no backup is pending).
void TestStartProcess::silentStart()
{
    QFETCH(QString, password);
    QFETCH(QString, tag);
    QFETCH(QString, closeAfter);
    QFETCH(QStringList, shown);
    QFETCH(QString, answer);
    QFETCH(QStringList, remaining);
    QFETCH(int, exitCode);

    const QString folder = newFolder();
    QVERIFY(!folder.isEmpty());
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start({u"ali"_s, password, tag, closeAfter}));

    QTRY_VERIFY2_WITH_TIMEOUT(program.shownWindow(answer) != 0 || !program.running(),
                              qPrintable(program.describe()), ProgramProcess::kWaitMs);
    QVERIFY2(program.answers(), qPrintable(program.describe()));
    QCOMPARE(sorted(program.shownTitles()), sorted(shown));
    // The password does not stay readable in the process list.
    QVERIFY(!commandLine(program.pid()).contains(password.toUtf8()));

    QVERIFY(m_x.close(program.shownWindow(answer)));
    if (!remaining.isEmpty()) {
        QTRY_VERIFY2_WITH_TIMEOUT(program.shownWindow(answer) == 0 || !program.running(),
                                  qPrintable(program.describe()), ProgramProcess::kWaitMs);
        QVERIFY2(program.answers(), qPrintable(program.describe()));
        QCOMPARE(sorted(program.shownTitles()), sorted(remaining));
        QVERIFY(m_x.close(program.shownWindow(kMain)));
    }
    QCOMPARE(program.finish(), exitCode);
    QVERIFY2(!program.log().contains(password), "the password must never be logged");
}

void TestStartProcess::otherCountEndsAtOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("one") << QStringList{u"ali"_s};
    QTest::newRow("two") << QStringList{u"ali"_s, kPassword};
    QTest::newRow("three") << QStringList{u"ali"_s, kPassword, u"1000"_s};
    QTest::newRow("five") << QStringList{u"ali"_s, kPassword, u"1000"_s, u"1"_s, u"x"_s};
}

// Neither a mode word nor four arguments: the program ends without a message.
void TestStartProcess::otherCountEndsAtOnce()
{
    QFETCH(QStringList, arguments);
    const QString folder = newFolder();
    QVERIFY(!folder.isEmpty());
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start(arguments));
    QCOMPARE(program.finish(), int(ExitCode::BadArguments));
}

void TestStartProcess::displayThatRefusesAtFirst_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("shows");
    QTest::newRow("the first connection dropped") << 1 << true;
    QTest::newRow("the first three dropped") << 3 << true;
    QTest::newRow("no connection ever answered") << 1000 << false;
}

// A display that refuses a connection (as one just left by another client
// may) is asked again before the start gives up; one that never answers ends
// the start for want of a display, after a few tries.
void TestStartProcess::displayThatRefusesAtFirst()
{
    QFETCH(int, dropped);
    QFETCH(bool, shows);

    FlakyDisplay flaky;
    QVERIFY2(flaky.start(m_x.display(), dropped), qPrintable(flaky.error()));
    const QString folder = newFolder();
    QVERIFY(!folder.isEmpty());
    ProgramProcess program(m_x, folder);
    program.setVariable(u"DISPLAY"_s, flaky.display());
    program.setVariable(FlakyDisplay::noDescriptorsVariable(), u"1"_s);
    QVERIFY(program.start({}));

    if (shows) {
        QTRY_VERIFY2_WITH_TIMEOUT(program.shownWindow(kLogin) != 0 || !program.running(),
                                  qPrintable(program.describe()), ProgramProcess::kWaitMs);
        QVERIFY2(program.answers(), qPrintable(program.describe()));
        QCOMPARE(sorted(program.shownTitles()), sorted({kSplash, kLogin}));
        QVERIFY(flaky.connections() > dropped);
        QVERIFY(m_x.close(program.shownWindow(kLogin)));
        QCOMPARE(program.finish(), int(ExitCode::Ok));
    } else {
        QCOMPARE(program.finish(), int(ExitCode::NoDisplay));
        QVERIFY2(flaky.connections() > 1, qPrintable(program.log()));
        QVERIFY2(program.log().contains(u"asking again"_s), qPrintable(program.log()));
    }
}

// Fifty starts in a row on one display, each right after a relaunch of the
// resident was started beside it in the same session (as scripts/run does,
// and as a service of the desktop session would with the display): the
// relaunch holds no lock that keeps a window out, and the display is never
// refused. Each start shows its login dialog and ends when it is closed.
void TestStartProcess::manyStartsBesideARelaunch()
{
    constexpr int kStarts = 50;
    const QString folder = newFolder();
    QVERIFY(!folder.isEmpty());
    const QString program = QDir(folder).filePath(u"varskad"_s);
    QTemporaryDir session;
    QVERIFY(session.isValid());
    const QString runtime = session.filePath(u"run"_s);
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto residentsGone = qScopeGuard([&program] {
        for (const qint64 pid : processesOf(program))
            ::kill(pid_t(pid), SIGKILL);
    });

    for (int start = 1; start <= kStarts; ++start) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"WAYLAND_DISPLAY"_s);
        if (start % 2 == 0) {
            env.insert(u"DISPLAY"_s, m_x.display());
            env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        } else {
            env.remove(u"DISPLAY"_s);
            env.remove(u"QT_QPA_PLATFORM"_s);
        }
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"XDG_CONFIG_HOME"_s, session.filePath(u"config"_s));
        QProcess relaunch;
        relaunch.setProcessEnvironment(env);
        relaunch.setStandardOutputFile(QProcess::nullDevice());
        relaunch.setStandardErrorFile(QProcess::nullDevice());
        relaunch.start(program, {u"RUN ZOLTA AUTO BACKUP"_s});
        QVERIFY(relaunch.waitForStarted(ProgramProcess::kWaitMs));

        ProgramProcess window(m_x, folder, runtime);
        QVERIFY(window.start({}));
        const QString where = u"start %1 of %2: "_s.arg(start).arg(kStarts);
        // A refusal shows its box and waits for it: it ends the wait too.
        QTRY_VERIFY2_WITH_TIMEOUT(window.shownWindow(kLogin) != 0 || window.shownWindow(kError) != 0
                                      || !window.running(),
                                  qPrintable(where + window.describe()), ProgramProcess::kWaitMs);
        QVERIFY2(window.answers(), qPrintable(where + window.describe()));
        QVERIFY2(window.shownWindow(kLogin) != 0, qPrintable(where + window.describe()));
        QVERIFY(m_x.close(window.shownWindow(kLogin)));
        QCOMPARE(window.finish(), int(ExitCode::Ok));
        QVERIFY2(!window.log().contains(u"در حال اجرا"_s), qPrintable(where + window.log()));

        QVERIFY(relaunch.state() == QProcess::NotRunning || relaunch.waitForFinished(ProgramProcess::kWaitMs));
        QCOMPARE(relaunch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(relaunch.exitCode(), int(ExitCode::Ok));
    }
}

QTEST_GUILESS_MAIN(TestStartProcess)
#include "tst_startprocess.moc"
