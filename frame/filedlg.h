// The open and save dialogs as the programs' windows ask them.
#pragma once
#include <windows.h>

// The full name of the file the user chose, into szFile (cchFile bytes,
// which may hold a name to start with): the filter and the title given,
// dwFlags as the dialogs take them, starting in pszInitialDir unless it is
// null. FALSE when the user cancelled.
BOOL AskFileName(HWND hwndOwner, BOOL bSave, LPCSTR pszFilter, LPCSTR pszTitle, DWORD dwFlags, LPCSTR pszInitialDir,
                 char* szFile, DWORD cchFile);
