/*
 * Presents an editor's rows to Qt views as a table without keeping a copy of them: row counts and
 * cell values are read from the editor on each call, and only the column list is held here. The
 * editor's signals are turned into the model's own notifications, which keeps views in step, while
 * edits travel the other way through setData(). The editor is held by reference, so it has to
 * outlive the model's use.
 */
#include "base/recordlistmodel.h"

#include "base/recordeditor.h"

#include <QSqlRecord>

RecordListModel::RecordListModel(RecordEditor &editor, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_editor(editor), m_columns(std::move(columns))
{
    // Qt needs the begin call before the rows change and the end call after, so the editor's
    // paired signals must enclose its change.
    connect(&editor, &RecordEditor::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&editor, &RecordEditor::rowsReset, this, [this] { endResetModel(); });
    connect(&editor, &RecordEditor::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&editor, &RecordEditor::rowInserted, this, [this](int) { endInsertRows(); });
    connect(&editor, &RecordEditor::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&editor, &RecordEditor::rowRemoved, this, [this](int) { endRemoveRows(); });
    // Without columns the last index would be column -1, so the update is dropped, as it is for a
    // row outside the table.
    connect(&editor, &RecordEditor::rowUpdated, this, [this](int row) {
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_editor.rowCount();
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount() || index.row() >= rowCount())
        return {};
    const Column &column = m_columns[index.column()];
    const QSqlRecord row = m_editor.row(index.row());
    // Editing starts from the value of the column that setData() will write, not from the text
    // shown.
    if (role == Qt::EditRole)
        return row.value(column.editColumn.isEmpty() ? column.name : column.editColumn);
    if (column.data) {
        const QVariant shown = column.data(row, role);
        if (shown.isValid())
            return shown;
    }
    // Only the display role falls back to the column's text; for other roles an invalid variant
    // leaves the view its defaults.
    if (role != Qt::DisplayRole)
        return {};
    const QVariant value = row.value(column.name);
    return value.isNull() ? QVariant() : QVariant(value.toString().trimmed());
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < columnCount() && !m_columns[index.column()].editColumn.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() >= columnCount())
        return false;
    const Column &column = m_columns[index.column()];
    if (column.editColumn.isEmpty())
        return false;
    // The grid edits its current row only.
    if (index.row() != m_editor.currentIndex() && !m_editor.moveTo(index.row()))
        return false;
    // The editor now stands on the edited row, so the value lands there.
    return m_editor.setValue(column.editColumn, value);
}
