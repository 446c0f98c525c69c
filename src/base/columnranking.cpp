#include "base/columnranking.h"

#include "base/textsortkey.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariant>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <string_view>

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

// The keys of a column's texts, one after another. The memory is mapped
// from the system and grows in place (mremap) instead of being copied, and
// goes back to the system whole when freed: a large column's keys are never
// held twice.
class KeyUnits
{
public:
    KeyUnits() = default;
    KeyUnits(const KeyUnits &) = delete;
    KeyUnits &operator=(const KeyUnits &) = delete;
    ~KeyUnits() { release(); }

    // Room for `units` more at the end.
    char16_t *end(size_t units)
    {
        if (m_size + units > m_capacity) {
            const size_t page = 4096 / sizeof(char16_t);
            size_t capacity = std::max({m_size + units, m_capacity * 2, size_t(64) * 1024});
            capacity = (capacity + page - 1) / page * page;
            void *data = m_data ? mremap(m_data, m_capacity * sizeof(char16_t), capacity * sizeof(char16_t),
                                         MREMAP_MAYMOVE)
                                : mmap(nullptr, capacity * sizeof(char16_t), PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED)
                throw std::bad_alloc();
            m_data = static_cast<char16_t *>(data);
            m_capacity = capacity;
        }
        return m_data + m_size;
    }
    void grow(size_t units) { m_size += units; }
    size_t size() const { return m_size; }
    const char16_t *data() const { return m_data; }
    void release()
    {
        if (m_data)
            munmap(m_data, m_capacity * sizeof(char16_t));
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    char16_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Looks at the cancel flag now and then, from inside a sort's comparisons.
class CancelCheck
{
public:
    explicit CancelCheck(const std::atomic<bool> *flag) : m_flag(flag) {}
    void operator()()
    {
        if (m_flag && (++m_count & 0x3FFF) == 0 && m_flag->load(std::memory_order_relaxed))
            throw ColumnRanking::Cancelled();
    }

private:
    const std::atomic<bool> *m_flag;
    unsigned m_count = 0;
};

// Marks, in a sorted list of rows, a row whose value equals the one before.
constexpr quint32 SameAsBefore = 0x80000000u;

} // namespace

struct ColumnRanking::Private
{
    enum class Mode { Integral, Floating, Grouped, Keyed };

    int column;
    int role;
    int rows;
    Mode mode = Mode::Integral;
    int next = 0;     // the next row to read
    int nonEmpty = 0; // rows read that hold a value

    std::vector<qint64> ints;  // Integral: by row
    std::vector<double> reals; // Floating: by row
    // Integral, Floating, Keyed: the rows that hold a value; after the sort
    // in order, with SameAsBefore marks.
    std::vector<quint32> order;
    // Grouped: the number of the row's text + 1 (0: empty). Keyed: where
    // each row's key starts (rows + 1 entries). Both become the ranks.
    std::vector<quint32> perRow;
    QHash<QString, quint32> seen; // Grouped, while reading
    std::vector<QString> texts;   // Grouped, by number, once read
    KeyUnits keys;                // Keyed
    // Keyed, after rank(): groups of rows whose keys are equal, which
    // finish() orders by their characters: first rank, count, the rows.
    std::vector<quint32> ties;
    ColumnRanks ranks;

    void beginNumbers(Mode m);
    void beginTexts(const QAbstractItemModel &model);
    void groupedToKeyed();
    void appendKey(QStringView text);
    // False when the value asks for another way of reading: start again.
    bool take(const QAbstractItemModel &model, int row, const QVariant &value);

    void rankNumbers(CancelCheck &check);
    void rankGrouped(CancelCheck &check);
    void rankKeyed(CancelCheck &check);
    void ranksFromOrder(CancelCheck &check, std::vector<quint32> &&storage);

    std::u16string_view key(quint32 row) const
    {
        return {keys.data() + perRow[row], size_t(perRow[size_t(row) + 1] - perRow[row])};
    }
};

ColumnRanking::ColumnRanking(int column, int role, int rows) : d(std::make_unique<Private>())
{
    d->column = column;
    d->role = role;
    d->rows = qMax(rows, 0);
    d->beginNumbers(Private::Mode::Integral);
}

ColumnRanking::~ColumnRanking() = default;

int ColumnRanking::column() const
{
    return d->column;
}

void ColumnRanking::Private::beginNumbers(Mode m)
{
    mode = m;
    next = 0;
    nonEmpty = 0;
    std::vector<quint32>().swap(order);
    order.reserve(size_t(rows));
    std::vector<qint64>().swap(ints);
    std::vector<double>().swap(reals);
    // The values are made room for at the first one: a text column starts
    // here too, and would not use them.
}

// A column of a few distinct texts (host names, states) is ranked once per
// distinct text; a column of mostly distinct texts keeps each row's key,
// where looking every text up would cost more than it saves.
void ColumnRanking::Private::beginTexts(const QAbstractItemModel &model)
{
    std::vector<qint64>().swap(ints);
    std::vector<double>().swap(reals);
    std::vector<quint32>().swap(order);
    QSet<QString> sample;
    int sampled = 0;
    for (int r = 0; r < rows && sampled < 1000; ++r) {
        const QVariant value = model.data(model.index(r, column), role);
        if (!value.isNull()) {
            sample.insert(value.toString());
            ++sampled;
        }
    }
    next = 0;
    nonEmpty = 0;
    if (qsizetype(sample.size()) * 2 <= sampled) {
        mode = Mode::Grouped;
        perRow.assign(size_t(rows), 0);
    } else {
        mode = Mode::Keyed;
        perRow.assign(size_t(rows) + 1, 0);
        order.reserve(size_t(rows));
    }
}

void ColumnRanking::Private::appendKey(QStringView text)
{
    const size_t length = WriteTextSortKey(text, keys.end(TextSortKeySizeLimit(text.size())));
    keys.grow(length);
    if (keys.size() > UINT_MAX)
        throw std::bad_alloc();
}

// The column turned out to hold mostly distinct texts after all: the rows
// read so far get their keys, and the texts go.
void ColumnRanking::Private::groupedToKeyed()
{
    texts.assign(size_t(seen.size()), QString());
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        texts[it.value()] = it.key();
    seen.clear();
    perRow.resize(size_t(rows) + 1);
    order.reserve(size_t(rows));
    for (int r = 0; r < next; ++r) {
        const quint32 text = perRow[size_t(r)];
        perRow[size_t(r)] = quint32(keys.size());
        if (text != 0) {
            appendKey(texts[text - 1]);
            order.push_back(quint32(r));
        }
    }
    perRow[size_t(next)] = quint32(keys.size());
    std::vector<QString>().swap(texts);
    mode = Mode::Keyed;
}

bool ColumnRanking::Private::take(const QAbstractItemModel &model, int row, const QVariant &value)
{
    const ValueClass kind = classify(value);
    switch (mode) {
    case Mode::Integral:
    case Mode::Floating:
        if (kind == ValueClass::Text) {
            beginTexts(model);
            return false;
        }
        if (kind == ValueClass::Floating && mode == Mode::Integral) {
            beginNumbers(Mode::Floating);
            return false;
        }
        if (kind == ValueClass::Null)
            return true;
        order.push_back(quint32(row));
        if (mode == Mode::Integral) {
            if (ints.empty())
                ints.resize(size_t(rows));
            ints[size_t(row)] = integralValue(value);
        } else {
            if (reals.empty())
                reals.resize(size_t(rows));
            reals[size_t(row)] = value.toDouble();
        }
        return true;
    case Mode::Grouped:
        if (kind != ValueClass::Null) {
            ++nonEmpty;
            const QString text = value.toString();
            auto it = seen.constFind(text);
            if (it == seen.cend())
                it = seen.insert(text, quint32(seen.size()));
            perRow[size_t(row)] = *it + 1;
            // More than half distinct after all (the first rows misled):
            // keys take less than the looked-up texts.
            if (seen.size() > 4096 && qsizetype(seen.size()) * 2 > nonEmpty) {
                next = row + 1;
                groupedToKeyed();
            }
        }
        return true;
    case Mode::Keyed:
        if (kind != ValueClass::Null) {
            appendKey(value.toString());
            order.push_back(quint32(row));
        }
        perRow[size_t(row) + 1] = quint32(keys.size());
        return true;
    }
    return true;
}

bool ColumnRanking::read(const QAbstractItemModel &model, int count)
{
    qint64 budget = count;
    while (d->next < d->rows && budget > 0) {
        const int row = d->next;
        const QVariant value = model.data(model.index(row, d->column), d->role);
        if (!d->take(model, row, value))
            continue; // read again from the first row, the new way
        d->next = row + 1;
        --budget;
    }
    return d->next >= d->rows;
}

// The rows in `order`, sorted and marked, become ranks in `storage`: the
// place of the first row of their value, plus one.
void ColumnRanking::Private::ranksFromOrder(CancelCheck &check, std::vector<quint32> &&storage)
{
    storage.assign(size_t(rows), 0);
    quint32 first = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        check();
        if (!(order[i] & SameAsBefore))
            first = quint32(i);
        storage[order[i] & ~SameAsBefore] = first + 1;
    }
    std::vector<quint32>().swap(order);
    ranks = std::move(storage);
}

void ColumnRanking::Private::rankNumbers(CancelCheck &check)
{
    if (mode == Mode::Integral) {
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            check();
            return ints[a] < ints[b];
        });
        for (size_t i = 1; i < order.size(); ++i) {
            if (ints[order[i]] == ints[order[i - 1] & ~SameAsBefore])
                order[i] |= SameAsBefore;
        }
        std::vector<qint64>().swap(ints);
    } else {
        // Not-a-number after every number, so that the order is a true one.
        auto less = [](double x, double y) { return std::isnan(y) ? !std::isnan(x) : x < y; };
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            check();
            return less(reals[a], reals[b]);
        });
        for (size_t i = 1; i < order.size(); ++i) {
            if (!less(reals[order[i - 1] & ~SameAsBefore], reals[order[i]]))
                order[i] |= SameAsBefore;
        }
        std::vector<double>().swap(reals);
    }
    ranksFromOrder(check, {});
}

void ColumnRanking::Private::rankGrouped(CancelCheck &check)
{
    texts.assign(size_t(seen.size()), QString());
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        texts[it.value()] = it.key();
    seen.clear();

    size_t size = 0;
    for (const QString &text : texts)
        size += TextSortKeySizeLimit(text.size());
    std::u16string buffer(size, u'\0');
    std::vector<std::pair<size_t, size_t>> spans(texts.size());
    size_t used = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        const size_t length = WriteTextSortKey(texts[t], buffer.data() + used);
        spans[t] = {used, length};
        used += length;
    }
    const std::u16string_view all(buffer);
    auto compare = [&](quint32 a, quint32 b) {
        const int c = all.substr(spans[a].first, spans[a].second).compare(all.substr(spans[b].first, spans[b].second));
        // Equal keys (كتاب, کتاب): the characters decide.
        return c != 0 ? c : QString::compare(texts[a], texts[b]);
    };
    std::vector<quint32> byOrder(texts.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    std::sort(byOrder.begin(), byOrder.end(), [&](quint32 a, quint32 b) {
        check();
        return compare(a, b) < 0;
    });
    std::vector<quint32> rankOf(texts.size(), 0);
    quint32 rank = 0;
    for (size_t i = 0; i < byOrder.size(); ++i) {
        if (i == 0 || compare(byOrder[i - 1], byOrder[i]) != 0)
            ++rank;
        rankOf[byOrder[i]] = rank;
    }
    for (quint32 &text : perRow) {
        check();
        if (text != 0)
            text = rankOf[text - 1];
    }
    std::vector<QString>().swap(texts);
    ranks = std::move(perRow);
}

void ColumnRanking::Private::rankKeyed(CancelCheck &check)
{
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        check();
        return key(a) < key(b);
    });
    // Rows whose keys are equal may still differ in their characters: they
    // are told apart in finish(), where the model can be read.
    size_t first = 0;
    auto closeGroup = [&](size_t end) {
        if (end - first < 2)
            return;
        ties.push_back(quint32(first + 1));
        ties.push_back(quint32(end - first));
        for (size_t i = first; i < end; ++i)
            ties.push_back(order[i] & ~SameAsBefore);
    };
    for (size_t i = 1; i < order.size(); ++i) {
        check();
        if (key(order[i]) == key(order[i - 1] & ~SameAsBefore)) {
            order[i] |= SameAsBefore;
        } else {
            closeGroup(i);
            first = i;
        }
    }
    closeGroup(order.size());
    keys.release();
    ranksFromOrder(check, std::move(perRow));
}

void ColumnRanking::rank(const std::atomic<bool> *cancel)
{
    CancelCheck check(cancel);
    switch (d->mode) {
    case Private::Mode::Integral:
    case Private::Mode::Floating:
        d->rankNumbers(check);
        break;
    case Private::Mode::Grouped:
        d->rankGrouped(check);
        break;
    case Private::Mode::Keyed:
        d->rankKeyed(check);
        break;
    }
}

ColumnRanks ColumnRanking::finish(const QAbstractItemModel &model)
{
    const std::vector<quint32> &ties = d->ties;
    std::vector<std::pair<QString, quint32>> group;
    for (size_t at = 0; at + 1 < ties.size();) {
        const quint32 first = ties[at];
        const quint32 count = ties[at + 1];
        group.clear();
        for (quint32 i = 0; i < count; ++i) {
            const quint32 row = ties[at + 2 + i];
            group.emplace_back(model.data(model.index(int(row), d->column), d->role).toString(), row);
        }
        std::sort(group.begin(), group.end());
        quint32 rank = first;
        for (size_t i = 0; i < group.size(); ++i) {
            if (i > 0 && group[i].first != group[i - 1].first)
                ++rank;
            d->ranks[group[i].second] = rank;
        }
        at += 2 + count;
    }
    std::vector<quint32>().swap(d->ties);
    return std::move(d->ranks);
}
