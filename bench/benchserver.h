#pragma once

#include <QString>
#include <QStringList>

// The private server a bench runs on (TestServer, made from the test
// template). The template has fsync, synchronous_commit and full_page_writes
// off for speed, so a bench can also run against a durable server; either way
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

} // namespace BenchServer
