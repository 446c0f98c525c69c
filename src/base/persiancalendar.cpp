#include "base/persiancalendar.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int FirstYear = 1300;
// 1300/01/01, the first day the program's dates count from.
QDate firstDay()
{
    return QDate(1921, 3, 21);
}

struct ShortFormat
{
    QMutex mutex;
    QString format = u"yyyy/MM/dd"_s;
};

ShortFormat &shortFormat()
{
    static ShortFormat instance;
    return instance;
}

bool isGregorianLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

QString formatPersian(int year, int month, int day)
{
    const QChar zero(u'0');
    return u"%1/%2/%3"_s.arg(year).arg(month, 2, 10, zero).arg(day, 2, 10, zero);
}

// Only ASCII digits: the text comes from stored columns and date edits, which
// hold nothing else, so anything more is a damaged value.
int readNumber(QStringView text)
{
    int value = 0;
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return -1;
        value = value * 10 + (ch.unicode() - u'0');
    }
    return value;
}

} // namespace

bool IsPersianLeapYear(int year)
{
    const qint64 r = (25 * qint64(year) + 11) % 33;
    return (r < 0 ? r + 33 : r) < 8;
}

int PersianMonthLength(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    if (month == 12)
        return IsPersianLeapYear(year) ? 30 : 29;
    return 31 - month / 7;
}

void GregorianToPersian(quint16 &month, quint16 &day, quint16 &year)
{
    static constexpr std::array<int, 12> gregorianMonths{31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};

    std::array<int, 12> persianMonths{};
    for (int m = 1; m <= 12; ++m)
        persianMonths[size_t(m - 1)] = 31 - m / 7 - m / 12;

    int dayOfYear = day;
    for (int m = 1; m < month && m <= 12; ++m)
        dayOfYear += (m == 2 && isGregorianLeapYear(year)) ? 29 : gregorianMonths[size_t(m - 1)];

    const int y1 = year - 1;
    const int q400 = y1 / 400;
    const int r = y1 - 400 * q400;
    const int q100 = r / 100;
    const int q4 = (r % 100) / 4;
    const int n = 365 * y1 + dayOfYear + 97 * q400 + 24 * q100 + q4 - 221056;

    // The day number counts in 33-year cycles whose years are shifted against
    // the calendar years, so the day index runs from the 5th of Farvardin.
    const int cycles = n / 12053;
    int rest = n - 12053 * cycles;
    int pYear = 33 * cycles - 16;
    if (rest > 365) {
        ++pYear;
        rest -= 365;
    }
    const int groups = rest / 1461;
    const int inGroup = rest % 1461;
    // The last day of a four-year group is day 365 of its fourth year, never
    // day 0 of a fifth one.
    const int yearInGroup = qMin(inGroup / 365, 3);
    int index = inGroup - 365 * yearInGroup;
    pYear += 1 + 4 * groups + yearInGroup;

    if (IsPersianLeapYear(pYear))
        persianMonths[11] = 30;

    int pMonth = 1;
    while (pMonth < 12 && persianMonths[size_t(pMonth - 1)] < index) {
        index -= persianMonths[size_t(pMonth - 1)];
        ++pMonth;
    }
    int pDay = index + 5;
    if (pDay > persianMonths[size_t(pMonth - 1)]) {
        pDay -= persianMonths[size_t(pMonth - 1)];
        if (++pMonth > 12) {
            pMonth = 1;
            ++pYear;
        }
    }

    month = quint16(pMonth);
    day = quint16(pDay);
    year = quint16(pYear);
}

QString GregorianToPersianText(const QDate &date)
{
    if (!date.isValid() || date < firstDay() || date.year() > 0xFFFF)
        return {};
    auto month = quint16(date.month());
    auto day = quint16(date.day());
    auto year = quint16(date.year());
    GregorianToPersian(month, day, year);
    // Stored dates have a four-digit year.
    if (year > 9999)
        return {};
    return formatPersian(year, month, day);
}

QString PersianToday(const Clock &clock)
{
    // Other code formats Gregorian dates with the short format and relies on
    // this call having put it in force.
    SetShortDateFormat(u"yyyy/MM/dd"_s);
    return GregorianToPersianText(clock.today());
}

QDate PersianToGregorian(const QString &persian)
{
    if (persian.size() != 10 || persian.at(4) != u'/' || persian.at(7) != u'/')
        return {};
    const QStringView text(persian);
    const int year = readNumber(text.mid(0, 4));
    const int month = readNumber(text.mid(5, 2));
    const int day = readNumber(text.mid(8, 2));
    if (year < FirstYear || day < 1 || day > PersianMonthLength(year, month))
        return {};

    // Whole 33-year cycles hold 8 leap years each; count the rest one by one.
    const int years = year - FirstYear;
    qint64 days = qint64(years) * 365 + (years / 33) * 8;
    for (int y = FirstYear + (years / 33) * 33; y < year; ++y)
        days += IsPersianLeapYear(y) ? 1 : 0;
    days += month <= 6 ? (month - 1) * 31 : 186 + (month - 7) * 30;
    days += day - 1;
    return firstDay().addDays(days);
}

QString PersianToDate(const QString &persian, bool *ok)
{
    const QDate date = PersianToGregorian(persian);
    if (ok)
        *ok = date.isValid();
    if (!date.isValid())
        return {};
    return date.toString(ShortDateFormat());
}

bool IsValidPersianDate(const QString &persian)
{
    return PersianToGregorian(persian).isValid();
}

QString ShortDateFormat()
{
    ShortFormat &state = shortFormat();
    const QMutexLocker lock(&state.mutex);
    return state.format;
}

void SetShortDateFormat(const QString &qtFormat)
{
    ShortFormat &state = shortFormat();
    const QMutexLocker lock(&state.mutex);
    state.format = qtFormat;
}
