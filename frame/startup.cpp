// The start-up checks of both programs.
#include "startup.h"

#include <cstdio>

#include "cwinsock.h"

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

BOOL CheckWinsockAndShowFrame(BOOL (*pfnInitWinsock)(HINSTANCE, HINSTANCE), HINSTANCE hInstance,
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

void TranslateAndDispatchFrameMessage(MSG* pmsg, HWND hwndClient, HWND hwndFrame, HACCEL hAccel) {
    if (TranslateMDISysAccel(hwndClient, pmsg)) return;
    if (TranslateAccelerator(hwndFrame, hAccel, pmsg)) return;
    TranslateMessage(pmsg);
    DispatchMessage(pmsg);
}
