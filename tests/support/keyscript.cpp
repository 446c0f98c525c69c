/*
 * Turns a script into key events, one character or bracketed token at a time. typeScript() picks
 * the target widget, then passes tokens to pressToken() and other characters to typeChar(); the
 * two public functions differ only in whether the target is fixed or looked up. A failed check
 * marks the running test as failed and leaves only the function it stands in.
 */
#include "keyscript.h"

#include <QApplication>
#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void pressToken(QWidget *target, const QString &token)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {u"tab"_s, {Qt::Key_Tab, Qt::NoModifier}},
        {u"bs"_s, {Qt::Key_Backspace, Qt::NoModifier}},
        {u"del"_s, {Qt::Key_Delete, Qt::NoModifier}},
        {u"esc"_s, {Qt::Key_Escape, Qt::NoModifier}},
        {u"home"_s, {Qt::Key_Home, Qt::NoModifier}},
        {u"end"_s, {Qt::Key_End, Qt::NoModifier}},
        {u"left"_s, {Qt::Key_Left, Qt::NoModifier}},
        {u"right"_s, {Qt::Key_Right, Qt::NoModifier}},
        {u"selectall"_s, {Qt::Key_A, Qt::ControlModifier}},
        {u"paste"_s, {Qt::Key_V, Qt::ControlModifier}},
        {u"cut"_s, {Qt::Key_X, Qt::ControlModifier}},
    };
    // A token missing from the table comes back as Key_unknown, which the check below reports by
    // name.
    const auto key = keys.value(token, {Qt::Key_unknown, Qt::NoModifier});
    QVERIFY2(key.first != Qt::Key_unknown, qPrintable(u"unknown key token "_s + token));
    QTest::keyClick(target, key.first, key.second);
}

void typeChar(QWidget *target, QChar c)
{
    if (c.unicode() < 0x80) {
        QTest::keyClick(target, c.toLatin1());
        return;
    }
    // What a Persian keyboard sends: the character as the key and its text.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
}

void typeScript(QWidget *fixed, const QString &script)
{
    for (qsizetype i = 0; i < script.size(); ++i) {
        // Looked up again for each key, because the one before may have moved the focus.
        QWidget *target = fixed ? fixed : QApplication::focusWidget();
        QVERIFY2(target, "no widget has the focus");
        if (script.at(i) == u'<') {
            // In "ab<tab>c" the bracket is at 2 and its end at 6; "tab" is pressed and the loop
            // goes on at 7.
            const qsizetype end = script.indexOf(u'>', i);
            QVERIFY(end > i);
            pressToken(target, script.mid(i + 1, end - i - 1));
            i = end;
        } else {
            typeChar(target, script.at(i));
        }
        // A failed check in pressToken() returns only from there, so the script is stopped here.
        if (QTest::currentTestFailed())
            return;
        // Focus moves that a control posts happen before the next key.
        QCoreApplication::processEvents();
    }
}

} // namespace

void TypeKeys(const QString &script)
{
    typeScript(nullptr, script);
}

void TypeKeysInto(QWidget *widget, const QString &script)
{
    typeScript(widget, script);
}
