// The news program's settings table ("talebin.ini" and the Configure dialog).
#pragma once
#include "cnntp.h"
#include "settable.h"

extern const SETTINGSTABLE g_stSettings;

// Hands the configured security and sign-in to a client before Connect.
void ApplyNewsSettings(CNNTP* pnntp);
