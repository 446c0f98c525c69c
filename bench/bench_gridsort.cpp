// Times the sortable grid's sort: 100,000 loaded rows ordered by two keys
// through TMultiSortProxyModel, beside std::stable_sort of the same rows.
#include "base/multisortproxymodel.h"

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

struct Row
{
    int spid;
    QString host;
    double cpu;
    QString program;
};

// The rows of a loaded query, as a connections list would hold them.
class RowsModel final : public QAbstractTableModel
{
public:
    explicit RowsModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const Row &r = m_rows[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return r.spid;
        case 1:
            return r.host;
        case 2:
            return r.cpu;
        default:
            return r.program;
        }
    }

    // As a query read anew: the proxy forgets what it had read.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::vector<Row> m_rows;
};

std::vector<Row> makeRows(int count)
{
    QRandomGenerator random(1403);
    const QStringList stems{u"پارس"_s, u"تهران"_s, u"بابل"_s, u"كرج"_s, u"server"_s, u"acc"_s, u"انبار"_s, u"ياس"_s};
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.spid = int(random.bounded(1000000));
        r.host = stems.at(int(random.bounded(stems.size()))) + u'-' + QString::number(random.bounded(40));
        r.cpu = random.bounded(1000) / 10.0;
        r.program = u"برنامه "_s + QString::number(random.generate());
        rows.push_back(std::move(r));
    }
    return rows;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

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
                proxy.setSortKeys({});
                model.reload();
            });
    };
    report("host (text, 320 distinct), spid (integer)", sortBy({{1, Qt::AscendingOrder}, {0, Qt::DescendingOrder}}));
    report("cpu (real), spid (integer)", sortBy({{2, Qt::AscendingOrder}, {0, Qt::AscendingOrder}}));
    report("program (text, all distinct), cpu (real)", sortBy({{3, Qt::AscendingOrder}, {2, Qt::AscendingOrder}}));

    std::printf("baseline (std::stable_sort of a copy of the rows, no model):\n");
    report("host (QString::compare), spid", timeRuns(runs, [&] {
               std::vector<Row> copy = rows;
               std::stable_sort(copy.begin(), copy.end(), [](const Row &a, const Row &b) {
                   const int c = QString::compare(a.host, b.host);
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
