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
// The key is computed once per text and compared bytewise (memcmp); this
// keeps a sort of 100,000 rows fast where a locale collator would not.
// Different texts can have equal keys (كتاب and کتاب); a caller that needs
// a total order compares their characters next.
using TextSortKey = std::string;
TextSortKey MakeTextSortKey(QStringView text);

// The most bytes the key of a text of `length` UTF-16 units takes.
constexpr size_t TextSortKeySizeLimit(qsizetype length)
{
    return size_t(length) * 3;
}
// Writes the key of a text at `out`, which has room for
// TextSortKeySizeLimit(text.size()) bytes; returns the bytes written.
size_t WriteTextSortKey(QStringView text, char *out);
