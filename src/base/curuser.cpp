/*
 * Holds the program-wide login record and open tool number; tool 0 has no rights.
 */
#include "base/curuser.h"

TCurUser CurUser;
int CurMenu = 0;
