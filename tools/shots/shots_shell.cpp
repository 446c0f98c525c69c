// Shots of the shared controls: date edits, numeric edits, the sortable
// grid and its column chooser.
#include "shots.h"

#include "widgets/clientdatasetgrid.h"
#include "widgets/dateedit.h"
#include "widgets/digitedit.h"
#include "widgets/formgridcols.h"

#include <QFormLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives the control shots an empty right-to-left window whose layout is already a QFormLayout. The
// callers cast window->layout() to that type without a check, so another layout here would break
// them.
std::unique_ptr<QWidget> form(const QString &title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->setLayoutDirection(Qt::RightToLeft);
    // Constructing the layout with the window as parent also installs it there and gives the
    // window ownership, so the pointer need not be kept.
    new QFormLayout(window.get());
    return window;
}

// Shows the date control in two filled fields and an empty one. The controls are children of the
// window and are freed with it.
std::unique_ptr<QWidget> dateEdits()
{
    auto window = form(u"تاريخ"_s);
    auto *layout = static_cast<QFormLayout *>(window->layout());
    auto *from = new TDateEdit(window.get());
    // The 30th of the twelfth month exists only in leap years of the Persian calendar, and 1403 is
    // one, so this field shows a valid date at the very end of a year.
    from->setDate(u"1403/12/30"_s);
    auto *to = new TDateEdit(window.get());
    to->setDate(u"1404/01/05"_s);
    // Gets no setDate() call on purpose of the shot: it shows how the control looks before a date
    // is entered.
    auto *empty = new TDateEdit(window.get());
    layout->addRow(u"از تاريخ"_s, from);
    layout->addRow(u"تا تاريخ"_s, to);
    layout->addRow(u"تاريخ"_s, empty);
    // The width is fixed, while the height comes from the size hint. The rows must be in the
    // layout by now, or the hint would not count them.
    window->resize(260, window->sizeHint().height());
    return window;
}

// Shows one control in three set-ups: the first field keeps the control's defaults, the second is
// set for decimals and the third for a short code. In the last two the tag and digit counts are
// set before the value, so the value enters a field that is already configured.
std::unique_ptr<QWidget> digitEdits()
{
    auto window = form(u"مبلغ"_s);
    auto *layout = static_cast<QFormLayout *>(window->layout());
    auto *amount = new TDigitEdit(window.get());
    amount->SetValue(1234567);
    auto *decimal = new TDigitEdit(window.get());
    decimal->setTag(2000);
    decimal->setNFloat(2);
    decimal->SetValue(1234.5);
    auto *code = new TDigitEdit(window.get());
    code->setTag(1001);
    code->setNInteger(4);
    code->SetValue(125);
    layout->addRow(u"مبلغ"_s, amount);
    layout->addRow(u"مقدار"_s, decimal);
    layout->addRow(u"كد كاربر"_s, code);
    window->resize(280, window->sizeHint().height());
    return window;
}

// A connections list as the server connections window shows it.
QStandardItemModel *connections(QObject *parent)
{
    const QStringList titles{u"شناسه"_s, u"كامپيوتر"_s, u"برنامه"_s, u"وضعيت"_s, u"ورود"_s};
    // Plain pointers to UTF-16 literals keep the sample table free of string objects. The literals
    // end in a zero, which is where QString::fromUtf16() stops when no length is given.
    struct Row
    {
        int spid;
        const char16_t *host, *program, *state, *login;
    };
    // Host names repeat on purpose of the sort: ACC-01 has three rows, two other hosts have two
    // each and one has a single row. Without repeats the second sort column of sortedGrid() would
    // have no visible effect.
    const Row rows[]{
        {4211, u"ACC-01", u"varskad", u"فعال", u"1403/12/28 08:15"},
        {4198, u"پارس-2", u"psql", u"بيكار", u"1403/12/28 08:02"},
        {4302, u"ACC-01", u"حسابداري", u"بيكار", u"1403/12/28 09:40"},
        {4120, u"بابل", u"انبار", u"فعال", u"1403/12/27 16:30"},
        {4277, u"پارس-2", u"varskad", u"منتظر قفل", u"1403/12/28 09:05"},
        {4133, u"تهران-5", u"حقوق", u"بيكار", u"1403/12/27 17:12"},
        {4350, u"بابل", u"پخش", u"فعال", u"1403/12/28 10:01"},
        {4101, u"ACC-01", u"varskad", u"بيكار", u"1403/12/27 15:55"},
    };
    // The model starts with no rows and one column per title, so each row appended below must
    // bring its five items in the order of the titles. The parent owns the model.
    auto *model = new QStandardItemModel(0, int(titles.size()), parent);
    model->setHorizontalHeaderLabels(titles);
    for (const Row &r : rows) {
        auto *spid = new QStandardItem;
        // The number is stored as an int, so it compares as a number and not as text. It must go
        // through setData(): QStandardItem's constructor takes an int as a row count, so passing
        // 4211 there would make an item with 4211 empty child rows.
        spid->setData(r.spid, Qt::DisplayRole);
        model->appendRow({spid, new QStandardItem(QString::fromUtf16(r.host)),
                          new QStandardItem(QString::fromUtf16(r.program)),
                          new QStandardItem(QString::fromUtf16(r.state)),
                          new QStandardItem(QString::fromUtf16(r.login))});
    }
    return model;
}

// Sorts through titleClick(), the grid's own entry for a header click, so the shot also shows the
// marks that such clicks leave in the header.
std::unique_ptr<QWidget> sortedGrid()
{
    auto window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(window.get());
    auto *grid = new TClientDataSetGrid(window.get());
    // The grid is the model's parent, so the sample data lives exactly as long as the grid that
    // shows it.
    grid->setModel(connections(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Host names ascending, then the process ids descending.
    grid->titleClick(1, false);
    // Passing true keeps the host column as the first key and adds this one. The first click sorts
    // the ids ascending and the second turns them round, so the ACC-01 rows come out as 4302,
    // 4211, 4101. Dropping one of the two calls would leave them ascending.
    grid->titleClick(0, true);
    grid->titleClick(0, true);
    grid->resizeColumnsToContents();
    layout->addWidget(grid);
    window->resize(620, 320);
    return window;
}

// The chooser works on a grid, so one is made as its child and kept hidden; only the chooser is
// meant to be in the picture.
std::unique_ptr<QWidget> columnChooser()
{
    auto chooser = std::make_unique<TFormGridCols>();
    auto *grid = new TClientDataSetGrid(chooser.get());
    grid->hide();
    grid->setModel(connections(grid));
    // Column 2, the program, is hidden before the chooser is given the grid, so the grid already
    // has both shown and hidden columns at that moment.
    grid->setColumnHidden(2, true);
    chooser->setGrid(grid);
    return chooser;
}

const ShotRegistrar registrar{
    {u"dateedit"_s, u"date edits, filled and empty"_s, &dateEdits, {}},
    {u"digitedit"_s, u"numeric edits: grouped whole, grouped decimal, plain code"_s, &digitEdits, {}},
    {u"grid-sorted"_s, u"sortable grid sorted by two columns"_s, &sortedGrid, {}},
    {u"grid-columns"_s, u"column chooser of the sortable grid"_s, &columnChooser, {}},
};

} // namespace
