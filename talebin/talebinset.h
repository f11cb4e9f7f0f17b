// The news program's settings table ("talebin.ini" and the Configure dialog).
#pragma once
#include "settable.h"

extern const SETTINGSTABLE g_stSettings;
