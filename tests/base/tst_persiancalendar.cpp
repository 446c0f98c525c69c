/*
 * Checks Persian calendar conversions in both directions against an independent reference and
 * against fixed dates. One test walks day by day from 1300/01/01 and compares each step with a
 * counter that knows only month lengths; the others take rows from their paired _data slots.
 * Conversions from Persian to Gregorian text depend on a short date format held outside the test
 * class, which some tests change, so init() puts it back before each run. Persian dates are
 * written as zero-padded yyyy/MM/dd text throughout.
 */
#include "base/persiancalendar.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the same instant on each call, so a test of "today" has one known answer and cannot change
// result when midnight passes during the run.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(const QDateTime &now) : m_now(now) {}
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// The reference calendar, kept apart from the code under test: 1300/01/01 is
// 21 March 1921 and a year is leap when (25 * year + 11) mod 33 < 8.
int referenceMonthLength(int year, int month)
{
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    // Esfand, the twelfth month, takes the leap day. For 1403 the remainder is 7, giving 30 days;
    // for 1407 it is 8, just outside the range, giving 29.
    return (25 * year + 11) % 33 < 8 ? 30 : 29;
}

// Pads but does not validate, so tests can also build impossible dates such as 1404/12/30. The
// arguments run year, month, day, unlike GregorianToPersian, which takes month, day, year.
QString persianText(int year, int month, int day)
{
    const QChar zero(u'0');
    return u"%1/%2/%3"_s.arg(year, 4, 10, zero).arg(month, 2, 10, zero).arg(day, 2, 10, zero);
}

const QString DefaultFormat = u"yyyy/MM/dd"_s;

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name plus
// _data. init() is a reserved name rather than a test.
class TestPersianCalendar : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row, so a format set by one row
    // does not reach the next.
    void init() { SetShortDateFormat(DefaultFormat); }

    void everyDayMatchesTheReferenceCounter();
    void gregorianToPersian_data();
    void gregorianToPersian();
    void datesOutsideTheCalendarGiveNoText_data();
    void datesOutsideTheCalendarGiveNoText();
    void leapYearsFollowTheThirtyThreeYearRule_data();
    void leapYearsFollowTheThirtyThreeYearRule();
    void persianToDate_data();
    void persianToDate();
    void persianToDateRejects_data();
    void persianToDateRejects();
    void persianToday_data();
    void persianToday();
};

// Keeps year, month and day in step with the Gregorian date, using no conversion code to advance
// them. A single wrong month length would therefore show up at the next month boundary. QFAIL
// returns from the function, so the first mismatch ends the walk.
void TestPersianCalendar::everyDayMatchesTheReferenceCounter()
{
    // Past 2100, 2200 and 2300, which are not Gregorian leap years, and 2400, which is.
    const QDate last(2400, 12, 31);
    int year = 1300;
    int month = 1;
    int day = 1;
    for (QDate date(1921, 3, 21); date <= last; date = date.addDays(1)) {
        const QString expected = persianText(year, month, day);
        const QString actual = GregorianToPersianText(date);
        if (actual != expected) {
            QFAIL(qPrintable(u"%1 gave %2, expected %3"_s.arg(date.toString(Qt::ISODate), actual,
                                                               expected)));
        }
        // The text is known to be right at this point, so a mismatch here lies in the reverse
        // conversion.
        const QDate back = PersianToGregorian(expected);
        if (back != date) {
            QFAIL(qPrintable(u"%1 went back to %2, expected %3"_s.arg(
                expected, back.toString(Qt::ISODate), date.toString(Qt::ISODate))));
        }

        // On the last day of a month, the day after it must be refused before the counter rolls
        // over. After 1404/12/29, for example, 1404/12/30 has to be invalid and the counter moves
        // to 1405/01/01.
        if (day == referenceMonthLength(year, month)) {
            const QString pastTheEnd = persianText(year, month, day + 1);
            if (PersianToGregorian(pastTheEnd).isValid())
                QFAIL(qPrintable(u"%1 was accepted"_s.arg(pastTheEnd)));
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        } else {
            ++day;
        }
    }
}

void TestPersianCalendar::gregorianToPersian_data()
{
    QTest::addColumn<QDate>("gregorian");
    QTest::addColumn<QString>("persian");

    QTest::newRow("first day") << QDate(1921, 3, 21) << u"1300/01/01"_s;
    QTest::newRow("end of leap 1300") << QDate(1922, 3, 21) << u"1300/12/30"_s;
    QTest::newRow("start of 1301") << QDate(1922, 3, 22) << u"1301/01/01"_s;
    QTest::newRow("Nowruz 1387") << QDate(2008, 3, 20) << u"1387/01/01"_s;
    QTest::newRow("end of 1386") << QDate(2008, 3, 19) << u"1386/12/29"_s;
    QTest::newRow("last 31-day month") << QDate(2008, 9, 21) << u"1387/06/31"_s;
    QTest::newRow("first 30-day month") << QDate(2008, 9, 22) << u"1387/07/01"_s;
    QTest::newRow("end of leap 1403") << QDate(2025, 3, 20) << u"1403/12/30"_s;
    QTest::newRow("Nowruz 1404") << QDate(2025, 3, 21) << u"1404/01/01"_s;
    QTest::newRow("end of a four-year group") << QDate(2025, 3, 24) << u"1404/01/04"_s;
    QTest::newRow("after a four-year group") << QDate(2025, 3, 25) << u"1404/01/05"_s;
}

void TestPersianCalendar::gregorianToPersian()
{
    QFETCH(QDate, gregorian);
    QFETCH(QString, persian);

    // GregorianToPersian converts in place: the three variables go in holding the Gregorian date
    // and come out holding the Persian one, which is why they are separate from the QDate.
    auto month = quint16(gregorian.month());
    auto day = quint16(gregorian.day());
    auto year = quint16(gregorian.year());
    GregorianToPersian(month, day, year);
    QCOMPARE(persianText(year, month, day), persian);
    QCOMPARE(GregorianToPersianText(gregorian), persian);

    QCOMPARE(PersianToGregorian(persian), gregorian);
    bool ok = false;
    // The expected text uses DefaultFormat, which holds because init() has just set it.
    QCOMPARE(PersianToDate(persian, &ok), gregorian.toString(DefaultFormat));
    QVERIFY(ok);
}

void TestPersianCalendar::datesOutsideTheCalendarGiveNoText_data()
{
    QTest::addColumn<QDate>("gregorian");

    QTest::newRow("invalid") << QDate();
    QTest::newRow("day before 1300") << QDate(1921, 3, 20);
    QTest::newRow("long before 1300") << QDate(1700, 1, 1);
    // Two days pass the end of the year whether Esfand has 29 days or 30. By the reference rule
    // 9999 has remainder 11 and is common, so this would be the second day of year 10000, too wide
    // for a four-digit year.
    QTest::newRow("past year 9999") << PersianToGregorian(u"9999/12/29"_s).addDays(2);
}

void TestPersianCalendar::datesOutsideTheCalendarGiveNoText()
{
    QFETCH(QDate, gregorian);

    // QString() compares equal to any empty string, so this does not tell null from empty.
    QCOMPARE(GregorianToPersianText(gregorian), QString());
}

void TestPersianCalendar::leapYearsFollowTheThirtyThreeYearRule_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("leap");
    // First day of the following Persian year. Neighbouring rows fix a year's length: 1407 ends
    // before 20 March 2029 and 1408 before 21 March 2030, which gives 1408 its 366 days.
    QTest::addColumn<QDate>("nowruzAfter");

    // Every fourth year from 1363 to 1407 is not the pattern: 1362, 1366,
    // 1370 and 1408 are the leap years around that stretch.
    QTest::newRow("1300") << 1300 << true << QDate(1922, 3, 22);
    QTest::newRow("1362") << 1362 << true << QDate(1984, 3, 21);
    QTest::newRow("1363") << 1363 << false << QDate(1985, 3, 21);
    QTest::newRow("1366") << 1366 << true << QDate(1988, 3, 21);
    QTest::newRow("1367") << 1367 << false << QDate(1989, 3, 21);
    QTest::newRow("1370") << 1370 << true << QDate(1992, 3, 21);
    QTest::newRow("1371") << 1371 << false << QDate(1993, 3, 21);
    QTest::newRow("1403") << 1403 << true << QDate(2025, 3, 21);
    QTest::newRow("1404") << 1404 << false << QDate(2026, 3, 21);
    QTest::newRow("1407") << 1407 << false << QDate(2029, 3, 20);
    QTest::newRow("1408") << 1408 << true << QDate(2030, 3, 21);
    QTest::newRow("1437") << 1437 << false << QDate(2059, 3, 21);
    QTest::newRow("1470") << 1470 << false << QDate(2092, 3, 20);
}

void TestPersianCalendar::leapYearsFollowTheThirtyThreeYearRule()
{
    QFETCH(int, year);
    QFETCH(bool, leap);
    QFETCH(QDate, nowruzAfter);

    QCOMPARE(IsPersianLeapYear(year), leap);
    QCOMPARE(PersianMonthLength(year, 12), leap ? 30 : 29);
    // Esfand 30 exists only in a leap year, so its validity must agree with the leap flag.
    const QString esfand30 = persianText(year, 12, 30);
    QCOMPARE(IsValidPersianDate(esfand30), leap);
    QCOMPARE(PersianToGregorian(persianText(year + 1, 1, 1)), nowruzAfter);
}

void TestPersianCalendar::persianToDate_data()
{
    QTest::addColumn<QString>("persian");
    QTest::addColumn<QString>("shortFormat");
    QTest::addColumn<QString>("gregorian");

    QTest::newRow("Nowruz 1387") << u"1387/01/01"_s << DefaultFormat << u"2008/03/20"_s;
    QTest::newRow("1387/07/01") << u"1387/07/01"_s << DefaultFormat << u"2008/09/22"_s;
    QTest::newRow("end of leap 1403") << u"1403/12/30"_s << DefaultFormat << u"2025/03/20"_s;
    QTest::newRow("end of 1407") << u"1407/12/29"_s << DefaultFormat << u"2029/03/19"_s;
    QTest::newRow("Nowruz 1408") << u"1408/01/01"_s << DefaultFormat << u"2029/03/20"_s;
    QTest::newRow("Nowruz 1371") << u"1371/01/01"_s << DefaultFormat << u"1992/03/21"_s;
    // The short format shapes only the Gregorian result; the Persian input keeps its yyyy/MM/dd
    // form.
    QTest::newRow("other short format") << u"1387/01/01"_s << u"dd.MM.yyyy"_s << u"20.03.2008"_s;
}

void TestPersianCalendar::persianToDate()
{
    QFETCH(QString, persian);
    QFETCH(QString, shortFormat);
    QFETCH(QString, gregorian);

    SetShortDateFormat(shortFormat);
    bool ok = false;
    QCOMPARE(PersianToDate(persian, &ok), gregorian);
    QVERIFY(ok);
}

void TestPersianCalendar::persianToDateRejects_data()
{
    QTest::addColumn<QString>("persian");

    QTest::newRow("empty") << QString();
    QTest::newRow("Esfand 30 of a common year") << u"1404/12/30"_s;
    QTest::newRow("Esfand 30 of 1363") << u"1363/12/30"_s;
    QTest::newRow("Mehr 31") << u"1403/07/31"_s;
    QTest::newRow("month 13") << u"1403/13/01"_s;
    QTest::newRow("month 0") << u"1403/00/10"_s;
    QTest::newRow("day 0") << u"1403/01/00"_s;
    QTest::newRow("day 32") << u"1403/01/32"_s;
    QTest::newRow("year before 1300") << u"1299/12/29"_s;
    QTest::newRow("year 0") << u"0000/01/01"_s;
    QTest::newRow("letter") << u"14o3/01/01"_s;
    // This row and the next two have the right length and slashes in the right places, so only a
    // strict check for the digits 0 to 9 refuses them. A general number parser such as
    // QString::toInt accepts a leading sign or space.
    QTest::newRow("sign") << u"1403/+1/01"_s;
    QTest::newRow("space") << u"1403/ 1/01"_s;
    QTest::newRow("Persian digits") << u"۱۴۰۳/۰۱/۰۱"_s;
    QTest::newRow("unpadded") << u"1403/1/1"_s;
    QTest::newRow("dashes") << u"1403-01-01"_s;
    // Still ten characters long, but the first slash is at index 3 instead of 4, so checking the
    // length alone is not enough.
    QTest::newRow("separator moved") << u"140/301/01"_s;
    QTest::newRow("trailing text") << u"1403/01/01 "_s;
    QTest::newRow("leading text") << u" 1403/01/01"_s;
    QTest::newRow("five-digit year") << u"10000/01/01"_s;
}

void TestPersianCalendar::persianToDateRejects()
{
    QFETCH(QString, persian);

    // Starts as true so that the check below proves the function wrote false on failure.
    bool ok = true;
    QCOMPARE(PersianToDate(persian, &ok), QString());
    QVERIFY(!ok);
    QVERIFY(!PersianToGregorian(persian).isValid());
    QVERIFY(!IsValidPersianDate(persian));
}

void TestPersianCalendar::persianToday_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("previousFormat");
    QTest::addColumn<QString>("today");

    // The first and last moments of a day, here and in the next row, must map to that day's own
    // date with no shift.
    QTest::newRow("Nowruz, zero padded")
        << QDateTime(QDate(2008, 3, 20), QTime(0, 0)) << u"d/M/yy"_s << u"1387/01/01"_s;
    QTest::newRow("late evening")
        << QDateTime(QDate(2008, 3, 19), QTime(23, 59, 59)) << u"dd.MM.yyyy"_s << u"1386/12/29"_s;
    QTest::newRow("format already in force")
        << QDateTime(QDate(2025, 3, 24), QTime(12, 0)) << DefaultFormat << u"1404/01/04"_s;
    QTest::newRow("empty format")
        << QDateTime(QDate(2008, 9, 22), QTime(8, 30)) << QString() << u"1387/07/01"_s;
}

void TestPersianCalendar::persianToday()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, previousFormat);
    QFETCH(QString, today);

    // Puts a different format in force first, so the check after PersianToday shows that the call
    // itself switched it to yyyy/MM/dd.
    SetShortDateFormat(previousFormat);
    const FixedClock clock(now);
    // Must come before the two checks below, which rely on the format this call leaves behind.
    QCOMPARE(PersianToday(clock), today);
    QCOMPARE(ShortDateFormat(), DefaultFormat);
    // What callers build on: today's Persian text converts back to the
    // Gregorian text in the format just put in force.
    QCOMPARE(PersianToDate(today), now.date().toString(u"yyyy/MM/dd"_s));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPersianCalendar)
#include "tst_persiancalendar.moc"
