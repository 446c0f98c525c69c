/*
 * Turns period records into rows, derives what is computed from a system code, and checks a row
 * before it is saved. A record is copied field by field into a DorehRow, which the save check then
 * tests in a fixed order, stopping at the first failure. The family of a system code selects the
 * SQL conditions built for it. The list readers each run one SELECT inside a savepoint and report
 * through `ok` whether it ran, so an empty list can be told from a failed query.
 */
#include "periods/doreh.h"

#include "periods/periodtexts.h"

#include "base/recordeditor.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// A NULL value or a column absent from the record reads as 0, because an invalid QVariant converts
// to 0. The caller cannot tell these from a stored 0.
int intOf(const QSqlRecord &r, const char *name)
{
    return r.value(QString::fromLatin1(name)).toInt();
}

QString textOf(const QSqlRecord &r, const char *name)
{
    return r.value(QString::fromLatin1(name)).toString();
}

} // namespace

DorehRow DorehRow::fromRecord(const QSqlRecord &r)
{
    DorehRow row;
    row.Dor01 = intOf(r, "dor01");
    row.Dor02 = intOf(r, "dor02");
    row.Dor03 = textOf(r, "dor03");
    row.Dor04 = textOf(r, "dor04");
    row.Dor05 = textOf(r, "dor05");
    row.Dor06 = textOf(r, "dor06");
    row.Dor07 = textOf(r, "dor07");
    row.Dor08 = intOf(r, "dor08");
    row.Dor09 = intOf(r, "dor09");
    row.Dor10 = textOf(r, "dor10");
    row.Dor11 = textOf(r, "dor11");
    row.Dor12 = intOf(r, "dor12");
    row.Dor13 = intOf(r, "dor13");
    row.Dor15 = textOf(r, "dor15");
    row.Dor16 = textOf(r, "dor16");
    row.Dor17 = textOf(r, "dor17");
    row.Dor18 = textOf(r, "dor18");
    row.Dor19 = intOf(r, "dor19");
    row.Dor20 = intOf(r, "dor20");
    row.Dor98 = intOf(r, "dor98");
    row.Dor99 = textOf(r, "dor99");
    return row;
}

namespace DorehFamily {

Kind of(int system)
{
    if (system >= 101 && system <= 199)
        return Financial;
    if (system >= 201 && system <= 210)
        return Secretariat;
    return None;
}

// `column` is pasted into the SQL unquoted, so it must be a column name from the code, not user
// input. The outer parentheses let the result be joined to other conditions with AND. For None the
// text is empty, which the caller must not place after a WHERE.
QString siblingCondition(Kind kind, const QString &column)
{
    switch (kind) {
    case Financial:
        return u"((%1 > 101 AND %1 < 200) OR %1 = 360)"_s.arg(column);
    case Secretariat:
        return u"(%1 > 201 AND %1 < 210)"_s.arg(column);
    case None:
        break;
    }
    return QString();
}

// The range starts at the system's own code: 105 gives Dor01 >= 105 AND Dor01 <= 199, while 301,
// in no family, gives Dor01 = 301. The text has no outer parentheses, so add them before combining
// it with OR.
QString codeRangeCondition(int system)
{
    switch (of(system)) {
    case Financial:
        return u"Dor01 >= %1 AND Dor01 <= 199"_s.arg(system);
    case Secretariat:
        return u"Dor01 >= %1 AND Dor01 <= 210"_s.arg(system);
    case None:
        break;
    }
    return u"Dor01 = %1"_s.arg(system);
}

} // namespace DorehFamily

QString PeriodDatabaseName(const QString &sys06, const QString &startDate, int code)
{
    // Takes the last two digits of the year: start date 1403/01/01 and code 7 append 03_7 to the
    // prefix.
    return sys06 + startDate.mid(2, 2) + u'_' + QString::number(code);
}

// The position in this list, counted from 1, is the currency's code. Reordering or inserting
// entries would change the meaning of codes already stored; add new ones at the end.
QStringList CurrencyTexts()
{
    return {u"پوند"_s, u"دلار"_s, u"کرون"_s, u"دينار"_s, u"روبل"_s, u"روپيه"_s, u"فرانک"_s, u"لير"_s, u"ين"_s, u"يورو"_s};
}

QString CurrencyText(int code)
{
    const QStringList texts = CurrencyTexts();
    return code >= 1 && code <= texts.size() ? texts.at(code - 1) : QString();
}

// The match is exact, letter for letter; a text not in the list leaves the current code as it was.
int CurrencyCode(const QString &text, int current)
{
    const qsizetype i = CurrencyTexts().indexOf(text);
    return i < 0 ? current : int(i) + 1;
}

SaveCheck CheckDorehSave(const DorehRow &row, const SaveCheckInput &input)
{
    const auto fail = [](const QString &message, const QString &field = QString()) {
        return SaveCheck{false, message, field};
    };
    if (input.inserting && input.decimalAmounts && row.Dor08 > 0 && row.Dor09 == 1 && input.sourceDor19) {
        const int source = input.sourceDor19(row.Dor08);
        // A negative answer skips the comparison.
        if (source >= 0 && source != row.Dor19)
            return fail(PeriodTexts::MsgSourceDecimal);
    }
    if (row.Dor01 == 0)
        return fail(PeriodTexts::MsgNoSystem);
    if (row.Dor03.isEmpty())
        return fail(PeriodTexts::MsgNoName, u"DBDor03"_s);
    if (row.Dor04.size() < 10)
        return fail(PeriodTexts::MsgNoStart, u"DBDor04"_s);
    if (row.Dor05.size() < 10)
        return fail(PeriodTexts::MsgNoEnd, u"DBDor05"_s);
    // Plain text comparison gives date order because the dates are written year first with fixed
    // width. Equal dates are refused too.
    if (!(row.Dor05 > row.Dor04))
        return fail(PeriodTexts::MsgEndBeforeStart, u"DBDor05"_s);
    if (row.Dor06.isEmpty())
        return fail(PeriodTexts::MsgNoDatabase, u"DBDor06"_s);
    if (row.Dor07.isEmpty())
        return fail(PeriodTexts::MsgNoFolder, u"DBDor07"_s);
    if (!QFileInfo(row.Dor07).isDir())
        return fail(PeriodTexts::MsgBadFolder, u"DBDor07"_s);
    if (input.inserting && input.databaseExists && input.databaseExists(row.Dor06))
        return fail(PeriodTexts::MsgDatabaseExists, u"DBDor06"_s);
    if (input.inserting && row.Dor19 == 1 && row.Dor20 == 0)
        return fail(PeriodTexts::MsgNoCurrency, u"DBComboBoxCurrency"_s);
    return {};
}

namespace {

// The lists are read again while a period is being saved: a failure must not
// abort the transaction of the central connection.
QList<SystemRow> readSystems(QSqlDatabase db, const QString &sql, bool *ok)
{
    // Columns are read by position, so each caller's SELECT must list Sys01, Sys02, Sys03, Sys05
    // and Sys06 in this order.
    QList<SystemRow> rows;
    Savepoint savepoint(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool executed = q.exec(sql);
    if (ok)
        *ok = executed;
    if (executed) {
        while (q.next()) {
            SystemRow row;
            row.Sys01 = q.value(0).toInt();
            row.Sys02 = q.value(1).toString();
            row.Sys03 = q.value(2).toInt();
            row.Sys05 = q.value(3).toString();
            row.Sys06 = q.value(4).toString();
            rows << row;
        }
        // After the rows: a forward-only result is lost to the next statement.
        savepoint.release();
    }
    return rows;
}

} // namespace

QList<SystemRow> ReadPeriodSystems(QSqlDatabase db, bool *ok)
{
    return readSystems(db, u"SELECT Sys01, Sys02, Sys03, Sys05, Sys06 FROM Systems WHERE Sys04 = 1 ORDER BY Sys01"_s,
                       ok);
}

QList<SystemRow> ReadAllSystems(QSqlDatabase db, bool *ok)
{
    return readSystems(db, u"SELECT Sys01, Sys02, Sys03, Sys05, Sys06 FROM Systems ORDER BY Sys01"_s, ok);
}

QList<SourcePeriod> ReadSourcePeriods(QSqlDatabase db, int system, bool *ok)
{
    QList<SourcePeriod> rows;
    Savepoint savepoint(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"SELECT Dor02, Dor03, Dor06 FROM Doreh WHERE Dor01 = ? ORDER BY Dor02"_s);
    q.addBindValue(system);
    const bool executed = q.exec();
    if (ok)
        *ok = executed;
    if (executed) {
        while (q.next())
            rows << SourcePeriod{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
        // Released only once the rows are read, since the release is itself a statement on this
        // connection.
        savepoint.release();
    }
    return rows;
}
