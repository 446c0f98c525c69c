#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

// The column layout of a sortable grid as its layout file keeps it: the
// columns in the order shown, each named by its field.
struct GridColumnLayout
{
    QString field;
    int width = 0;
    bool visible = true;
    bool operator==(const GridColumnLayout &) const = default;
};

// The field a column of a model shows: the field name of a query model,
// else the header's Qt::UserRole, else the header's text.
QString GridFieldName(const QAbstractItemModel &model, int column);

// Reads a layout file; false and *error (a sentence for the log) when it
// cannot be read or is not a layout file. Unknown keys are ignored.
bool ReadGridLayout(const QString &path, QList<GridColumnLayout> *columns, QString *error = nullptr);
// Writes a layout file through a temporary file, so a failed write leaves
// the old file whole.
bool WriteGridLayout(const QString &path, const QList<GridColumnLayout> &columns,
                     QString *error = nullptr);
