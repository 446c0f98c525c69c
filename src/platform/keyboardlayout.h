#pragma once

#include <QString>
#include <optional>

// The keyboard layout chosen at start by the Windows version. Linux has no
// such version record, so nothing is changed there; the table stays as a
// function of a record.
struct WindowsVersionRecord
{
    enum class Platform { Win32s, Windows, NT }; // Windows: the 95/98/Me line
    Platform platform = Platform::NT;
    int major = 0;
    int minor = 0;
    QString servicePack; // the service-pack text (CSD version)
};

// 0 to 10; 0 for no record or a version the table does not list.
quint8 OsVersionCode(const std::optional<WindowsVersionRecord> &record);
// The record of the running system: none on this platform.
std::optional<WindowsVersionRecord> CurrentWindowsVersion();
inline quint8 OsVersionCode() { return OsVersionCode(CurrentWindowsVersion()); }

enum class KeyboardAction {
    Nothing,
    LoadPersian,       // load and activate "00000429"
    LoadUs,            // load and activate "00000409"
    BidiPersianOnly,   // only the application's bidirectional keyboard "00000429"
};
KeyboardAction KeyboardActionFor(quint8 osVersionCode);

// Applies the action for the running system (nothing on Linux).
void SelectKeyboardLayout();
