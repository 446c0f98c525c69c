#pragma once

#include "base/recordlistmodel.h"
#include "base/rightcode.h"

#include <QAbstractItemView>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class RecordEditor;
class TClientDataSetGrid;

// The rows of a UserTool list with its right columns (Utl05 to Utl08) shown
// as a check mark when the stored value is the row's own check value, and
// as an empty cell otherwise (0, nothing or a value of another row).
class RightsListModel final : public RecordListModel
{
    Q_OBJECT

public:
    RightsListModel(RecordEditor &editor, QList<Column> columns, QObject *parent = nullptr);

    // The right a column stands for; none for the other columns.
    std::optional<RightColumn> rightAt(int column) const;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The view column is titled by the kind shown.
    void setColumnTitle(int column, const QString &title);

    static inline const QString CheckMark = QStringLiteral("\u2714");

private:
    RecordEditor &m_editor;
    QList<Column> m_columns;
};

// A grid of the assignment windows: read-only, in the order of its list
// (the titles do not re-sort it), whole rows or single cells, one row or
// many.
void SetUpListGrid(TClientDataSetGrid *grid, QAbstractItemModel *model,
                   QAbstractItemView::SelectionBehavior behavior = QAbstractItemView::SelectRows,
                   QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection);
// Column widths that outlive the resets of the grid's list: a width in
// pixels, or Stretch to share the room that is left.
constexpr int Stretch = -1;
void KeepColumnWidths(TClientDataSetGrid *grid, const QList<int> &widths);
// The widths of the plain lists: codes and dates narrow, names share the rest.
QList<int> ListColumnWidths(const QList<RecordListModel::Column> &columns);
// The list rows selected in a multi-select grid.
QList<int> SelectedListRows(const TClientDataSetGrid *grid);

// The keys of a rights grid: the space bar on a right column toggles that
// right; every other character typed into the grid is dropped. Moving keys
// still move.
class RightsKeys final : public QObject
{
    Q_OBJECT

public:
    RightsKeys(TClientDataSetGrid *grid, RightsListModel *model, std::function<void(RightColumn)> toggle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TClientDataSetGrid *m_grid;
    RightsListModel *m_model;
    std::function<void(RightColumn)> m_toggle;
};
