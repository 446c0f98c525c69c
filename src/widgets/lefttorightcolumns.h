#pragma once

#include <QList>
#include <QSortFilterProxyModel>

// Shows the listed columns (paths, times) left to right inside a
// right-to-left grid: their text is isolated, so a path such as
// "/var/log/err.txt" is not turned around. The rows, their order and their
// sort stay those of the raw values.
class LeftToRightColumns final : public QSortFilterProxyModel
{
public:
    LeftToRightColumns(QList<int> columns, QObject *parent);
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<int> m_columns;
};
