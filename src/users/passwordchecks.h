#pragma once

#include <QString>

class Messenger;

// The OK buttons of the two password dialogs of the user editor.

// The previous-password dialog: true when the typed password's digest is the
// stored one (as the login checks it); otherwise its message.
bool CheckPreviousPassword(Messenger &messenger, const QString &typed, qint32 storedDigest);

// The repeat dialog: true when the typed text is the new password exactly;
// otherwise its message.
bool CheckRepeatedPassword(Messenger &messenger, const QString &typed, const QString &newPassword);

// The repeat dialog cancelled by its button or Esc: the password stays.
void WarnPasswordUnchanged(Messenger &messenger);
