// One program per data folder. A program holds a lock file in its folder,
// opened without sharing, for as long as it runs; a second copy on the same
// folder is told and does not start. The lock goes with the program's
// process, however it ends, so a program that died never stands in the way.
#pragma once
#include <windows.h>

// Holds lpszLockName in the working folder. When another program holds it,
// says so in a box (lpszInUse with %s for the folder's path) and returns
// FALSE. A folder where no lock can be taken (it is read-only, the lock
// file cannot be opened, the file system has no locks) is no reason not to
// start, but the user is told (lpszNoLock, %s for the path, then the
// system's reason), since nothing then keeps a second program out. The
// folder held before, if another, is let go.
BOOL HoldDataFolder(LPCSTR lpszLockName, LPCSTR lpszInUse, LPCSTR lpszNoLock, LPCSTR lpszCaption);
// Lets the folder go, as the program ends.
void ReleaseDataFolder(void);
