// Desktop notifications on Windows: a balloon from the program's icon in
// the notification area, which goes when the program ends.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include <win/notify.h>

namespace {

NOTIFYICONDATAA sg_nid;
BOOL sg_bAdded = FALSE;

void RemoveIcon() {
    if (sg_bAdded) Shell_NotifyIconA(NIM_DELETE, &sg_nid);
    sg_bAdded = FALSE;
}

void Copy(char* pszTo, size_t cchTo, LPCSTR pszFrom) {
    std::strncpy(pszTo, pszFrom ? pszFrom : "", cchTo - 1);
    pszTo[cchTo - 1] = '\0';
}

}  // namespace

BOOL ShowDesktopNotification(LPCSTR lpszAppName, LPCSTR lpszSummary, LPCSTR lpszBody) {
    if (!sg_bAdded) {
        // A window of its own receives the icon's messages; the icon is the
        // program's first.
        HWND hwnd = CreateWindowExA(0, "STATIC", lpszAppName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        if (!hwnd) return FALSE;
        char szExe[MAX_PATH];
        GetModuleFileNameA(nullptr, szExe, sizeof szExe);
        std::memset(&sg_nid, 0, sizeof sg_nid);
        sg_nid.cbSize = sizeof sg_nid;
        sg_nid.hWnd = hwnd;
        sg_nid.uID = 1;
        sg_nid.uFlags = NIF_ICON | NIF_TIP;
        sg_nid.hIcon = ExtractIconA(GetModuleHandleA(nullptr), szExe, 0);
        Copy(sg_nid.szTip, sizeof sg_nid.szTip, lpszAppName);
        if (!Shell_NotifyIconA(NIM_ADD, &sg_nid)) return FALSE;
        sg_bAdded = TRUE;
        std::atexit(RemoveIcon);
    }
    sg_nid.uFlags = NIF_INFO;
    sg_nid.dwInfoFlags = NIIF_INFO;
    Copy(sg_nid.szInfoTitle, sizeof sg_nid.szInfoTitle, lpszSummary);
    Copy(sg_nid.szInfo, sizeof sg_nid.szInfo, lpszBody);
    return Shell_NotifyIconA(NIM_MODIFY, &sg_nid);
}
