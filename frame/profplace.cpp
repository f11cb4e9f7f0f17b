// The profile file's place.
#include "profplace.h"

#if defined(_WIN32)
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#endif

BOOL PlaceProfileFile(char* pszFile, size_t cchFile, LPCSTR pszFolder) {
#if defined(_WIN32)
    if (std::strpbrk(pszFile, "\\/:")) return TRUE;  // placed already (a frame started again)
    char szAppData[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szAppData)))
        return FALSE;
    char szFolder[MAX_PATH];
    int n = std::snprintf(szFolder, sizeof szFolder, "%s\\%s", szAppData, pszFolder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof szFolder) return FALSE;
    if (!CreateDirectoryA(szFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
    char szPath[MAX_PATH];
    n = std::snprintf(szPath, sizeof szPath, "%s\\%s", szFolder, pszFile);
    if (n < 0 || static_cast<size_t>(n) >= sizeof szPath || static_cast<size_t>(n) >= cchFile) return FALSE;
    std::memcpy(pszFile, szPath, static_cast<size_t>(n) + 1);
    return TRUE;
#else
    (void)pszFile;
    (void)cchFile;
    (void)pszFolder;
    return TRUE;
#endif
}
