/*
 * Tests a date control made of year, month and day parts, and its data-bound variant, through
 * typed keys, clicks, pastes and direct calls. Form supplies a window with a plain edit on each
 * side of the control, so focus can enter from either direction and digits that spill over are
 * caught. The typing tests show and activate the window, focus a part, play a key script such as
 * 1387<tab>01, check where the focus went, then leave and read the date. Leaving comes before
 * reading because an incomplete date is expected to be emptied at that point.
 */
#include "keyscript.h"

#include "widgets/dateedit.h"

#include <QApplication>
#include <QClipboard>
#include <QDataWidgetMapper>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A right-to-left window: an edit, the date edit, an edit.
template<typename DateEdit>
struct Form
{
    // Declared first, so it exists when the edits are created with it as parent. It owns them and
    // deletes them with itself, so the raw pointers need no delete.
    QWidget window;
    // Qt's default tab order is the order of creation, which here is the order of declaration. Tab
    // from this edit must enter the date, and Shift+Tab from the last edit must enter it from the
    // other side, so moving these members changes what the tests do.
    QLineEdit *before = new QLineEdit(&window);
    DateEdit *date = new DateEdit(&window);
    QLineEdit *after = new QLineEdit(&window);

    Form()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        // focusName() reports these names, so the expected focus columns must match them. The
        // names of the three date parts are not set here; the control brings them along.
        before->setObjectName(u"Before"_s);
        date->setObjectName(u"DateEdit1"_s);
        after->setObjectName(u"After"_s);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
    }

    // Returns false when the window does not become active in time. The result goes back to the
    // caller because QVERIFY only leaves the function it stands in, and a test must stop here:
    // without an active window the edits get no keyboard focus.
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    // With no focused widget the name is empty, so a comparison fails with a readable message
    // instead of crashing on a null pointer.
    QString focusName() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Moves the focus only while a part of the date still holds it. When the last day digit has
    // already carried it to the next edit, nothing happens, so a test can call this after complete
    // and incomplete input alike.
    void leave()
    {
        if (date->isAncestorOf(QApplication::focusWidget()))
            after->setFocus(Qt::TabFocusReason);
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Renaming one of a pair without the other leaves QFETCH with no data.
class TestDateEdit : public QObject
{
    Q_OBJECT

private slots:
    void typedDates_data();
    void typedDates();
    void typingFromAnyPart_data();
    void typingFromAnyPart();
    void typingAcrossTwoDates();
    void writtenDates_data();
    void writtenDates();
    void pasteKeepsToDigits_data();
    void pasteKeepsToDigits();
    void partsFollowTheResizeRule();
    void framedLikeALineEdit();
    void boundDate_data();
    void boundDate();
};

void TestDateEdit::typedDates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focusAfterTyping");
    QTest::addColumn<QString>("date");

    // The kind travels through an int column; typedDates() casts it back to TKindYear.
    const int fa = kyPersian, en = kyEnglish;
    const QString after = u"After"_s, month = u"MonthEdit"_s, day = u"DayEdit"_s;
    QTest::newRow("year, month, day, next control") << fa << u"13870105"_s << after << u"1387/01/05"_s;
    QTest::newRow("Persian digits") << fa << u"۱۳۸۷۰۱۰۵"_s << after << u"1387/01/05"_s;
    QTest::newRow("Arabic-Indic digits") << fa << u"١٣٨٧٠١٠٥"_s << after << u"1387/01/05"_s;
    QTest::newRow("letters never enter") << fa << u"a13b87x01ی05"_s << after << u"1387/01/05"_s;
    QTest::newRow("day 45 becomes 31") << fa << u"13870145"_s << after << u"1387/01/31"_s;
    // The fourth year digit moves on to the month by itself. There 1 needs a Tab, because a second
    // digit could still follow, and the same goes for the 0 in the day.
    QTest::newRow("day 0 becomes 01, month 1 becomes 01") << fa << u"13871<tab>0<tab>"_s << after << u"1387/01/01"_s;
    QTest::newRow("month 13 becomes 12") << fa << u"13871305"_s << after << u"1387/12/05"_s;
    // A short year is completed from the left: 7, 87 and 387 are all expected to give 1387. The
    // Tab is needed because fewer than four digits do not move the focus.
    QTest::newRow("year 7") << fa << u"7<tab>0105"_s << after << u"1387/01/05"_s;
    QTest::newRow("year 87") << fa << u"87<tab>0105"_s << after << u"1387/01/05"_s;
    QTest::newRow("year 387") << fa << u"387<tab>01"_s << day << QString();
    QTest::newRow("year 387, whole date") << fa << u"387<tab>0105"_s << after << u"1387/01/05"_s;
    // Zero does not follow the completion of the rows above: the expected year is 1381, not 1380.
    QTest::newRow("year 0") << fa << u"0<tab>0105"_s << after << u"1381/01/05"_s;
    QTest::newRow("30 Esfand of a leap year") << fa << u"13871230"_s << after << u"1387/12/30"_s;
    QTest::newRow("30 Esfand of a common year") << fa << u"13861230"_s << after << u"1386/12/29"_s;
    // The 33-year rule, where a plain four-year pattern would differ.
    QTest::newRow("30 Esfand 1370 (leap)") << fa << u"13701230"_s << after << u"1370/12/30"_s;
    // Counting in fours from the leap year 1387 would reach 1371 and 1407. The expected leap years
    // are 1370 and 1408 instead, so these rows fail if the rule is simplified.
    QTest::newRow("30 Esfand 1371 (common)") << fa << u"13711230"_s << after << u"1371/12/29"_s;
    QTest::newRow("30 Esfand 1407 (common)") << fa << u"14071230"_s << after << u"1407/12/29"_s;
    QTest::newRow("30 Esfand 1408 (leap)") << fa << u"14081230"_s << after << u"1408/12/30"_s;
    QTest::newRow("31 Mehr") << fa << u"13860731"_s << after << u"1386/07/30"_s;
    QTest::newRow("Backspace corrects a part") << fa << u"1<bs>13870105"_s << after << u"1387/01/05"_s;
    QTest::newRow("the year alone") << fa << u"1387"_s << month << QString();
    // The year moves on to the month by itself, so this Tab skips the month and 01 lands in the
    // day. With the month missing, all three parts must be empty after leaving.
    QTest::newRow("incomplete date is emptied on leaving") << fa << u"1387<tab>01"_s << after << QString();
    QTest::newRow("English: 29 February of a common year") << en << u"20230229"_s << after << u"2023/02/28"_s;
    QTest::newRow("English: 29 February of a leap year") << en << u"20240229"_s << after << u"2024/02/29"_s;
    // A century year is leap only when 400 divides it, so the 29th falls back to the 28th.
    QTest::newRow("English: 2100 is no leap year") << en << u"21000229"_s << after << u"2100/02/28"_s;
    QTest::newRow("English: year 5, 31 April") << en << u"5<tab>0431"_s << after << u"2005/04/30"_s;
}

void TestDateEdit::typedDates()
{
    QFETCH(int, kind);
    QFETCH(QString, keys);
    QFETCH(QString, focusAfterTyping);
    QFETCH(QString, date);

    Form<TDateEdit> form;
    form.date->setKindYear(TKindYear(kind));
    QVERIFY(form.show());
    form.date->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.focusName(), u"YearEdit"_s);

    TypeKeys(keys);
    // Compared before leave(), which would itself move the focus to the last edit and hide a part
    // that failed to advance.
    QCOMPARE(form.focusName(), focusAfterTyping);
    form.leave();
    QCOMPARE(form.date->Date(), date);
    // An empty Date() alone does not prove that the parts were cleared, since it is also empty
    // while only some of them are filled.
    if (date.isEmpty())
        QVERIFY(form.date->Year().isEmpty() && form.date->Month().isEmpty() && form.date->Day().isEmpty());
}

void TestDateEdit::typingFromAnyPart_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focusAfterTyping");
    QTest::addColumn<QString>("date");

    const QString after = u"After"_s, month = u"MonthEdit"_s, day = u"DayEdit"_s;
    // Two of the entry values are not object names: tab and backtab tell the test to come in from
    // a neighbouring edit, while the others name the part to click.
    const QString year = u"YearEdit"_s, tab = u"tab"_s, backtab = u"backtab"_s;
    // Written as a date is written: year, month, day; nothing reaches the next field.
    QTest::newRow("year first, empty") << QString() << year << u"14031229"_s << after << u"1403/12/29"_s;
    QTest::newRow("click into a filled year") << u"1403/05/10"_s << year << u"1406"_s << month << u"1406/05/10"_s;
    QTest::newRow("click into a filled year, whole date")
        << u"1403/01/01"_s << year << u"14041229"_s << after << u"1404/12/29"_s;
    QTest::newRow("tab into a filled date") << u"1403/05/10"_s << tab << u"14040512"_s << after << u"1404/05/12"_s;
    QTest::newRow("shift+tab into a filled date")
        << u"1403/05/10"_s << backtab << u"14040512"_s << after << u"1404/05/12"_s;
    // 1406 fills the year and moves to the month; the two Tabs then pass the month and the day,
    // whose old values 05 and 10 must survive.
    QTest::newRow("tab in, only the year changed")
        << u"1403/05/10"_s << tab << u"1406<tab><tab>"_s << after << u"1406/05/10"_s;
    QTest::newRow("click into a filled month") << u"1403/05/10"_s << month << u"09"_s << day << u"1403/09/10"_s;
    QTest::newRow("click into a filled month, then the day")
        << u"1403/01/05"_s << month << u"0714"_s << after << u"1403/07/14"_s;
    QTest::newRow("click into a filled day") << u"1403/01/01"_s << day << u"29"_s << after << u"1403/01/29"_s;
    // End drops the selection, so Backspace removes just the 3 of 1403 and the 6 completes 1406.
    // Without End the first key would replace the whole year.
    QTest::newRow("End, then the part is edited in place")
        << u"1403/05/10"_s << year << u"<end><bs>6"_s << month << u"1406/05/10"_s;
    QTest::newRow("year first, Persian digits") << QString() << year << u"۱۴۰۳۱۲۲۹"_s << after << u"1403/12/29"_s;
    QTest::newRow("year first, Esfand 30 of a common year")
        << QString() << year << u"14041230"_s << after << u"1404/12/29"_s;
    // A month above 12 is still kept at 12, a day beyond its month at its last day.
    QTest::newRow("month 29 typed year first") << QString() << year << u"14032912"_s << after << u"1403/12/12"_s;
}

// However the focus enters the control, by a click into a filled part or by
// Tab or Shift+Tab, the digits typed replace the part and run year, month,
// day, next control.
void TestDateEdit::typingFromAnyPart()
{
    QFETCH(QString, shown);
    QFETCH(QString, entry);
    QFETCH(QString, keys);
    QFETCH(QString, focusAfterTyping);
    QFETCH(QString, date);

    Form<TDateEdit> form;
    form.date->setDate(shown);
    QVERIFY(form.show());
    if (entry == u"tab"_s) {
        form.before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form.before, Qt::Key_Tab);
    } else if (entry == u"backtab"_s) {
        form.after->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form.after, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        auto *part = form.date->findChild<QLineEdit *>(entry);
        // A real click, near the part's right end: the caret falls after its text.
        QTest::mouseClick(part, Qt::LeftButton, {}, QPoint(part->width() - 2, part->height() / 2));
    }
    // Lets work queued by the click or the focus change run before the focus is checked and the
    // first digit is typed.
    QCoreApplication::processEvents();
    // Shift+Tab must also land on the year, although the day is the part nearest to the edit it
    // comes from.
    QCOMPARE(form.focusName(), entry == u"tab"_s || entry == u"backtab"_s ? u"YearEdit"_s : entry);

    TypeKeys(keys);
    QTRY_COMPARE(form.focusName(), focusAfterTyping);
    // A digit too many would show up here, in the edit that receives the focus after the day.
    QCOMPARE(form.after->text(), QString());
    form.leave();
    QCOMPARE(form.date->Date(), date);
}

// One date after another, typed without a pause: the second is entered by its
// year part, so the whole text lands where it was meant to.
void TestDateEdit::typingAcrossTwoDates()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QHBoxLayout(&window);
    // Creation order sets the tab order, so the two dates must be created between the plain edits
    // and in this sequence.
    auto *before = new QLineEdit(&window);
    auto *start = new TDateEdit(&window);
    auto *end = new TDateEdit(&window);
    auto *after = new QLineEdit(&window);
    after->setObjectName(u"After"_s);
    for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(start), static_cast<QWidget *>(end),
                       static_cast<QWidget *>(after)})
        layout->addWidget(w);
    // Both dates start out filled, so the typed digits have to replace old values rather than fill
    // gaps.
    start->setDate(u"1403/01/01"_s);
    end->setDate(u"1403/12/29"_s);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(start->yearPart()->hasFocus());

    // Sixteen digits without a Tab: 14050927 fills the first date, the ninth digit must already
    // reach the year of the second, and 14061229 completes it.
    TypeKeys(u"1405092714061229"_s);
    QTRY_VERIFY(after->hasFocus());
    QCOMPARE(after->text(), QString());
    QCOMPARE(start->Date(), u"1405/09/27"_s);
    QCOMPARE(end->Date(), u"1406/12/29"_s);
}

void TestDateEdit::writtenDates_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("year");
    // Counts OnChange signals: one for each part that receives a value, so a whole date gives 3
    // and an empty one 0.
    QTest::addColumn<int>("changes");

    QTest::newRow("whole date") << u"1384/01/01"_s << u"1384/01/01"_s << u"1384"_s << 3;
    // Lowering the day from 31 to 30 must not emit a fourth signal.
    QTest::newRow("31 Mehr corrected silently") << u"1386/07/31"_s << u"1386/07/30"_s << u"1386"_s << 3;
    QTest::newRow("30 Esfand of a common year") << u"1386/12/30"_s << u"1386/12/29"_s << u"1386"_s << 3;
    QTest::newRow("30 Esfand of a leap year") << u"1387/12/30"_s << u"1387/12/30"_s << u"1387"_s << 3;
    // Year and month are shown and signalled, giving 2 changes, yet Date() stays empty until all
    // three parts have a value.
    QTest::newRow("no day: no date, though month and year show") << u"1384/01/"_s << QString() << u"1384"_s << 2;
    QTest::newRow("Persian digits") << u"۱۳۸۴/۰۱/۰۲"_s << u"1384/01/02"_s << u"1384"_s << 3;
    QTest::newRow("empty") << QString() << QString() << QString() << 0;
}

void TestDateEdit::writtenDates()
{
    QFETCH(QString, written);
    QFETCH(QString, date);
    QFETCH(QString, year);
    QFETCH(int, changes);

    TDateEdit edit;
    QSignalSpy changed(&edit, &TCustomDateEdit::OnChange);
    edit.setDate(written);
    QCOMPARE(edit.Date(), date);
    QCOMPARE(edit.Year(), year);
    QCOMPARE(changed.count(), changes);

    edit.ClearDate();
    QVERIFY(edit.Year().isEmpty() && edit.Month().isEmpty() && edit.Day().isEmpty());
}

void TestDateEdit::pasteKeepsToDigits_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");

    QTest::newRow("Persian digits") << u"DayEdit"_s << u"۳۱"_s << u"31"_s;
    // The old day is selected when the paste comes, so a paste with no digits still removes it and
    // leaves the part empty.
    QTest::newRow("a letter") << u"DayEdit"_s << u"x"_s << QString();
    QTest::newRow("digits and letters") << u"MonthEdit"_s << u"1a"_s << u"1"_s;
    // Only the four digits that fit the year are expected there; the slashes and the rest of the
    // date are dropped.
    QTest::newRow("a whole date into the year") << u"YearEdit"_s << u"۱۳۸۷/۰۱/۰۵"_s << u"1387"_s;
    QTest::newRow("a sign") << u"YearEdit"_s << u"-12"_s << u"12"_s;
}

void TestDateEdit::pasteKeepsToDigits()
{
    QFETCH(QString, part);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);

    Form<TDateEdit> form;
    QVERIFY(form.show());
    auto *edit = form.date->findChild<QLineEdit *>(part);
    QVERIFY(edit);
    form.date->setDate(u"1386/02/03"_s);
    edit->setFocus(Qt::TabFocusReason);
    // The paste must replace the old value. Without a selection the filled part would have no
    // room, and the expected texts would not hold.
    QVERIFY(edit->hasSelectedText());
    QGuiApplication::clipboard()->setText(clipboard);
    TypeKeysInto(edit, u"<paste>"_s);
    QCOMPARE(edit->text(), text);
}

void TestDateEdit::partsFollowTheResizeRule()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    // Declared after its parent, so it is destroyed first and takes itself off the window's child
    // list. In the opposite order the window would delete an object on the stack.
    TDateEdit edit(&window);
    edit.setGeometry(0, 0, 162, 24); // a unit of (162 - 2) / 16 = 10 pixels
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is read
    // only after this.
    window.show();
    const auto geometry = [&](const QString &name) { return edit.findChild<QWidget *>(name)->geometry(); };
    // The width splits into 6 + 1 + 4 + 1 + 4 = 16 units inside a one-pixel border. The year stays
    // leftmost even though the window runs right to left.
    QCOMPARE(geometry(u"YearEdit"_s), QRect(1, 1, 60, 22));
    QCOMPARE(geometry(u"Separator1"_s), QRect(61, 1, 10, 22));
    QCOMPARE(geometry(u"MonthEdit"_s), QRect(71, 1, 40, 22));
    QCOMPARE(geometry(u"Separator2"_s), QRect(111, 1, 10, 22));
    QCOMPARE(geometry(u"DayEdit"_s), QRect(121, 1, 40, 22));
    QCOMPARE(edit.findChild<QLabel *>(u"Separator1"_s)->text(), u"/"_s);
}

// The panel's border is the one the style gives a line edit, not a square
// black box: its corner and edge pixels are those of a line edit of the same
// size beside it.
void TestDateEdit::framedLikeALineEdit()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    TDateEdit edit(&window);
    edit.setGeometry(0, 0, 162, 24);
    QLineEdit line(&window);
    line.setGeometry(0, 40, 162, 24);
    QLineEdit elsewhere(&window); // holds the focus, so neither field shows it
    elsewhere.setGeometry(0, 80, 162, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    elsewhere.setFocus();
    QTRY_VERIFY(elsewhere.hasFocus());
    const QImage date = edit.grab().toImage();
    const QImage field = line.grab().toImage();
    // Two opposite corners, the top edge and the left edge; (161, 23) is the last pixel of a 162
    // by 24 field.
    for (const QPoint at : {QPoint(0, 0), QPoint(80, 0), QPoint(0, 12), QPoint(161, 23)})
        QCOMPARE(date.pixelColor(at), field.pixelColor(at));
    QVERIFY(date.pixelColor(80, 0) != QColor(Qt::black));
}

void TestDateEdit::boundDate_data()
{
    QTest::addColumn<bool>("editAllowed");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    // How often the control asks to start an edit: at most once, however many keys follow, and not
    // at all on a read-only link.
    QTest::addColumn<int>("editStarts");

    const QString field = u"1387/01/05"_s;
    QTest::newRow("a digit starts the edit and a new year") << true << false << u"1399"_s << u"1399/01/05"_s << u"1399/01/05"_s << 1;
    QTest::newRow("a whole date") << true << false << u"13861225"_s << u"1386/12/25"_s << u"1386/12/25"_s << 1;
    QTest::newRow("Persian digits, Esfand checked") << true << false << u"۱۳۸۶۱۲۳۰"_s << u"1386/12/29"_s << u"1386/12/29"_s << 1;
    // Entering selects the year, so one Backspace empties it. The date is then incomplete, and
    // leaving clears the rest and stores an empty value.
    QTest::newRow("Backspace empties a full day: stored empty") << true << false << u"<bs>"_s << QString() << QString() << 1;
    QTest::newRow("Escape restores the field") << true << false << u"9<esc>"_s << field << field << 1;
    // The starter is asked once and returns false, so neither the display nor the model may
    // change. In the next row it would agree but must not even be asked.
    QTest::newRow("a refused edit drops the digit") << false << false << u"7"_s << field << field << 1;
    QTest::newRow("a read-only link drops every key") << true << true << u"7<bs>"_s << field << field << 0;
}

void TestDateEdit::boundDate()
{
    QFETCH(bool, editAllowed);
    QFETCH(bool, readOnly);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(int, editStarts);

    // Declared before the form and the mapper, so it outlives both of them.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), u"1387/01/05"_s);
    Form<TDBDateEdit> form;
    int starts = 0;
    form.date->setEditStarter([&] {
        ++starts;
        return editAllowed;
    });
    form.date->setReadOnly(readOnly);
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    mapper.addMapping(form.date, 0);
    mapper.toFirst();
    QCOMPARE(form.date->Date(), u"1387/01/05"_s);
    QVERIFY(!form.date->isModified());
    // The part starts read-only even when editing is allowed; the first key has to go through the
    // edit starter.
    QVERIFY(form.date->dayPart()->isReadOnly());

    QVERIFY(form.show());
    form.date->setFocus(Qt::TabFocusReason);
    TypeKeys(keys);
    // The test never calls submit(), so leaving the control is what has to bring the value into
    // the model.
    form.leave();
    QCOMPARE(form.date->Date(), shown);
    QCOMPARE(model.data(model.index(0, 0)).toString(), stored);
    QCOMPARE(starts, editStarts);
}

// Supplies a main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
