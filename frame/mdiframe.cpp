// The MDI frame helpers of both programs.
#include "mdiframe.h"

#include <cstdio>

#include <windowsx.h>

WPARAM HwndParam(HWND hwnd) { return static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)); }

// The 16-bit answer holds the window in its low word and whether it is
// maximised in its high word; the 32-bit one is the window.
HWND GetMDIActiveChild(HWND hwndClient) {
    LRESULT lr = SendMessage(hwndClient, WM_MDIGETACTIVE, 0, 0);
#if defined(WIN16)
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(LOWORD(lr)));
#else
    return reinterpret_cast<HWND>(lr);
#endif
}

void SetMDIFrameMenu(HWND hwndClient, HWND hwndFrame, HMENU hmenuBar, HMENU hmenuWindow) {
    SendMessage(hwndClient, WM_MDISETMENU, GET_WM_MDISETMENU_MPS(hmenuBar, hmenuWindow));
    DrawMenuBar(hwndFrame);
}

BOOL CloseMDIChild(HWND hwndClient, HWND hwndChild) {
    if (!SendMessage(hwndChild, WM_QUERYENDSESSION, 0, 0)) return FALSE;
    SendMessage(hwndClient, WM_MDIDESTROY, HwndParam(hwndChild), 0);
    return TRUE;
}

BOOL CALLBACK CloseEnumProc(HWND hwnd, LPARAM lParam) {
    HWND hwndClient = reinterpret_cast<HWND>(lParam);
    // The enumeration visits every descendant; only the MDI children are
    // asked, and the title window of an iconised child has an owner.
    if (GetParent(hwnd) != hwndClient) return TRUE;
    if (GetWindow(hwnd, GW_OWNER)) return TRUE;
    SendMessage(hwndClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    CloseMDIChild(hwndClient, hwnd);
    return TRUE;
}

void CloseAllMDIChildren(HWND hwndClient) {
    EnumChildWindows(hwndClient, CloseEnumProc, reinterpret_cast<LPARAM>(hwndClient));
}

HWND CreateMDIClientWindow(HWND hwndFrame, HINSTANCE hInstance, HMENU hmenuWindow, UINT idFirstChild) {
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = hmenuWindow;
    ccs.idFirstChild = idFirstChild;
    return CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, hwndFrame,
                        reinterpret_cast<HMENU>(1), hInstance, &ccs);
}

HWND CreateMDIChild(HWND hwndClient, HINSTANCE hInstance, LPCSTR lpszClass, LPCSTR lpszTitle, LPARAM lParam) {
    MDICREATESTRUCT mcs;
    mcs.szClass = lpszClass;
    mcs.szTitle = lpszTitle;
    mcs.hOwner = hInstance;
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    mcs.style = 0;
    mcs.lParam = lParam;
    LRESULT lr = SendMessage(hwndClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(lr));
}

UINT KeyToItemKey(WPARAM wParam) {
#if defined(WIN16)
    return wParam;
#else
    return LOWORD(wParam);
#endif
}

BOOL AgreeToClose(HWND hwndClient, HWND hwndChild, BOOL bBusy, LPCSTR pszBusy) {
    if (!bBusy) return TRUE;
    SendMessage(hwndClient, WM_MDIRESTORE, HwndParam(hwndChild), 0);
    char szText[128];
    std::snprintf(szText, sizeof szText, "%s  Close anyway?", pszBusy);
    return MessageBox(hwndChild, szText, "Close Anyway?", MB_YESNO | MB_ICONQUESTION) == IDYES;
}
