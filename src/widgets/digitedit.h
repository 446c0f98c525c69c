#pragma once

#include <QLineEdit>

class QKeyEvent;

// The numeric edit: a whole or decimal number with at most nInteger digits
// before the decimal separator and nFloat after it, in the program-wide
// formats ("," groups thousands, "/" is the decimal separator). Tag chooses
// the mode: 1000 whole, grouped while typing (the default); 1001 whole;
// 2000 decimal, grouped; 2001 decimal. Keys that cannot make a number are
// dropped; a change that leaves no acceptable number (typed, pasted or
// dropped) gives way to the last accepted text. Persian and Arabic-Indic
// digits count as digits.
class TCustomDigitEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(int nInteger READ nInteger WRITE setNInteger)
    Q_PROPERTY(int nFloat READ nFloat WRITE setNFloat)

public:
    explicit TCustomDigitEdit(QWidget *parent = nullptr);
    ~TCustomDigitEdit() override;

    int Tag() const { return m_tag; }
    // Changes the mode only; the maximum length is recomputed (for the Tag
    // of that moment) when nInteger or nFloat changes.
    void setTag(int tag);
    // 0 to 255 each; a new value recomputes the maximum length.
    int nInteger() const { return m_nInteger; }
    void setNInteger(int digits);
    int nFloat() const { return m_nFloat; }
    void setNFloat(int digits);

    // Shows a value (0 as the empty text), grouped in the grouped modes; a
    // negative value keeps its "-". Does not change the last accepted text.
    void SetValue(double value);
    // The text without separators read as a whole number; 0 when it is
    // empty or not a whole number.
    qint64 AsInteger() const;
    // The text without thousands separators.
    QString PlainText() const;
    QString lastAcceptedText() const { return m_lastAccepted; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DigitEditValidator;
    enum class KeyKind { Passive, Backspace, Copy, Paste, Cut, Escape, Digit, DecimalSeparator, Other };
    KeyKind classify(const QKeyEvent *event) const;
    bool keyAllowed(KeyKind kind) const;
    void textWasChanged();
    void updateMaxLength();

    int m_tag = 1000;
    int m_nInteger = 15;
    int m_nFloat = 0;
    QString m_lastAccepted;
    QString m_shownText;
    bool m_settingValue = false;
};

class TDigitEdit : public TCustomDigitEdit
{
    Q_OBJECT

public:
    explicit TDigitEdit(QWidget *parent = nullptr);
};
