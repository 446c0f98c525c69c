/*
 * Maps a Windows version record to a code and the code to a keyboard action, as two separate
 * tables. On this platform the record is absent, so the code is 0 and the action is Nothing.
 */
#include "platform/keyboardlayout.h"

using Platform = WindowsVersionRecord::Platform;

quint8 OsVersionCode(const std::optional<WindowsVersionRecord> &record)
{
    if (!record)
        return 0;
    const auto &v = *record;
    if (v.platform == Platform::NT) {
        if (v.major < 5)
            return 1;
        if (v.major == 5 && v.minor == 0)
            return 2;
        if (v.major == 5 && v.minor == 1)
            return 3;
        if (v.major == 6 && v.minor == 0)
            return 4;
        if (v.major == 6 && v.minor == 1)
            return 5;
        if (v.major == 6 && v.minor == 2)
            return 6;
        // NT versions outside the list, such as 5.2 or 10.0, end here and so leave the keyboard
        // alone.
        return 0;
    }
    if (v.platform == Platform::Windows && v.major == 4) {
        if (v.minor == 0)
            return 7;
        // The second character decides: " A " gives 8, an empty text gives 9. The size is tested
        // first because at(1) needs two characters.
        if (v.minor == 10)
            return v.servicePack.size() >= 2 && v.servicePack.at(1) == u'A' ? 8 : 9;
        if (v.minor == 90)
            return 10;
    }
    return 0;
}

std::optional<WindowsVersionRecord> CurrentWindowsVersion()
{
    return std::nullopt;
}

KeyboardAction KeyboardActionFor(quint8 code)
{
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 10:
        return KeyboardAction::LoadPersian;
    case 6:
        return KeyboardAction::BidiPersianOnly;
    case 7: case 8: case 9:
        return KeyboardAction::LoadUs;
    default:
        return KeyboardAction::Nothing;
    }
}

void SelectKeyboardLayout()
{
    // Layouts belong to the desktop session on Linux; the program never
    // switches the user's keyboard. The code is 0 here, so this is Nothing.
    (void)KeyboardActionFor(OsVersionCode());
}
