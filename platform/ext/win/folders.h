// The user's folders, as the desktop names them: an extension of the
// layer's own, beside the Windows-style interface.
#pragma once
#include <windows.h>

// The folder where the user keeps what is downloaded (the desktop's
// download folder; the home folder where none is named or it is not
// there), without a final separator. Returns its length, or 0 when the
// buffer of cchPath characters is too small or no folder is known.
DWORD GetDownloadFolder(LPSTR lpszPath, DWORD cchPath);
