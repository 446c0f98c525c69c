// Times what a user waits for after a click on a grid title: the sort and the
// repaint, on the slowest key (a text column whose values are all distinct),
// beside a plain QTableView over QSortFilterProxyModel, the stock way; and
// the memory each holds at its peak beyond the rows themselves. Runs
// offscreen, at 100,000 and 1,000,000 rows unless row counts are given.
//
// "ready" is the grid as the user meets it: loaded, then idle for a moment,
// so the columns were ranked ahead. "cold" is the same click at once after
// the rows were loaded again, which ranks the column during the click.
// "stock" is the same click on the stock view. The three are measured in
// turn, in an order that changes from pair to pair, so a busy machine slows
// them alike; each memory figure comes from a process of its own, so one
// variant's peak is not the other's.
#include "widgets/clientdatasetgrid.h"
#include "gridrows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using GridBench::RowsModel;
using GridBench::makeRows;

constexpr int TextColumn = 3;

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double clickTitle(QTableView &view, int column)
{
    QHeaderView *header = view.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // The repaint the click asked for.
    QCoreApplication::sendPostedEvents();
    view.viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Stats
{
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// Resident memory in kB, now and at its peak.
qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Forgets the peak so far (Linux 4.0 and later); false where that is refused.
bool resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QTableView *stockView(QAbstractItemModel &model, QSortFilterProxyModel &proxy)
{
    proxy.setSourceModel(&model);
    auto *view = new QTableView;
    view->setModel(&proxy);
    view->setSortingEnabled(true);
    proxy.sort(-1); // in the source's order until a click
    view->resize(900, 600);
    view->show();
    return view;
}

// A child process: the peak of one variant over the rows' model, in kB.
int memoryChild(const QString &variant, int count)
{
    RowsModel model(makeRows(count));
    idle(50);
    const bool reset = resetPeak();
    const qint64 base = reset ? statusKb("VmRSS:") : statusKb("VmHWM:");
    if (variant == u"grid"_s) {
        TClientDataSetGrid grid;
        grid.resize(900, 600);
        grid.setModel(&model);
        grid.show();
        idle(1500);
        clickTitle(grid, TextColumn); // ready
        grid.setModel(&model);
        clickTitle(grid, TextColumn); // cold
        idle(count / 100 + 1000);     // every column ranked ahead
        clickTitle(grid, 1);
    } else {
        QSortFilterProxyModel proxy;
        std::unique_ptr<QTableView> view(stockView(model, proxy));
        idle(200);
        clickTitle(*view, TextColumn);
        clickTitle(*view, TextColumn);
        clickTitle(*view, 1);
    }
    std::printf("%lld %lld\n", statusKb("VmHWM:") - base, base);
    return 0;
}

// A child process: the three clicks in turn, `pairs` times.
int timeChild(int count, int pairs)
{
    RowsModel model(makeRows(count));
    TClientDataSetGrid grid;
    grid.resize(900, 600);
    grid.setModel(&model);
    grid.show();
    QSortFilterProxyModel proxy;
    std::unique_ptr<QTableView> stock(stockView(model, proxy));
    idle(200);

    const std::function<double()> runs[] = {
        [&] {
            grid.setModel(&model); // loaded anew, in the source's order
            idle(1500);            // the user looks at the rows before clicking
            return clickTitle(grid, TextColumn);
        },
        [&] {
            grid.setModel(&model);
            return clickTitle(grid, TextColumn);
        },
        [&] {
            proxy.sort(-1);
            stock->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
            idle(50);
            return clickTitle(*stock, TextColumn);
        },
    };
    for (int i = 0; i < pairs; ++i) {
        double t[3];
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            t[which] = runs[which]();
        }
        std::printf("%.3f %.3f %.3f\n", t[0], t[1], t[2]);
        std::fflush(stdout);
    }
    return 0;
}

QList<QByteArray> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(arguments.join(u' ')));
        return {};
    }
    return child.readAllStandardOutput().split('\n');
}

void printStats(const char *what, const std::vector<double> &v, const char *unit, const char *goal = "")
{
    const Stats s = stats(v);
    std::printf("  %-34s median %8.2f %s  min %8.2f  max %8.2f  %s\n", what, s.median, unit, s.min, s.max, goal);
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void benchRows(int count)
{
    const int pairs = count >= 500000 ? 5 : 9;
    std::vector<double> ready, cold, stockTimes, readyPerCold, stockPerReady;
    for (const QByteArray &line : runChild({u"--time"_s, QString::number(count), QString::number(pairs)})) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        const double r = f[0].toDouble(), c = f[1].toDouble(), s = f[2].toDouble();
        ready.push_back(r);
        cold.push_back(c);
        stockTimes.push_back(s);
        readyPerCold.push_back(r / c);
        stockPerReady.push_back(s / r);
    }
    if (ready.empty())
        return;
    std::printf("grid title click with repaint, %d rows, text column all distinct, %zu rounds\n", count,
                ready.size());
    const bool big = count >= 1000000;
    char goal[64];
    std::snprintf(goal, sizeof goal, "goal <= 100 ms: %s", verdict(stats(ready).median <= 100));
    printStats("ready (ranked ahead)", ready, "ms", count <= 100000 ? goal : "");
    printStats("cold (ranked during the click)", cold, "ms");
    printStats("stock QSortFilterProxyModel", stockTimes, "ms");
    std::snprintf(goal, sizeof goal, "goal <= 1: %s", verdict(stats(readyPerCold).median <= 1));
    printStats("paired ratio ready/cold", readyPerCold, "  ", big ? goal : "");
    printStats("paired ratio stock/ready", stockPerReady, "  ");

    // Memory: one process per variant and run, alternating.
    const int memoryRuns = 3;
    std::map<QString, std::vector<double>> perRow;
    std::vector<double> ratio;
    for (int i = 0; i < memoryRuns; ++i) {
        double kb[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int which = (i + k) % 2;
            const QString variant = which == 0 ? u"grid"_s : u"stock"_s;
            const QList<QByteArray> out = runChild({u"--memory"_s, variant, QString::number(count)});
            if (out.isEmpty())
                return;
            kb[which] = out.first().split(' ').value(0).toDouble();
            perRow[variant].push_back(kb[which] * 1024 / count);
        }
        ratio.push_back(kb[0] / kb[1]);
    }
    std::printf("peak memory beyond the rows' model, %d rows, %d runs each\n", count, memoryRuns);
    printStats("grid (bytes a row)", perRow[u"grid"_s], "B ");
    printStats("stock (bytes a row)", perRow[u"stock"_s], "B ");
    std::snprintf(goal, sizeof goal, "goal <= 3: %s", verdict(stats(ratio).median <= 3));
    printStats("paired ratio grid/stock", ratio, "  ", big ? goal : "");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == u"--memory"_s)
        return memoryChild(args.value(1), args.value(2).toInt());
    if (args.value(0) == u"--time"_s)
        return timeChild(args.value(1).toInt(), args.value(2).toInt());

    QList<int> counts;
    for (const QString &arg : args)
        counts << arg.toInt();
    if (counts.isEmpty())
        counts = {100000, 1000000};
    for (int count : counts)
        benchRows(count);
    return 0;
}
