#pragma once

#include <QtGlobal>

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

class QAbstractItemModel;

// One column of a table model in the order the sortable grid gives it: a
// rank per row, 0 for an empty value; rows compare by rank, and rows of
// equal values have equal ranks. Numbers and dates rank by value (a real
// among integers makes every value real); when one value of the column is a
// text, every value ranks as text: by its key (textsortkey.h), then, for
// equal keys, by its characters.
using ColumnRanks = std::vector<quint32>;

// Ranks one column in three steps, so that only the reading touches the
// model: read (on the model's thread, in slices if wanted), rank (touches
// no model, so it may run on a worker, and can be cancelled), finish (on
// the model's thread again: settles the few rows whose keys alone do not
// decide). While it works a row holds a number or the key of its text, never
// the model's value, and the buffers go as soon as the ranks are made.
class ColumnRanking
{
public:
    ColumnRanking(int column, int role, int rows);
    ~ColumnRanking();
    ColumnRanking(const ColumnRanking &) = delete;
    ColumnRanking &operator=(const ColumnRanking &) = delete;

    int column() const;

    // Reads up to `count` more rows; true once every row is read.
    bool read(const QAbstractItemModel &model, int count);
    bool readAll(const QAbstractItemModel &model) { return read(model, INT_MAX); }

    // Thrown by rank() when the flag it watches is set.
    struct Cancelled
    {
    };
    // After the reading.
    void rank(const std::atomic<bool> *cancel = nullptr);
    // After rank(), with the model the rows were read from, unchanged.
    ColumnRanks finish(const QAbstractItemModel &model);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
