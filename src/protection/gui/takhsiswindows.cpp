/*
 * Opens the three assignment windows and connects them to the protection window through registered
 * openers. Each opener takes a snapshot of where that window stands and passes it to a modal
 * window that lives on the stack until exec returns. Registration must run before an opener is
 * asked for.
 */
#include "protection/gui/takhsiswindows.h"

#include "protection/gui/assignmentwindows.h"
#include "protection/gui/fmtakhsisdoreh.h"
#include "protection/gui/fmtakhsismenu.h"
#include "protection/gui/fmtakhsisuser.h"
#include "protection/gui/userfm.h"
#include "protection/takhsisplace.h"

void ShowTakhsisDoreh(QWidget *owner, Messenger &messenger, const TakhsisPlace &place)
{
    TFmTakhsisDoreh window(messenger, place, owner);
    window.exec();
}

void ShowTakhsisMenu(QWidget *owner, Messenger &messenger, const TakhsisPlace &place)
{
    TFmTakhsisMenu window(messenger, place, owner);
    window.exec();
}

void ShowTakhsisUser(QWidget *owner, Messenger &messenger, const TakhsisPlace &place)
{
    TFmTakhsisUser window(messenger, place, owner);
    window.exec();
}

TakhsisPlace PlaceOf(const TUserFm &window)
{
    // Values are copied, so later moves in the protection window do not alter the place. Codes the
    // window cannot supply arrive as 0.
    TakhsisPlace place;
    place.system = window.currentSystem();
    place.admissionSystem = window.admissionSystem();
    place.user = window.admissionUser();
    place.menuItem = window.currentMenuItem();
    place.period = window.currentPeriod();
    place.tab = window.currentPageIndex();
    return place;
}

void RegisterAssignmentWindows()
{
    // The openers capture nothing: messenger and place are read from the owner at each opening.
    SetAssignmentOpener(AssignmentWindow::Doreh,
                        [](TUserFm &owner) { ShowTakhsisDoreh(&owner, owner.messenger(), PlaceOf(owner)); });
    SetAssignmentOpener(AssignmentWindow::Menu,
                        [](TUserFm &owner) { ShowTakhsisMenu(&owner, owner.messenger(), PlaceOf(owner)); });
    SetAssignmentOpener(AssignmentWindow::User,
                        [](TUserFm &owner) { ShowTakhsisUser(&owner, owner.messenger(), PlaceOf(owner)); });
}
