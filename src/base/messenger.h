#pragma once

#include <QString>

// Every message and question of the program goes through one Messenger, so
// logic classes never open a box themselves and tests can answer in advance.
namespace Msg {
enum Kind : quint8 { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
enum Answer { Yes = 6, No = 7 };
} // namespace Msg

class Messenger
{
public:
    virtual ~Messenger() = default;

    // ShowMsg: the program-wide message box.
    virtual void showMsg(const QString &caption, const QString &text, int kind) = 0;
    // ShowZoltaMsg: the second box, used by the configuration-file readers.
    virtual void showZoltaMsg(const QString &caption, const QString &text, int kind) = 0;
    // AskYesNo: 6 for yes, 7 for no.
    virtual int askYesNo(const QString &caption, const QString &question) = 0;
};
