#pragma once

#include "platform/clock.h"

#include <QDate>
#include <QString>

// The program's Solar Hijri calendar: the arithmetic calendar with the 33-year
// leap rule, 1300/01/01 = 21 March 1921. Every routine here uses that one rule.

// Replaces a Gregorian date, in the same variables, by its Persian date.
void GregorianToPersian(quint16 &month, quint16 &day, quint16 &year);

// "YYYY/MM/DD" of a Gregorian date; empty for an invalid date or one outside
// the years 1300 to 9999.
QString GregorianToPersianText(const QDate &date);

// Today's Persian date as "YYYY/MM/DD". Sets the short date format.
QString PersianToday(const Clock &clock = SystemClock::instance());

// The Gregorian day of a Persian "YYYY/MM/DD"; invalid for a text that is not
// an existing Persian date of 1300 or later.
QDate PersianToGregorian(const QString &persian);

// The Gregorian day as text in the short date format ("yyyy/MM/dd");
// *ok false (and an empty text) on the conversion error.
QString PersianToDate(const QString &persian, bool *ok = nullptr);

bool IsPersianLeapYear(int year);
int PersianMonthLength(int year, int month);
bool IsValidPersianDate(const QString &persian);

// The process-wide short date format, as a QDate format string.
QString ShortDateFormat();
void SetShortDateFormat(const QString &qtFormat);
