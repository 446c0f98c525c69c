// Times the sortable grid's sort: 100,000 loaded rows ordered by two keys
// through TMultiSortProxyModel, beside std::stable_sort of the same rows.
#include "base/multisortproxymodel.h"
#include "gridrows.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using GridBench::Row;
using GridBench::RowsModel;
using GridBench::makeRows;

// Reads the CPU clock of the calling thread alone, so work done on other threads would not show in
// it. Only the difference of two readings means anything: 2 s and 500,000 ns read as 2000.5.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// In milliseconds. timeRuns sorts the two lists separately, so the same index in both need not be
// the same run.
struct Timings
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Wall time is what the user waits; the thread's CPU time is the same work
// without what other programs on a busy machine take from it.
template<typename F, typename B = void (*)()>
Timings timeRuns(int runs, F &&f, B &&before = [] {})
{
    Timings t;
    for (int i = 0; i < runs; ++i) {
        // Runs before either clock is read, so restoring the starting state costs the figures
        // nothing.
        before();
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        f();
        t.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        t.cpu.push_back(threadCpuMs() - cpu);
    }
    std::sort(t.wall.begin(), t.wall.end());
    std::sort(t.cpu.begin(), t.cpu.end());
    return t;
}

// Needs sorted, non-empty lists: the front is the minimum, and with 7 runs index 7 / 2 = 3 is the
// fourth value, the median.
void report(const char *what, const Timings &t)
{
    std::printf("  %-50s wall min %7.1f median %7.1f ms   cpu min %7.1f median %7.1f ms\n", what,
                t.wall.front(), t.wall[t.wall.size() / 2], t.cpu.front(), t.cpu[t.cpu.size() / 2]);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = 7;
    const std::vector<Row> rows = makeRows(count);
    RowsModel model(rows);
    TMultiSortProxyModel proxy;
    proxy.setSourceModel(&model);

    std::printf("grid sort of %d loaded rows, %d runs each\n", count, runs);
    std::printf("proxy (TMultiSortProxyModel::setSortKeys, reading the model included):\n");
    // Shared by all the sortBy calls and not reset between them: the first set takes 0 to 6 and
    // starts ascending, the second takes 7 to 13 and starts descending. The order a caller gives
    // for its first key is therefore overwritten; only the later keys keep theirs.
    int flip = 0;
    auto sortBy = [&](QList<SortKey> keys) {
        return timeRuns(
            runs,
            [&] {
                // Alternate the direction so no run finds the rows already in order.
                keys.first().order = (flip++ % 2) ? Qt::DescendingOrder : Qt::AscendingOrder;
                proxy.setSortKeys(keys);
            },
            [&] {
                // Drops the keys of the last run, so the timed setSortKeys call has a sort to do
                // and does not start from the previous result.
                proxy.setSortKeys({});
                model.reload();
            });
    };
    report("host (text, 320 distinct), spid (integer)", sortBy({{1, Qt::AscendingOrder}, {0, Qt::DescendingOrder}}));
    report("cpu (real), spid (integer)", sortBy({{2, Qt::AscendingOrder}, {0, Qt::AscendingOrder}}));
    report("program (text, all distinct), cpu (real)", sortBy({{3, Qt::AscendingOrder}, {2, Qt::AscendingOrder}}));

    std::printf("baseline (std::stable_sort of a copy of the rows, no model):\n");
    report("host (QString::compare), spid", timeRuns(runs, [&] {
               // The copy is made inside the timed part, so its cost is in the figure. Sorting one
               // shared vector in place would hand every run after the first rows already in
               // order.
               std::vector<Row> copy = rows;
               std::stable_sort(copy.begin(), copy.end(), [](const Row &a, const Row &b) {
                   const int c = QString::compare(a.host, b.host);
                   // Equal hosts fall back to spid descending, as the second key of the proxy's
                   // host sort does.
                   return c != 0 ? c < 0 : a.spid > b.spid;
               });
           }));
    report("cpu, spid", timeRuns(runs, [&] {
               std::vector<Row> copy = rows;
               std::stable_sort(copy.begin(), copy.end(), [](const Row &a, const Row &b) {
                   return a.cpu != b.cpu ? a.cpu < b.cpu : a.spid < b.spid;
               });
           }));
    return 0;
}
