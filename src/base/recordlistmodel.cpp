#include "base/recordlistmodel.h"

#include "base/recordeditor.h"

RecordListModel::RecordListModel(RecordEditor &editor, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_editor(editor), m_columns(std::move(columns))
{
    connect(&editor, &RecordEditor::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&editor, &RecordEditor::rowsReset, this, [this] { endResetModel(); });
    connect(&editor, &RecordEditor::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&editor, &RecordEditor::rowInserted, this, [this](int) { endInsertRows(); });
    connect(&editor, &RecordEditor::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&editor, &RecordEditor::rowRemoved, this, [this](int) { endRemoveRows(); });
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
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QSqlRecord row = m_editor.row(index.row());
    const QVariant value = row.value(m_columns[index.column()].name);
    if (role == Qt::DisplayRole)
        return value.isNull() ? QVariant() : QVariant(value.toString().trimmed());
    return value;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
