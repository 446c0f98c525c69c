/*
 * Turns numbers into the texts of a numeric edit and judges what is typed there. An edit goes
 * through accept, which normalizes the digits, tests the text with isAcceptable and then regroups
 * it or falls back to the last accepted text. Thousands separators do not count towards the digit
 * limits: they are stripped before the test and put back by group. No state is kept here, so the
 * caller holds the last accepted text.
 */
#include "base/digittext.h"

#include "base/numberformat.h"
#include "platform/persiantext.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QChar thousands()
{
    return NumberFormats::program().thousandsSeparator;
}

QChar decimalPoint()
{
    return NumberFormats::program().decimalSeparator;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace DigitText {

bool isDecimalMode(int mode)
{
    return mode == DecimalGrouped || mode == Decimal;
}

bool isGroupedMode(int mode)
{
    return mode == WholeGrouped || mode == DecimalGrouped;
}

bool isKnownMode(int mode)
{
    return mode == WholeGrouped || mode == Whole || mode == DecimalGrouped || mode == Decimal;
}

// Expects text without thousands separators, as one already present would be counted like a digit.
QString group(const QString &text)
{
    QString sign;
    QString whole = text;
    if (whole.startsWith(u'-')) {
        sign = u"-"_s;
        whole.remove(0, 1);
    }
    QString fraction;
    const qsizetype point = whole.indexOf(decimalPoint());
    if (point >= 0) {
        fraction = whole.mid(point);
        whole.truncate(point);
    }
    QString grouped;
    // 1234567 gives ,567, then ,234,567, with 1 left in front. Stopping below four characters
    // keeps 123 from getting a leading separator.
    while (whole.size() >= 4) {
        grouped.prepend(thousands() + whole.right(3));
        whole.chop(3);
    }
    return sign + whole + grouped + fraction;
}

QString ungroup(const QString &text)
{
    QString plain = text;
    plain.remove(thousands());
    return plain;
}

int maxLength(int mode, int nInteger, int nFloat)
{
    const int n = nInteger;
    // 6 digits need 7 characters (123,456), 7 digits need 9 (1,234,567). For n = 0 the formula
    // yields -1, hence the qMax below.
    const int grouped = n % 3 == 0 ? n + n / 3 - 1 : n + n / 3;
    switch (mode) {
    case WholeGrouped:
        return qMax(grouped, 0);
    case Whole:
        return n;
    case DecimalGrouped:
        return qMax(grouped, 0) + nFloat + 1;
    case Decimal:
        return n + nFloat + 1;
    default:
        return 32767;
    }
}

bool isAcceptable(const QString &text, int mode, int nInteger, int nFloat, bool allowSign)
{
    if (!isKnownMode(mode))
        return true;
    QString plain = ungroup(text);
    if (plain.isEmpty())
        return true;
    if (allowSign && plain.startsWith(u'-'))
        plain.remove(0, 1);
    int whole = 0;
    int fraction = 0;
    bool afterPoint = false;
    for (QChar c : plain) {
        if (isAsciiDigit(c)) {
            ++(afterPoint ? fraction : whole);
        } else if (c == decimalPoint() && isDecimalMode(mode) && !afterPoint) {
            afterPoint = true;
        } else {
            return false;
        }
    }
    // At least one digit is required, so a lone "-" or decimal separator is refused although an
    // empty text is accepted.
    return whole + fraction > 0 && whole <= nInteger && fraction <= nFloat;
}

Accepted accept(const QString &edited, int caret, const QString &lastAccepted, int mode,
                int nInteger, int nFloat, bool allowSign)
{
    const QString text = NormalizeDigits(edited);
    if (!isKnownMode(mode))
        return {text, caret};
    if (!isAcceptable(text, mode, nInteger, nFloat, allowSign))
        return {lastAccepted, int(qMin<qsizetype>(caret, lastAccepted.size()))};

    // The caret follows the same digit: count what stands before it, less
    // the separators, and find that place again in the new text.
    const QString before = text.left(caret);
    const qsizetype kept = before.size() - before.count(thousands());
    const QString plain = ungroup(text);
    const QString result = isGroupedMode(mode) ? group(plain) : plain;
    // Typing 9 into 12,345 gives 12,9345 with the caret at 4: three digits stand before it, so in
    // 129,345 it stops at 3, ahead of the separator.
    qsizetype pos = 0;
    for (qsizetype seen = 0; pos < result.size() && seen < kept; ++pos) {
        if (result.at(pos) != thousands())
            ++seen;
    }
    return {result, int(pos)};
}

QString valueText(double value, int mode)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Beyond what the general format writes without an exponent: write
        // the digits out, as the edit holds no exponent.
        text = QString::number(value, 'f', std::fabs(value) >= 1 ? 0 : 15);
        // 0.00001 arrives as 0.000010000000000 and loses its trailing zeros; a value too small for
        // 15 decimals ends as 0.
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
    }
    // Must come before group, which splits at the program's separator: with the point left in,
    // 1234.5 would become 123,4.5.
    text.replace(u'.', decimalPoint());
    return isGroupedMode(mode) ? group(text) : text;
}

// A decimal part is not cut off: 12/5 gives 0, as does a number beyond 64 bits.
qint64 asInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = ungroup(text).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace DigitText
