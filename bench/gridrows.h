#pragma once

// The rows both grid benchmarks sort: connection-like rows with an integer,
// a text of a few hundred distinct values, a real and a text whose values are
// all distinct, with the column titles a connections list shows.
#include <QAbstractTableModel>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <vector>

namespace GridBench {

using namespace Qt::StringLiterals;

struct Row
{
    int spid;
    QString host;
    double cpu;
    QString program;
};

// The rows of a loaded query, as a connections list would hold them.
class RowsModel final : public QAbstractTableModel
{
public:
    explicit RowsModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const Row &r = m_rows[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return r.spid;
        case 1:
            return r.host;
        case 2:
            return r.cpu;
        default:
            return r.program;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringList{u"شماره"_s, u"كامپيوتر"_s, u"پردازنده"_s, u"برنامه"_s}.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // As a query read anew: the proxy forgets what it had read.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::vector<Row> m_rows;
};

inline std::vector<Row> makeRows(int count)
{
    QRandomGenerator random(1403);
    const QStringList stems{u"پارس"_s, u"تهران"_s, u"بابل"_s, u"كرج"_s, u"server"_s, u"acc"_s, u"انبار"_s, u"ياس"_s};
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.spid = int(random.bounded(1000000));
        r.host = stems.at(int(random.bounded(stems.size()))) + u'-' + QString::number(random.bounded(40));
        r.cpu = random.bounded(1000) / 10.0;
        r.program = u"برنامه "_s + QString::number(random.generate());
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace GridBench
