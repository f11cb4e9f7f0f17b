// The POP password asked for when none is known.
#pragma once
#include <windows.h>

// Without a protected store the password lives for one session only; the
// first retrieval of the next session asks for it (the POP server and
// mailbox being set) instead of failing without it.
BOOL POPPasswordNeeded();
// Asks for the password in the "POP Password" dialog owned by hwndOwner;
// TRUE when the user gave one, which is then the session's password (and
// offered to the protected store, should one answer now).
BOOL AskPOPPassword(HWND hwndOwner);
