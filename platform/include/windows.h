// The window system interface of the platform layer: the subset of the
// classic Windows API that the programs use.
#pragma once
#include "win/wintypes.h"
#include "win/winmsg.h"
#include "win/winuser.h"
#include "win/winbase.h"
