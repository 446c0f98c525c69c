// Times what a user waits for after a click on a grid title: the sort and the
// repaint, with 100,000 loaded rows, on the slowest key (a text column whose
// values are all distinct). Runs offscreen.
//
// "ready" is the grid as the user meets it: loaded, then idle for a moment,
// so the columns were read ahead. "cold" is the same click at once after the
// rows were loaded again, which reads and ranks the column during the click.
// The two are measured in turn, so a busy machine slows both alike.
#include "widgets/clientdatasetgrid.h"
#include "gridrows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using GridBench::RowsModel;
using GridBench::makeRows;

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double clickTitle(TClientDataSetGrid &grid, int column)
{
    QHeaderView *header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // The repaint the click asked for.
    QCoreApplication::sendPostedEvents();
    grid.viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int pairs = 9;
    RowsModel model(makeRows(count));
    TClientDataSetGrid grid;
    grid.resize(900, 600);
    grid.setModel(&model);
    grid.show();
    idle(200);

    std::vector<double> ready, cold, ratio;
    for (int i = 0; i < pairs; ++i) {
        auto readyRun = [&] {
            grid.setModel(&model); // loaded anew, in the source's order
            idle(1500); // the user looks at the rows before clicking
            return clickTitle(grid, 3);
        };
        auto coldRun = [&] {
            grid.setModel(&model);
            return clickTitle(grid, 3);
        };
        double r, c;
        if (i % 2 == 0) {
            r = readyRun();
            c = coldRun();
        } else {
            c = coldRun();
            r = readyRun();
        }
        ready.push_back(r);
        cold.push_back(c);
        ratio.push_back(r / c);
    }
    std::printf("grid title click with repaint, %d rows, text column all distinct, %d pairs\n", count, pairs);
    std::printf("  ready (columns read ahead)  median %7.1f ms  min %7.1f  max %7.1f   goal <= 100 ms: %s\n",
                median(ready), *std::min_element(ready.begin(), ready.end()),
                *std::max_element(ready.begin(), ready.end()), median(ready) <= 100 ? "met" : "MISSED");
    std::printf("  cold (read during the click) median %7.1f ms  min %7.1f  max %7.1f\n", median(cold),
                *std::min_element(cold.begin(), cold.end()), *std::max_element(cold.begin(), cold.end()));
    std::printf("  paired ratio ready/cold     median %7.2f\n", median(ratio));
    return 0;
}
