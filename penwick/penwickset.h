// The mail program's settings table ("penwick.ini" and the Configure dialog).
#pragma once
#include "cpop3.h"
#include "csmtp.h"
#include "settable.h"

// The credential-store entry that holds the POP password.
extern const char g_szPasswordService[];
extern const char g_szPasswordAccount[];

extern const SETTINGSTABLE g_stSettings;

// Hand the configured security (and for SMTP the sign-in) to a client
// before it starts.
void ApplyPOPSettings(CPOP3* ppop3);
void ApplySMTPSettings(CSMTP* psmtp);
