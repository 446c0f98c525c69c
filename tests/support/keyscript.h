#pragma once

#include <QString>

class QWidget;

// For widget tests: types a key script into whatever widget has the focus,
// so the focus moves of the control under test are followed. Plain
// characters are typed as they are (Persian digits included); tokens in
// angle brackets press keys: <tab> <bs> <del> <esc> <home> <end> <left>
// <right> <selectall> <paste> <cut>.
void TypeKeys(const QString &script);
// Types into one widget, focus moves or not.
void TypeKeysInto(QWidget *widget, const QString &script);
