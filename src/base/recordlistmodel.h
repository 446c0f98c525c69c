#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>

class QSqlRecord;
class RecordEditor;

// The rows of a RecordEditor as a table for a grid: the chosen columns, the
// current row showing its pending values while it is edited. A column may
// compute what it shows from the row (its text, colour, font, alignment:
// any role), and write another column when a grid's editor sets it (a
// look-up column shows a name and writes the code).
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString name;  // column of the editor's rows
        QString title; // header text
        // What the column shows for a role other than the edit role; an
        // invalid value, or no function: the column's value as text.
        std::function<QVariant(const QSqlRecord &, int role)> data = {};
        QString editColumn = {}; // empty: read only
    };

    RecordListModel(RecordEditor &editor, QList<Column> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the value into the editor's edit column (starting an edit as
    // typing into a field does); false when that was refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const Column &column(int section) const { return m_columns.at(section); }

private:
    RecordEditor &m_editor;
    QList<Column> m_columns;
};
