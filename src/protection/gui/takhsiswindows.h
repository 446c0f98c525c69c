#pragma once

class Messenger;
class QWidget;
class TUserFm;
struct TakhsisPlace;

// The assignment windows as the protection window opens them: each is
// created on `owner`, shown modally where the protection window stands and
// freed when it closes. The caller re-reads its own lists afterwards.
void ShowTakhsisDoreh(QWidget *owner, Messenger &messenger, const TakhsisPlace &place); // F11
void ShowTakhsisMenu(QWidget *owner, Messenger &messenger, const TakhsisPlace &place);  // F8
void ShowTakhsisUser(QWidget *owner, Messenger &messenger, const TakhsisPlace &place);  // F10

// Where the protection window stands now.
TakhsisPlace PlaceOf(const TUserFm &window);
// Plugs the three windows into the protection window's buttons.
void RegisterAssignmentWindows();
