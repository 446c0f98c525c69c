#pragma once

class Messenger;
class QWidget;
struct TakhsisPlace;

// The assignment windows as the protection window opens them: each is
// created on `owner`, shown modally where the protection window stands and
// freed when it closes. The caller re-reads its own lists afterwards.
void ShowTakhsisDoreh(QWidget *owner, Messenger &messenger, const TakhsisPlace &place); // F11
void ShowTakhsisMenu(QWidget *owner, Messenger &messenger, const TakhsisPlace &place);  // F8
void ShowTakhsisUser(QWidget *owner, Messenger &messenger, const TakhsisPlace &place);  // F10
