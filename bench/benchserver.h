#pragma once

#include <QString>
#include <QByteArray>
#include <QList>
#include <QStringList>

// The private server a bench runs on (TestServer, made from the test
// template). The template has fsync and full_page_writes off for speed,
// so a bench can also run against a durable server; either way
// its output says which it measured.
namespace BenchServer {

// Takes "--durable" out of a bench's arguments; true when it was there.
bool takeDurable(QStringList &arguments);

// Starts the server, turns the three settings on when durable, and prints
// "server: durable|test settings (fsync …, synchronous_commit …,
// full_page_writes …)" as the server reports them. Empty on success, else why not.
QString prepare(bool durable);

// Prints "load: …" with the machine's load averages (1, 5, 15 minutes) and
// when, for figures taken on a shared machine.
void printLoad(const char *when);

// The one-minute load average now, for a figure printed beside each run.
double loadNow();

// The median of a list of figures (0 for none).
double median(QList<double> values);

// "median (min–max)" of a list of figures, printed with `decimals`.
QByteArray spread(const QList<double> &values, int decimals = 3);

} // namespace BenchServer
