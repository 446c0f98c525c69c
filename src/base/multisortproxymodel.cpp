#include "base/multisortproxymodel.h"

#include "base/columnranking.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

QList<SortKey> NextSortOrder(const QList<SortKey> &current, int column, bool shift)
{
    QList<SortKey> keys = current;
    if (!shift && keys.size() > 1)
        keys.clear();
    auto it = std::find_if(keys.begin(), keys.end(),
                           [column](const SortKey &k) { return k.column == column; });
    const bool found = it != keys.end();
    if (found)
        it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else if (!shift)
        keys.clear();
    if (keys.isEmpty() || !found)
        keys.append({column, Qt::AscendingOrder});
    return keys;
}

QList<int> SortMarks(const QList<SortKey> &keys, int columnCount)
{
    QList<int> marks(qMax(columnCount, 0), 0);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int column = keys.at(i).column;
        if (column >= 0 && column < marks.size())
            marks[column] = keys.at(i).order == Qt::AscendingOrder ? int(i + 1) : -int(i + 1);
    }
    return marks;
}

// Below this many rows a column is read when a click needs it: that takes
// less than a frame, and no thread is worth starting.
constexpr int ReadAheadRows = 5000;
// How long the read-ahead holds the window at a time.
constexpr int ReadSliceMs = 8;

// One column ranked on the worker.
struct RankJob
{
    RankJob(std::unique_ptr<ColumnRanking> r, quint64 n) : ranking(std::move(r)), number(n) {}
    std::unique_ptr<ColumnRanking> ranking;
    const quint64 number; // tells a late notice from the job of now
    std::atomic<bool> cancel{false};
    bool ranked = false; // written by the worker, read once it is done
};

struct TMultiSortProxyModel::KeyCache
{
    // By source column; a column is read and ranked once, until the source changes.
    std::vector<ColumnRanks> columns;
    std::vector<char> ready;
    // The one column in the making at a time: read here, slice by slice,
    // then ranked on the worker.
    std::unique_ptr<ColumnRanking> reading;
    std::shared_ptr<RankJob> job;
    quint64 jobsStarted = 0;
    bool stepQueued = false;
    QThreadPool pool;

    KeyCache() { pool.setMaxThreadCount(1); }
    ~KeyCache() { stopJob(); }

    void stopJob()
    {
        if (job)
            job->cancel = true;
        pool.waitForDone();
        // What a stopped ranking holds goes now, not when its notice comes.
        if (job)
            job->ranking.reset();
        job.reset();
    }
    void reset(int columnCount)
    {
        stopJob();
        reading.reset();
        columns.assign(size_t(qMax(columnCount, 0)), {});
        ready.assign(size_t(qMax(columnCount, 0)), 0);
    }
    void store(int column, ColumnRanks &&ranks)
    {
        if (size_t(column) < columns.size()) {
            columns[size_t(column)] = std::move(ranks);
            ready[size_t(column)] = 1;
        }
    }
};

TMultiSortProxyModel::TMultiSortProxyModel(QObject *parent)
    : QAbstractProxyModel(parent), m_cache(std::make_unique<KeyCache>())
{
}

TMultiSortProxyModel::~TMultiSortProxyModel() = default;

void TMultiSortProxyModel::invalidateKeys()
{
    const QAbstractItemModel *source = sourceModel();
    m_cache->reset(source ? source->columnCount() : 0);
    scheduleReadAhead();
}

void TMultiSortProxyModel::scheduleReadAhead()
{
    const QAbstractItemModel *source = sourceModel();
    if (m_cache->stepQueued || !source || source->rowCount() < ReadAheadRows)
        return;
    m_cache->stepQueued = true;
    QTimer::singleShot(0, this, &TMultiSortProxyModel::readAhead);
}

// Reads the next column not yet ranked, a slice at a time so that the
// window keeps painting, and hands its ranking to the worker; the next
// column follows when that is done.
void TMultiSortProxyModel::readAhead()
{
    m_cache->stepQueued = false;
    const QAbstractItemModel *source = sourceModel();
    if (!source || m_cache->job || m_changeDepth > 0)
        return;
    const int rows = source->rowCount();
    if (rows < ReadAheadRows || m_cache->columns.size() != size_t(qMax(source->columnCount(), 0)))
        return;
    if (!m_cache->reading) {
        const auto it = std::find(m_cache->ready.begin(), m_cache->ready.end(), 0);
        if (it == m_cache->ready.end())
            return;
        m_cache->reading = std::make_unique<ColumnRanking>(int(it - m_cache->ready.begin()), m_sortRole, rows);
    }
    QElapsedTimer slice;
    slice.start();
    bool done = false;
    while (!done && slice.elapsed() < ReadSliceMs)
        done = m_cache->reading->read(*source, 2048);
    if (!done) {
        scheduleReadAhead();
        return;
    }
    auto job = std::make_shared<RankJob>(std::move(m_cache->reading), ++m_cache->jobsStarted);
    m_cache->job = job;
    m_cache->pool.start([this, job] {
        try {
            job->ranking->rank(&job->cancel);
            job->ranked = true;
        } catch (const ColumnRanking::Cancelled &) {
        } catch (const std::bad_alloc &) {
            // Left for a click to rank, which then reports it.
        }
        const quint64 number = job->number;
        QMetaObject::invokeMethod(this, [this, number] { rankJobDone(number); }, Qt::QueuedConnection);
    });
}

void TMultiSortProxyModel::rankJobDone(quint64 number)
{
    // A job a click took over or a change dropped is no longer ours.
    if (!m_cache->job || m_cache->job->number != number)
        return;
    const std::shared_ptr<RankJob> job = std::move(m_cache->job);
    if (job->ranked && sourceModel())
        m_cache->store(job->ranking->column(), job->ranking->finish(*sourceModel()));
    job->ranking.reset();
    scheduleReadAhead();
}

// The ranks of a column, made now if the read-ahead has not made them yet.
// One column is ranked at a time: a click waits for the worker when it is
// ranking this column, and stops it when it is ranking another.
const ColumnRanks &TMultiSortProxyModel::ranksOf(int column)
{
    KeyCache &cache = *m_cache;
    const QAbstractItemModel &source = *sourceModel();
    if (cache.ready[size_t(column)])
        return cache.columns[size_t(column)];
    if (cache.job && cache.job->ranking->column() == column) {
        cache.pool.waitForDone();
        const std::shared_ptr<RankJob> job = std::move(cache.job);
        if (job->ranked)
            cache.store(column, job->ranking->finish(source));
        job->ranking.reset();
        if (cache.ready[size_t(column)])
            return cache.columns[size_t(column)];
    }
    cache.stopJob();
    std::unique_ptr<ColumnRanking> ranking;
    if (cache.reading && cache.reading->column() == column)
        ranking = std::move(cache.reading);
    cache.reading.reset();
    if (!ranking)
        ranking = std::make_unique<ColumnRanking>(column, m_sortRole, source.rowCount());
    ranking->readAll(source);
    ranking->rank();
    ColumnRanks ranks = ranking->finish(source);
    ranking.reset();
    cache.store(column, std::move(ranks));
    return cache.columns[size_t(column)];
}

void TMultiSortProxyModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        auto begin = [this] { beginSourceChange(); };
        auto end = [this] { endSourceChange(); };
        using M = QAbstractItemModel;
        m_connections = {
            connect(source, &M::modelAboutToBeReset, this, begin),
            connect(source, &M::modelReset, this, end),
            connect(source, &M::layoutAboutToBeChanged, this, begin),
            connect(source, &M::layoutChanged, this, end),
            connect(source, &M::rowsAboutToBeInserted, this, begin),
            connect(source, &M::rowsInserted, this, end),
            connect(source, &M::rowsAboutToBeRemoved, this, begin),
            connect(source, &M::rowsRemoved, this, end),
            connect(source, &M::rowsAboutToBeMoved, this, begin),
            connect(source, &M::rowsMoved, this, end),
            connect(source, &M::columnsAboutToBeInserted, this, begin),
            connect(source, &M::columnsInserted, this, end),
            connect(source, &M::columnsAboutToBeRemoved, this, begin),
            connect(source, &M::columnsRemoved, this, end),
            connect(source, &M::columnsAboutToBeMoved, this, begin),
            connect(source, &M::columnsMoved, this, end),
            connect(source, &M::dataChanged, this, &TMultiSortProxyModel::sourceDataChanged),
            connect(source, &M::headerDataChanged, this,
                    &TMultiSortProxyModel::sourceHeaderDataChanged),
            connect(source, &QObject::destroyed, this,
                    [this] {
                        beginResetModel();
                        m_toSource.clear();
                        m_fromSource.clear();
                        m_changeDepth = 0;
                        endResetModel();
                    }),
        };
        ++m_changeDepth; // the fetch below must not start a reset of its own
        fetchAll();
        --m_changeDepth;
    }
    invalidateKeys();
    rebuild();
    endResetModel();
}

void TMultiSortProxyModel::setSortKeys(const QList<SortKey> &keys)
{
    m_keys = keys;
    if (!sourceModel())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows only change places: a persistent index follows its source row.
    // A view may keep one per row (a vertical header does), so this stays
    // arithmetic on row numbers rather than persistent source indexes.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(size_t(before.size()));
    for (const QModelIndex &idx : before)
        sourceRows.push_back(sourceRow(idx.row()));
    rebuild();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = proxyRow(sourceRows[size_t(i)]);
        after.append(row >= 0 ? index(row, before.at(i).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMultiSortProxyModel::setSortRole(int role)
{
    if (role == m_sortRole)
        return;
    m_sortRole = role;
    invalidateKeys();
    setSortKeys(m_keys);
}

int TMultiSortProxyModel::sourceRow(int proxyRow) const
{
    return proxyRow >= 0 && size_t(proxyRow) < m_toSource.size() ? m_toSource[size_t(proxyRow)] : -1;
}

int TMultiSortProxyModel::proxyRow(int sourceRow) const
{
    return sourceRow >= 0 && size_t(sourceRow) < m_fromSource.size() ? m_fromSource[size_t(sourceRow)]
                                                                      : -1;
}

void TMultiSortProxyModel::beginSourceChange()
{
    if (m_changeDepth++ == 0)
        beginResetModel();
}

void TMultiSortProxyModel::endSourceChange()
{
    if (m_changeDepth == 0 || --m_changeDepth > 0)
        return;
    ++m_changeDepth;
    fetchAll();
    --m_changeDepth;
    invalidateKeys();
    rebuild();
    endResetModel();
}

void TMultiSortProxyModel::fetchAll()
{
    QAbstractItemModel *source = sourceModel();
    while (source && source->canFetchMore({}))
        source->fetchMore({});
}

void TMultiSortProxyModel::rebuild()
{
    // Nothing reads the old order while the new one is made (the ranking
    // reads the source): it goes first, so the two are not held at once.
    std::vector<int>().swap(m_toSource);
    std::vector<int>().swap(m_fromSource);
    m_toSource = sortedRows();
    m_fromSource.assign(m_toSource.size(), -1);
    for (size_t i = 0; i < m_toSource.size(); ++i)
        m_fromSource[size_t(m_toSource[i])] = int(i);
}

std::vector<int> TMultiSortProxyModel::sortedRows()
{
    const QAbstractItemModel *source = sourceModel();
    const int rows = source ? source->rowCount() : 0;
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    if (!source || rows < 2)
        return order;

    struct Key
    {
        const quint32 *ranks;
        bool descending;
    };
    std::vector<Key> keys;
    const int columns = source->columnCount();
    if (m_cache->columns.size() != size_t(qMax(columns, 0)))
        m_cache->reset(columns);
    for (const SortKey &key : m_keys) {
        if (key.column < 0 || key.column >= columns)
            continue;
        const ColumnRanks &ranks = ranksOf(key.column);
        if (ranks.size() != size_t(rows))
            continue;
        keys.push_back({ranks.data(), key.order == Qt::DescendingOrder});
    }
    scheduleReadAhead();
    if (keys.empty())
        return order;
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        for (const Key &k : keys) {
            const quint32 x = k.ranks[a], y = k.ranks[b];
            if (x != y)
                return k.descending ? x > y : x < y;
        }
        return false;
    });
    return order;
}

void TMultiSortProxyModel::sourceDataChanged(const QModelIndex &topLeft,
                                             const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (m_changeDepth > 0 || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // The rows stay where they are until the next sort, which reads anew.
    invalidateKeys();
    int first = INT_MAX;
    int last = -1;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const int p = proxyRow(r);
        if (p < 0)
            continue;
        first = qMin(first, p);
        last = qMax(last, p);
    }
    if (last >= 0)
        emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

void TMultiSortProxyModel::sourceHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    if (orientation == Qt::Horizontal)
        emit headerDataChanged(orientation, first, last);
    else if (rowCount() > 0)
        emit headerDataChanged(orientation, 0, rowCount() - 1);
}

QModelIndex TMultiSortProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    const int row = sourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex TMultiSortProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid())
        return {};
    const int row = proxyRow(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QModelIndex TMultiSortProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TMultiSortProxyModel::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex TMultiSortProxyModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

int TMultiSortProxyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_toSource.size());
}

int TMultiSortProxyModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool TMultiSortProxyModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

bool TMultiSortProxyModel::canFetchMore(const QModelIndex &) const
{
    return false;
}

void TMultiSortProxyModel::fetchMore(const QModelIndex &) {}

QVariant TMultiSortProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    // Rows are numbered in the order shown.
    if (role == Qt::DisplayRole)
        return section + 1;
    return sourceModel()->headerData(sourceRow(section), orientation, role);
}
