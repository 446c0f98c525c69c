#pragma once

#include <QChar>
#include <QString>

// Persian text as the suite stores it. Code page 1256 has no Persian ye, so
// the suite has always stored, compared and encoded it as the Arabic ye;
// keheh is in the code page and stays as typed.
namespace Persian {
inline constexpr char16_t PersianYe = 0x06CC;
inline constexpr char16_t ArabicYe = 0x064A;
} // namespace Persian

// The Persian ye (U+06CC) becomes the Arabic ye (U+064A); nothing else changes.
QString NormalizePersian(const QString &text);
QChar NormalizePersian(QChar ch);

// Persian (U+06F0-06F9) and Arabic-Indic (U+0660-0669) digits become ASCII
// digits, for fields where digits are typed; nothing else changes.
QString NormalizeDigits(const QString &text);
QChar NormalizeDigit(QChar ch);

// Both of the above: how a typed text is compared with a stored one.
QString NormalizeTyped(const QString &text);

// A path, file name, host, database name or number put into a right-to-left
// text: isolated as left to right (LRI … PDI), so that the bidirectional
// algorithm keeps its slashes, dots and digits where they belong
// ("/srv/backup/" does not become "srv/backup/"). Empty stays empty; a value
// already isolated is not wrapped again.
QString LeftToRight(const QString &value);
// A path inside a Persian sentence: isolated as above and between quotes.
// The isolate alone keeps the path's own order, but a Persian last folder
// name then stands at its right end, next to the sentence's words, and the
// eye reads it as one of them; the quotes show where the path begins and ends.
QString QuotedPath(const QString &path);
// The value without the isolates LeftToRight() put around it.
QString WithoutIsolates(const QString &text);
