#pragma once

#include "base/columnranking.h"

#include <QAbstractProxyModel>
#include <QList>

#include <memory>
#include <vector>

// One key of a sort over several columns.
struct SortKey
{
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const SortKey &) const = default;
};

// The order after a click on the title of `column`: a plain click sorts by
// that column alone, ascending, or reverses it when it already was the one
// key; with Shift the column is reversed where it stands in the order, or
// added ascending at its end.
QList<SortKey> NextSortOrder(const QList<SortKey> &current, int column, bool shift);

// One mark per column: 0 unsorted, +k for the k-th key ascending, -k descending.
QList<int> SortMarks(const QList<SortKey> &keys, int columnCount);

// A proxy over a flat table model that orders the rows already loaded by
// several columns. Each key column is read from the model once and kept as
// one rank per row (columnranking.h: numbers and dates by value, texts in
// the order of textsortkey.h, empty values first); the rows are then stably
// sorted on the ranks, so equal rows keep the source's order. A source
// that fetches lazily (a query model) is fetched to the end first.
// Structural changes of the source re-sort under a reset.
//
// The ranks are kept until the source changes, and for a large source
// every column is ranked ahead while the window is idle (read in short
// slices, ranked on a worker thread, one column at a time), so a click on
// a title only orders row numbers.
class TMultiSortProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit TMultiSortProxyModel(QObject *parent = nullptr);
    ~TMultiSortProxyModel() override;

    void setSourceModel(QAbstractItemModel *sourceModel) override;

    QList<SortKey> sortKeys() const { return m_keys; }
    // Re-orders at once; the rows move under a layout change, so views keep
    // their persistent indexes. Columns outside the source are ignored.
    void setSortKeys(const QList<SortKey> &keys);
    // The role the keys are read with (Qt::DisplayRole by default).
    int sortRole() const { return m_sortRole; }
    void setSortRole(int role);

    int sourceRow(int proxyRow) const;
    int proxyRow(int sourceRow) const;

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void beginSourceChange();
    void endSourceChange();
    void fetchAll();
    void rebuild();
    std::vector<int> sortedRows();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QList<int> &roles);
    void sourceHeaderDataChanged(Qt::Orientation orientation, int first, int last);
    void invalidateKeys();
    void scheduleReadAhead();
    void readAhead();
    void rankJobDone(quint64 jobNumber);
    const ColumnRanks &ranksOf(int column);

    struct KeyCache;

    QList<SortKey> m_keys;
    int m_sortRole = Qt::DisplayRole;
    std::vector<int> m_toSource;
    std::vector<int> m_fromSource;
    int m_changeDepth = 0;
    QList<QMetaObject::Connection> m_connections;
    // Last: destroyed first, so a worker still ranking is waited for while
    // the rest of the object is whole.
    std::unique_ptr<KeyCache> m_cache;
};
