// The two password dialogs of the user editor: the previous password must be
// the stored one, the new one must be typed again, and only the cancel button
// and Esc of the repeat dialog warn.
#include "recordingmessenger.h"

#include "base/configfiles.h"
#include "users/gui/passworddialogs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Types text key by key, Persian letters too (keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text)
{
    // The key code stays Qt::Key_unknown, so the line edit inserts the letter from the text of the
    // event. One press and release is sent per QChar.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
const QString kWrongPrevious = u"رمز ورود اشتباه است."_s;
const QString kRepeatWrong = u"تكرار كلمه رمز صحيح نمي باشد."_s;
const QString kUnchanged = u"تكرار كلمه رمز صحيح نمي باشد، لذا رمز ورود تغيير نمي كند."_s;
// "old" with the Arabic ye, as stored; and typed with the Persian ye.
const QString kStored = u"\u0642\u062F\u064A\u0645-1"_s;
// Differs from kStored in the third letter alone: U+06CC here, U+064A there. The digest is made
// from kStored, so this spelling is accepted only if both letters lead to the same digest.
const QString kStoredPersianYe = u"\u0642\u062F\u06CC\u0645-1"_s;
const QString kNew = u"New pw 1"_s;
} // namespace

class TestPasswordDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, so a warning raised in one row cannot count in the next.
    void init() { m_messenger.clear(); }

    void okButton_data();
    void okButton();
    void cancelling_data();
    void cancelling();

private:
    RecordingMessenger m_messenger;
};

void TestPasswordDialogs::okButton_data()
{
    QTest::addColumn<bool>("repeat"); // the repeat dialog, else the previous-password one
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: closes with OK

    QTest::newRow("previous: the stored password") << false << kStored << QString();
    QTest::newRow("previous: the Persian ye counts as the Arabic ye") << false << kStoredPersianYe << QString();
    // Differs from kStored in the last digit, so the refusal comes from the digest and not from
    // the length or the letters.
    QTest::newRow("previous: another one") << false << u"\u0642\u062F\u064A\u0645-2"_s << kWrongPrevious;
    QTest::newRow("previous: empty") << false << QString() << kWrongPrevious;
    QTest::newRow("repeat: the same") << true << kNew << QString();
    QTest::newRow("repeat: letter case counts") << true << u"new pw 1"_s << kRepeatWrong;
    // The typed text is "New pw 1" plus one blank, so the comparison must not trim either side.
    QTest::newRow("repeat: a trailing blank counts") << true << kNew + u' ' << kRepeatWrong;
}

void TestPasswordDialogs::okButton()
{
    QFETCH(bool, repeat);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    TFmConfirmRamz confirm(m_messenger);
    confirm.setStoredDigest(PasswordCode(kStored));
    TFmChangeRamz change(m_messenger);
    change.setNewPassword(kNew);
    // Both dialogs are built in each row, but just the chosen one is shown. The cast gives both
    // branches the same base type, so the reference binds to the dialog itself and not to a copy.
    TRamzDialogBase &dialog = repeat ? static_cast<TRamzDialogBase &>(change) : confirm;

    // Filled before show(), so that the empty field checked below proves that showing clears it
    // and not merely that a new dialog starts empty.
    dialog.RamzEdit2()->setText(u"left from before"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(dialog.RamzEdit2()->text().isEmpty()); // showing empties it
    QCOMPARE(dialog.RamzEdit2()->echoMode(), QLineEdit::Password);
    typeText(dialog.RamzEdit2(), typed);
    // click() runs the handler before it returns, so the result can be checked without waiting.
    dialog.findChild<QPushButton *>(u"BitBtn1"_s)->click();

    if (message.isEmpty()) {
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(TRamzDialogBase::Ok));
        QCOMPARE(dialog.typedText(), typed);
        return;
    }
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, u"خطا"_s);
    QCOMPARE(m_messenger.last().text, message);
    QVERIFY(dialog.isVisible());
    // After a refusal the field has the focus again, ready for another try, and the dialog is
    // still open.
    QCOMPARE(QApplication::focusWidget(), dialog.RamzEdit2());
    dialog.close();
}

void TestPasswordDialogs::cancelling_data()
{
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("warned");

    // Four ways out for two dialogs make eight rows. The previous-password dialog is silent in all
    // four; the repeat dialog is expected to warn for the button and Esc and to stay silent for
    // Ctrl+Q and the close box.
    for (const QString &way : {u"button"_s, u"Esc"_s, u"Ctrl+Q"_s, u"close box"_s}) {
        QTest::addRow("previous, %s", qPrintable(way)) << false << way << false;
        QTest::addRow("repeat, %s", qPrintable(way))
            << true << way << (way == u"button"_s || way == u"Esc"_s);
    }
}

void TestPasswordDialogs::cancelling()
{
    QFETCH(bool, repeat);
    QFETCH(QString, way);
    QFETCH(bool, warned);

    TFmConfirmRamz confirm(m_messenger);
    TFmChangeRamz change(m_messenger);
    TRamzDialogBase &dialog = repeat ? static_cast<TRamzDialogBase &>(change) : confirm;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Text is typed first, so that each way out has to end in Cancelled even with something in the
    // field.
    typeText(dialog.RamzEdit2(), u"abc"_s);
    if (way == u"button"_s)
        dialog.findChild<QPushButton *>(u"BitBtn15"_s)->click();
    else if (way == u"Esc"_s)
        QTest::keyClick(dialog.RamzEdit2(), Qt::Key_Escape);
    else if (way == u"Ctrl+Q"_s)
        QTest::keyClick(dialog.RamzEdit2(), Qt::Key_Q, Qt::ControlModifier);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(TRamzDialogBase::Cancelled));
    if (warned) {
        QCOMPARE(m_messenger.count(), 1);
        QCOMPARE(m_messenger.last().caption, u"هشدار"_s);
        // The message for giving up differs from the one for a wrong repeat: it adds that the
        // password stays unchanged.
        QCOMPARE(m_messenger.last().text, kUnchanged);
    } else {
        QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    }
}

QTEST_MAIN(TestPasswordDialogs)
#include "tst_passworddialogs.moc"
