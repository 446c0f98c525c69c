// The resident scheduled-backup instance ("ZOLTA AUTO BACKUP") run as a real
// process on a private desktop with a tray: no login, no window, its icon in
// the tray; when the server cannot be reached, the program's own Persian
// message once and nothing else on screen (the driver's words go to the log).
#include "programprocess.h"
#include "testserver.h"
#include "xsession.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestResidentProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void residentInstance_data();
    void residentInstance();

private:
    XSession m_x;
    QTemporaryDir m_dir;
    int m_folders = 0;
};

void TestResidentProcess::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_x.start(true), qPrintable(u"no private desktop: "_s + m_x.error()));
    // The icon is wanted (CBbm12 = 1) and nothing is due: the backup's date
    // window opens only in a later year.
    QSqlDatabase db = TestServer::instance().connect(u"resident"_s);
    QSqlQuery q(db);
    QVERIFY2(q.exec(u"INSERT INTO CBbackupMachine (CBbm01, CBbm02, CBbm12, CBbm13, CBbm14, CBbm17, CBbm18, "
                    "CBbm19, CBbm20, CBbm21, CBbm33) "
                    "VALUES (1, 'nightly', 1, 0, 1, '22:15:00', '', '1499/01/01', '', 0, 1)"_s),
             qPrintable(q.lastError().text()));
}

void TestResidentProcess::residentInstance_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("connected: only the icon") << true;
    QTest::newRow("no server: one Persian message, then the icon") << false;
}

void TestResidentProcess::residentInstance()
{
    QFETCH(bool, reachable);
    const QString folder = MakeProgramFolder(m_dir.path(), u"prog%1"_s.arg(++m_folders));
    QVERIFY(!folder.isEmpty());
    if (!reachable) {
        // A port where nothing listens: the connection is refused at once.
        QFile server(QDir(folder).filePath(u"ServerName.txt"_s));
        QVERIFY(server.open(QIODevice::WriteOnly | QIODevice::Truncate));
        server.write("127.0.0.1\\1\n");
    }
    ProgramProcess program(m_x, folder);
    QVERIFY(program.start({u"ZOLTA AUTO BACKUP"_s}));
    const auto somethingShows = [&] {
        return !program.shownTitles().isEmpty() || program.trayIcon() != 0 || !program.running();
    };

    if (!reachable) {
        QTRY_VERIFY2_WITH_TIMEOUT(somethingShows(), qPrintable(program.describe()), ProgramProcess::kWaitMs);
        // The box waits for its answer: nothing else comes meanwhile, and the
        // icon only after it.
        QVERIFY2(program.answers(), qPrintable(program.describe()));
        QCOMPARE(program.shownTitles(), QStringList{u"  خطا"_s});
        QCOMPARE(program.trayIcon(), 0u);
        QVERIFY(m_x.close(program.shownWindow(u"  خطا"_s)));
        QTRY_VERIFY2_WITH_TIMEOUT(program.shownWindow(u"  خطا"_s) == 0, qPrintable(program.describe()),
                                  ProgramProcess::kWaitMs);
    }

    QTRY_VERIFY2_WITH_TIMEOUT(somethingShows(), qPrintable(program.describe()), ProgramProcess::kWaitMs);
    // Once it answers from its event loop, every window of its start is up.
    QVERIFY2(program.answers(), qPrintable(program.describe()));
    QVERIFY2(program.shownTitles().isEmpty(), qPrintable(program.describe()));
    QVERIFY2(program.trayIcon() != 0, qPrintable(program.describe()));
    QVERIFY(program.running());

    const QString log = program.log();
    if (reachable) {
        QVERIFY2(!log.contains(u"no connection"_s), qPrintable(log));
    } else {
        // The driver's detail is in the log, after the program's own words.
        const qsizetype at = log.indexOf(u"no connection to CentralDB: "_s);
        QVERIFY2(at >= 0, qPrintable(log));
        QVERIFY2(log.indexOf(u"127.0.0.1"_s, at) > at, qPrintable(log));
    }
}

QTEST_GUILESS_MAIN(TestResidentProcess)
#include "tst_residentprocess.moc"
