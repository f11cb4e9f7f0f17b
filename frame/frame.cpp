// The frame window of both programs.
#include "frame.h"

#include <windowsx.h>

#include <cstdio>

#include <ctl3d.h>

#include "cwinsock.h"
#include "mdiframe.h"
#include "wscassert.h"

CWinsock g_wsWinsock(0x0101, 0x0101);
BOOL g_bConfigured = FALSE;
HINSTANCE g_hInstance = nullptr;
HWND g_hFrame = nullptr;
HWND g_hClient = nullptr;
HMENU g_hFrameMenu = nullptr, g_hFrameWindowMenu = nullptr;
HACCEL g_hAccel = nullptr;

namespace {

const FRAMEAPP* sg_pApp = nullptr;

const FRAMEAPP& App() {
    ASSERT(sg_pApp != NULL);
    return *sg_pApp;
}

// ---- frame messages ----

BOOL OnCreate(HWND hwnd) {
    g_hClient = CreateMDIClientWindow(hwnd, g_hInstance, g_hFrameWindowMenu, IDM_WINDOW_FIRSTCHILD);
    if (!g_hClient) return FALSE;
    if (App().pfnOnCreate) App().pfnOnCreate(hwnd);
    g_bConfigured = ReadSettings(*App().pSettings, hwnd);
    return TRUE;
}

void OnFileClose(HWND) {
    if (HWND hwndChild = GetMDIActiveChild(g_hClient)) CloseMDIChild(g_hClient, hwndChild);
}

void OnFileExit(HWND hwnd) { SendMessage(hwnd, WM_CLOSE, 0, 0); }

void OnWindowCloseAll(HWND) { CloseAllMDIChildren(g_hClient); }

void OnHelpAbout(HWND hwnd) {
    char szCaption[64], szText[256];
    std::snprintf(szCaption, sizeof szCaption, "About %s", App().pszFullAppName);
    std::snprintf(szText, sizeof szText, "%s\n\n%s", App().pszFullAppName, App().pszAbout);
    MessageBox(hwnd, szText, szCaption, MB_OK);
}

// A command of the frame's own; any other goes to the active child.
void OnFrameCommand(HWND hwnd, UINT uCommand, WPARAM wParam, LPARAM lParam) {
    switch (uCommand) {
    case IDM_FILE_EXIT: OnFileExit(hwnd); break;
    case IDM_FILE_CLOSE: OnFileClose(hwnd); break;
    case IDM_CONFIGURE: OnConfigure(hwnd); break;
    case IDM_WINDOW_CASCADE: SendMessage(g_hClient, WM_MDICASCADE, 0, 0); break;
    case IDM_WINDOW_TILE: SendMessage(g_hClient, WM_MDITILE, 0, 0); break;
    case IDM_WINDOW_ARRANGE: SendMessage(g_hClient, WM_MDIICONARRANGE, 0, 0); break;
    case IDM_WINDOW_CLOSEALL: OnWindowCloseAll(hwnd); break;
    case IDM_HELP_ABOUT: OnHelpAbout(hwnd); break;
    default: {
        HWND hwndChild = GetMDIActiveChild(g_hClient);
        if (IsWindow(hwndChild)) SendMessage(hwndChild, WM_COMMAND, wParam, lParam);
        break;
    }
    }
}

// The program's commands first, then the frame's. The MDI frame then sees
// every command (the Window menu's list of children).
void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    UINT uCommand = GET_WM_COMMAND_ID(wParam, lParam);
    if (!App().pfnOnCommand || !App().pfnOnCommand(hwnd, uCommand)) OnFrameCommand(hwnd, uCommand, wParam, lParam);
    ForwardDefFrameProc(hwnd, WM_COMMAND, wParam, lParam);
}

// The frame closes once every child has agreed to close.
void OnClose(HWND hwnd) {
    SendMessage(hwnd, WM_COMMAND, IDM_WINDOW_CLOSEALL, 0);
    if (GetWindow(g_hClient, GW_CHILD) == nullptr) ForwardDefFrameProc(hwnd, WM_CLOSE, 0, 0);
}

// The system's end of the session: every child is asked as Close All asks
// it (an editor with ENDSESSION_CRITICAL in lParam saves its text without
// asking), and one that refuses keeps the session from ending.
BOOL OnQueryEndSession(LPARAM lParam) {
    BOOL bAgreed = TRUE;
    for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (!GetWindow(h, GW_OWNER) && !SendMessage(h, WM_QUERYENDSESSION, 0, lParam)) bAgreed = FALSE;
    return bAgreed;
}

}  // namespace

void SetFrameApp(const FRAMEAPP* pApp) { sg_pApp = pApp; }

BOOL OnConfigure(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "CONFIGURE", hwnd, CONFIGUREDLGPROC);
    if (iResult != 1) return FALSE;
    g_bConfigured = TRUE;
    WriteSettings(*App().pSettings, hwnd);
    return TRUE;
}

// ---- start-up ----

BOOL InitInstance(HINSTANCE hInstance) {
    g_hFrame = CreateFrameWindow(hInstance, App().pszFrameClass, App().pszFullAppName, g_hFrameMenu);
    return g_hFrame != nullptr;
}

BOOL InitWinsock(HINSTANCE hInstance, HINSTANCE hPrevInstance) {
    return CheckWinsock(g_wsWinsock, hInstance, hPrevInstance, g_hFrame);
}

void CleanupInstance(HINSTANCE hInstance) { Ctl3dUnregister(hInstance); }

void InitError(void) { ShowInitError(App().pszAppName, App().pszFullAppName); }

BOOL StartFrame(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
    if (!hPrevInstance && !App().pfnInitApp(hInstance)) {
        InitError();
        return FALSE;
    }
    LoadFrameMenus(hInstance, App().pMenus, App().cMenus);
    g_hAccel = LoadAccelerators(hInstance, App().pszAppName);
    if (!InitInstance(hInstance)) {
        InitError();
        return FALSE;
    }
    return ShowFrameAfterWinsock(InitWinsock, hInstance, hPrevInstance, g_hFrame, nCmdShow);
}

void TranslateAndDispatch(MSG* pmsg) { TranslateAndDispatchFrameMessage(pmsg, g_hClient, g_hFrame, g_hAccel); }

void EndFrame(HINSTANCE hInstance) {
    DestroyFrameMenus(App().pMenus, App().cMenus);
    CleanupInstance(hInstance);
}

// ---- the frame ----

LRESULT CALLBACK FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY:
        FreeSettings(*App().pSettings);
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession(lParam);
    case WM_ENDSESSION:
        // The session ends: what the children agreed to is done, and the
        // program ends with it.
        if (wParam) DestroyWindow(hwnd);
        return 0;
    case WM_COMMAND: OnCommand(hwnd, wParam, lParam); return 0;
    case WM_TIMER:
        if (App().pfnOnTimer) App().pfnOnTimer(hwnd, wParam);
        return 0;
    default: return ForwardDefFrameProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ForwardDefFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hwnd, g_hClient, msg, wParam, lParam);
}

INT_PTR CALLBACK CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SettingsDlgProc(*App().pSettings, hDlg, msg, wParam, lParam);
}

void FollowMenuRule(HWND hwnd, WPARAM wParam, LPARAM lParam, HMENU hmenuBar, HMENU hmenuWindow) {
    if (GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam))
        SetMDIFrameMenu(g_hClient, g_hFrame, hmenuBar, hmenuWindow);
    else
        SetMDIFrameMenu(g_hClient, g_hFrame, g_hFrameMenu, g_hFrameWindowMenu);
}
