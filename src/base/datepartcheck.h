#pragma once

#include <QObject>
#include <QString>

// The year kind of a date edit: chooses how a short year is completed and
// which month lengths limit the day.
namespace DateKinds {
Q_NAMESPACE
enum TKindYear { kyPersian, kyEnglish };
Q_ENUM_NS(TKindYear)
} // namespace DateKinds
using DateKinds::TKindYear;
using DateKinds::kyEnglish;
using DateKinds::kyPersian;

// The three part texts of a date edit.
struct DateParts
{
    QString year;
    QString month;
    QString day;

    bool anyEmpty() const { return year.isEmpty() || month.isEmpty() || day.isEmpty(); }
    // "YYYY/MM/DD" cut to 10 characters; empty when any part is empty.
    QString date() const;
    // Characters 1-4, 6-7 and 9-10 of a date text, as typed (not checked).
    static DateParts fromDate(const QString &date);
    bool operator==(const DateParts &) const = default;
};

enum class DatePart { Year, Month, Day };

// The highest value of a part: 10000, 12, 31.
int DatePartUpperBound(DatePart part);
// The most characters a part holds: 4, 2, 2.
int DatePartMaxLength(DatePart part);

// The check a part gets when it is left, silently correcting it:
// a number is kept between 1 and the part's upper bound; day and month get
// leading zeros; a short year is completed (kyPersian 5 -> 1385, 85 -> 1385,
// 385 -> 1385; kyEnglish 5 -> 2005); the year's check also limits the day to
// the length of its month (the Persian 33-year leap rule for Esfand; the
// Gregorian rule for February). A part that is not a number is emptied.
void CheckDatePart(DateParts &parts, DatePart part, TKindYear kind);

// The day, month and year checks in that order; when any part is then
// empty, all three are emptied (an incomplete date is no date).
void CheckWholeDate(DateParts &parts, TKindYear kind);
