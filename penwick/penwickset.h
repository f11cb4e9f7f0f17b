// The mail program's settings table ("penwick.ini" and the Configure dialog).
#pragma once
#include "settable.h"

// The credential-store entry that holds the POP password.
extern const char g_szPasswordService[];
extern const char g_szPasswordAccount[];

extern const SETTINGSTABLE g_stSettings;
