/*
 * Drives the message boxes and the yes/no box through GuiMessenger and checks their look, their
 * focus and their answers. The show and ask calls block in the event loop of the box, so a test
 * first hands onModal() a callback and only then makes the call. The callback runs inside that
 * loop, copies the state of the box into a Seen with recordBox() and ends the box with a click or
 * a key; the checks follow once the call has returned. longTextFitsTheScreen() works without a
 * modal loop: it fills a box, shows it and measures the laid-out widgets.
 */
#include "widgets/guimessenger.h"
#include "widgets/msgfm.h"
#include "widgets/yesnofm.h"
#include "widgets/zoltamsgfm.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Says which box a row of messageLook_data() is for: Msg goes through showMsg(), Zolta through
// showZoltaMsg().
enum class Box { Msg, Zolta };
enum class Action { Enter, Return, Escape, ClickYes, ClickNo };

// Object names of the image labels that recordBox() looks up. visibleImages is filled in this
// order, so a box that showed two images would give a list of two and fail the comparison with a
// single name.
const QStringList ImageNames = {u"WarningImage"_s, u"ErrorImage"_s, u"InformationImage"_s,
                                u"ConfirmationImage"_s};

// What a modal box showed while it was up.
struct Seen
{
    // Stays false when the callback of onModal() never ran, which is why the tests check it before
    // they trust the other fields.
    bool shown = false;
    QDialog *dialog = nullptr;
    QString title;
    QString text;
    QStringList visibleImages;
    // Starts true because recordBox() combines it with AND over the visible images. A box without
    // a visible image leaves it true, so it says something only together with visibleImages.
    bool imagesHavePixmaps = true;
    QColor colour;
    QString focus;
    QString okText;
    bool modal = false;
    bool rightToLeft = false;
    // Starts true, the value the tests reject, so a record that was never filled cannot pass the
    // check for a missing close button.
    bool closeButton = true;
    bool centred = false;
};

// Runs act on the modal box once the event loop of its exec() is running.
void onModal(const std::function<void(QDialog *)> &act)
{
    // The counter and the function live on the heap because onModal() returns long before the
    // timers fire; each timer shot works on the same counter.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, poll] {
        // Asks for the modal widget that is active now. With one box opened from another this is
        // the inner one, which lets messageWhileBoxIsUp() nest its calls to onModal().
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            act(dialog);
            return;
        }
        // Gives up after 200 looks: the first comes at once and the other 199 follow 10 ms apart,
        // so about two seconds in all. After that act is not called and Seen::shown stays false.
        if (++*tries < 200)
            QTimer::singleShot(10, *poll);
    };
    // A timer instead of a direct call, because the box is not up yet: the caller opens it with
    // its next, blocking call, whose event loop then delivers this shot.
    QTimer::singleShot(0, *poll);
}

// Has to run while the box is up, since isVisible() is false for the children of a hidden dialog.
// It appends to visibleImages without clearing it, so a Seen used for a second box must be reset
// first if its images matter.
void recordBox(QDialog *dialog, Seen &seen)
{
    seen.shown = true;
    seen.dialog = dialog;
    seen.title = dialog->windowTitle();
    seen.modal = dialog->isModal();
    seen.rightToLeft = dialog->layoutDirection() == Qt::RightToLeft;
    seen.closeButton = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
    if (QWidget *focus = dialog->focusWidget())
        seen.focus = focus->objectName();
    // The yes/no box is recorded by the same function; a widget it does not have just leaves its
    // fields at their defaults.
    if (auto *ok = dialog->findChild<QPushButton *>(u"BitBtn1"_s))
        seen.okText = ok->text();
    if (auto *label = dialog->findChild<QLabel *>(u"InfoLabel"_s)) {
        seen.text = label->text();
        seen.colour = label->palette().color(QPalette::WindowText);
    }
    for (const QString &name : ImageNames) {
        auto *image = dialog->findChild<QLabel *>(name);
        if (image && image->isVisible()) {
            seen.visibleImages.append(name);
            seen.imagesHavePixmaps = seen.imagesHavePixmaps && !image->pixmap().isNull();
        }
    }
    if (QScreen *screen = dialog->screen()) {
        const QPoint delta = dialog->frameGeometry().center() - screen->availableGeometry().center();
        // Allows two pixels in x and y together, because centres are whole numbers: a box 301 wide
        // and a screen 1280 wide cannot share an exact middle.
        seen.centred = delta.manhattanLength() <= 2;
    }
}

} // namespace

// QTest passes column values through Qt's meta-type system, which has to know both enums. The
// macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(Action)

class TestMsgBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test and cleanupTestCase() once after the
    // last. A slot ending in _data fills the table for the test of the same name, which then runs
    // once for each row.
    void initTestCase();
    void cleanupTestCase();

    void zoltaBoxMadeOnFirstUse();
    void messageLook_data();
    void messageLook();
    void unknownKindKeepsLook();
    void messageWhileBoxIsUp();
    void askYesNo_data();
    void askYesNo();
    void longTextFitsTheScreen_data();
    void longTextFitsTheScreen();

private:
    // Shared by messageLook(), unknownKindKeepsLook(), messageWhileBoxIsUp() and askYesNo(), so a
    // box arrives there in the state the previous row or test left it. Those tests thereby also
    // check that each call sets the box up again.
    std::unique_ptr<GuiMessenger> m_messenger;
};

void TestMsgBoxes::initTestCase()
{
    // Closing a box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    m_messenger = std::make_unique<GuiMessenger>();
    // The message box and the yes/no box must exist as soon as the messenger does; the second
    // message box is made later, as zoltaBoxMadeOnFirstUse() checks.
    QVERIFY(m_messenger->msgFM());
    QVERIFY(m_messenger->yesNoFM());
}

void TestMsgBoxes::cleanupTestCase()
{
    m_messenger.reset();
}

void TestMsgBoxes::zoltaBoxMadeOnFirstUse()
{
    // A messenger of its own, so that no earlier call through m_messenger can have made the second
    // box already.
    GuiMessenger messenger;
    QVERIFY(!messenger.zoltaMsgFm());

    Seen seen;
    onModal([&](QDialog *dialog) {
        recordBox(dialog, seen);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"BitBtn1"_s), Qt::LeftButton);
    });
    messenger.showZoltaMsg(u"خطا"_s, u"فايل Login.cfg پيدا نشد."_s, 2);
    QVERIFY(seen.shown);
    QVERIFY(messenger.zoltaMsgFm());
    QCOMPARE(seen.dialog, messenger.zoltaMsgFm());

    // The same box again on the next call.
    TZoltaMsgFm *first = messenger.zoltaMsgFm();
    onModal([&](QDialog *dialog) {
        recordBox(dialog, seen);
        dialog->findChild<QPushButton *>(u"BitBtn1"_s)->click();
    });
    messenger.showZoltaMsg(u"پيام"_s, u"دوم"_s, 2);
    QCOMPARE(seen.dialog, first);
    QCOMPARE(messenger.zoltaMsgFm(), first);
}

void TestMsgBoxes::messageLook_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QColor>("colour");

    const QColor purple(128, 0, 128);
    const QColor maroon(128, 0, 0);
    const QColor navy(0, 0, 128);

    // The first five rows show the caption deciding before the kind: a warning caption with kind 1
    // gives the warning image, though kind 1 under another caption gives the error image. The last
    // three rows use a caption without a meaning of its own, so there the kind decides.
    QTest::newRow("warning caption wins over kind 1")
        << Box::Msg << u"هشدار"_s << 1 << u"WarningImage"_s << purple;
    QTest::newRow("error caption wins over kind 2")
        << Box::Msg << u"خطا"_s << 2 << u"ErrorImage"_s << maroon;
    QTest::newRow("empty caption is information")
        << Box::Msg << QString() << 0 << u"InformationImage"_s << navy;
    QTest::newRow("message caption") << Box::Msg << u"پيام"_s << 1 << u"InformationImage"_s << navy;
    // Differs from the row before only in the letter ye: U+06CC here, U+064A there. Both spellings
    // must be recognised as the same caption.
    QTest::newRow("message caption with Persian ye")
        << Box::Msg << u"پیام"_s << 1 << u"InformationImage"_s << navy;
    QTest::newRow("other caption: kind 3") << Box::Msg << u"حذف"_s << 3 << u"ConfirmationImage"_s << navy;
    QTest::newRow("other caption: kind 0") << Box::Msg << u"حذف"_s << 0 << u"WarningImage"_s << purple;
    QTest::newRow("other caption: kind 1") << Box::Msg << u"حذف"_s << 1 << u"ErrorImage"_s << maroon;

    // The second box knows only two captions.
    QTest::newRow("zolta: warning caption keeps kind")
        << Box::Zolta << u"هشدار"_s << 1 << u"ErrorImage"_s << maroon;
    QTest::newRow("zolta: error caption") << Box::Zolta << u"خطا"_s << 2 << u"ErrorImage"_s << maroon;
    QTest::newRow("zolta: empty caption") << Box::Zolta << QString() << 0 << u"InformationImage"_s << navy;
    QTest::newRow("zolta: other caption") << Box::Zolta << u"حذف"_s << 3 << u"ConfirmationImage"_s << navy;
}

void TestMsgBoxes::messageLook()
{
    QFETCH(Box, box);
    QFETCH(QString, caption);
    QFETCH(int, kind);
    QFETCH(QString, image);
    QFETCH(QColor, colour);

    const QString text = u"متن پيام كه براي آزمون نسبتا بلند نوشته شده است تا بشكند."_s;
    Seen seen;
    onModal([&](QDialog *dialog) {
        recordBox(dialog, seen);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"BitBtn1"_s), Qt::LeftButton);
    });
    if (box == Box::Msg)
        m_messenger->showMsg(caption, text, kind);
    else
        m_messenger->showZoltaMsg(caption, text, kind);

    QVERIFY(seen.shown);
    // Comparing with the messenger's own pointer comes before the use of seen.dialog further down,
    // so the box is known to be one the messenger still holds.
    if (box == Box::Msg)
        QCOMPARE(seen.dialog, m_messenger->msgFM());
    else
        QCOMPARE(seen.dialog, m_messenger->zoltaMsgFm());
    // The box is hidden after the answer, not deleted; the next call uses it again.
    QVERIFY(!seen.dialog->isVisible());
    // Two blanks stand before the caption, so the row with an empty caption expects a title of
    // just two blanks.
    QCOMPARE(seen.title, u"  "_s + caption);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.visibleImages, QStringList{image});
    QVERIFY(seen.imagesHavePixmaps);
    QCOMPARE(seen.colour, colour);
    QCOMPARE(seen.focus, u"BitBtn1"_s);
    QCOMPARE(seen.okText, u" تاييد"_s);
    QVERIFY(seen.modal);
    QVERIFY(seen.rightToLeft);
    QVERIFY(!seen.closeButton);
    QVERIFY(seen.centred);
}

// A kind outside the known ones changes the text but neither image nor colour. Kind 0 first sets
// the warning look; kind 7 then has to leave that image and its purple in place.
void TestMsgBoxes::unknownKindKeepsLook()
{
    Seen seen;
    auto showAndClose = [&](const QString &text, int kind) {
        // Without the reset the second run would append to the list of the first and give
        // WarningImage twice.
        seen = {};
        onModal([&](QDialog *dialog) {
            recordBox(dialog, seen);
            dialog->findChild<QPushButton *>(u"BitBtn1"_s)->click();
        });
        m_messenger->showMsg(u"حذف"_s, text, kind);
        QVERIFY(seen.shown);
    };
    showAndClose(u"اول"_s, 0);
    QCOMPARE(seen.visibleImages, QStringList{u"WarningImage"_s});
    showAndClose(u"دوم"_s, 7);
    QCOMPARE(seen.text, u"دوم"_s);
    QCOMPARE(seen.visibleImages, QStringList{u"WarningImage"_s});
    QCOMPARE(seen.colour, QColor(128, 0, 128));
}

void TestMsgBoxes::messageWhileBoxIsUp()
{
    // A second message raised while the box is up (from a timer, say) is
    // shown in a box of its own and lost by neither.
    Seen outer;
    Seen inner;
    onModal([&](QDialog *outerBox) {
        recordBox(outerBox, outer);
        // Registered before the inner showMsg(), which blocks inside the outer callback. Order of
        // events: the outer box opens, the inner opens, the inner is clicked and its showMsg()
        // returns, the outer is clicked, and last the outer showMsg() returns.
        onModal([&](QDialog *innerBox) {
            recordBox(innerBox, inner);
            innerBox->findChild<QPushButton *>(u"BitBtn1"_s)->click();
        });
        m_messenger->showMsg(u"خطا"_s, u"دوم"_s, 1);
        // The inner box has been closed by now; ending it must not take the outer one down with
        // it.
        QVERIFY(outerBox->isVisible());
        outerBox->findChild<QPushButton *>(u"BitBtn1"_s)->click();
    });
    m_messenger->showMsg(u"پيام"_s, u"اول"_s, 2);

    QVERIFY(outer.shown);
    QVERIFY(inner.shown);
    QCOMPARE(outer.dialog, m_messenger->msgFM());
    // Only the addresses are compared. The inner box is not dereferenced here, since nothing in
    // this test says that it outlives its showMsg().
    QVERIFY(inner.dialog != outer.dialog);
    QCOMPARE(outer.text, u"اول"_s);
    QCOMPARE(inner.text, u"دوم"_s);
    QCOMPARE(inner.visibleImages, QStringList{u"ErrorImage"_s});
    QVERIFY(!m_messenger->msgFM()->isVisible());
}

void TestMsgBoxes::askYesNo_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("yesBefore"); // a yes answered with the mouse just before
    QTest::addColumn<int>("expected");

    // The expected numbers are the return values of askYesNo(): 6 for yes, 7 for no. The keyboard
    // rows all expect 7, so a key pressed in haste never confirms.
    QTest::newRow("Enter at once answers no") << Action::Enter << false << 7;
    QTest::newRow("Return at once answers no") << Action::Return << false << 7;
    QTest::newRow("Enter after a yes still answers no") << Action::Enter << true << 7;
    QTest::newRow("Esc answers no") << Action::Escape << false << 7;
    QTest::newRow("yes button") << Action::ClickYes << false << 6;
    QTest::newRow("yes button twice") << Action::ClickYes << true << 6;
    QTest::newRow("no button") << Action::ClickNo << false << 7;
}

void TestMsgBoxes::askYesNo()
{
    QFETCH(Action, action);
    QFETCH(bool, yesBefore);
    QFETCH(int, expected);

    if (yesBefore) {
        onModal([](QDialog *dialog) {
            // A real mouse click instead of click(), because a mouse press can move the focus to
            // the yes button. The next question must then start on the no button again, or Enter
            // would answer yes.
            QTest::mouseClick(dialog->findChild<QPushButton *>(u"YesBitBtn"_s), Qt::LeftButton);
        });
        QCOMPARE(m_messenger->askYesNo(u"سوال"_s, u"قبلي؟"_s), 6);
    }

    Seen seen;
    QString question;
    QString yesText;
    QString noText;
    onModal([&](QDialog *dialog) {
        recordBox(dialog, seen);
        question = dialog->findChild<QLabel *>(u"Panel1"_s)->text();
        auto *yes = dialog->findChild<QPushButton *>(u"YesBitBtn"_s);
        auto *no = dialog->findChild<QPushButton *>(u"NoBitBtn"_s);
        yesText = yes->text();
        noText = no->text();
        // Keys go to the widget that has the focus, as they would for a user; the dialog itself is
        // the fallback when no child has it.
        QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        switch (action) {
        case Action::Enter:
            QTest::keyClick(focus, Qt::Key_Enter);
            break;
        case Action::Return:
            QTest::keyClick(focus, Qt::Key_Return);
            break;
        case Action::Escape:
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        case Action::ClickYes:
            QTest::mouseClick(yes, Qt::LeftButton);
            break;
        case Action::ClickNo:
            QTest::mouseClick(no, Qt::LeftButton);
            break;
        }
    });
    const int answer = m_messenger->askYesNo(u"حذف"_s, u"آيا مطمئن هستيد؟"_s);

    QVERIFY(seen.shown);
    QCOMPARE(answer, expected);
    QCOMPARE(seen.dialog, m_messenger->yesNoFM());
    QCOMPARE(seen.focus, u"NoBitBtn"_s);
    QCOMPARE(seen.title, u"  حذف"_s);
    QCOMPARE(question, u"آيا مطمئن هستيد؟"_s);
    QCOMPARE(yesText, u" بله"_s);
    QCOMPARE(noText, u"خير"_s);
    QVERIFY(seen.modal);
    QVERIFY(seen.rightToLeft);
    QVERIFY(!seen.closeButton);
    QVERIFY(seen.centred);
}

void TestMsgBoxes::longTextFitsTheScreen_data()
{
    QTest::addColumn<int>("box"); // 0 message, 1 second message box, 2 yes/no
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");

    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << u"سطر %1 از پيامي كه از صفحه بلندتر است"_s.arg(i);
    const QString tall = lines.join(u'\n');
    // One line without a break: it has to wrap, and once wrapped it must fit without scrolling.
    // The 60 separate lines of the other text must scroll.
    const QString wide = QString(u"تنظيمات پشتيبان ذخيره شد ولي سرويس ZOLTA تنظيم نشد. "_s).repeated(12);
    for (int box = 0; box < 3; ++box) {
        const QString name = QStringList{u"message"_s, u"second message box"_s, u"yes/no"_s}.at(box);
        QTest::addRow("%s, taller than the screen", qPrintable(name)) << box << tall << true;
        QTest::addRow("%s, one long line", qPrintable(name)) << box << wide << false;
        QTest::addRow("%s, short", qPrintable(name)) << box << u"پيام كوتاه"_s << false;
    }
}

// However long the text, the box stays on its screen with its button: lines
// wrap, and a text still too tall scrolls inside the box, to its last line.
void TestMsgBoxes::longTextFitsTheScreen()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(bool, scrolls);

    GuiMessenger messenger;
    // Made directly because a fresh messenger has no second message box yet, and the call that
    // would make one blocks until the box is closed.
    TZoltaMsgFm zolta;
    QDialog *dialog = nullptr;
    QLabel *label = nullptr;
    QPushButton *button = nullptr;
    switch (box) {
    case 0:
        dialog = messenger.msgFM();
        messenger.msgFM()->setMessage(u"هشدار"_s, text, 0);
        break;
    case 1:
        dialog = &zolta;
        zolta.setMessage(u"خطا"_s, text, 1);
        break;
    default:
        dialog = messenger.yesNoFM();
        messenger.yesNoFM()->setQuestion(u"سوال"_s, text);
        break;
    }
    label = dialog->findChild<QLabel *>(box == 2 ? u"Panel1"_s : u"InfoLabel"_s);
    button = dialog->findChild<QPushButton *>(box == 2 ? u"NoBitBtn"_s : u"BitBtn1"_s);
    QVERIFY(label && button);
    dialog->show();
    // Positions and sizes are reliable only once the window system has shown the window, so all
    // measuring waits for this.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(label->text(), text);

    const QRect screen = dialog->screen()->availableGeometry();
    QVERIFY2(screen.contains(dialog->frameGeometry()),
             qPrintable(u"box %1 x %2 on a screen of %3 x %4"_s.arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height()).arg(screen.width()).arg(screen.height())));
    QVERIFY(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    // QScrollArea puts its widget into a viewport, so the parent of the label is the viewport and
    // the parent of that is the scroll area.
    auto *area = qobject_cast<QScrollArea *>(label->parentWidget()->parentWidget());
    QVERIFY(area);
    // The maximum of the scroll bar is the height that does not fit: 0 when the whole text is
    // visible, more than 0 when it scrolls.
    QCOMPARE(area->verticalScrollBar()->maximum() > 0, scrolls);
    // Every line can be reached: the label is as tall as its wrapped text.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(label->width() <= area->viewport()->width());
    // Nothing squeezed past the box's edges: the text and its button lie inside it.
    for (const QWidget *part : {static_cast<QWidget *>(area), static_cast<QWidget *>(button)})
        QVERIFY2(dialog->rect().contains(QRect(part->mapTo(dialog, QPoint(0, 0)), part->size())),
                 qPrintable(part->objectName()));
    dialog->hide();
}

// The moc output is included below because the class with Q_OBJECT is defined in this .cpp and not
// in a header.
QTEST_MAIN(TestMsgBoxes)
#include "tst_msgboxes.moc"
