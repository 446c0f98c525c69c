#pragma once

#include <QString>
#include <QStringList>

// Names typed by users (jobs, databases, paths) that end up in unit files,
// reports and error files, where a line break or another control character
// would start a line of its own or hide what follows.
namespace ControlText {

// True when text holds a control character (C0, DEL or C1).
bool contains(const QString &text);

// The text with each control character shown as an escape ("\n", "\r",
// "\t", else "\xHH" or "\u{HHHH}"); with keepLineBreaks a line break (and a
// tab) of a text of many lines stays as it is.
QString escaped(const QString &text, bool keepLineBreaks = false);

// A text of many lines that quotes names: each name shown escaped wherever
// it stands, the text's own line breaks kept.
QString escapedQuoting(const QString &text, const QStringList &names);

} // namespace ControlText
