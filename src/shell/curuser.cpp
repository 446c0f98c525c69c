/*
 * Defines two program-wide globals; the users window sets CurMenu to 1.
 */
#include "curuser.h"

TCurUser CurUser;
int CurMenu = 0;
