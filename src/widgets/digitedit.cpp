#include "widgets/digitedit.h"

#include "platform/persiantext.h"
#include "base/digittext.h"
#include "base/numberformat.h"

#include <QKeyEvent>
#include <QValidator>

using namespace Qt::StringLiterals;

// The change handling of the edit. As a validator it sees every change
// alike: typing, paste, cut, undo, drop and setText.
class DigitEditValidator final : public QValidator
{
public:
    explicit DigitEditValidator(TCustomDigitEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &pos) const override
    {
        if (m_edit->m_settingValue)
            return Acceptable;
        // A "-" can only come from SetValue; edits may keep it.
        const bool signShown = m_edit->m_shownText.startsWith(u'-');
        const DigitText::Accepted accepted
            = DigitText::accept(input, pos, m_edit->m_lastAccepted, m_edit->m_tag,
                                m_edit->m_nInteger, m_edit->m_nFloat, signShown);
        input = accepted.text;
        pos = accepted.caret;
        return Acceptable;
    }

private:
    TCustomDigitEdit *m_edit;
};

TCustomDigitEdit::TCustomDigitEdit(QWidget *parent) : QLineEdit(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    // Digits are a left-to-right text; the number still sits on the right.
    setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    setValidator(new DigitEditValidator(this));
    updateMaxLength();
    connect(this, &QLineEdit::textChanged, this, &TCustomDigitEdit::textWasChanged);
}

TCustomDigitEdit::~TCustomDigitEdit() = default;

void TCustomDigitEdit::setTag(int tag)
{
    // The maximum length follows the digit counts only: a new Tag alone
    // keeps it, so set the Tag before the counts.
    m_tag = tag;
}

void TCustomDigitEdit::setNInteger(int digits)
{
    digits = qBound(0, digits, 255);
    if (digits == m_nInteger)
        return;
    m_nInteger = digits;
    updateMaxLength();
}

void TCustomDigitEdit::setNFloat(int digits)
{
    digits = qBound(0, digits, 255);
    if (digits == m_nFloat)
        return;
    m_nFloat = digits;
    updateMaxLength();
}

void TCustomDigitEdit::updateMaxLength()
{
    setMaxLength(DigitText::maxLength(m_tag, m_nInteger, m_nFloat));
}

void TCustomDigitEdit::SetValue(double value)
{
    m_settingValue = true;
    setText(DigitText::valueText(value, m_tag));
    m_settingValue = false;
}

qint64 TCustomDigitEdit::AsInteger() const
{
    return DigitText::asInteger(text());
}

QString TCustomDigitEdit::PlainText() const
{
    return DigitText::ungroup(text());
}

void TCustomDigitEdit::textWasChanged()
{
    if (!m_settingValue)
        m_lastAccepted = text();
    m_shownText = text();
}

TCustomDigitEdit::KeyKind TCustomDigitEdit::classify(const QKeyEvent *event) const
{
    if (event->matches(QKeySequence::Paste))
        return KeyKind::Paste;
    if (event->matches(QKeySequence::Copy))
        return KeyKind::Copy;
    if (event->matches(QKeySequence::Cut))
        return KeyKind::Cut;
    switch (event->key()) {
    case Qt::Key_Backspace:
        return KeyKind::Backspace;
    case Qt::Key_Escape:
        return KeyKind::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
        return KeyKind::Passive;
    default:
        break;
    }
    // Keys that type nothing (caret moves, select all) never change the text.
    if (event->matches(QKeySequence::SelectAll) || event->text().isEmpty())
        return KeyKind::Passive;
    const QString text = event->text();
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
        return KeyKind::Digit;
    if (text.size() == 1 && text.at(0) == NumberFormats::program().decimalSeparator)
        return KeyKind::DecimalSeparator;
    return KeyKind::Other;
}

bool TCustomDigitEdit::keyAllowed(KeyKind kind) const
{
    if (kind == KeyKind::Escape)
        return true;
    const bool decimal = DigitText::isDecimalMode(m_tag);
    switch (kind) {
    case KeyKind::Backspace:
    case KeyKind::Copy:
        return true;
    case KeyKind::DecimalSeparator:
        return decimal;
    case KeyKind::Digit:
    case KeyKind::Paste:
    case KeyKind::Cut:
        break;
    default:
        return false;
    }
    const QChar point = NumberFormats::program().decimalSeparator;
    if (!decimal)
        return DigitText::ungroup(text()).size() < m_nInteger;
    if (m_lastAccepted.contains(point)) {
        const QString plain = DigitText::ungroup(text());
        const qsizetype at = plain.indexOf(point);
        const QString fraction = at < 0 ? QString() : plain.mid(at + 1, m_nFloat + 1);
        return fraction.size() != m_nFloat;
    }
    return DigitText::ungroup(m_lastAccepted).size() < m_nInteger;
}

void TCustomDigitEdit::keyPressEvent(QKeyEvent *event)
{
    // Digits typed on a Persian or Arabic keyboard are the digits 0 to 9.
    if (event->text().size() == 1) {
        const QChar ascii = NormalizeDigit(event->text().at(0));
        if (ascii != event->text().at(0)) {
            QKeyEvent digit(QEvent::KeyPress, Qt::Key_0 + (ascii.unicode() - u'0'), event->modifiers(),
                            QString(ascii), event->isAutoRepeat());
            keyPressEvent(&digit);
            event->setAccepted(digit.isAccepted());
            return;
        }
    }

    const KeyKind kind = classify(event);
    if (kind == KeyKind::Passive || !DigitText::isKnownMode(m_tag)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // With the whole text selected a new value starts: the text is emptied
    // and the key goes on unchecked. A cut keeps its text on the clipboard.
    const bool wholeSelected = selectedText().size() == text().size();
    const bool startsNewValue = kind == KeyKind::Backspace || kind == KeyKind::Paste || kind == KeyKind::Digit
                                || (kind == KeyKind::DecimalSeparator && DigitText::isDecimalMode(m_tag));
    if (wholeSelected && (startsNewValue || kind == KeyKind::Cut)) {
        if (kind != KeyKind::Cut)
            clear();
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (keyAllowed(kind))
        QLineEdit::keyPressEvent(event);
    else
        event->accept();
}

TDigitEdit::TDigitEdit(QWidget *parent) : TCustomDigitEdit(parent) {}
