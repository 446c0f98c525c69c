/*
 * Tests a number edit whose Tag selects its format: in these rows 1000 and 2000 group the whole
 * part with commas, 1001 and 2001 do not, and the 2000s also take a fraction after a slash. Shown
 * configures one edit in a window and gives it the focus, after which key scripts, pastes or
 * SetValue() change the text. The checks cover the text and, depending on the test, the caret, the
 * integer value and the last accepted text. The maximum length tests need no window and work on a
 * bare edit.
 */
#include "keyscript.h"

#include "widgets/digitedit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Shown
{
    QWidget window;
    TDigitEdit *edit = new TDigitEdit(&window);

    // The Tag is set before the digit counts because a changed count recomputes the maximum length
    // for the Tag of that moment.
    Shown(int tag, int nInteger, int nFloat)
    {
        edit->setObjectName(u"DigitEdit1"_s);
        edit->setTag(tag);
        edit->setNInteger(nInteger);
        edit->setNFloat(nFloat);
        window.setLayoutDirection(Qt::RightToLeft);
    }

    // Focus is requested only once the window is active, since hasFocus() would otherwise still be
    // false. Callers wrap the result in QVERIFY, so a window that never activates fails the test
    // instead of losing the keys.
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }
};

} // namespace

class TestDigitEdit : public QObject
{
    Q_OBJECT

private slots:
    void typing_data();
    void typing();
    void paste_data();
    void paste();
    void setValue_data();
    void setValue();
    void maximumLength_data();
    void maximumLength();
    void tagAloneKeepsMaximumLength();
    void escapeAlwaysPasses_data();
    void escapeAlwaysPasses();
};

void TestDigitEdit::typing_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("nInteger");
    QTest::addColumn<int>("nFloat");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    // Expected to be 0 as soon as the text holds a slash: 12/34 gives 0, while 1,234 under Tag
    // 2000 still gives 1234.
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("1001: no fifth digit") << 1001 << 4 << 0 << u"12345"_s << u"1234"_s << 4 << qint64(1234);
    // The fifth digit is refused, leaving 1234, and Backspace must still work on the full field.
    QTest::newRow("1001: Backspace when full") << 1001 << 4 << 0 << u"12345<bs>"_s << u"123"_s << 3 << qint64(123);
    QTest::newRow("1001: a digit over the whole text") << 1001 << 4 << 0 << u"1234<selectall>9"_s << u"9"_s << 1 << qint64(9);
    QTest::newRow("1000: grouped while typing") << 1000 << 15 << 0 << u"1234567"_s << u"1,234,567"_s << 9 << qint64(1234567);
    // The comma adds a character before the caret, so after four digits it stands at 5, the end of
    // the text.
    QTest::newRow("1000: fourth digit moves the caret past the comma") << 1000 << 15 << 0 << u"1234"_s << u"1,234"_s << 5 << qint64(1234);
    // The 5 goes in front of 1,234 and the comma moves, but the caret stays right behind the typed
    // digit, at 1.
    QTest::newRow("1000: a digit in front regroups") << 1000 << 15 << 0 << u"1234<home>5"_s << u"51,234"_s << 1 << qint64(51234);
    QTest::newRow("1000: Backspace ungroups") << 1000 << 15 << 0 << u"1234<bs>"_s << u"123"_s << 3 << qint64(123);
    QTest::newRow("1000: Delete") << 1000 << 15 << 0 << u"1234<home><del>"_s << u"234"_s << 0 << qint64(234);
    QTest::newRow("1000: Persian digits") << 1000 << 15 << 0 << u"۱۲۳۴"_s << u"1,234"_s << 5 << qint64(1234);
    QTest::newRow("1000: Arabic-Indic digits") << 1000 << 15 << 0 << u"١٢٣"_s << u"123"_s << 3 << qint64(123);
    QTest::newRow("1000: letters, signs and separators dropped") << 1000 << 15 << 0 << u"1a-,/ی2"_s << u"12"_s << 2 << qint64(12);
    QTest::newRow("2000: no third fraction digit") << 2000 << 15 << 2 << u"12/345"_s << u"12/34"_s << 5 << qint64(0);
    QTest::newRow("2000: a second separator undone") << 2000 << 15 << 2 << u"12/34/"_s << u"12/34"_s << 5 << qint64(0);
    QTest::newRow("2000: whole part grouped") << 2000 << 15 << 2 << u"1234/5"_s << u"1,234/5"_s << 7 << qint64(0);
    QTest::newRow("2000: a letter dropped") << 2000 << 15 << 2 << u"1a/2"_s << u"1/2"_s << 3 << qint64(0);
    QTest::newRow("2000: no fifth whole digit") << 2000 << 4 << 2 << u"12345"_s << u"1,234"_s << 5 << qint64(1234);
    // The whole part already has its four digits, so the 9 is dropped; the caret is nevertheless
    // expected at 1, not at 0 where Home put it.
    QTest::newRow("2000: whole part kept to its digits") << 2000 << 4 << 2 << u"1234/5<home>9"_s << u"1,234/5"_s << 1 << qint64(0);
    QTest::newRow("2001: not grouped") << 2001 << 15 << 2 << u"12345/6"_s << u"12345/6"_s << 7 << qint64(0);
    QTest::newRow("2001: a separator alone is no number") << 2001 << 15 << 2 << u"/"_s << QString() << 0 << qint64(0);
}

void TestDigitEdit::typing()
{
    QFETCH(int, tag);
    QFETCH(int, nInteger);
    QFETCH(int, nFloat);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(qint64, asInteger);

    Shown form(tag, nInteger, nFloat);
    QVERIFY(form.show());
    TypeKeysInto(form.edit, keys);
    QCOMPARE(form.edit->text(), text);
    QCOMPARE(form.edit->cursorPosition(), caret);
    QCOMPARE(form.edit->AsInteger(), asInteger);
    // The plain text loses only the grouping commas; the slash of a decimal number stays.
    QCOMPARE(form.edit->PlainText(), QString(text).remove(u','));
    // After typing, the last accepted text equals what is shown, grouping included.
    QCOMPARE(form.edit->lastAcceptedText(), text);
}

void TestDigitEdit::paste_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("nInteger");
    QTest::addColumn<int>("nFloat");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");

    QTest::newRow("1000: Persian digits grouped") << 1000 << 15 << 0 << QString() << u"۱۲۳۴۵"_s << u"12,345"_s;
    QTest::newRow("1000: a grouped number") << 1000 << 15 << 0 << QString() << u"1,234,567"_s << u"1,234,567"_s;
    // A paste is taken whole or not at all: five digits into a field of four leave it empty,
    // whereas typing them would keep the first four.
    QTest::newRow("1000: too many digits") << 1000 << 4 << 0 << QString() << u"12345"_s << QString();
    QTest::newRow("1000: too many digits at the end") << 1000 << 4 << 0 << u"123"_s << u"45"_s << u"123"_s;
    QTest::newRow("1000: letters") << 1000 << 15 << 0 << u"12"_s << u"3x"_s << u"12"_s;
    QTest::newRow("1000: a decimal number") << 1000 << 15 << 0 << QString() << u"1/5"_s << QString();
    QTest::newRow("1000: a sign") << 1000 << 15 << 0 << QString() << u"-5"_s << QString();
    // Commas in the clipboard do not make a paste fail, even in a format that shows none.
    QTest::newRow("1001: separators taken out") << 1001 << 15 << 0 << QString() << u"1,234"_s << u"1234"_s;
    QTest::newRow("2000: a decimal number") << 2000 << 15 << 2 << QString() << u"1234/56"_s << u"1,234/56"_s;
    // Appending to 7 would give 71/234, with three fraction digits where two are allowed, so the 7
    // stays alone.
    QTest::newRow("2000: too many fraction digits") << 2000 << 15 << 2 << u"7"_s << u"1/234"_s << u"7"_s;
    QTest::newRow("2000: a second separator") << 2000 << 15 << 2 << u"1/2"_s << u"/3"_s << u"1/2"_s;
    QTest::newRow("2000: a point is no separator") << 2000 << 15 << 2 << QString() << u"1.5"_s << QString();
}

void TestDigitEdit::paste()
{
    QFETCH(int, tag);
    QFETCH(int, nInteger);
    QFETCH(int, nFloat);
    QFETCH(QString, typed);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);

    Shown form(tag, nInteger, nFloat);
    QVERIFY(form.show());
    // End puts the caret behind the typed text with nothing selected, so the paste is appended and
    // does not replace it.
    TypeKeysInto(form.edit, typed + u"<end>"_s);
    QGuiApplication::clipboard()->setText(clipboard);
    TypeKeysInto(form.edit, u"<paste>"_s);
    QCOMPARE(form.edit->text(), text);
}

void TestDigitEdit::setValue_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("0 shows nothing") << 1000 << 0.0 << QString() << qint64(0);
    QTest::newRow("grouped") << 1000 << 1234567.0 << u"1,234,567"_s << qint64(1234567);
    QTest::newRow("not grouped") << 1001 << 1234567.0 << u"1234567"_s << qint64(1234567);
    QTest::newRow("decimal, grouped") << 2000 << 1234.5 << u"1,234/5"_s << qint64(0);
    QTest::newRow("decimal below one") << 2001 << 0.25 << u"0/25"_s << qint64(0);
    // A sign can come in through SetValue() although typing and pasting refuse it.
    QTest::newRow("negative") << 1000 << -1234.0 << u"-1,234"_s << qint64(-1234);
    // Fifteen digits stay below 2 to the power 53, so a double holds this whole number exactly.
    QTest::newRow("fifteen digits") << 1000 << 123456789012345.0 << u"123,456,789,012,345"_s << qint64(123456789012345);
}

void TestDigitEdit::setValue()
{
    QFETCH(int, tag);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(qint64, asInteger);

    Shown form(tag, 15, 2);
    QVERIFY(form.show());
    // Gives SetValue() an old text to replace, which matters for the row where 0 must empty the
    // field, and sets a known last accepted text.
    TypeKeysInto(form.edit, u"12"_s);
    form.edit->SetValue(value);
    QCOMPARE(form.edit->text(), text);
    QCOMPARE(form.edit->AsInteger(), asInteger);
    // SetValue() changes the display but not the last accepted text, which still holds what was
    // typed.
    QCOMPARE(form.edit->lastAcceptedText(), u"12"_s);
}

void TestDigitEdit::maximumLength_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("nInteger");
    QTest::addColumn<int>("nFloat");
    QTest::addColumn<int>("maxLength");

    // 15 digits and 4 commas make 19. A grouped whole part of n digits needs (n - 1) / 3 commas,
    // rounded down, so 4 digits give 5 and 3 digits give 3.
    QTest::newRow("default") << 1000 << 15 << 0 << 19;
    QTest::newRow("1000, 4 digits") << 1000 << 4 << 0 << 5;
    QTest::newRow("1000, 3 digits") << 1000 << 3 << 0 << 3;
    QTest::newRow("1001, 4 digits") << 1001 << 4 << 0 << 4;
    // 15 digits, 4 commas, the slash and 2 fraction digits make 22. Ungrouped, 6 and 3 give 6 + 1
    // + 3 = 10.
    QTest::newRow("2000, 15 and 2") << 2000 << 15 << 2 << 22;
    QTest::newRow("2001, 6 and 3") << 2001 << 6 << 3 << 10;
}

void TestDigitEdit::maximumLength()
{
    QFETCH(int, tag);
    QFETCH(int, nInteger);
    QFETCH(int, nFloat);
    QFETCH(int, maxLength);

    TDigitEdit edit;
    QCOMPARE(edit.Tag(), 1000);
    QCOMPARE(edit.nInteger(), 15);
    QCOMPARE(edit.nFloat(), 0);
    QCOMPARE(edit.layoutDirection(), Qt::RightToLeft);
    // The order matters: for 2000 with 15 and 2 the whole count equals the default and changes
    // nothing, so the new fraction count is what triggers the calculation, and the Tag must be in
    // place by then.
    edit.setTag(tag);
    edit.setNInteger(nInteger);
    edit.setNFloat(nFloat);
    QCOMPARE(edit.maxLength(), maxLength);
}

// The maximum length is recomputed when a digit count changes, for the Tag
// of that moment; a new Tag alone keeps it.
void TestDigitEdit::tagAloneKeepsMaximumLength()
{
    TDigitEdit edit;
    QCOMPARE(edit.maxLength(), 19);
    edit.setTag(1001);
    QCOMPARE(edit.maxLength(), 19);
    edit.setNInteger(4);
    QCOMPARE(edit.maxLength(), 4);
    edit.setTag(2001);
    QCOMPARE(edit.maxLength(), 4);
    edit.setNInteger(4); // the same value is no change
    QCOMPARE(edit.maxLength(), 4);
    // The first real change since the Tag became 2001, so the length is now 4 + 1 + 2 = 7.
    edit.setNFloat(2);
    QCOMPARE(edit.maxLength(), 7);
}

void TestDigitEdit::escapeAlwaysPasses_data()
{
    QTest::addColumn<int>("tag");
    QTest::newRow("1000") << 1000;
    QTest::newRow("1001") << 1001;
    QTest::newRow("2000") << 2000;
    QTest::newRow("2001") << 2001;
}

void TestDigitEdit::escapeAlwaysPasses()
{
    QFETCH(int, tag);
    Shown form(tag, 15, 2);
    QVERIFY(form.show());
    TypeKeysInto(form.edit, u"12"_s);
    // An Escape the edit leaves unaccepted reaches the dialog around it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent directly, because the test needs the event object afterwards to read its accepted flag.
    // The plain window around the edit ignores the key too, so the flag shows what the edit did.
    QApplication::sendEvent(form.edit, &escape);
    QVERIFY(!escape.isAccepted());
    QCOMPARE(form.edit->text(), u"12"_s);
}

QTEST_MAIN(TestDigitEdit)
#include "tst_digitedit.moc"
