// The open and save dialogs.
#include "filedlg.h"

#include <commdlg.h>

#include <cstring>

BOOL AskFileName(HWND hwndOwner, BOOL bSave, LPCSTR pszFilter, LPCSTR pszTitle, DWORD dwFlags, LPCSTR pszInitialDir,
                 char* szFile, DWORD cchFile) {
    char szFileTitle[255] = "";
    OPENFILENAME ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwndOwner;
    ofn.lpstrFilter = pszFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = cchFile;
    ofn.lpstrFileTitle = szFileTitle;
    ofn.nMaxFileTitle = sizeof szFileTitle;
    ofn.lpstrInitialDir = pszInitialDir;
    ofn.lpstrTitle = pszTitle;
    ofn.Flags = dwFlags;
    return bSave ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
}
