#pragma once

#include <QString>

// The texts of the numeric edit, in the program-wide number formats
// (thousands separator ",", decimal separator "/").
namespace DigitText {

// The edit's modes.
enum Mode : int {
    WholeGrouped = 1000,
    Whole = 1001,
    DecimalGrouped = 2000,
    Decimal = 2001,
};

bool isDecimalMode(int mode);
bool isGroupedMode(int mode);
bool isKnownMode(int mode);

// Splits at the first decimal separator, which stays with the decimal part,
// and groups the whole part by threes from the right: 1234567 -> 1,234,567;
// 1234/5 -> 1,234/5; 123 stays 123. A leading "-" stays in front.
QString group(const QString &text);
// The text without thousands separators.
QString ungroup(const QString &text);

// The most characters the text may hold: n + n div 3 (less one when n is a
// multiple of 3) with grouping, n without; the decimal modes add the
// fraction digits and the separator.
int maxLength(int mode, int nInteger, int nFloat);

// Whether a text (grouped or not) may stand in the edit: digits, in the
// decimal modes at most one decimal separator with at least one digit in
// the text, at most nInteger digits before it and nFloat after it. A leading
// "-" is allowed only when allowSign is set (a value shown by setValue).
bool isAcceptable(const QString &text, int mode, int nInteger, int nFloat, bool allowSign = false);

struct Accepted
{
    QString text;
    int caret = 0;
};

// What the edit shows after its text changed to `edited` with the caret at
// `caret`: Persian and Arabic-Indic digits become ASCII digits; a text that
// is not acceptable gives way to `lastAccepted`; the grouped modes regroup.
// The caret stays behind the same digit it followed.
Accepted accept(const QString &edited, int caret, const QString &lastAccepted, int mode,
                int nInteger, int nFloat, bool allowSign = false);

// A value as setValue shows it: empty for 0, otherwise the general format
// with up to 15 significant digits and the program's decimal separator,
// grouped in the grouped modes; a negative value keeps its "-".
QString valueText(double value, int mode);

// The ungrouped text read as a whole number; 0 when it is empty or not one.
qint64 asInteger(const QString &text);

} // namespace DigitText
