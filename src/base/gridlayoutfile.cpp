/*
 * Saves a grid's column layout as JSON and reads it back, naming columns by field rather than by
 * their position in the model. GridFieldName supplies such a name from a model. The reader checks
 * the syntax, then format and version, then the columns one by one, and hands over a list only if
 * all of them pass; the writer produces the same keys.
 */
#include "base/gridlayoutfile.h"

#include "platform/safefile.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQueryModel>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

const QString FormatName = u"varskad-grid-columns"_s;
// Raising this makes the reader refuse files written before, since only an equal version is
// accepted.
constexpr int FormatVersion = 1;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString GridFieldName(const QAbstractItemModel &model, int column)
{
    // A proxy over a query model fails this cast and is named by its headers instead.
    if (const auto *query = qobject_cast<const QSqlQueryModel *>(&model)) {
        const QString name = query->record().fieldName(column);
        if (!name.isEmpty())
            return name;
    }
    const QVariant user = model.headerData(column, Qt::Horizontal, Qt::UserRole);
    if (user.isValid() && !user.toString().isEmpty())
        return user.toString();
    return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

bool ReadGridLayout(const QString &path, QList<GridColumnLayout> *columns, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, path + u": "_s + file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        setError(error, path + u": not a grid layout file ("_s + parseError.errorString() + u')');
        return false;
    }
    const QJsonObject root = doc.object();
    // Missing keys read as an empty string, 0 or a non-array, so they fail here too.
    if (root.value(u"format"_s).toString() != FormatName
        || root.value(u"version"_s).toInt() != FormatVersion || !root.value(u"columns"_s).isArray()) {
        setError(error, path + u": not a grid layout file"_s);
        return false;
    }
    // Collected locally, so a bad column leaves the caller's list as it was.
    QList<GridColumnLayout> result;
    const QJsonArray array = root.value(u"columns"_s).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        GridColumnLayout column;
        column.field = o.value(u"field"_s).toString();
        // A negative, missing or non-numeric width becomes 0, while a missing visible counts as
        // shown.
        column.width = qMax(0, o.value(u"width"_s).toInt());
        column.visible = o.value(u"visible"_s).toBool(true);
        // An entry that is not an object has no field either, and one such entry refuses the whole
        // file.
        if (column.field.isEmpty()) {
            setError(error, path + u": a column has no field"_s);
            return false;
        }
        result.append(column);
    }
    if (columns)
        *columns = result;
    return true;
}

// Every column needs a non-empty field, or ReadGridLayout will refuse the whole file.
bool WriteGridLayout(const QString &path, const QList<GridColumnLayout> &columns, QString *error)
{
    QJsonArray array;
    for (const GridColumnLayout &column : columns) {
        array.append(QJsonObject{{u"field"_s, column.field},
                                 {u"width"_s, column.width},
                                 {u"visible"_s, column.visible}});
    }
    const QJsonObject root{{u"format"_s, FormatName}, {u"version"_s, FormatVersion}, {u"columns"_s, array}};
    return SafeFile::writeFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}
