// The shell's one call the programs make: opening a document or an address
// (a mailto: link) with the program the user's desktop chooses for it.
#pragma once
#include "windows.h"

// "open" (or null) only; lpParameters and lpDirectory are ignored for an
// address. Returns a value above 32 when the desktop took it, else an
// error number of 32 or below (SE_ERR_NOASSOC when nothing can open it).
HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       INT nShowCmd);
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
