/*
 * Writes numbers as text in the program's own separators and reads such text back. Formatting lets
 * QString::number() produce plain digits, then puts in the separators; parsing goes the other way,
 * through plain(), and leaves the conversion to the C locale.
 */
#include "base/numberformat.h"

#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The digit's offset in its Unicode block is its value: U+06F4 less U+06F0 is 4, giving '4'.
QChar asciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x06F0 && u <= 0x06F9)
        return QChar(u'0' + (u - 0x06F0));
    if (u >= 0x0660 && u <= 0x0669)
        return QChar(u'0' + (u - 0x0660));
    return c;
}

} // namespace

const NumberFormats &NumberFormats::program()
{
    static const NumberFormats formats;
    return formats;
}

QString NumberFormats::groupDigits(const QString &plainDigits) const
{
    QString sign;
    QString digits = plainDigits;
    if (digits.startsWith(u'-')) {
        sign = u"-"_s;
        digits.remove(0, 1);
    }
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Counts from the right: in "12345" only i = 2 leaves a multiple of three (5 - 2), giving
        // "12,345".
        if (i > 0 && (n - i) % 3 == 0)
            out += thousandsSeparator;
        out += digits[i];
    }
    return sign + out;
}

QString NumberFormats::format(double value, int decimals, bool grouped) const
{
    const QString text = QString::number(value, 'f', qMax(decimals, 0));
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (grouped)
        whole = groupDigits(whole);
    return fraction.isEmpty() ? whole : whole + decimalSeparator + fraction;
}

QString NumberFormats::format(qint64 value, bool grouped) const
{
    const QString text = QString::number(value);
    return grouped ? groupDigits(text) : text;
}

QString NumberFormats::plain(const QString &text) const
{
    QString out;
    for (QChar c : text) {
        c = asciiDigit(c);
        if (c == thousandsSeparator)
            continue;
        // "1,234/5" becomes "1234.5", the only form the C locale reads as intended.
        out += c == decimalSeparator ? u'.' : c;
    }
    return out.trimmed();
}

bool NumberFormats::parse(const QString &text, double *value) const
{
    const QString p = plain(text);
    if (p.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(p, &ok);
    if (ok && value)
        *value = v;
    // The C locale also accepts "inf" and "nan", which do not count as numbers here.
    return ok && std::isfinite(v);
}
