/*
 * Makes control characters visible as escapes. Backslashes already in the text are left alone, so
 * a piece escaped once passes through a second round unchanged, which escapedQuoting() relies on.
 */
#include "platform/controltext.h"

using namespace Qt::StringLiterals;

namespace ControlText {

bool contains(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString escaped(const QString &text, bool keepLineBreaks)
{
    if (!contains(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control || (keepLineBreaks && (c == u'\n' || c == u'\t'))) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            // Padded with zeros to a fixed width: the escape character 0x1B becomes "\x1b", the
            // bell 0x07 "\x07".
            out += c.unicode() < 0x100 ? u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QChar(u'0'))
                                       : u"\\u{%1}"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        }
    }
    return out;
}

QString escapedQuoting(const QString &text, const QStringList &names)
{
    // Names go first, with their line breaks escaped too. Escaping the whole text first would
    // change a carriage return inside a name, and the name would no longer be found in it.
    QString out = text;
    for (const QString &name : names) {
        if (contains(name))
            out.replace(name, escaped(name));
    }
    return escaped(out, true);
}

} // namespace ControlText
