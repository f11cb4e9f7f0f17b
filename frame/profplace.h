// Where a program's profile file lives.
#pragma once
#include <windows.h>

#include <cstddef>

// Turns the profile file's bare name in pszFile (cchFile bytes) into the
// name the profile calls are to be given. On Windows a bare name would land
// in the Windows folder, so the file goes into pszFolder in the user's
// application-data folder, which is made when it is missing; the layer
// keeps a bare name in the user's settings directory itself. A name placed
// already stays. FALSE, with the bare name left, when no such folder can be
// had.
BOOL PlaceProfileFile(char* pszFile, size_t cchFile, LPCSTR pszFolder);
