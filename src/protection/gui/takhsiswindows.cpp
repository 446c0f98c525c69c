#include "protection/gui/takhsiswindows.h"

#include "protection/gui/fmtakhsisdoreh.h"
#include "protection/gui/fmtakhsismenu.h"
#include "protection/gui/fmtakhsisuser.h"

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
