/*
 * Converts between Unicode and code page 1256 from one table, HighHalf, which decoding indexes
 * directly and fromUnicode() searches through a reversed map. encode() asks fromUnicode() for each
 * code point, while appendUtf8() reads a table filled from the same function, so both give the
 * same bytes for valid text. The lookup tables are built on first use and only read afterwards.
 */
#include "platform/cp1256.h"

#include "platform/persiantext.h"

#include <QHash>

#include <array>
#include <cstring>

namespace {

// Bytes 0x80-0xFF; 0x00-0x7F are ASCII.
constexpr std::array<char16_t, 128> HighHalf = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688, // 88
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, // 98
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F, // B8
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, // C0
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, // C8
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7, // D0
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643, // D8
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF, // E8
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7, // F0
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2, // F8
};

} // namespace

namespace Cp1256 {

char16_t toUnicode(quint8 byte)
{
    return byte < 0x80 ? char16_t(byte) : HighHalf[size_t(byte - 0x80)];
}

int fromUnicode(char32_t ch)
{
    if (ch < 0x80)
        return int(ch);
    // Must come before the cut to 16 bits, which would turn U+10627 into U+0627 and yield the byte
    // 0xC7 for an unrelated character.
    if (ch > 0xFFFF)
        return -1;
    // HighHalf has no U+06CC and no Persian or Arabic-Indic digits, so these are folded to
    // characters that do have a byte before the lookup.
    const QChar folded = NormalizeDigit(NormalizePersian(QChar(char16_t(ch))));
    // A folded digit is ASCII now, and the map below holds only the upper half.
    if (folded.unicode() < 0x80)
        return folded.unicode();
    // Text exports encode whole tables: look the upper half up by a map made once.
    static const QHash<char16_t, quint8> reverse = [] {
        QHash<char16_t, quint8> map;
        for (size_t i = 0; i < HighHalf.size(); ++i)
            map.insert(HighHalf[i], quint8(0x80 + i));
        return map;
    }();
    const auto it = reverse.constFind(folded.unicode());
    return it == reverse.constEnd() ? -1 : int(*it);
}

QByteArray encode(QStringView text, bool *exact)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool allFound = true;
    // By code point, so a character outside the basic plane is one '?', not two.
    for (const char32_t ch : text.toUcs4()) {
        const int byte = fromUnicode(ch);
        if (byte < 0) {
            allFound = false;
            bytes.append(Replacement);
        } else {
            bytes.append(char(byte));
        }
    }
    if (exact)
        *exact = allFound;
    return bytes;
}

QString decode(QByteArrayView bytes)
{
    // One character per byte, so the loop fills each slot left uninitialized here.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(toUnicode(quint8(bytes[i])));
    return text;
}

bool appendUtf8(QByteArray &out, QByteArrayView utf8)
{
    // -1: no byte. Filled from fromUnicode(), so both paths follow one rule.
    static const std::array<qint16, 0x10000> table = [] {
        // 16-bit entries, because -1 has to stay distinct from the bytes 0 to 255.
        std::array<qint16, 0x10000> t{};
        for (char32_t ch = 0; ch < 0x10000; ++ch)
            t[ch] = qint16(fromUnicode(ch));
        return t;
    }();
    bool allFound = true;
    const auto *p = reinterpret_cast<const quint8 *>(utf8.data());
    const auto *const end = p + utf8.size();
    // Text already in the buffer is kept, and writing starts behind it. Each call must get whole
    // characters: the bytes D9 BE split over two calls become two '?' instead of the one byte
    // 0x81.
    const qsizetype start = out.size();
    out.resize(start + utf8.size()); // never longer than the UTF-8 text
    // Taken after the resize, which may move the buffer.
    char *o = out.data() + start;
    while (p < end) {
        const quint8 b = *p;
        if (b < 0x80) {
            // Digits, separators and Latin text come in runs: copied whole,
            // eight bytes checked at a time.
            const quint8 *run = p + 1;
            // The mask tests the top bit of eight bytes at once, and memcpy lets the word start at
            // any address. A word with a non-ASCII byte ends this loop, and the byte loop below
            // finds the exact end of the run.
            for (quint64 word; end - run >= 8; run += 8) {
                std::memcpy(&word, run, 8);
                if (word & 0x8080808080808080ULL)
                    break;
            }
            while (run < end && *run < 0x80)
                ++run;
            std::memcpy(o, p, size_t(run - p));
            o += run - p;
            p = run;
            continue;
        }
        char32_t ch = 0;
        int extra = 0;
        // Lead bytes C0 and C1 could only begin overlong forms, and those from F5 up lie beyond
        // U+10FFFF. For D9 BE the lead gives 0x19, and the next byte makes it 0x67E, whose byte is
        // 0x81.
        if (b >= 0xC2 && b <= 0xDF) {
            ch = b & 0x1F;
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            ch = b & 0x0F;
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            ch = b & 0x07;
            extra = 3;
        } else {
            extra = -1;
        }
        // Also false when the input ends inside the sequence, so the loop below never reads past
        // the end.
        bool valid = extra > 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                valid = false;
            else
                ch = (ch << 6) | (p[i] & 0x3F);
        }
        // Overlong forms and surrogates are malformed.
        if (valid && ((extra == 2 && (ch < 0x800 || (ch >= 0xD800 && ch <= 0xDFFF)))
                      || (extra == 3 && (ch < 0x10000 || ch > 0x10FFFF))))
            valid = false;
        if (!valid) {
            *o++ = Replacement;
            allFound = false;
            // Passing the lead byte first guarantees progress. E2 82 41 gives "?A": 82 is skipped
            // with its lead, and 41 is read afresh.
            ++p;
            // Skip the continuation bytes of the broken sequence.
            while (p < end && (*p & 0xC0) == 0x80)
                ++p;
            continue;
        }
        p += extra + 1;
        // The table ends at U+FFFF, and characters above it have no byte in this code page.
        const int byte = ch < 0x10000 ? table[ch] : -1;
        if (byte < 0) {
            *o++ = Replacement;
            allFound = false;
        } else {
            *o++ = char(byte);
        }
    }
    // Cuts off the room not used, as characters of two to four bytes each shrank to one.
    out.resize(o - out.constData());
    return allFound;
}

bool canEncode(QStringView text)
{
    // True means that no '?' was needed, not that decode() returns the same text: a Persian ye
    // comes back as an Arabic one.
    bool exact = true;
    encode(text, &exact);
    return exact;
}

} // namespace Cp1256
