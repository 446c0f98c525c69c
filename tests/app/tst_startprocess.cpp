// The interactive starts run as real processes on a private desktop: without
// arguments the splash and the login dialog, and a cancelled login ends the
// program; with four arguments a silent login that opens the menu item of the
// given tag; any other count ends at once.
#include "programprocess.h"
#include "testserver.h"
#include "xsession.h"

#include "app/exitcodes.h"
#include "base/configfiles.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(TestStartProcess)
#include "tst_startprocess.moc"
