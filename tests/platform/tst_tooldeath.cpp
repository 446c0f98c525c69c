// A tool the program runs (psql, pg_dump, pg_restore) ends when the program
// dies: this program is started again as a child that runs a long tool and
// is killed with kill -9.
#include "platform/pgtools.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int runChild()
{
    ToolRun run;
    run.program = u"/bin/sleep"_s;
    run.arguments = {u"300"_s};
    run.environment = QProcessEnvironment::systemEnvironment();
    bool told = false;
    run.poll = [&](qint64 pid) {
        if (!told) {
            std::printf("%lld\n", static_cast<long long>(pid));
            std::fflush(stdout);
            told = true;
        }
        return true;
    };
    return RunTool(run).ok() ? 0 : 1;
}

// Gone, or dead and waiting to be reaped.
bool ended(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("State:"))
            return line.contains('Z') || line.contains('X');
    }
    return true;
}

} // namespace

class TestToolDeath : public QObject
{
    Q_OBJECT

private slots:
    void toolEndsWithTheProgram();
};

void TestToolDeath::toolEndsWithTheProgram()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--child"_s});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 60000);
    const qint64 tool = child.readLine().trimmed().toLongLong();
    QVERIFY(tool > 0);
    QVERIFY(!ended(tool));
    child.kill();
    QVERIFY(child.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(ended(tool), 30000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild();
    TestToolDeath test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tooldeath.moc"
