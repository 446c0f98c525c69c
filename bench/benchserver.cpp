/*
 * Readies the private test server for a benchmark and turns measured values into printable
 * figures. A bench takes the durable switch out of its arguments, passes the result to prepare,
 * and goes on only if the returned text is empty, since any other text is the error. The load
 * readers and the statistics need no server and keep no state between calls.
 */
#include "benchserver.h"

#include "testserver.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace BenchServer {

// Removes every occurrence, so the caller's own argument loop does not meet the switch and reject
// it as unknown.
bool takeDurable(QStringList &arguments)
{
    return arguments.removeAll(u"--durable"_s) > 0;
}

QString prepare(bool durable)
{
    TestServer &server = TestServer::instance();
    if (!server.isRunning())
        return server.error();
    QString out;
    // These three settings take effect on a configuration reload, so the server need not restart.
    // Without the durable switch nothing is altered.
    if (durable
        && !server.psql(u"postgres"_s, u"ALTER SYSTEM SET fsync = on;\n"
                                       "ALTER SYSTEM SET synchronous_commit = on;\n"
                                       "ALTER SYSTEM SET full_page_writes = on;\n"
                                       "SELECT pg_reload_conf();\n"_s,
                        &out))
        return out;
    const QString query = u"SELECT 'fsync ' || current_setting('fsync') || ', synchronous_commit ' || "
                          "current_setting('synchronous_commit') || ', full_page_writes ' || "
                          "current_setting('full_page_writes')"_s;
    // The reload is signalled, not awaited: a session started before the
    // server has read it still sees the old values.
    for (int attempt = 0;; ++attempt) {
        if (!server.psql(u"postgres"_s, query, &out))
            return out;
        out = out.trimmed();
        // Any one setting still off means another try; after 50 pauses of 100 ms, about 5 s, the
        // loop gives up.
        if (!durable || !out.contains(u"off"_s) || attempt == 50)
            break;
        QThread::msleep(100);
    }
    // Fails here so that figures from a server with a setting off are not labelled durable.
    if (durable && out.contains(u"off"_s))
        return u"the server kept a setting off: "_s + out;
    std::printf("server: %s (%s)\n", durable ? "durable" : "test settings", qPrintable(out));
    std::fflush(stdout);
    return {};
}

void printLoad(const char *when)
{
    QFile file(u"/proc/loadavg"_s);
    const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray("unknown");
    const QList<QByteArray> parts = line.split(' ');
    // Keeps the three averages and drops the process fields after them; an unreadable file prints
    // as "unknown".
    const QByteArray averages = parts.size() >= 3 ? parts.mid(0, 3).join(", ") : line;
    std::printf("load %s: %s (1, 5, 15 min) on %d hardware threads\n", when, averages.constData(),
                QThread::idealThreadCount());
    std::fflush(stdout);
}

// The 1 minute average; 0 can also mean that the file could not be read.
double loadNow()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().split(' ').value(0).toDouble();
}

// Sorts its own copy, so the caller's list stays in run order for pairing. An even count averages
// the middle two: 3, 1, 2, 10 gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

QByteArray spread(const QList<double> &values, int decimals)
{
    // An empty list has no lowest or highest element to dereference below.
    if (values.isEmpty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QByteArray::number(median(values), 'f', decimals) + " (" + QByteArray::number(*low, 'f', decimals) + "-"
           + QByteArray::number(*high, 'f', decimals) + ")";
}

} // namespace BenchServer
