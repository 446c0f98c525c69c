#pragma once

#include <functional>

class TUserFm;

// The assignment windows that the protection window opens by its buttons.
// Each is plugged in where it is built; a button without a window does
// nothing. The protection window posts its pending rows before it calls an
// opener and reloads its rights or periods after it returns; the opener
// creates the window, reads what it needs from the protection window
// (currentSystem(), admissionSystem(), admissionUser(), currentMenuItem(),
// currentPeriod(), currentPageIndex() as the window's Tag, messenger()),
// shows it modally and frees it.
enum class AssignmentWindow {
    Doreh, // TFmTakhsisDoreh, F11 "مديريت دوره ها"
    Menu,  // TFmTakhsisMenu, F8 "مديريت منوها"
    User,  // TFmTakhsisUser, F10 BitBtn2
};

using AssignmentOpener = std::function<void(TUserFm &owner)>;

void SetAssignmentOpener(AssignmentWindow window, AssignmentOpener opener);
AssignmentOpener AssignmentOpenerFor(AssignmentWindow window);
