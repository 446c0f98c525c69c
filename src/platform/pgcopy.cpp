/*
 * Streams the output of COPY TO STDOUT from a Qt connection's libpq handle to a callback, without
 * holding the whole result. copyOut starts the statement, passes on one buffer after another, and
 * then reads the remaining results, because libpq takes no new command before that. copyOutColumn
 * is built on it: its consume lambda is the chunk callback, which cuts the binary stream into rows
 * and keeps an incomplete rest in pending for the next call.
 */
#include "platform/pgcopy.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

PGconn *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.data());
}

QString connError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// Asks the server to stop a COPY that the reader gave up on, then drains it,
// so the connection is usable again.
void cancelCopy(PGconn *conn)
{
    if (PGcancel *cancel = PQgetCancel(conn)) {
        char buffer[256];
        PQcancel(cancel, buffer, int(sizeof buffer));
        PQfreeCancel(cancel);
    }
    char *data = nullptr;
    // The cancel is only a request, so data may still arrive and has to be discarded. This must
    // come before the loop below: while the COPY lasts, PQgetResult keeps returning PGRES_COPY_OUT
    // and that loop would not end.
    while (PQgetCopyData(conn, &data, 0) > 0)
        PQfreemem(data);
    while (PGresult *res = PQgetResult(conn))
        PQclear(res);
}

quint32 readU32(const char *p)
{
    // COPY sends integers with the high byte first: 00 00 01 02 is 258. Going through quint8 keeps
    // a byte such as 0xFF from being sign-extended where char is signed.
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
           | quint32(quint8(p[3]));
}

quint16 readU16(const char *p)
{
    return quint16((quint16(quint8(p[0])) << 8) | quint16(quint8(p[1])));
}

} // namespace

namespace Pg {

bool copyOut(const QSqlDatabase &db, const QString &copySql, const std::function<bool(QByteArrayView)> &chunk,
             QString *error)
{
    PGconn *conn = handleOf(db);
    if (!conn) {
        if (error)
            *error = u"no open connection"_s;
        return false;
    }
    PGresult *start = PQexec(conn, copySql.toUtf8().constData());
    if (PQresultStatus(start) != PGRES_COPY_OUT) {
        if (error)
            *error = QString::fromUtf8(PQresultErrorMessage(start)).trimmed();
        PQclear(start);
        while (PGresult *res = PQgetResult(conn))
            PQclear(res);
        return false;
    }
    PQclear(start);

    bool stopped = false;
    for (;;) {
        char *data = nullptr;
        const int n = PQgetCopyData(conn, &data, 0);
        // -1 ends only the data; whether the COPY succeeded is known from the results read after
        // the loop.
        if (n == -1)
            break;
        if (n == -2) {
            if (error)
                *error = connError(conn);
            while (PGresult *res = PQgetResult(conn))
                PQclear(res);
            return false;
        }
        // The view points into libpq's buffer, freed on the next line, so chunk must copy whatever
        // it wants to keep.
        const bool go = chunk(QByteArrayView(data, n));
        PQfreemem(data);
        if (!go) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        cancelCopy(conn);
        // A message already in *error, such as one set by chunk, is kept.
        if (error && error->isEmpty())
            *error = u"COPY cancelled"_s;
        return false;
    }
    bool ok = true;
    while (PGresult *res = PQgetResult(conn)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK) {
            ok = false;
            if (error)
                *error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        }
        PQclear(res);
    }
    return ok;
}

bool copyOutColumn(const QSqlDatabase &db, const QString &query, const std::function<bool(QByteArrayView)> &row,
                   qint64 *rows, QString *error)
{
    static constexpr char Signature[] = "PGCOPY\n\377\r\n\0";
    // The eleven bytes include the written zero but not the one the compiler adds. That zero is
    // part of the signature, hence memcmp.
    static constexpr int SignatureSize = 11;

    // The stream is parsed as it comes, whatever the message boundaries.
    QByteArray pending;
    bool header = true;
    bool trailer = false;
    qint64 count = 0;
    QString parseError;
    const auto consume = [&](QByteArrayView data) {
        const char *p;
        qsizetype left;
        if (pending.isEmpty()) {
            p = data.data();
            left = data.size();
        } else {
            pending.append(data.data(), data.size());
            p = pending.constData();
            left = pending.size();
        }
        if (header) {
            // The fixed header is 19 bytes: the signature, four bytes of flags (skipped) and the
            // four-byte length of an extension, which is skipped too.
            if (left < SignatureSize + 8)
                goto keep;
            if (std::memcmp(p, Signature, SignatureSize) != 0) {
                parseError = u"not a binary COPY stream"_s;
                return false;
            }
            const quint32 extension = readU32(p + SignatureSize + 4);
            if (left < SignatureSize + 8 + qsizetype(extension))
                goto keep;
            p += SignatureSize + 8 + extension;
            left -= SignatureSize + 8 + extension;
            header = false;
        }
        while (left >= 2) {
            // A row is a two-byte field count, a four-byte length and the data; a count of -1
            // marks the end of the stream.
            const qint16 fields = qint16(readU16(p));
            if (fields == -1) {
                trailer = true;
                p += 2;
                left -= 2;
                break;
            }
            if (fields != 1) {
                parseError = u"the COPY query must have exactly one column"_s;
                return false;
            }
            if (left < 6)
                break;
            const qint32 length = qint32(readU32(p + 2));
            // The value "abc" needs 6 + 3 = 9 bytes. A NULL has length -1 and no data, so it needs
            // 6 and reaches row as an empty view, just like an empty value.
            const qsizetype need = 6 + (length > 0 ? length : 0);
            if (left < need)
                break;
            // Counted before the call, so a row that the callback refuses is included in *rows.
            ++count;
            if (!row(length > 0 ? QByteArrayView(p + 6, length) : QByteArrayView()))
                return false;
            p += need;
            left -= need;
        }
    keep:
        // Makes a copy, since p may point into pending itself or into a buffer that is freed after
        // this call.
        pending = QByteArray(p, left);
        return true;
    };

    const bool ok = copyOut(
        db, u"COPY ("_s + query + u") TO STDOUT (FORMAT binary)"_s, consume, error);
    if (rows)
        *rows = count;
    // Replaces the "COPY cancelled" that copyOut reports when consume stops on a malformed stream.
    if (!parseError.isEmpty()) {
        if (error)
            *error = parseError;
        return false;
    }
    // A COPY that the server reports as complete must also have shown its end marker and left no
    // bytes over.
    if (ok && (!trailer || !pending.isEmpty())) {
        if (error)
            *error = u"the COPY stream ended early"_s;
        return false;
    }
    return ok;
}

} // namespace Pg
