// The mail program: WinMain and start-up, the MDI frame and its commands,
// the settings in "penwick.ini" and the Configure dialog.
#include "penwick.h"

#include <windowsx.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include <ctl3d.h>

#include "cwinsock.h"
#include "mailbox.h"
#include "mailcheck.h"
#include "mailedit.h"
#include "mailto.h"
#include "mailview.h"
#include "penwickg.h"
#include "penwickset.h"
#include "profplace.h"
#include "startup.h"
#include "tracer.h"
#include "utility.h"

namespace {

int iNewIndex = 1;

// ---- frame messages ----

BOOL OnCreate(HWND hwnd) {
    g_hClient = CreateMDIClientWindow(hwnd, g_hInstance, g_hFrameWindowMenu, IDM_WINDOW_FIRSTCHILD);
    if (!g_hClient) return FALSE;

    g_ushSMTPDefaultPort = 25;
    g_ushPOPDefaultPort = 110;
    g_bConfigured = ReadSettings(g_stSettings, hwnd);
    return TRUE;
}

void CreateChild(LPCSTR lpszClass, LPCSTR lpszTitle) { CreateMDIChild(g_hClient, g_hInstance, lpszClass, lpszTitle, 0); }

void OnFileNewMessage(HWND hwnd) { NewMessageEditor(nullptr, nullptr, nullptr, nullptr); }

char* CopyOrNull(LPCSTR lpsz) { return lpsz ? DuplicateString(lpsz) : nullptr; }

void OnFileOpenMailbox(HWND hwnd) { CreateChild(g_szMailboxClass, "Mailbox"); }

void OnFileClose(HWND hwnd) {
    if (HWND hwndChild = GetMDIActiveChild(g_hClient)) CloseMDIChild(g_hClient, hwndChild);
}

void OnFileExit(HWND hwnd) { SendMessage(hwnd, WM_CLOSE, 0, 0); }

void OnMailConfigure(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "CONFIGURE", hwnd, CONFIGUREDLGPROC);
    if (iResult != 1) return;
    g_bConfigured = TRUE;
    WriteSettings(g_stSettings, hwnd);
    MailCheckSettingsChanged();
}

void OnWindowCloseAll(HWND hwnd) { CloseAllMDIChildren(g_hClient); }

void OnHelpAbout(HWND hwnd) {
    char szCaption[64], szText[256];
    std::snprintf(szCaption, sizeof szCaption, "About %s", g_szFullAppName);
    std::snprintf(szText, sizeof szText,
                  "%s\n\nA mail program: POP3 retrieval, a local mailbox, MIME viewing and SMTP sending.\n"
                  "Written by the Penwick developers.",
                  g_szFullAppName);
    MessageBox(hwnd, szText, szCaption, MB_OK);
}

void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    switch (GET_WM_COMMAND_ID(wParam, lParam)) {
    case IDM_FILE_NEWMESSAGE: OnFileNewMessage(hwnd); break;
    case IDM_FILE_EXIT: OnFileExit(hwnd); break;
    case IDM_FILE_OPENMAILBOX: OnFileOpenMailbox(hwnd); break;
    case IDM_FILE_CLOSE: OnFileClose(hwnd); break;
    case IDM_MAIL_CONFIGURE: OnMailConfigure(hwnd); break;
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
    ForwardDefFrameProc(hwnd, WM_COMMAND, wParam, lParam);
}

void OnClose(HWND hwnd) {
    SendMessage(hwnd, WM_COMMAND, IDM_WINDOW_CLOSEALL, 0);
    if (GetWindow(g_hClient, GW_CHILD) == nullptr) ForwardDefFrameProc(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace

// ---- start-up ----

BOOL InitApp(HINSTANCE hInstance) {
    // A child window's class joins here as its window is written.
    static const FRAMECLASS kChildren[] = {
        {g_szMailboxClass, MAILBOXWNDPROC, "MAILBOXICON"},
        {g_szViewerClass, VIEWERWNDPROC, "VIEWERICON"},
        {g_szEditorClass, EDITORWNDPROC, "EDITORICON"},
    };
    return RegisterFrameClasses(hInstance, {g_szFrameClass, FRAMEWNDPROC, "APPICON"}, kChildren,
                                std::size(kChildren));
}

BOOL InitInstance(HINSTANCE hInstance) {
    g_hFrame = CreateFrameWindow(hInstance, g_szFrameClass, g_szFullAppName, g_hFrameMenu);
    return g_hFrame != nullptr;
}

BOOL InitWinsock(HINSTANCE hInstance, HINSTANCE hPrevInstance) {
    return CheckWinsock(g_wsWinsock, hInstance, hPrevInstance, g_hFrame);
}

void CleanupInstance(HINSTANCE hInstance) { Ctl3dUnregister(hInstance); }

void InitError(void) { ShowInitError(g_szAppName, g_szFullAppName); }

namespace {

// The four bars and where their "&Window" pop-ups stand.
const FRAMEMENU kMenus[] = {
    {"FRAMEMENU", 2, &g_hFrameMenu, &g_hFrameWindowMenu},
    {"MAILBOXMENU", 3, &g_hMailboxMenu, &g_hMailboxWindowMenu},
    {"VIEWERMENU", 3, &g_hViewerMenu, &g_hViewerWindowMenu},
    {"EDITORMENU", 3, &g_hEditorMenu, &g_hEditorWindowMenu},
};

// A full path under the working directory; FALSE when it would not fit,
// since a cut path would name some other file.
BOOL WorkingPath(LPCSTR lpszName, char* szPath, size_t cbPath) {
    char szDir[MAX_PATH];
    DWORD dwLen = GetCurrentDirectory(sizeof szDir, szDir);
    if (dwLen == 0 || dwLen >= sizeof szDir) return FALSE;
    int n = std::snprintf(szPath, cbPath, "%s/%s", szDir, lpszName);
    return n > 0 && static_cast<size_t>(n) < cbPath;
}

}  // namespace

BOOL StartPenwick(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
#if !defined(WIN16)
    TraceSettings().m_uFlags |= 0x3F;
#endif
    g_hInstance = hInstance;
    if (!WorkingPath("messages", g_szMessageDir, sizeof g_szMessageDir) ||
        !WorkingPath("mailbox.txt", g_szMailboxFile, sizeof g_szMailboxFile) ||
        !WorkingPath("uidl.txt", g_szSeenIdsFile, sizeof g_szSeenIdsFile) ||
        !PlaceProfileFile(g_szIniFile, sizeof g_szIniFile, "Penwick")) {
        InitError();
        return FALSE;
    }
    CreateDirectory(g_szMessageDir, nullptr);  // it may be there already

    const FRAMESTARTUP startup = {InitApp, InitInstance, InitWinsock, InitError,
                                  kMenus,  std::size(kMenus), g_szAppName, &g_hAccel, &g_hFrame};
    return StartFrame(startup, hInstance, hPrevInstance, nCmdShow);
}

void TranslateAndDispatch(MSG* pmsg) { TranslateAndDispatchFrameMessage(pmsg, g_hClient, g_hFrame, g_hAccel); }

void EndPenwick(HINSTANCE hInstance) {
    DestroyFrameMenus(kMenus, std::size(kMenus));
    CleanupInstance(hInstance);
}

HWND OpenCommandLineMessage(LPCSTR lpCmdLine) {
    MAILTOINFO mi;
    if (!ParseMailtoCommandLine(lpCmdLine, &mi)) return nullptr;
    return NewMessageEditor(mi.strTo.c_str(), mi.strCc.c_str(), mi.strSubject.c_str(), mi.strBody.c_str());
}

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    if (!StartPenwick(hInstance, hPrevInstance, nCmdShow)) return 0;
    OpenCommandLineMessage(lpCmdLine);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    EndPenwick(hInstance);
    return static_cast<int>(msg.wParam);
}

// ---- the frame ----

HWND NewMessageEditor(LPCSTR lpszTo, LPCSTR lpszCc, LPCSTR lpszSubject, LPCSTR lpszBody) {
    char szTitle[32];
    std::snprintf(szTitle, sizeof szTitle, "New Message %d", iNewIndex++);
    LPARAM lParam = 0;
    if (lpszTo || lpszCc || lpszSubject || lpszBody) {
        auto* ppreset = new EDITORPRESET{CopyOrNull(lpszTo), CopyOrNull(lpszCc), CopyOrNull(lpszSubject),
                                         CopyOrNull(lpszBody)};
        lParam = reinterpret_cast<LPARAM>(ppreset);
    }
    return CreateMDIChild(g_hClient, g_hInstance, g_szEditorClass, szTitle, lParam);
}

LRESULT CALLBACK FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY:
        FreeSettings(g_stSettings);
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_COMMAND: OnCommand(hwnd, wParam, lParam); return 0;
    default: return ForwardDefFrameProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ForwardDefFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hwnd, g_hClient, msg, wParam, lParam);
}

BOOL IsMDIActivation(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    return GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam);
}

void SetFrameMenu(HMENU hmenuBar, HMENU hmenuWindow) { SetMDIFrameMenu(g_hClient, g_hFrame, hmenuBar, hmenuWindow); }

// ---- the Configure dialog ----

INT_PTR CALLBACK CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SettingsDlgProc(g_stSettings, hDlg, msg, wParam, lParam);
}
