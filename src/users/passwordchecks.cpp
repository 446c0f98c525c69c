/*
 * Holds the comparisons and messages behind the password dialogs, kept free of widgets; each check
 * speaks only on failure.
 */
#include "users/passwordchecks.h"

#include "base/configfiles.h"
#include "base/messenger.h"

using namespace Qt::StringLiterals;

// The typed text goes through PasswordCode, because a digest is stored and not the password
// itself.
bool CheckPreviousPassword(Messenger &messenger, const QString &typed, qint32 storedDigest)
{
    if (PasswordCode(typed) == storedDigest)
        return true;
    messenger.showMsg(u"خطا"_s, u"رمز ورود اشتباه است."_s, Msg::Information);
    return false;
}

bool CheckRepeatedPassword(Messenger &messenger, const QString &typed, const QString &newPassword)
{
    // Nothing is trimmed or case-folded: "abc " does not repeat "abc".
    if (typed == newPassword)
        return true;
    messenger.showMsg(u"خطا"_s, u"تكرار كلمه رمز صحيح نمي باشد."_s, Msg::Information);
    return false;
}

void WarnPasswordUnchanged(Messenger &messenger)
{
    messenger.showMsg(u"هشدار"_s, u"تكرار كلمه رمز صحيح نمي باشد، لذا رمز ورود تغيير نمي كند."_s, Msg::Error);
}
