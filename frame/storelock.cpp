// The lock on a program's data folder.
#include "storelock.h"

#include <cstdio>
#include <cstring>

#include "failreason.h"

namespace {

// The two change together: sg_szHeld names the lock file while sg_hLock is open and is empty
// otherwise.
HANDLE sg_hLock = INVALID_HANDLE_VALUE;
char sg_szHeld[MAX_PATH];

}  // namespace

BOOL HoldDataFolder(LPCSTR lpszLockName, LPCSTR lpszInUse, LPCSTR lpszNoLock, LPCSTR lpszCaption) {
    char szFolder[MAX_PATH], szLock[MAX_PATH];
    DWORD dwLen = GetCurrentDirectory(sizeof szFolder, szFolder);
    // A result as large as the buffer means the path did not fit. With no usable path the program
    // starts without a lock.
    if (dwLen == 0 || dwLen >= sizeof szFolder) return TRUE;
    int n = std::snprintf(szLock, sizeof szLock, "%s/%s", szFolder, lpszLockName);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof szLock) return TRUE;
    // The lock is already ours; opening it again would fail with a sharing violation against our
    // own handle.
    if (sg_hLock != INVALID_HANDLE_VALUE && std::strcmp(sg_szHeld, szLock) == 0) return TRUE;
    ReleaseDataFolder();
    // The share mode 0 is the lock, not the file's existence, so OPEN_ALWAYS accepts a file left
    // from an earlier run.
    HANDLE h = CreateFile(szLock, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, before another call can replace it.
        DWORD dwError = GetLastError();
        char szText[MAX_PATH + 512];
        int iLen = std::snprintf(szText, sizeof szText,
                                 dwError == ERROR_SHARING_VIOLATION ? lpszInUse : lpszNoLock, szFolder);
        if (dwError == ERROR_SHARING_VIOLATION) {
            MessageBox(nullptr, szText, lpszCaption, MB_OK | MB_ICONSTOP);
            return FALSE;
        }
        // The reason is added only if CR LF and a terminator still fit, and starts right behind
        // them, at iLen + 2.
        if (iLen > 0 && static_cast<size_t>(iLen) + 2 < sizeof szText) {
            std::strcat(szText, "\r\n");
            DiskFailureReason(dwError, szText + iLen + 2, static_cast<int>(sizeof szText) - iLen - 2);
        }
        MessageBox(nullptr, szText, lpszCaption, MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    sg_hLock = h;
    std::snprintf(sg_szHeld, sizeof sg_szHeld, "%s", szLock);
    return TRUE;
}

void ReleaseDataFolder(void) {
    if (sg_hLock == INVALID_HANDLE_VALUE) return;
    CloseHandle(sg_hLock);
    sg_hLock = INVALID_HANDLE_VALUE;
    sg_szHeld[0] = '\0';
}
