#pragma once

#include <QStringView>

#include <string>

// The order in which the grids sort texts: the Persian alphabet (پ after ب,
// چ after ج, ژ after ز, گ after ک; the Arabic kaf and ye that the suite
// stores count as ک and ی, hamza forms as their letters), then Latin
// letters without regard to case, then other letters; blanks and signs
// before digits, digits (of any script) before letters. Vowel marks, the
// tatweel and joiners are ignored.
//
// The key is computed once per text and compared unit by unit (as a
// std::u16string is): one 16-bit unit per character, two for a character
// outside the basic plane, none for an ignored one, so a key never takes
// more room than its text. Different texts can have equal keys (كتاب and
// کتاب); a caller that needs a total order compares their characters next.
using TextSortKey = std::u16string;
TextSortKey MakeTextSortKey(QStringView text);

// The most units the key of a text of `length` UTF-16 units takes.
constexpr size_t TextSortKeySizeLimit(qsizetype length)
{
    return size_t(length);
}
// Writes the key of a text at `out`, which has room for
// TextSortKeySizeLimit(text.size()) units; returns the units written.
size_t WriteTextSortKey(QStringView text, char16_t *out);
