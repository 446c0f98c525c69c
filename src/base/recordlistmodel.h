#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class RecordEditor;

// The rows of a RecordEditor as a table for a grid: the chosen columns, the
// current row showing its pending values while it is edited.
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString name;  // column of the editor's rows
        QString title; // header text
    };

    RecordListModel(RecordEditor &editor, QList<Column> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RecordEditor &m_editor;
    QList<Column> m_columns;
};
