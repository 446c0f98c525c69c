#include "base/multisortproxymodel.h"

#include "base/textsortkey.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QThreadPool>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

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

namespace {

enum class ValueClass { Null, Integral, Floating, Text };

ValueClass classify(const QVariant &v)
{
    if (v.isNull())
        return ValueClass::Null;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return ValueClass::Integral;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return ValueClass::Floating;
    default:
        return ValueClass::Text;
    }
}

qint64 integralValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toJulianDay();
    case QMetaType::QTime:
        return v.toTime().msecsSinceStartOfDay();
    case QMetaType::QDateTime:
        return v.toDateTime().toMSecsSinceEpoch();
    default:
        return v.toLongLong();
    }
}

// One key column read from the model, ready for the row comparison:
// numbers and dates by value, texts by their rank in the text order; an
// empty value is below every other.
struct KeyColumn
{
    enum Kind { Integral, Floating } kind = Integral;
    std::vector<qint64> ints; // value, date or rank of the text
    std::vector<double> reals;
    std::vector<char> empty;

    // <0, 0, >0 as in a three-way comparison, in ascending order.
    int compare(int a, int b) const
    {
        if (empty[size_t(a)] != empty[size_t(b)])
            return empty[size_t(a)] ? -1 : 1;
        if (kind == Floating) {
            const double x = reals[size_t(a)], y = reals[size_t(b)];
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const qint64 x = ints[size_t(a)], y = ints[size_t(b)];
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

// Dense ranks of the texts of a column in the text order (0 for an empty
// value); equal texts share a rank.
std::vector<qint64> rankTexts(const std::vector<QVariant> &values, const std::vector<char> &empty)
{
    const size_t rows = values.size();
    // A column of a few distinct texts (host names, states) is keyed and
    // sorted once per distinct text; a column of mostly distinct texts row
    // by row, where looking every text up would cost more than it saves.
    QSet<QString> sample;
    size_t sampled = 0;
    for (size_t r = 0; r < rows && sampled < 1000; ++r) {
        if (!empty[r]) {
            sample.insert(values[r].toString());
            ++sampled;
        }
    }
    const bool perDistinctText = size_t(sample.size()) * 2 <= sampled;

    std::vector<QString> texts;
    std::vector<int> textOf(rows, -1);
    if (perDistinctText) {
        QHash<QString, int> seen;
        for (size_t r = 0; r < rows; ++r) {
            if (empty[r])
                continue;
            const QString text = values[r].toString();
            auto it = seen.constFind(text);
            if (it == seen.cend()) {
                it = seen.insert(text, int(texts.size()));
                texts.push_back(text);
            }
            textOf[r] = *it;
        }
    } else {
        texts.reserve(rows);
        for (size_t r = 0; r < rows; ++r) {
            if (!empty[r]) {
                textOf[r] = int(texts.size());
                texts.push_back(values[r].toString());
            }
        }
    }

    // All keys in one buffer: one allocation, not one per text.
    size_t size = 0;
    for (const QString &text : texts)
        size += TextSortKeySizeLimit(text.size());
    std::string buffer(size, '\0');
    std::vector<std::pair<size_t, size_t>> spans(texts.size());
    size_t used = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        const size_t length = WriteTextSortKey(texts[t], buffer.data() + used);
        spans[t] = {used, length};
        used += length;
    }
    const std::string_view keys(buffer);
    auto compare = [&](int a, int b) {
        const int c = keys.substr(spans[size_t(a)].first, spans[size_t(a)].second)
                          .compare(keys.substr(spans[size_t(b)].first, spans[size_t(b)].second));
        // Equal keys (كتاب, کتاب): the characters decide.
        return c != 0 ? c : QString::compare(texts[size_t(a)], texts[size_t(b)]);
    };
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<qint64> rankOf(texts.size(), 0);
    qint64 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || compare(order[i - 1], order[i]) != 0)
            ++rank;
        rankOf[size_t(order[i])] = rank;
    }
    std::vector<qint64> ranks(rows, 0);
    for (size_t r = 0; r < rows; ++r) {
        if (textOf[r] >= 0)
            ranks[r] = rankOf[size_t(textOf[r])];
    }
    return ranks;
}

// What a key column reads from the model, on the model's thread.
struct RawColumn
{
    std::vector<QVariant> values;
    bool anyText = false;
    bool anyFloating = false;
};

RawColumn readRawColumn(const QAbstractItemModel &model, int column, int role, int rows)
{
    RawColumn raw;
    raw.values.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        QVariant &value = raw.values[size_t(r)];
        value = model.data(model.index(r, column), role);
        switch (classify(value)) {
        case ValueClass::Text:
            raw.anyText = true;
            break;
        case ValueClass::Floating:
            raw.anyFloating = true;
            break;
        default:
            break;
        }
    }
    return raw;
}

// The comparable form of what was read; touches no model, so it may run on
// a worker thread.
KeyColumn buildKeyColumn(const RawColumn &raw)
{
    const std::vector<QVariant> &values = raw.values;
    const size_t rows = values.size();
    KeyColumn key;
    key.empty.resize(rows);
    for (size_t r = 0; r < rows; ++r)
        key.empty[r] = values[r].isNull() ? 1 : 0;

    if (raw.anyText) {
        key.ints = rankTexts(values, key.empty);
    } else if (raw.anyFloating) {
        key.kind = KeyColumn::Floating;
        key.reals.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            key.reals[r] = values[r].toDouble();
    } else {
        key.ints.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            key.ints[r] = key.empty[r] ? 0 : integralValue(values[r]);
    }
    return key;
}

} // namespace

// Below this many rows a column is read when a click needs it: that takes
// less than a frame, and no thread is worth starting.
constexpr int ReadAheadRows = 5000;

struct TMultiSortProxyModel::KeyCache
{
    std::vector<std::shared_ptr<const KeyColumn>> columns; // by source column
    quint64 generation = 0; // bumped whenever what was read may be stale
    int pending = -1;       // the column a worker is ranking
    QThreadPool pool;

    KeyCache() { pool.setMaxThreadCount(1); }
    ~KeyCache() { pool.waitForDone(); }
};

TMultiSortProxyModel::TMultiSortProxyModel(QObject *parent)
    : QAbstractProxyModel(parent), m_cache(std::make_unique<KeyCache>())
{
}

TMultiSortProxyModel::~TMultiSortProxyModel() = default;

void TMultiSortProxyModel::invalidateKeys()
{
    ++m_cache->generation;
    m_cache->pending = -1;
    const QAbstractItemModel *source = sourceModel();
    m_cache->columns.assign(size_t(source ? qMax(source->columnCount(), 0) : 0), nullptr);
    if (source && source->rowCount() >= ReadAheadRows)
        QTimer::singleShot(0, this, &TMultiSortProxyModel::prepareNextKey);
}

// Reads one column not yet read (on this thread, as the model demands) and
// hands its ranking to the worker; the next column follows when it is done,
// so the window stays responsive between columns.
void TMultiSortProxyModel::prepareNextKey()
{
    const QAbstractItemModel *source = sourceModel();
    if (!source || m_cache->pending >= 0 || m_changeDepth > 0)
        return;
    const int rows = source->rowCount();
    const auto it = std::find(m_cache->columns.begin(), m_cache->columns.end(), nullptr);
    if (it == m_cache->columns.end() || rows < ReadAheadRows)
        return;
    const int column = int(it - m_cache->columns.begin());
    m_cache->pending = column;
    auto raw = std::make_shared<RawColumn>(readRawColumn(*source, column, m_sortRole, rows));
    const quint64 generation = m_cache->generation;
    m_cache->pool.start([this, raw, column, generation] {
        auto key = std::make_shared<const KeyColumn>(buildKeyColumn(*raw));
        QMetaObject::invokeMethod(
            this,
            [this, key, column, generation] {
                if (generation != m_cache->generation)
                    return;
                m_cache->pending = -1;
                if (size_t(column) < m_cache->columns.size() && !m_cache->columns[size_t(column)])
                    m_cache->columns[size_t(column)] = key;
                prepareNextKey();
            },
            Qt::QueuedConnection);
    });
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
        std::shared_ptr<const KeyColumn> column;
        bool descending = false;
    };
    std::vector<Key> keys;
    const int columns = source->columnCount();
    if (m_cache->columns.size() != size_t(qMax(columns, 0)))
        m_cache->columns.assign(size_t(qMax(columns, 0)), nullptr);
    for (const SortKey &key : m_keys) {
        if (key.column < 0 || key.column >= columns)
            continue;
        auto &cached = m_cache->columns[size_t(key.column)];
        if (!cached)
            cached = std::make_shared<const KeyColumn>(
                buildKeyColumn(readRawColumn(*source, key.column, m_sortRole, rows)));
        keys.push_back({cached, key.order == Qt::DescendingOrder});
    }
    if (keys.empty())
        return order;
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        for (const Key &k : keys) {
            if (const int c = k.column->compare(a, b); c != 0)
                return k.descending ? c > 0 : c < 0;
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
