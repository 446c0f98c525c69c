/*
 * Rewrites only the display text of the listed columns: date-times become local time in a fixed
 * pattern, other values are trimmed, and the result goes through LeftToRight. Other roles and null
 * values pass unchanged.
 */
#include "widgets/lefttorightcolumns.h"

#include "platform/persiantext.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

LeftToRightColumns::LeftToRightColumns(QList<int> columns, QObject *parent)
    : QSortFilterProxyModel(parent), m_columns(std::move(columns))
{
}

QVariant LeftToRightColumns::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSortFilterProxyModel::data(index, role);
    if (role != Qt::DisplayRole || !m_columns.contains(index.column()) || value.isNull())
        return value;
    const QString text = value.metaType().id() == QMetaType::QDateTime
                             ? value.toDateTime().toLocalTime().toString(u"yyyy/MM/dd HH:mm:ss"_s)
                             : value.toString().trimmed();
    // A blank text stays truly empty, with nothing put around it.
    if (text.isEmpty())
        return text;
    return LeftToRight(text);
}
