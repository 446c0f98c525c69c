/*
 * Corrects the three texts of a typed date in place, without reporting a change. Each check clamps
 * one part to its range and pads or completes it; the year's check, run last for a whole date,
 * also cuts the day to the month's length. Text other than ASCII digits empties its part, and one
 * empty part leaves no date at all.
 */
#include "base/datepartcheck.h"

#include "base/persiancalendar.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace {

int toIntOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

QString limitedDay(const DateParts &parts, TKindYear kind)
{
    // A month outside 1 to 12, an empty one included, leaves the day as it is.
    const int month = toIntOrZero(parts.month);
    const int day = toIntOrZero(parts.day);
    const int year = toIntOrZero(parts.year);
    if (month < 1 || month > 12)
        return parts.day;
    int length = 31;
    if (kind == kyPersian) {
        length = PersianMonthLength(year, month);
    } else {
        // The full Gregorian rule: 2100 has no 29 February.
        length = QDate(year > 0 ? year : 2000, month, 1).daysInMonth();
        if (month == 2)
            length = QDate::isLeapYear(year) ? 29 : 28;
    }
    return day > length ? twoDigits(length) : parts.day;
}

} // namespace

QString DateParts::date() const
{
    if (anyEmpty())
        return {};
    return QString(year + u'/' + month + u'/' + day).left(10);
}

DateParts DateParts::fromDate(const QString &date)
{
    return {date.mid(0, 4), date.mid(5, 2), date.mid(8, 2)};
}

int DatePartUpperBound(DatePart part)
{
    switch (part) {
    case DatePart::Year:
        return 10000;
    case DatePart::Month:
        return 12;
    case DatePart::Day:
        return 31;
    }
    return 0;
}

int DatePartMaxLength(DatePart part)
{
    return part == DatePart::Year ? 4 : 2;
}

void CheckDatePart(DateParts &parts, DatePart part, TKindYear kind)
{
    QString &text = part == DatePart::Year ? parts.year
                    : part == DatePart::Month ? parts.month
                                              : parts.day;
    if (text.isEmpty())
        return;
    if (!isDigits(text)) {
        text.clear();
        return;
    }
    // Digits too long for an int make toInt return 0, so the result is the lower bound 1, not the
    // upper one.
    const int value = qBound(1, text.toInt(), DatePartUpperBound(part));
    text = QString::number(value);
    if (part != DatePart::Year) {
        text = text.rightJustified(DatePartMaxLength(part), u'0');
        return;
    }
    const bool persian = kind == kyPersian;
    // At most one of these steps applies, as each leaves four characters: English 85 gets 20 and
    // is 2085. Leading zeros are already gone, so 0085 counts as 85.
    if (text.size() == 1)
        text.prepend(persian ? u"138"_s : u"200"_s);
    if (text.size() <= 2)
        text.prepend(persian ? u"13"_s : u"20"_s);
    if (text.size() == 3)
        text.prepend(persian ? u"1"_s : u"2"_s);
    // text refers into parts, so the completed year decides here: 29 February of English 85 is
    // judged in 2085 and becomes 28.
    parts.day = limitedDay(parts, kind);
}

void CheckWholeDate(DateParts &parts, TKindYear kind)
{
    // The month goes before the year, because a month of 15 must become 12 before it can limit the
    // day.
    CheckDatePart(parts, DatePart::Day, kind);
    CheckDatePart(parts, DatePart::Month, kind);
    CheckDatePart(parts, DatePart::Year, kind);
    if (parts.anyEmpty())
        parts = DateParts();
}
