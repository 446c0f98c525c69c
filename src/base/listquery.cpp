/*
 * Turns a list request and a typed filter into one SQL statement per kind and runs it. The filter
 * is normalised here in C++, the stored column by translate() inside the SQL, so both sides are
 * compared in the same form. Values are bound by position, so each branch must add them in the
 * order its placeholders stand in the text.
 */
#include "base/listquery.h"

#include "platform/persiantext.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString UserTB = u"UserTB"_s;
const QString SysMenu = u"SysMenu"_s;
const QString SysDoreh = u"SysDoreh"_s;
const QString Usertool = u"Usertool"_s;

// translate() arguments that normalise a stored text the way a typed filter
// is normalised, so rows written by other programs match as well.
QString normaliseFrom()
{
    // Each character is replaced by the one at the same position in normaliseTo(): U+06F5 stands
    // at index 6 and U+0665 at index 16, and both positions hold "5" there.
    QString from(QChar(Persian::PersianYe));
    for (char16_t d = 0; d < 10; ++d)
        from += QChar(char16_t(0x06F0 + d));
    for (char16_t d = 0; d < 10; ++d)
        from += QChar(char16_t(0x0660 + d));
    return from;
}

QString normaliseTo()
{
    // Must stay as long as normaliseFrom(), 21 characters: translate() deletes a character that
    // has no counterpart.
    return QString(QChar(Persian::ArabicYe)) + u"01234567890123456789"_s;
}

// "<column> ILIKE ?" over the normalised column; three placeholders.
QString matches(const QString &column)
{
    // ESCAPE '' turns off PostgreSQL's default backslash escape: the
    // suite's filters never had an escape character.
    return u"translate("_s + column + u", ?, ?) ILIKE ? ESCAPE ''"_s;
}

void bindMatch(QSqlQuery &q, const QString &pattern)
{
    // One call serves one matches() in the statement, in its placeholder order.
    static const QString from = normaliseFrom();
    static const QString to = normaliseTo();
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(pattern);
}

QSqlError requestError(const QString &text)
{
    return QSqlError(u"list picker"_s, text, QSqlError::StatementError);
}

} // namespace

bool IsListKind(const QString &kind)
{
    return kind == UserTB || kind == SysMenu || kind == SysDoreh || kind == Usertool;
}

QString ListKindCaption(const QString &kind)
{
    // Both menu kinds share a caption because both list titles from Mns04.
    if (kind == UserTB)
        return u"عنوان كاربر"_s;
    if (kind == SysMenu || kind == Usertool)
        return u"عنوان منو"_s;
    if (kind == SysDoreh)
        return u"عنوان دوره"_s;
    return {};
}

QString ListFilterPattern(const QString &filterText)
{
    // "ali reza" becomes "%ali%reza%". An empty text becomes "%%", which matches every title
    // except null.
    QString text = NormalizeTyped(filterText);
    text.replace(u' ', u'%');
    return u'%' + text + u'%';
}

QSqlQuery RunListQuery(const QSqlDatabase &db, const ListRequest &request,
                       const QString &filterText, QSqlError *error)
{
    QSqlQuery q(db);
    const QString pattern = ListFilterPattern(filterText);
    // Hands back a fresh query instead of q, so the caller never gets a half-prepared one.
    auto fail = [&](const QSqlError &e) {
        if (error)
            *error = e;
        return QSqlQuery(db);
    };

    bool prepared = false;
    if (request.kind == UserTB) {
        // (code not null and family name matches) or first name matches: a
        // user is listed by the first name alone.
        prepared = q.prepare(u"SELECT Use01, Use03 || ' ' || Use02 AS Use02 FROM Users"
                             " WHERE (Use01 IS NOT NULL AND "_s
                             + matches(u"Use02"_s) + u") OR "_s + matches(u"Use03"_s)
                             + u" ORDER BY Use01"_s);
        // Bound twice because the statement holds matches() twice, once for each name column.
        bindMatch(q, pattern);
        bindMatch(q, pattern);
    } else if (request.kind == SysMenu) {
        prepared = q.prepare(u"SELECT Mns02, Mns04 FROM Menues WHERE Mns01 = ? AND Mns03 = ? AND "_s
                             + matches(u"Mns04"_s) + u" ORDER BY Mns02"_s);
        q.addBindValue(request.P1);
        q.addBindValue(request.P2);
        bindMatch(q, pattern);
    } else if (request.kind == SysDoreh) {
        prepared = q.prepare(u"SELECT Dor02, Dor03 FROM Doreh WHERE Dor01 = ? AND "_s
                             + matches(u"Dor03"_s) + u" ORDER BY Dor02"_s);
        q.addBindValue(request.P1);
        bindMatch(q, pattern);
    } else if (request.kind == Usertool) {
        bool isNumber = false;
        // Blanks around the number are accepted, but an empty title or "3a" is refused before any
        // SQL is prepared.
        const int menuKind = request.title.trimmed().toInt(&isNumber);
        if (!isNumber)
            return fail(requestError(u"menu kind is not a number: "_s + request.title));
        prepared = q.prepare(u"SELECT Utl03 AS Mns02, Mns04 FROM UserTool"
                             " INNER JOIN Menues ON (Utl01 = Mns01 AND Utl03 = Mns02)"
                             " WHERE Utl01 = ? AND Utl02 = ? AND Utl04 = ? AND "_s
                             + matches(u"Mns04"_s) + u" ORDER BY Utl03"_s);
        q.addBindValue(request.P1);
        q.addBindValue(request.P2);
        q.addBindValue(menuKind);
        bindMatch(q, pattern);
    } else {
        return fail(requestError(u"unknown list kind: "_s + request.kind));
    }

    // A failed prepare skips exec(), so lastError() still tells of the first failure.
    if (!prepared || !q.exec())
        return fail(q.lastError());
    // Clears an error left in the caller's variable by an earlier call.
    if (error)
        *error = QSqlError();
    return q;
}
