// The window system interface of the platform layer: the subset of the
// classic Windows API that the programs use.
#pragma once
#include "win/wintypes.h"
#include "win/winmsg.h"
#include "win/winuser.h"
#include "win/winbase.h"
#include "win/textfile.h"
#include "win/credstore.h"
#include "win/folders.h"
#include "win/notify.h"
