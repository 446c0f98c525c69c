#include "base/textsortkey.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr char32_t Blank = 1;
constexpr char32_t Sign = 0x100;          // + code point
constexpr char32_t Digit = 0x200000;      // + value
constexpr char32_t ArabicLetter = 0x300000; // + place in the alphabet
constexpr char32_t LatinLetter = 0x400000;  // + place in the alphabet
constexpr char32_t OtherLetter = 0x500000;  // + code point

// Place of an Arabic-script letter in the Persian alphabet; -1 when it is
// not one of them, -2 when the primary order ignores it.
int persianPlace(char32_t c)
{
    switch (c) {
    case 0x0621: return 0;  // ء
    case 0x0622: case 0x0623: case 0x0625: case 0x0627: case 0x0671: return 1; // آ أ إ ا ٱ
    case 0x0628: return 2;  // ب
    case 0x067E: return 3;  // پ
    case 0x062A: return 4;  // ت
    case 0x062B: return 5;  // ث
    case 0x062C: return 6;  // ج
    case 0x0686: return 7;  // چ
    case 0x062D: return 8;  // ح
    case 0x062E: return 9;  // خ
    case 0x062F: return 10; // د
    case 0x0630: return 11; // ذ
    case 0x0631: return 12; // ر
    case 0x0632: return 13; // ز
    case 0x0698: return 14; // ژ
    case 0x0633: return 15; // س
    case 0x0634: return 16; // ش
    case 0x0635: return 17; // ص
    case 0x0636: return 18; // ض
    case 0x0637: return 19; // ط
    case 0x0638: return 20; // ظ
    case 0x0639: return 21; // ع
    case 0x063A: return 22; // غ
    case 0x0641: return 23; // ف
    case 0x0642: return 24; // ق
    case 0x0643: case 0x06A9: return 25; // ك ک
    case 0x06AF: return 26; // گ
    case 0x0644: return 27; // ل
    case 0x0645: return 28; // م
    case 0x0646: return 29; // ن
    case 0x0624: case 0x0648: return 30; // ؤ و
    case 0x0629: case 0x0647: case 0x06C0: return 31; // ة ه ۀ
    case 0x0626: case 0x0649: case 0x064A: case 0x06CC: return 32; // ئ ى ي ی
    case 0x0640: case 0x0670: case 0x200C: case 0x200D: case 0x200E: case 0x200F:
        return -2; // tatweel, superscript alef, joiners, direction marks
    default:
        if (c >= 0x064B && c <= 0x065F)
            return -2; // vowel marks
        return -1;
    }
}

int digitValue(char32_t c)
{
    if (c >= u'0' && c <= u'9')
        return int(c - u'0');
    if (c >= 0x06F0 && c <= 0x06F9)
        return int(c - 0x06F0);
    if (c >= 0x0660 && c <= 0x0669)
        return int(c - 0x0660);
    return -1;
}

// The weight of a character; 0 when the order ignores it.
char32_t weightOf(char32_t c)
{
    const int place = persianPlace(c);
    if (place == -2)
        return 0;
    if (place >= 0)
        return ArabicLetter + char32_t(place);
    if (const int d = digitValue(c); d >= 0)
        return Digit + char32_t(d);
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return LatinLetter + char32_t((c | 0x20) - u'a');
    if (QChar::isSpace(c))
        return Blank;
    if (QChar::isLetter(c))
        return c >= 0x0600 && c <= 0x06FF ? ArabicLetter + 0x100 + c : OtherLetter + c;
    return Sign + c;
}

// Every character's weight as a 16-bit code in the same order: the codes
// are the places of the weights among all weights a character of the basic
// plane can have, with room for the planes beyond it. A character there
// weighs Sign or OtherLetter plus its code point, and no weight of the basic
// plane lies inside such a plane's range, so it is written as the code of
// its plane followed by its low 16 bits.
struct CodeTable
{
    std::array<char16_t, 0x10000> basic{}; // 0: ignored
    std::array<char16_t, 17> signPlane{};   // by plane, 1 to 16
    std::array<char16_t, 17> letterPlane{};
};

const CodeTable &codeTable()
{
    static const CodeTable table = [] {
        std::vector<char32_t> weights;
        weights.reserve(0x10000 + 32);
        std::vector<char32_t> basic(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            basic[c] = weightOf(c);
            if (basic[c] != 0)
                weights.push_back(basic[c]);
        }
        for (char32_t plane = 1; plane <= 16; ++plane) {
            weights.push_back(Sign + (plane << 16));
            weights.push_back(OtherLetter + (plane << 16));
        }
        std::sort(weights.begin(), weights.end());
        weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
        Q_ASSERT(weights.size() < 0x10000);
        auto code = [&weights](char32_t weight) {
            return char16_t(1 + (std::lower_bound(weights.begin(), weights.end(), weight) - weights.begin()));
        };
        CodeTable t;
        for (char32_t c = 0; c < 0x10000; ++c)
            t.basic[c] = basic[c] == 0 ? 0 : code(basic[c]);
        for (char32_t plane = 1; plane <= 16; ++plane) {
            t.signPlane[plane] = code(Sign + (plane << 16));
            t.letterPlane[plane] = code(OtherLetter + (plane << 16));
        }
        return t;
    }();
    return table;
}

} // namespace

size_t WriteTextSortKey(QStringView text, char16_t *out)
{
    const CodeTable &table = codeTable();
    char16_t *const begin = out;
    const qsizetype size = text.size();
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t c = QChar::surrogateToUcs4(unit, units[++i]);
            const char32_t weight = weightOf(c);
            if (weight == 0)
                continue;
            const char32_t plane = c >> 16;
            *out++ = weight >= OtherLetter ? table.letterPlane[plane] : table.signPlane[plane];
            *out++ = char16_t(c & 0xFFFF);
            continue;
        }
        if (const char16_t code = table.basic[unit])
            *out++ = code;
    }
    return size_t(out - begin);
}

TextSortKey MakeTextSortKey(QStringView text)
{
    TextSortKey key(TextSortKeySizeLimit(text.size()), u'\0');
    key.resize(WriteTextSortKey(text, key.data()));
    return key;
}
