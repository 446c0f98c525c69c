#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows code page 1256 (Arabic), where the suite's bytes matter: the
// password digest, "Login.cfg" and text exports. Qt has no converter for it.
//
// Encoding rule, the same everywhere: the Persian ye (U+06CC) is written as
// the Arabic ye (0xED); Persian and Arabic-Indic digits as ASCII digits; any
// other character the code page lacks becomes '?' (0x3F), as the suite's
// Windows conversion wrote it.
namespace Cp1256 {

inline constexpr char Replacement = '?';

// The character of a byte. Every byte is defined.
char16_t toUnicode(quint8 byte);

// The byte of a character under the rule above, or -1 when there is none.
int fromUnicode(char32_t ch);

// Text to bytes. *exact is cleared when a character had to become '?'.
QByteArray encode(QStringView text, bool *exact = nullptr);
QString decode(QByteArrayView bytes);

// True when encode() needs no replacement.
bool canEncode(QStringView text);

// UTF-8 bytes (as the server sends text) encoded under the same rule and
// appended to `out`; a malformed sequence becomes one '?'. Made for whole
// tables: a table of every character of the basic plane, built once.
// Returns false when a character had to become '?'.
bool appendUtf8(QByteArray &out, QByteArrayView utf8);

} // namespace Cp1256
