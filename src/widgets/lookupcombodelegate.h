#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

// The drop-down of a look-up column in an editable grid: it offers the
// names of a list and writes the chosen code (Qt::EditRole) into the
// model, which shows the name again. The list is asked for each time the
// drop-down opens, so it follows whatever the window filters it by.
class LookupComboDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using Items = QList<QPair<int, QString>>; // code, name
    LookupComboDelegate(std::function<Items()> items, int visibleRows, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    std::function<Items()> m_items;
    int m_visibleRows;
};
