/*
 * Folds typed Persian and Arabic characters into the forms the suite stores, and puts
 * left-to-right values in directional isolates for display. The string functions change a copy and
 * return it; NormalizeTyped applies both single-character folds in one pass. LeftToRight adds the
 * isolate pair that WithoutIsolates strips.
 */
#include "platform/persiantext.h"

QChar NormalizePersian(QChar ch)
{
    return ch.unicode() == Persian::PersianYe ? QChar(Persian::ArabicYe) : ch;
}

QString NormalizePersian(const QString &text)
{
    QString result = text;
    result.replace(QChar(Persian::PersianYe), QChar(Persian::ArabicYe));
    return result;
}

QChar NormalizeDigit(QChar ch)
{
    const char16_t u = ch.unicode();
    // Both digit blocks run in order from zero, so the offset carries over: U+06F4 is 4 past
    // U+06F0 and becomes '4'.
    if (u >= 0x06F0 && u <= 0x06F9)
        return QChar(char16_t(u'0' + (u - 0x06F0)));
    if (u >= 0x0660 && u <= 0x0669)
        return QChar(char16_t(u'0' + (u - 0x0660)));
    return ch;
}

QString NormalizeDigits(const QString &text)
{
    QString result = text;
    for (QChar &ch : result)
        ch = NormalizeDigit(ch);
    return result;
}

QString NormalizeTyped(const QString &text)
{
    QString result = text;
    for (QChar &ch : result)
        ch = NormalizeDigit(NormalizePersian(ch));
    return result;
}

namespace {
constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t PopDirectionalIsolate = 0x2069;
} // namespace

QString LeftToRight(const QString &value)
{
    if (value.isEmpty()
        || (value.startsWith(QChar(LeftToRightIsolate)) && value.endsWith(QChar(PopDirectionalIsolate))))
        return value;
    return QChar(LeftToRightIsolate) + value + QChar(PopDirectionalIsolate);
}

QString QuotedPath(const QString &path)
{
    return u'"' + LeftToRight(path) + u'"';
}

QString WithoutIsolates(const QString &text)
{
    QString result = text;
    // Removes isolates anywhere in the text, not only an outer pair.
    result.remove(QChar(LeftToRightIsolate));
    result.remove(QChar(PopDirectionalIsolate));
    return result;
}
