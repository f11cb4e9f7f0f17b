// The start-up of both programs.
#include "startup.h"

#include <cstdio>

#include <ctl3d.h>

#include "cwinsock.h"

namespace {

BOOL RegisterOne(HINSTANCE hInstance, const FRAMECLASS& fc, int cbWndExtra, int iBackground) {
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = fc.lpfnWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = cbWndExtra;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, fc.lpszIcon);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(iBackground + 1));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = fc.lpszClass;
    return RegisterClass(&wc) != 0;
}

}  // namespace

BOOL RegisterFrameClasses(HINSTANCE hInstance, const FRAMECLASS& frame, const FRAMECLASS* pChildren,
                          size_t cChildren) {
    if (!RegisterOne(hInstance, frame, 0, COLOR_APPWORKSPACE)) return FALSE;
    for (size_t i = 0; i < cChildren; i++)
        if (!RegisterOne(hInstance, pChildren[i], sizeof(void*), COLOR_WINDOW)) return FALSE;
    return TRUE;
}

HWND CreateFrameWindow(HINSTANCE hInstance, LPCSTR lpszClass, LPCSTR lpszTitle, HMENU hmenu) {
    HWND hwnd = CreateWindow(lpszClass, lpszTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, hmenu, hInstance, nullptr);
    if (!hwnd) return nullptr;
    Ctl3dRegister(hInstance);
    Ctl3dAutoSubclass(hInstance);
    return hwnd;
}

void LoadFrameMenus(HINSTANCE hInstance, const FRAMEMENU* pMenus, size_t cMenus) {
    for (size_t i = 0; i < cMenus; i++) {
        *pMenus[i].phmenuBar = LoadMenu(hInstance, pMenus[i].lpszName);
        *pMenus[i].phmenuWindow = GetSubMenu(*pMenus[i].phmenuBar, pMenus[i].iWindowPopup);
    }
}

void DestroyFrameMenus(const FRAMEMENU* pMenus, size_t cMenus) {
    for (size_t i = 0; i < cMenus; i++) {
        if (*pMenus[i].phmenuBar) DestroyMenu(*pMenus[i].phmenuBar);
        *pMenus[i].phmenuBar = nullptr;
        *pMenus[i].phmenuWindow = nullptr;
    }
}

BOOL ShowFrameAfterWinsock(BOOL (*pfnInitWinsock)(HINSTANCE, HINSTANCE), HINSTANCE hInstance,
                           HINSTANCE hPrevInstance, HWND hwndFrame, int nCmdShow) {
    SetCapture(hwndFrame);
    HCURSOR hcurOld = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    BOOL bWinsock = pfnInitWinsock(hInstance, hPrevInstance);
    SetCursor(hcurOld);
    ReleaseCapture();
    if (!bWinsock) return FALSE;
    ShowWindow(hwndFrame, nCmdShow);
    UpdateWindow(hwndFrame);
    return TRUE;
}

BOOL CheckWinsock(CWinsock& ws, HINSTANCE hInstance, HINSTANCE hPrevInstance, HWND hwndFrame) {
    if (ws.LastError() != 0) {
        ReportWSAError("Error: Can't startup Winsock.", ws.LastError(), nullptr, hInstance);
        return FALSE;
    }
    if (!WSCGetEventWindow() && !WSCCreateEventWindow(hInstance, hPrevInstance)) {
        MessageBox(hwndFrame, "Error: Could not create the Winsock message window.", "Winsock Error",
                   MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void ShowInitError(LPCSTR pszAppName, LPCSTR pszFullAppName) {
    char szText[96];
    std::snprintf(szText, sizeof szText, "ERROR: Cannot initialize %s.", pszFullAppName);
    MessageBox(nullptr, szText, pszAppName, MB_OK | MB_ICONSTOP);
}

void TranslateAndDispatchFrameMessage(MSG* pmsg, HWND hwndClient, HWND hwndFrame, HACCEL hAccel) {
    if (TranslateMDISysAccel(hwndClient, pmsg)) return;
    if (TranslateAccelerator(hwndFrame, hAccel, pmsg)) return;
    TranslateMessage(pmsg);
    DispatchMessage(pmsg);
}
