#pragma once

#include <functional>

class QAction;
class QComboBox;
class QDialog;
class QObject;
class QToolButton;
class TakhsisList;

// The actions and buttons every assignment window has: F11 and F5 insert,
// a delete, an exit that closes the window, an optional Esc of its own, and
// the moves to the prior and next row. Each button shows its action.
struct TakhsisActions
{
    QAction *insert;
    QAction *remove;
    QAction *exit;
    QAction *escape; // null where the exit takes Esc
    QAction *prior;
    QAction *next;
    QToolButton *insertButton;
    QToolButton *removeButton;
    QToolButton *exitButton;
};
// What the window's actions do; the exit always closes it.
struct TakhsisCommands
{
    std::function<void()> insert;
    std::function<void()> remove;
    std::function<void()> escape;
    std::function<void()> prior;
    std::function<void()> next;
};
void WireTakhsisActions(QDialog *window, const TakhsisActions &actions, const TakhsisCommands &commands);

// The insert and cancel buttons of an assignment dialog: the insert
// confirms, the cancel rejects. The insert's tip is its text as it stands.
void WireToolButtons(QDialog *dialog, QToolButton *insert, QToolButton *cancel, const std::function<void()> &confirm);

// A combo box of the systems in `systems` (Sys02 shown, Sys01 the data):
// refilled when the list is read, it follows the list's current row and
// moves the list to the system chosen.
void BindSystemCombo(QComboBox *combo, TakhsisList &systems, QObject *context);

// The window's bindings and models hold on to the manager's lists: its
// destructor drops them first.
void DropListViews(QObject *window);
