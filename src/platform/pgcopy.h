#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// COPY ... TO STDOUT through the driver's libpq handle, which Qt has no call
// for. COPY takes no bind values: a caller that filters sets its values with
// set_config() as bound parameters first and reads them in the query.
namespace Pg {

// Runs `copySql` (a COPY ... TO STDOUT) on db and hands the data to `chunk`
// as the server sends it. Returning false from `chunk` cancels the COPY.
// false and *error when the statement failed or was cancelled.
bool copyOut(const QSqlDatabase &db, const QString &copySql,
             const std::function<bool(QByteArrayView)> &chunk, QString *error);

// COPY (query) TO STDOUT (FORMAT binary) of a query with exactly one column:
// `row` receives each row's bytes in the database's text form (a NULL as
// empty), in order. *rows receives the number of rows read. false and *error
// on failure or when `row` returned false.
bool copyOutColumn(const QSqlDatabase &db, const QString &query,
                   const std::function<bool(QByteArrayView)> &row, qint64 *rows, QString *error);

} // namespace Pg
