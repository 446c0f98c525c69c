#pragma once

#include "platform/pgconnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// This test program started again as a child (`--child` and the given
// arguments) that reaches the test server through its environment, reports
// by lines of "<word> <value>" on its output and waits at its holds for a
// line on its input. The test side starts, reads, lets go of and kills it;
// the child side reads its connection and holds.
class ChildRun
{
public:
    // A bound for waiting on the child, not a speed check.
    static constexpr int kWaitMs = 120000;

    ChildRun() = default;
    ~ChildRun() { stop(); }
    ChildRun(const ChildRun &) = delete;
    ChildRun &operator=(const ChildRun &) = delete;

    // Empty when the child started, else why not. `env` adds to the
    // server's address and login.
    QString start(const QStringList &args, const QList<std::pair<QString, QString>> &env = {});
    // The value of the child's next line that starts with prefix; empty when
    // it ended first.
    QString waitForLine(const QString &prefix);
    // True once the child has ended (within the bound).
    bool ended();
    // Lets the child go on from a hold.
    void letGo();
    // Kills the child (if any) and forgets it.
    void stop();

    QProcess &process() { return *m_process; }
    // The lines read so far, for failure messages.
    QString output() const { return m_output; }
    // Processes other than a child with `text` in their command line (psql
    // names its database there).
    static int othersNaming(const QString &text);

    // ---- In the child.

    // The test server, from the environment the test gave.
    static ConnectionParams serverParams();
    // Tells the test where the work stands and waits for its word (a line).
    static void holdAt(const char *point);

private:
    bool takeLine(const QString &prefix, QString *value);

    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

// main() of a test program that ChildRun starts again as its child: with
// --child it runs childMain(arguments) of the test's file, else the tests.
#define CHILDRUN_TEST_MAIN(TestClass, childMain)                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        if (argc > 1 && qstrcmp(argv[1], "--child") == 0)                                          \
            return childMain(app.arguments());                                                     \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
