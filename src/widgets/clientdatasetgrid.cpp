/*
 * Implements a table view that sorts loaded rows by title clicks and can keep its column layout in
 * a file. The view holds a sort proxy permanently and swaps only the proxy's source model. A click
 * travels from the header to titleClick, which computes new sort keys, hands them to the proxy and
 * keeps a matching list of marks that the header paints. The layout is read once both a file path
 * and a model are present, in either order of arrival, and is written back on destruction.
 */
#include "widgets/clientdatasetgrid.h"

#include "widgets/formgridcols.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

using namespace Qt::StringLiterals;

TGridTitleHeader::TGridTitleHeader(TClientDataSetGrid *grid)
    : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
}

void TGridTitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base leaves its clip behind (an empty one in Qt 6.4).
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // The mark list is empty until the first sort and after a model change, so the bounds test
    // also covers the unsorted grid.
    if (!m_grid->m_titleSort || logicalIndex < 0 || logicalIndex >= m_grid->m_marks.size())
        return;
    const int mark = m_grid->m_marks.at(logicalIndex);
    if (mark == 0)
        return;
    // The order number is drawn only when two or more columns are sorted; a single arrow needs
    // none.
    int sorted = 0;
    for (int m : std::as_const(m_grid->m_marks))
        sorted += m != 0 ? 1 : 0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The mark sits at the end of the title away from where its text starts.
    const int edge = isRightToLeft() ? rect.left() + 14 : rect.right() - 2;
    QFont number = painter->font();
    number.setPixelSize(9);
    const int numberHeight = sorted > 1 ? QFontMetrics(number).height() : 0;
    const int top = rect.center().y() - (5 + numberHeight) / 2;
    QPolygon arrow;
    if (mark > 0)
        arrow << QPoint(edge - 12, top + 5) << QPoint(edge - 4, top + 5) << QPoint(edge - 8, top);
    else
        arrow << QPoint(edge - 12, top) << QPoint(edge - 4, top) << QPoint(edge - 8, top + 5);
    painter->setPen(m_grid->m_arrowSingle);
    painter->setBrush(m_grid->m_arrowSingle);
    painter->drawPolygon(arrow);
    if (sorted > 1) {
        painter->setFont(number);
        painter->setPen(m_grid->m_colorIndexNo);
        painter->drawText(QRect(edge - 14, top + 6, 12, numberHeight), Qt::AlignHCenter | Qt::AlignTop,
                          QString::number(qAbs(mark)));
    }
    painter->restore();
}

QSize TGridTitleHeader::sectionSizeFromContents(int logicalIndex) const
{
    // Room for the arrow and the order number beside the title.
    return QHeaderView::sectionSizeFromContents(logicalIndex) + QSize(16, 0);
}

TClientDataSetGrid::TClientDataSetGrid(QWidget *parent)
    : QTableView(parent), m_proxy(new TMultiSortProxyModel(this)), m_header(new TGridTitleHeader(this))
{
    setHorizontalHeader(m_header);
    // A title click sorts; it never selects the column.
    disconnect(m_header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(m_header, &QHeaderView::sectionEntered, this, nullptr);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(false);
    // sectionClicked carries no keyboard modifiers, so the filter notes Shift at the press and the
    // click handler reads it from m_shiftAtPress.
    m_header->viewport()->installEventFilter(this);
    m_header->viewport()->setCursor(m_cursorSort);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Sorting goes through titleClick alone; the view's built-in sorting would act on the same
    // clicks.
    setSortingEnabled(false);
    QTableView::setModel(m_proxy);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int column) { titleClick(column, m_shiftAtPress); });
}

TClientDataSetGrid::~TClientDataSetGrid()
{
    // The header and proxy are child objects and still exist here. Without a model or columns
    // nothing is written, so a grid that was never filled does not replace a stored layout with an
    // empty one.
    if (!m_configFile.isEmpty() && sourceModel() && sourceModel()->columnCount() > 0)
        saveColumnLayout(m_configFile);
}

void TClientDataSetGrid::setModel(QAbstractItemModel *model)
{
    if (QTableView::model() != m_proxy)
        QTableView::setModel(m_proxy);
    // A new model comes in its own order.
    m_proxy->setSortKeys({});
    m_proxy->setSourceModel(model);
    m_marks.clear();
    m_header->viewport()->update();
    // The layout names fields, so it can be matched only now that there are columns. The flag is
    // cleared first, and later models do not load the file again.
    if (m_layoutPending && model) {
        m_layoutPending = false;
        loadColumnLayout(m_configFile);
    }
}

QAbstractItemModel *TClientDataSetGrid::sourceModel() const
{
    return m_proxy->sourceModel();
}

void TClientDataSetGrid::setTitleSort(bool on)
{
    if (on == m_titleSort)
        return;
    m_titleSort = on;
    // Only the marks go; the proxy keeps its keys, and the next sorting click builds on them.
    m_marks.clear();
    m_header->viewport()->update();
}

void TClientDataSetGrid::setCursorSort(const QCursor &cursor)
{
    m_cursorSort = cursor;
    m_header->viewport()->setCursor(cursor);
}

void TClientDataSetGrid::setArrowSingle(const QColor &color)
{
    m_arrowSingle = color;
    m_header->viewport()->update();
}

void TClientDataSetGrid::setColorIndexNo(const QColor &color)
{
    m_colorIndexNo = color;
    m_header->viewport()->update();
}

void TClientDataSetGrid::setConfigFile(const QString &path)
{
    // The path is kept even when the file does not exist yet, so the destructor can create it.
    m_configFile = path;
    m_layoutPending = false;
    if (path.isEmpty() || !QFile::exists(path))
        return;
    if (sourceModel())
        loadColumnLayout(path);
    else
        m_layoutPending = true;
}

void TClientDataSetGrid::setColumnSortable(int column, bool sortable)
{
    // The set holds the exceptions, so a column sorts unless it is listed. It goes by column
    // number and survives setModel.
    if (sortable)
        m_unsortable.remove(column);
    else
        m_unsortable.insert(column);
}

void TClientDataSetGrid::titleClick(int column, bool shift)
{
    const QAbstractItemModel *source = sourceModel();
    if (m_titleSort && source && source->rowCount() > 0 && column >= 0
        && column < source->columnCount() && isColumnSortable(column)) {
        // Keys are in order of precedence and marks in order of column: with four columns, column
        // 2 ascending and then column 0 descending give the marks -2, 0, 1, 0.
        const QList<SortKey> keys = NextSortOrder(m_proxy->sortKeys(), column, shift);
        m_marks = SortMarks(keys, source->columnCount());
        m_header->viewport()->update();
        // Without a current cell the column is -1, which is raised to 0 so that the index set
        // after the sort is valid.
        const int currentColumn = qMax(0, currentIndex().column());
        // The notice is painted before the sort starts, so a long sort shows it.
        // The current row is set anew below; a selection kept across the sort
        // would be carried cell by cell.
        if (selectionModel())
            selectionModel()->clearSelection();
        // paintEvent draws the notice while this is not negative. repaint() paints at once,
        // whereas update() would wait for the event loop, which the sort holds up. It must be -1
        // again before the final update, or the notice would stay over the rows.
        m_noticeColumn = column;
        viewport()->repaint();
        m_proxy->setSortKeys(keys);
        m_noticeColumn = -1;
        viewport()->update();
        // The current cell goes to the first row of the new order in the same column; it does not
        // follow its former record.
        setCurrentIndex(m_proxy->index(0, currentColumn));
        scrollToTop();
    }
    emit OnTitleClick(column);
}

bool TClientDataSetGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header->viewport() && event->type() == QEvent::MouseButtonPress)
        m_shiftAtPress = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ShiftModifier);
    return QTableView::eventFilter(watched, event);
}

void TClientDataSetGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_noticeColumn >= 0) {
        QPainter painter(viewport());
        drawSortingNotice(painter);
    }
}

void TClientDataSetGrid::drawSortingNotice(QPainter &painter)
{
    QColor fill = palette().color(QPalette::Base);
    if (const QAbstractItemModel *source = sourceModel()) {
        // Row 0 exists here, because titleClick sets the notice column only when the source has
        // rows.
        const QVariant background = source->index(0, m_noticeColumn).data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush)
            fill = background.value<QBrush>().color();
    }
    painter.fillRect(viewport()->rect(), fill);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    // Red words would vanish on a red background, so the palette's text colour replaces them
    // there.
    painter.setPen(fill == QColor(Qt::red) ? palette().color(QPalette::Text) : QColor(Qt::red));
    // The words first in the reading
    // direction, the dots where the sentence ends.
    painter.setLayoutDirection(Qt::LeftToRight);
    const QString text = isRightToLeft() ? u"... در حال مرتب سازي"_s : u"در حال مرتب سازي ..."_s;
    painter.drawText(viewport()->rect(), Qt::AlignCenter, text);
}

QList<GridColumnLayout> TClientDataSetGrid::columnLayout() const
{
    QList<GridColumnLayout> columns;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return columns;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        const bool hidden = m_header->isSectionHidden(logical);
        // A hidden column is stored with width 0, so its former width is not kept.
        columns.append({GridFieldName(*source, logical), hidden ? 0 : m_header->sectionSize(logical), !hidden});
    }
    return columns;
}

void TClientDataSetGrid::applyColumnLayout(const QList<GridColumnLayout> &columns)
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    // Advances only for fields that are found, so an unknown name leaves no gap. With columns A,
    // B, C and a stored order B, X, A, B moves to 0, X is skipped, A takes 1 and the unlisted C
    // ends up last.
    int target = 0;
    for (const GridColumnLayout &column : columns) {
        int logical = -1;
        for (int c = 0; c < source->columnCount() && logical < 0; ++c) {
            if (GridFieldName(*source, c) == column.field)
                logical = c;
        }
        if (logical < 0)
            continue;
        m_header->moveSection(m_header->visualIndex(logical), target++);
        // The zero width of a hidden column is skipped, which leaves the section its present size
        // for when it is shown again.
        if (column.width > 0)
            m_header->resizeSection(logical, column.width);
        setColumnHidden(logical, !column.visible);
    }
}

bool TClientDataSetGrid::saveColumnLayout(const QString &path, QString *error) const
{
    return WriteGridLayout(path, columnLayout(), error);
}

bool TClientDataSetGrid::loadColumnLayout(const QString &path, QString *error)
{
    QList<GridColumnLayout> columns;
    QString why;
    // Nothing is applied unless the read succeeds, so a failed one cannot leave the columns half
    // arranged.
    if (!ReadGridLayout(path, &columns, &why)) {
        // The columns stay as they are; the file is rewritten when the grid closes.
        qWarning("%s", qPrintable(why));
        if (error)
            *error = why;
        return false;
    }
    applyColumnLayout(columns);
    return true;
}

void TClientDataSetGrid::ShowColumnChooser()
{
    TFormGridCols chooser(this);
    chooser.setGrid(this);
    // The grid changes only on acceptance; cancelling the dialog leaves the columns as they were.
    if (chooser.exec() == QDialog::Accepted)
        chooser.apply();
}
