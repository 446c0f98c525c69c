/*
 * Tests the sorting grid from the inside out. First come the plain functions that turn title
 * clicks into sort keys and texts into sort keys, then TMultiSortProxyModel over small, lazy and
 * large sources, then TClientDataSetGrid with its title clicks, layout file, column chooser and
 * wheel. Most cases are data-driven: a _data() slot fills the rows and the slot of the same name
 * fetches them. Sort keys are written as signed one-based column numbers, which keysOf() turns
 * into SortKey values, and small orders are compared as lists of spids. The query test needs a
 * test server; the other tests build their models in memory.
 */
#include "testserver.h"

#include "base/gridlayoutfile.h"
#include "widgets/clientdatasetgrid.h"
#include "widgets/formgridcols.h"
#include "base/multisortproxymodel.h"
#include "base/textsortkey.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// The values are the column numbers of the model built by connections(), so their order must match
// the order in which that function fills a row.
enum Column { Spid, Host, Cpu, Login };

// Connections as the monitor lists them, in the server's order. Host names
// test the Persian order (ب, پ, ت), which code points would break (پ comes
// after ي there); one host is empty.
std::unique_ptr<QStandardItemModel> connections()
{
    // The host is a QVariant and not a QString so that a row can have no host at all, which
    // differs from an empty text.
    struct Row
    {
        int spid;
        QVariant host;
        double cpu;
        QDate login;
    };
    // The rows are chosen for their ties. Spids 3, 4 and 5 share cpu 2.5, and spids 1 and 5 share
    // both the host and the login date, so a second key or the source order must decide between
    // them. Changing a value here changes the expected orders in several tests.
    const QList<Row> rows{
        {3, u"تهران"_s, 2.5, {2024, 3, 1}}, {1, u"بابل"_s, 7.0, {2024, 1, 5}},
        {4, u"پارس"_s, 2.5, {2023, 12, 30}}, {2, QVariant(), 9.0, {2024, 2, 1}},
        {5, u"بابل"_s, 2.5, {2024, 1, 5}},
    };
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    const QStringList fields{u"spid"_s, u"hostname"_s, u"cpu"_s, u"login_time"_s};
    const QStringList titles{u"شناسه"_s, u"كامپيوتر"_s, u"پردازنده"_s, u"ورود"_s};
    for (int c = 0; c < 4; ++c) {
        model->setHeaderData(c, Qt::Horizontal, titles.at(c));
        // The title is what the user sees; the field name under Qt::UserRole is what the layout
        // test expects to find in the saved file, for example "cpu" for column 2.
        model->setHeaderData(c, Qt::Horizontal, fields.at(c), Qt::UserRole);
    }
    for (const Row &r : rows) {
        QList<QStandardItem *> items;
        for (const QVariant &v : {QVariant(r.spid), r.host, QVariant(r.cpu), QVariant(r.login)}) {
            auto *item = new QStandardItem;
            // A null value leaves the item without any data, so the proxy meets a truly empty cell
            // and not a default such as 0 or "".
            if (!v.isNull())
                item->setData(v, Qt::DisplayRole);
            items.append(item);
        }
        // The model takes ownership of the items here, so nothing has to delete them.
        model->appendRow(items);
    }
    return model;
}

// Reads the Spid column from top to bottom through the model given. Spids are unique in the
// fixture, so the list pins down the row order completely, whether it comes from the proxy or from
// the grid's model.
QList<int> spids(const QAbstractItemModel &model)
{
    QList<int> result;
    for (int r = 0; r < model.rowCount(); ++r)
        result.append(model.index(r, Spid).data().toInt());
    return result;
}

// Keys written as +column / -column, one based: {+3, -1} is cpu ascending, then spid descending.
QList<SortKey> keysOf(const QList<int> &signedColumns)
{
    // Columns have to be one based in this notation because 0 cannot carry a sign. {+3, -1}
    // becomes column 2 ascending, then column 0 descending; the list order is the priority of the
    // keys.
    QList<SortKey> keys;
    for (int k : signedColumns)
        keys.append({qAbs(k) - 1, k > 0 ? Qt::AscendingOrder : Qt::DescendingOrder});
    return keys;
}

// Clicks the middle of a title with real mouse events. A failed QCOMPARE returns only from this
// helper and not from the test that called it, so a caller has to check QTest::currentTestFailed()
// before going on.
void clickTitle(TClientDataSetGrid &grid, int column, bool shift)
{
    QHeaderView *header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    // Makes sure that the computed point hits the wanted title, since a section scrolled out of
    // view or squeezed would send the click elsewhere. The position comes from the header itself,
    // so it also holds in a right-to-left window.
    QCOMPARE(header->logicalIndexAt(at), column);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier, at);
}

// Hands its rows out ten at a time, as query models of some drivers do.
class LazyModel final : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_shown; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Values fall as rows rise: row 0 holds 100 and row 99 holds 1. The smallest value
        // therefore arrives in the last batch, and an ascending sort of only the first ten rows
        // would start at 91.
        return role == Qt::DisplayRole ? QVariant(100 - index.row()) : QVariant();
    }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_shown < 100; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        // The range must be announced before m_shown changes, and both ends are inclusive: with 20
        // rows shown, rows 20 to 29 are inserted and the count becomes 30. As the count grows by
        // tens, it stops at exactly 100.
        beginInsertRows({}, m_shown, m_shown + 9);
        m_shown += 10;
        endInsertRows();
    }

private:
    // Rows handed out so far; rowCount() reports this number and not the 100 that exist, so a
    // reader that never calls fetchMore() sees an empty model.
    int m_shown = 0;
};

} // namespace

// Each private slot is a test that Qt Test finds through the meta-object and runs in the order
// declared. A slot with the suffix _data supplies the rows for the slot without it and must keep
// that exact name. The tests share no members, so each builds its own models and grids.
class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void nextSortOrder_data();
    void nextSortOrder();
    void textOrder_data();
    void textOrder();
    void proxySortsLoadedRows_data();
    void proxySortsLoadedRows();
    void proxyPassesTheModelTester();
    void proxySortsAWholeQuery();
    void proxyFetchesLazyModelsToTheEnd();
    void proxyReadsLargeSourcesAhead();
    void largeColumnsInTheTextOrder_data();
    void largeColumnsInTheTextOrder();
    void titleClicksSort_data();
    void titleClicksSort();
    void titleClicksThatDoNotSort();
    void layoutFileRoundTrip();
    void columnChooser();
    void wheelScrollsTheViewNotTheRow();
};

void TestGrid::nextSortOrder_data()
{
    QTest::addColumn<QList<int>>("current");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QList<int>>("next");
    // One number for each of the four columns: 0 for a column that is not a key, otherwise its
    // one-based place among the keys, negative when descending. Keys {2, -3, 1} give {3, 1, -2,
    // 0}, as column 1 is the third key, column 2 the first and column 3 the second, descending.
    QTest::addColumn<QList<int>>("marks");

    QTest::newRow("first click") << QList<int>{} << 1 << false << QList<int>{1} << QList<int>{1, 0, 0, 0};
    QTest::newRow("second click reverses") << QList<int>{1} << 1 << false << QList<int>{-1} << QList<int>{-1, 0, 0, 0};
    QTest::newRow("third click reverses again") << QList<int>{-1} << 1 << false << QList<int>{1} << QList<int>{1, 0, 0, 0};
    QTest::newRow("shift adds a column") << QList<int>{-1} << 2 << true << QList<int>{-1, 2} << QList<int>{-1, 2, 0, 0};
    // A plain click drops the other keys and starts ascending. Only a column that is already the
    // sole key is reversed, which is why the plain click on column 2 of {2, 3, 1} below gives {2}
    // and not {-2}.
    QTest::newRow("plain click on another column") << QList<int>{-1, 2} << 3 << false << QList<int>{3} << QList<int>{0, 0, 1, 0};
    QTest::newRow("shift reverses a key in place") << QList<int>{2, 3, 1} << 3 << true << QList<int>{2, -3, 1} << QList<int>{3, 1, -2, 0};
    QTest::newRow("plain click on a key of several") << QList<int>{2, 3, 1} << 2 << false << QList<int>{2} << QList<int>{0, 1, 0, 0};
    QTest::newRow("shift with nothing sorted") << QList<int>{} << 4 << true << QList<int>{4} << QList<int>{0, 0, 0, 1};
}

void TestGrid::nextSortOrder()
{
    QFETCH(QList<int>, current);
    QFETCH(int, column);
    QFETCH(bool, shift);
    QFETCH(QList<int>, next);
    QFETCH(QList<int>, marks);

    // The data rows count columns from one, NextSortOrder() from zero. Comparing whole key lists
    // checks the priority as well as the directions.
    const QList<SortKey> keys = NextSortOrder(keysOf(current), column - 1, shift);
    QCOMPARE(keys, keysOf(next));
    QCOMPARE(SortMarks(keys, 4), marks);
}

void TestGrid::textOrder_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");

    QTest::newRow("ب پ") << u"ب"_s << u"پ"_s;
    QTest::newRow("پ ت") << u"پ"_s << u"ت"_s;
    QTest::newRow("چ ح") << u"چ"_s << u"ح"_s;
    QTest::newRow("ژ س") << u"ژ"_s << u"س"_s;
    QTest::newRow("Arabic kaf before گ") << u"ك"_s << u"گ"_s;
    QTest::newRow("گ ل") << u"گ"_s << u"ل"_s;
    // The two kafs are spelled differently on the two sides, so the pair is ordered right only if
    // they count as the same letter and the later letters decide. The rows for ye, vowel marks and
    // digits work the same way.
    QTest::newRow("the two kafs are one letter") << u"کتاب"_s << u"كتب"_s;
    QTest::newRow("the two yes are one letter") << u"یا"_s << u"يك"_s;
    QTest::newRow("vowel marks ignored") << u"كِتاب"_s << u"كتابها"_s;
    QTest::newRow("Persian letters before Latin") << u"ي"_s << u"a"_s;
    QTest::newRow("Latin without case") << u"apple"_s << u"Banana"_s;
    QTest::newRow("digits of any script alike") << u"۵ب"_s << u"5پ"_s;
    QTest::newRow("digits before letters") << u"9"_s << u"ا"_s;
    QTest::newRow("blanks and signs before digits") << u"-"_s << u"0"_s;
    QTest::newRow("a prefix first") << u"ab"_s << u"abc"_s;
    // Characters beyond the basic plane take two UTF-16 units in a QString, and their surrogate
    // values would sort below some basic characters and above others. These rows fix where such
    // signs and letters belong among the rest.
    QTest::newRow("a sign beyond the basic plane after the basic signs") << u"\u2022"_s << u"\U0001F600"_s;
    QTest::newRow("a sign beyond the basic plane before digits") << u"\U0001F600"_s << u"0"_s;
    QTest::newRow("signs beyond the basic plane by code point") << u"\U0001F600"_s << u"\U0001F601"_s;
    QTest::newRow("signs of two planes") << u"\U0001F600"_s << u"\U000E0021"_s;
    QTest::newRow("a letter beyond the basic plane after the basic letters") << u"\u4E00"_s << u"\U00020000"_s;
    QTest::newRow("a letter beyond the basic plane, then more") << u"\U00020000\u0628"_s << u"\U00020000\u067E"_s;
    QTest::newRow("a lone surrogate is a sign") << u"+"_s << QString(QChar(0xD800));
}

void TestGrid::textOrder()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    QVERIFY(MakeTextSortKey(lower) < MakeTextSortKey(higher));
    // The reverse comparison must fail too; a broken operator that held both ways would pass the
    // first check.
    QVERIFY(!(MakeTextSortKey(higher) < MakeTextSortKey(lower)));
    // A key never takes more room than its text.
    QVERIFY(MakeTextSortKey(lower).size() <= size_t(lower.size()));
    QVERIFY(MakeTextSortKey(higher).size() <= size_t(higher.size()));
}

void TestGrid::proxySortsLoadedRows_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("spids");

    QTest::newRow("unsorted: the source's order") << QList<int>{} << QList<int>{3, 1, 4, 2, 5};
    QTest::newRow("number ascending") << QList<int>{+1} << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("number descending") << QList<int>{-1} << QList<int>{5, 4, 3, 2, 1};
    // Spid 2 has no host and comes first. Spids 1 and 5 share a host and keep their source order,
    // 1 before 5.
    QTest::newRow("text: empty first, Persian order, ties stay") << QList<int>{+2} << QList<int>{2, 1, 5, 4, 3};
    // Descending is not the ascending list read backwards: the tied spids 1 and 5 still appear as
    // 1, 5. Sorting ascending and then reversing the rows would fail here.
    QTest::newRow("text descending: empty last, ties stay") << QList<int>{-2} << QList<int>{3, 4, 1, 5, 2};
    QTest::newRow("two keys: cpu up, spid down") << QList<int>{+3, -1} << QList<int>{5, 4, 3, 1, 2};
    QTest::newRow("two keys: cpu down, host up") << QList<int>{-3, +2} << QList<int>{2, 1, 5, 4, 3};
    QTest::newRow("dates, then spid") << QList<int>{+4, +1} << QList<int>{4, 1, 5, 2, 3};
    // Among the three rows with cpu 2.5 the hosts already differ, so the result 5, 4, 3 comes from
    // the second key, and the third never has to decide.
    QTest::newRow("three keys") << QList<int>{+3, +2, -1} << QList<int>{5, 4, 3, 1, 2};
}

void TestGrid::proxySortsLoadedRows()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, spids);

    auto model = connections();
    TMultiSortProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.setSortKeys(keysOf(keys));
    // The leading :: picks the helper function, as the fetched variable of the same name hides it
    // here.
    QCOMPARE(::spids(proxy), spids);
    // Mapping a proxy index to the source and back must return the same index. A permutation
    // updated in one direction only would show the right order above and still fail here.
    for (int r = 0; r < proxy.rowCount(); ++r)
        QCOMPARE(proxy.mapFromSource(proxy.mapToSource(proxy.index(r, Host))), proxy.index(r, Host));
}

void TestGrid::proxyPassesTheModelTester()
{
    auto model = connections();
    TMultiSortProxyModel proxy;
    proxy.setSourceModel(model.get());
    // The tester listens to the proxy's signals for the whole test and reports broken ones as test
    // failures, so each change below is checked for its announcements as well as for its result.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A persistent index must follow its record through a sort. Spid 3 starts in row 0 and, with
    // spids descending as 5, 4, 3, 2, 1, has to end in row 2.
    const QPersistentModelIndex first = proxy.index(0, Spid); // spid 3
    proxy.setSortKeys(keysOf({-1}));
    QCOMPARE(first.data().toInt(), 3);
    QCOMPARE(first.row(), 2);

    model->insertRow(0, {new QStandardItem(u"9"_s), new QStandardItem(u"الف"_s), new QStandardItem, new QStandardItem});
    model->setData(model->index(0, Spid), 9);
    QCOMPARE(spids(proxy), (QList<int>{9, 5, 4, 3, 2, 1}));
    // Source rows 1 and 2 are now spids 3 and 1, because the new row took place 0. In the sorted
    // proxy they stand in rows 3 and 5, so one source range has to become two separate removals.
    model->removeRows(1, 2);
    QCOMPARE(spids(proxy), (QList<int>{9, 5, 4, 2}));
    model->setData(model->index(1, Cpu), 1.0); // changes are shown, not re-sorted
    proxy.setSortKeys(keysOf({+3, +1}));
    // The new row has no cpu and comes first, spid 4 follows with its changed 1.0, then 5 with 2.5
    // and 2 with 9.0. Spid 4 ahead of 5 proves that the new sort read the changed value.
    QCOMPARE(spids(proxy), (QList<int>{9, 4, 5, 2}));
    model->clear();
    QCOMPARE(proxy.rowCount(), 0);
}

void TestGrid::proxySortsAWholeQuery()
{
    REQUIRE_TEST_SERVER();
    QSqlDatabase db = TestServer::instance().connect(u"grid"_s);
    QVERIFY(db.isOpen());
    // 1000 rows in 7 groups whose names are texts: the grouped path of the text ranking.
    QSqlQueryModel model;
    model.setQuery(u"SELECT g AS spid, 'گروه ' || (g % 7) AS grp FROM generate_series(1, 1000) AS g"_s, db);
    QVERIFY(!model.lastError().isValid());

    TClientDataSetGrid grid;
    grid.setModel(&model);
    // The grid's model must hold the complete result before any sort, since rows fetched later
    // would be missing from the order.
    QCOMPARE(grid.model()->rowCount(), 1000);
    grid.titleClick(1, false);
    grid.titleClick(0, true);
    // Column 1 is the first key, ascending; the two Shift clicks add column 0 and then reverse it.
    // That gives the marks -2 for column 0 and 1 for column 1.
    grid.titleClick(0, true);
    QCOMPARE(grid.sortMarks(), (QList<int>{-2, 1}));
    const QAbstractItemModel &shown = *grid.model();
    for (int r = 1; r < shown.rowCount(); ++r) {
        const QString grp0 = shown.index(r - 1, 1).data().toString(), grp1 = shown.index(r, 1).data().toString();
        // Within a group the numbers must fall strictly. The texts can be compared directly
        // because they differ only in their last digit, 0 to 6.
        QVERIFY(grp0 < grp1 || (grp0 == grp1 && shown.index(r - 1, 0).data().toInt() > shown.index(r, 0).data().toInt()));
    }
    // Group 0 comes first with its largest member, 994 = 142 * 7; the last row is the smallest
    // member of group 6, which is 6 itself.
    QCOMPARE(shown.index(0, 0).data().toInt(), 994);
    QCOMPARE(shown.index(999, 0).data().toInt(), 6);
    QCOMPARE(grid.currentIndex().row(), 0);
}

void TestGrid::proxyFetchesLazyModelsToTheEnd()
{
    LazyModel model;
    TMultiSortProxyModel proxy;
    // Attached before the source is set, so that the tester also sees the proxy take on the source
    // and its batches.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(&model);
    QCOMPARE(proxy.rowCount(), 100);
    proxy.setSortKeys(keysOf({+1}));
    QCOMPARE(proxy.index(0, 0).data().toInt(), 1);
    QCOMPARE(proxy.index(99, 0).data().toInt(), 100);
}

// A large source is read ahead while idle (texts ranked on a worker): the
// order must be what a fresh read gives, and a change made after the read
// ahead must count at the next sort.
void TestGrid::proxyReadsLargeSourcesAhead()
{
    QStandardItemModel model(8000, 2);
    for (int r = 0; r < model.rowCount(); ++r) {
        // 7919 shares no factor with 8000, so r * 7919 % 8000 takes each value from 0 to 7999
        // once, in scattered order. The same holds for 104729 in the texts, so no two rows tie and
        // the expected order is unique.
        model.setData(model.index(r, 0), (r * 7919) % 8000);
        model.setData(model.index(r, 1), QString(u"نام "_s + QString::number((r * 104729) % 8000)));
    }
    auto order = [](const QAbstractItemModel &m) {
        QList<int> rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows.append(m.index(r, 0).data().toInt());
        return rows;
    };
    // Sorted at once, without returning to the event loop, so this proxy has had no idle time and
    // serves as the reference for the one that waits.
    TMultiSortProxyModel fresh;
    fresh.setSourceModel(&model);
    fresh.setSortKeys(keysOf({-2, +1}));

    TMultiSortProxyModel ahead;
    ahead.setSourceModel(&model);
    QTest::qWait(300); // let it read ahead; the result must not depend on it
    ahead.setSortKeys(keysOf({-2, +1}));
    QCOMPARE(order(ahead), order(fresh));
    // Texts compare digit by digit, so "999" beats "7999", and 9990 and above do not occur. It
    // stands in source row 5631, as 5631 * 104729 % 8000 = 999, and that row's number is 5631 *
    // 7919 % 8000 = 7889.
    QCOMPARE(order(ahead).first(), 7889); // "نام 999" is the largest text

    QTest::qWait(300);
    // The second wait gives the proxy idle time before this change. Values kept from a read made
    // before it would leave row 5 with its old text, and the new largest text would not come
    // first.
    model.setData(model.index(5, 1), u"ي"_s); // above every "نام …"
    ahead.setSortKeys(keysOf({-2}));
    QCOMPARE(ahead.index(0, 1).data().toString(), u"ي"_s);
}

// Large columns of every kind the ranking tells apart, each against the
// order the grid promises: empty values first, texts by their keys and then
// by their characters, numbers by value, equal rows in the source's order.
void TestGrid::largeColumnsInTheTextOrder_data()
{
    QTest::addColumn<QVariantList>("values");

    const int rows = 9000;
    // Texts whose keys are equal but whose characters are not: the two kafs
    // and yes, a vowel mark, a tatweel, Latin capitals.
    const QStringList twins{u"كتاب"_s, u"کتاب"_s, u"كِتاب"_s, u"كتـاب"_s, u"يك"_s, u"یک"_s, u"Ab"_s, u"aB"_s};
    QVariantList keyed, grouped, groupedThenDistinct, numbersThenText, integersThenReal;
    for (int r = 0; r < rows; ++r) {
        const int n = (r * 7919) % rows;
        // As n runs through 0 to 8999 once, n / 3 gives three rows the same number but different
        // spellings. For n = 24, 25 and 26 these are the first three twins, each followed by 8:
        // equal keys, so their characters must decide.
        keyed << (r % 50 == 0 ? QVariant() : QVariant(twins.at(n % twins.size()) + QString::number(n / 3)));
        grouped << (r % 31 == 0 ? QVariant() : QVariant(twins.at(n % twins.size())));
        groupedThenDistinct << QVariant(r < 2000 ? twins.at(r % twins.size()) : u"نام "_s + QString::number(n));
        // The text stands in the very last row, so a ranking that takes the column for numeric
        // finds out only at the end and has to order it as text after all. The next line does the
        // same with integers and one real, 0.5, which belongs between 0 and 1.
        numbersThenText << (r == rows - 1 ? QVariant(u"ب"_s) : QVariant(n % 700));
        integersThenReal << (r == rows - 1 ? QVariant(0.5) : QVariant(n % 700 - 300));
    }
    QTest::newRow("mostly distinct texts, some equal keys") << keyed;
    QTest::newRow("a few distinct texts") << grouped;
    QTest::newRow("a few texts first, then all distinct") << groupedThenDistinct;
    QTest::newRow("numbers, then one text") << numbersThenText;
    QTest::newRow("integers, then one real") << integersThenReal;
}

void TestGrid::largeColumnsInTheTextOrder()
{
    QFETCH(QVariantList, values);

    QStandardItemModel model(int(values.size()), 1);
    for (int r = 0; r < values.size(); ++r)
        model.setData(model.index(r, 0), values.at(r));
    // A single text makes the whole column compare as text: numbers alone give 9 before 10, but
    // with one text present "10" comes before "9".
    const bool anyText = std::any_of(values.cbegin(), values.cend(),
                                     [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
    QList<int> expected(values.size());
    std::iota(expected.begin(), expected.end(), 0);
    // States the promised order in the slowest, plainest way, making the keys anew for each
    // comparison, so that the proxy is checked against something independent of its ranking.
    auto less = [&](int a, int b) {
        const QVariant &x = values.at(a), &y = values.at(b);
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        if (!anyText)
            return x.toDouble() < y.toDouble();
        const TextSortKey kx = MakeTextSortKey(x.toString()), ky = MakeTextSortKey(y.toString());
        return kx != ky ? kx < ky : x.toString() < y.toString();
    };
    // The sort must be stable: equal rows then stay in source order, which the proxy promises too
    // and which the many repeated values put to the test.
    std::stable_sort(expected.begin(), expected.end(), less);
    // Compares source row numbers and not values, because two equal values in the wrong order
    // would otherwise go unnoticed.
    auto rows = [](const TMultiSortProxyModel &proxy) {
        QList<int> result;
        for (int r = 0; r < proxy.rowCount(); ++r)
            result.append(proxy.sourceRow(r));
        return result;
    };

    TMultiSortProxyModel atOnce; // ranked during the sort
    atOnce.setSourceModel(&model);
    atOnce.setSortKeys(keysOf({+1}));
    QCOMPARE(rows(atOnce), expected);

    TMultiSortProxyModel ahead; // ranked ahead, on the worker
    ahead.setSourceModel(&model);
    QTest::qWait(500);
    ahead.setSortKeys(keysOf({+1}));
    QCOMPARE(rows(ahead), expected);
}

void TestGrid::titleClicksSort_data()
{
    QTest::addColumn<QStringList>("clicks"); // a column number, "+" in front with Shift
    QTest::addColumn<QList<int>>("marks");
    QTest::addColumn<QList<int>>("spids");

    QTest::newRow("one click") << QStringList{u"0"_s} << QList<int>{1, 0, 0, 0} << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("second click") << QStringList{u"0"_s, u"0"_s} << QList<int>{-1, 0, 0, 0} << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("Shift adds a column") << QStringList{u"2"_s, u"+0"_s} << QList<int>{2, 0, 1, 0} << QList<int>{3, 4, 5, 1, 2};
    QTest::newRow("Shift reverses in place") << QStringList{u"2"_s, u"+0"_s, u"+0"_s} << QList<int>{-2, 0, 1, 0} << QList<int>{5, 4, 3, 1, 2};
    // The earlier spid order leaves no trace: spids 3, 4 and 5 tie on cpu and return to the source
    // order 3, 4, 5, not to the 5, 4, 3 of the sort before.
    QTest::newRow("Shift, then a plain click") << QStringList{u"0"_s, u"0"_s, u"+1"_s, u"2"_s} << QList<int>{0, 0, 1, 0} << QList<int>{3, 4, 5, 1, 2};
    QTest::newRow("plain click after three keys") << QStringList{u"1"_s, u"+2"_s, u"+0"_s, u"1"_s} << QList<int>{0, 1, 0, 0} << QList<int>{2, 1, 5, 4, 3};
}

void TestGrid::titleClicksSort()
{
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, marks);
    QFETCH(QList<int>, spids);

    auto model = connections();
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    TClientDataSetGrid grid(&window);
    grid.setModel(model.get());
    grid.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy titleClicks(&grid, &TClientDataSetGrid::OnTitleClick);
    // Starts away from the top, so that the check for current row 0 below shows that the sort
    // moved it there.
    grid.setCurrentIndex(grid.model()->index(3, 1));

    for (const QString &click : clicks) {
        // "+0" is a Shift click on column 0: the last character is the column and a leading plus
        // means Shift. This works for one-digit columns only.
        clickTitle(grid, click.right(1).toInt(), click.startsWith(u'+'));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(grid.sortMarks(), marks);
    QCOMPARE(::spids(*grid.model()), spids);
    QCOMPARE(titleClicks.count(), clicks.size());
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 1); // a title click selects no column
    QCOMPARE(grid.model()->index(0, Spid).data().toInt(),
             grid.sourceModel()->index(grid.sourceRow(0), Spid).data().toInt());
}

void TestGrid::titleClicksThatDoNotSort()
{
    auto model = connections();
    TClientDataSetGrid grid;
    QSignalSpy titleClicks(&grid, &TClientDataSetGrid::OnTitleClick);

    // No rows: nothing to sort, the click is still told.
    QStandardItemModel empty(0, 4);
    grid.setModel(&empty);
    grid.titleClick(0, false);
    QVERIFY(grid.sortKeys().isEmpty());
    QCOMPARE(titleClicks.count(), 1);

    // Replaces the empty model before that goes out of scope; the other model was declared ahead
    // of the grid and so outlives it.
    grid.setModel(model.get());
    grid.setColumnSortable(Cpu, false);
    grid.titleClick(Cpu, false);
    QVERIFY(grid.sortKeys().isEmpty());
    QCOMPARE(spids(*grid.model()), (QList<int>{3, 1, 4, 2, 5}));

    grid.titleClick(Spid, false);
    grid.titleClick(Spid, false);
    grid.setTitleSort(false);
    QCOMPARE(grid.sortMarks(), QList<int>{}); // the marks go, the order stays
    QCOMPARE(spids(*grid.model()), (QList<int>{5, 4, 3, 2, 1}));
    grid.titleClick(Host, false);
    QCOMPARE(spids(*grid.model()), (QList<int>{5, 4, 3, 2, 1}));
    // One signal for each click: the one without rows, the one on the unsortable column, two on
    // Spid and the one after title sorting was switched off.
    QCOMPARE(titleClicks.count(), 5);
}

void TestGrid::layoutFileRoundTrip()
{
    // Declared first and so destroyed last: the directory still exists when the grids that were
    // given a file in it are destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"grid.cols"_s);
    auto model = connections();
    // Declared outside the block because the grid has to be gone before its file can be read,
    // while the layout it had is still needed for comparison.
    QList<GridColumnLayout> saved;
    {
        TClientDataSetGrid grid;
        grid.setModel(model.get());
        QHeaderView *header = grid.horizontalHeader();
        header->moveSection(header->visualIndex(Cpu), 0);
        header->resizeSection(Host, 123);
        grid.setColumnHidden(Login, true);
        grid.setConfigFile(path); // no file yet: nothing is loaded
        saved = grid.columnLayout();
    } // written when the grid goes
    QCOMPARE(saved.size(), 4);
    QCOMPARE(saved.at(0).field, u"cpu"_s);
    // Entries follow the order on screen, not the column numbers. With Cpu moved to the front it
    // is cpu, spid, hostname, login_time, so Host is entry 2. A hidden column has width 0 and
    // false for visible.
    QCOMPARE(saved.at(2), (GridColumnLayout{u"hostname"_s, 123, true}));
    QCOMPARE(saved.at(3), (GridColumnLayout{u"login_time"_s, 0, false}));

    QList<GridColumnLayout> read;
    QVERIFY(ReadGridLayout(path, &read));
    QCOMPARE(read, saved);

    TClientDataSetGrid again;
    again.setConfigFile(path); // before the model: applied when it comes
    again.setModel(model.get());
    QCOMPARE(again.columnLayout(), saved);
    QVERIFY(again.isColumnHidden(Login));

    // A damaged file changes nothing and says why.
    QFile damaged(dir.filePath(u"damaged.cols"_s));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"columns\": [");
    damaged.close();
    TClientDataSetGrid third;
    third.setModel(model.get());
    const QList<GridColumnLayout> before = third.columnLayout();
    QString error;
    QVERIFY(!third.loadColumnLayout(damaged.fileName(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(third.columnLayout(), before);
}

void TestGrid::columnChooser()
{
    auto model = connections();
    TClientDataSetGrid grid;
    grid.setModel(model.get());
    // Puts Host first on screen while its column number stays 1. The list in the chooser goes by
    // column number, so list->item(Host) still finds it.
    grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(Host), 0);
    grid.setColumnHidden(Login, true);

    TFormGridCols chooser;
    QCOMPARE(chooser.windowTitle(), u"Set visible grid columns"_s);
    auto *list = chooser.findChild<QListWidget *>(u"clbColumns"_s);
    auto *ok = chooser.findChild<QPushButton *>(u"btnOK"_s);
    QVERIFY(list && ok);
    // Without a grid there is nothing to choose, so OK is disabled; below it also has to follow
    // each tick, as at least one column must stay chosen.
    QVERIFY(!ok->isEnabled());
    chooser.setGrid(&grid);
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->item(Host)->text(), u"كامپيوتر"_s);
    QCOMPARE(list->item(Login)->checkState(), Qt::Unchecked);
    QVERIFY(ok->isEnabled());

    chooser.findChild<QPushButton *>(u"btnNone"_s)->click();
    QVERIFY(!ok->isEnabled());
    list->item(Login)->setCheckState(Qt::Checked);
    QVERIFY(ok->isEnabled());
    list->item(Login)->setCheckState(Qt::Unchecked);
    QVERIFY(!ok->isEnabled());
    chooser.findChild<QPushButton *>(u"btnAll"_s)->click();
    QVERIFY(ok->isEnabled());
    list->item(Host)->setCheckState(Qt::Unchecked); // the first column shown
    list->item(Cpu)->setCheckState(Qt::Unchecked);
    chooser.apply();
    // Host was unticked but stays, being the first column on screen, while Cpu, unticked in the
    // same way, is hidden. Login was hidden before and is shown again by the All button.
    QVERIFY(!grid.isColumnHidden(Host));
    QVERIFY(grid.isColumnHidden(Cpu));
    QVERIFY(!grid.isColumnHidden(Login));
    QVERIFY(!grid.isColumnHidden(Spid));

    // Through the grid: cancelled, nothing changes.
    QTimer::singleShot(0, &grid, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The chooser made above is a top-level widget too but was never shown, so the
            // visibility test singles out the dialog that the grid opened.
            if (auto *dialog = qobject_cast<TFormGridCols *>(w); dialog && dialog->isVisible()) {
                dialog->findChild<QPushButton *>(u"btnNone"_s)->click();
                dialog->findChild<QPushButton *>(u"btnCancel"_s)->click();
            }
        }
    });
    grid.ShowColumnChooser();
    QVERIFY(!grid.isColumnHidden(Spid));
}

void TestGrid::wheelScrollsTheViewNotTheRow()
{
    QStandardItemModel model(200, 2);
    for (int row = 0; row < 200; ++row)
        model.setItem(row, 0, new QStandardItem(QString::number(row)));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    // The window owns the grid and deletes it; the model is declared before the window and so
    // outlives both.
    auto *grid = new TClientDataSetGrid(&window);
    grid->setModel(&model);
    grid->resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid->setCurrentIndex(grid->model()->index(5, 0));
    QScrollBar *bar = grid->verticalScrollBar();
    // Moves the view without touching the current row, which leaves room to scroll up as well as
    // down.
    bar->setValue(20);

    // Down one notch, down three, up one: the view follows each turn.
    for (const int delta : {-120, -360, 120}) {
        const int before = bar->value();
        const QPointF at(grid->viewport()->rect().center());
        // The angle is in eighths of a degree, 120 for one notch, and negative turns the wheel
        // towards the user, which moves the view down. The pixel delta is left empty, as with an
        // ordinary mouse wheel.
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        QVERIFY(wheel.isAccepted());
        if (delta < 0)
            QVERIFY2(bar->value() > before, qPrintable(u"%1 -> %2"_s.arg(before).arg(bar->value())));
        else
            QVERIFY2(bar->value() < before, qPrintable(u"%1 -> %2"_s.arg(before).arg(bar->value())));
        QCOMPARE(grid->currentIndex().row(), 5);
    }
}

// Q_OBJECT is used in a .cpp file, so the generated moc file has to be included here, after the
// class it refers to.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
