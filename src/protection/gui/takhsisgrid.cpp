/*
 * Shows lists of rights in a grid and handles the keys typed there. The model recognises right
 * columns by name, draws a stored value as a check mark or a blank, and leaves other cells to its
 * base class. The free functions set a grid up, hold its column widths across model resets and
 * read back its selection. The key filter asks the same model which right the current cell stands
 * for and hands it to a callback, so it changes no data itself.
 */
#include "protection/gui/takhsisgrid.h"

#include "base/recordeditor.h"
#include "widgets/clientdatasetgrid.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

// The base class is initialised first and gets its own copy, so moving `columns` into m_columns
// afterwards leaves it intact. setColumnTitle changes this second list, which headerData reads.
RightsListModel::RightsListModel(RecordEditor &editor, QList<Column> columns, QObject *parent)
    : RecordListModel(editor, columns, parent), m_editor(editor), m_columns(std::move(columns))
{
}

std::optional<RightColumn> RightsListModel::rightAt(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return std::nullopt;
    // The column name is built from the enumerator's number, so a right with value 5 matches
    // "Utl05" in any letter case. Renumbering RightColumn would detach the rights from their
    // columns.
    const QString name = m_columns[column].name.toLower();
    for (RightColumn right : {RightColumn::View, RightColumn::Insert, RightColumn::Delete, RightColumn::Edit}) {
        if (name == u"utl0"_s + QString::number(int(right)))
            return right;
    }
    return std::nullopt;
}

QVariant RightsListModel::data(const QModelIndex &index, int role) const
{
    const std::optional<RightColumn> right = index.isValid() ? rightAt(index.column()) : std::nullopt;
    if (!right)
        return RecordListModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole: {
        const QSqlRecord row = m_editor.row(index.row());
        const QVariant stored = row.value(m_columns[index.column()].name);
        // A null has to be caught before the check, because toLongLong would turn it into 0 and
        // hide that nothing is stored.
        if (stored.isNull())
            return {};
        const bool granted = RightGranted(stored.toLongLong(), row.value(u"Utl01"_s).toInt(),
                                          row.value(u"Utl02"_s).toInt(), row.value(u"Utl03"_s).toInt(), *right);
        return granted ? QVariant(CheckMark) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return RecordListModel::data(index, role);
    }
}

QVariant RightsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return RecordListModel::headerData(section, orientation, role);
}

void RightsListModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].title == title)
        return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void SetUpListGrid(TClientDataSetGrid *grid, QAbstractItemModel *model, QAbstractItemView::SelectionBehavior behavior,
                   QAbstractItemView::SelectionMode mode)
{
    grid->setTitleSort(false);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(behavior);
    grid->setSelectionMode(mode);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void KeepColumnWidths(TClientDataSetGrid *grid, const QList<int> &widths)
{
    const auto apply = [grid, widths] {
        QHeaderView *header = grid->horizontalHeader();
        // SetUpListGrid makes the last section stretch, which would override the width given for
        // the last column.
        header->setStretchLastSection(false);
        // The style's minimum is wider than a code or a check mark needs.
        header->setMinimumSectionSize(40);
        // Both bounds matter: the list may name more columns than the header has now, and columns
        // beyond the list keep their mode.
        for (int column = 0; column < widths.size() && column < header->count(); ++column) {
            if (widths[column] == Stretch) {
                header->setSectionResizeMode(column, QHeaderView::Stretch);
            } else {
                header->setSectionResizeMode(column, QHeaderView::Interactive);
                grid->setColumnWidth(column, widths[column]);
            }
        }
    };
    apply();
    // Widths are applied once now and again after each reset. The model is looked up here, so it
    // must be set on the grid beforehand; a model set later is not followed. The lambda holds its
    // own copy of the widths.
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, apply);
}

QList<int> ListColumnWidths(const QList<RecordListModel::Column> &columns)
{
    // Returns one entry per column in the same order, as KeepColumnWidths needs. Columns Use01,
    // UserFamily and Dor04 would give 70, Stretch, 100.
    QList<int> widths;
    for (const RecordListModel::Column &column : columns) {
        const QString name = column.name.toLower();
        if (name == u"dor04"_s || name == u"dor05"_s)
            widths << 100;
        else if (name == u"use01"_s || name == u"dus02"_s || name == u"utl02"_s)
            widths << 70;
        else
            widths << Stretch;
    }
    return widths;
}

QList<int> SelectedListRows(const TClientDataSetGrid *grid)
{
    QList<int> rows;
    // The selection counts view rows, so each is mapped through sourceRow to a row of the list
    // before it is returned.
    for (const QModelIndex &index : grid->selectionModel()->selectedRows())
        rows << grid->sourceRow(index.row());
    return rows;
}

RightsKeys::RightsKeys(TClientDataSetGrid *grid, RightsListModel *model, std::function<void(RightColumn)> toggle)
    : QObject(grid), m_grid(grid), m_model(model), m_toggle(std::move(toggle))
{
    grid->installEventFilter(this);
}

bool RightsKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys carry no text and Enter carries an unprintable character, so both go on to the
    // grid, as do Ctrl and Alt combinations. What remains is printable text, including the space,
    // and is consumed below even when the current cell has no right to toggle.
    if (key->text().isEmpty() || !key->text().at(0).isPrint()
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (key->key() == Qt::Key_Space) {
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid()) {
            if (const std::optional<RightColumn> right = m_model->rightAt(current.column()))
                m_toggle(*right);
        }
    }
    return true;
}
