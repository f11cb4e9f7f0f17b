// The news program: WinMain and start-up, the MDI frame and its commands,
// the settings in "talebin.ini", the Configure and Open Group dialogs.
#include "talebin.h"

#include <windowsx.h>
#include <cstdio>
#include <iterator>
#include <string>

#include <ctl3d.h>

#include "cwinsock.h"
#include "newsart.h"
#include "newsgrp.h"
#include "newslink.h"
#include "newslist.h"
#include "newssubs.h"
#include "profplace.h"
#include "readmark.h"
#include "startup.h"
#include "talebing.h"
#include "utility.h"

namespace {

// ---- frame messages ----

BOOL OnCreate(HWND hwnd) {
    g_hClient = CreateMDIClientWindow(hwnd, g_hInstance, g_hFrameWindowMenu, IDM_WINDOW_FIRSTCHILD);
    if (!g_hClient) return FALSE;
    g_ushNNTPDefaultPort = 119;
    g_bConfigured = ReadSettings(g_stSettings, hwnd);
    return TRUE;
}

void OnFileOpenGroup(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "GROUP", hwnd, GROUPDLGPROC);
    if (iResult != 1) return;
    CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, g_pszGroup, 0);
    delete[] g_pszGroup;
    g_pszGroup = nullptr;
}

void OnFileClose(HWND hwnd) {
    if (HWND hwndChild = GetMDIActiveChild(g_hClient)) CloseMDIChild(g_hClient, hwndChild);
}

// The read marks belong to the server: another server (or another file
// named) has a .newsrc of its own.
std::string NewsrcOfSettings() {
    char szPath[MAX_PATH];
    NewsrcPath(g_pszNNTPServer, g_ushNNTPPort, szPath);
    return std::string(szPath) + "\n" + (g_pszNNTPNewsrc ? g_pszNNTPNewsrc : "");
}

void OnNewsConfigure(HWND hwnd) {
    std::string before = NewsrcOfSettings();
    INT_PTR iResult = DialogBox(g_hInstance, "CONFIGURE", hwnd, CONFIGUREDLGPROC);
    if (iResult != 1) return;
    g_bConfigured = TRUE;
    WriteSettings(g_stSettings, hwnd);
    if (NewsrcOfSettings() == before) return;
    CloseNewsrc();
    NewsrcChanged(nullptr);
}

void OnHelpAbout(HWND hwnd) {
    char szCaption[64], szText[256];
    std::snprintf(szCaption, sizeof szCaption, "About %s", g_szFullAppName);
    std::snprintf(szText, sizeof szText,
                  "%s\n\nA news reader: lists the articles of a newsgroup and shows them.\n"
                  "Written by the Talebin developers.",
                  g_szFullAppName);
    MessageBox(hwnd, szText, szCaption, MB_OK);
}

void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    switch (GET_WM_COMMAND_ID(wParam, lParam)) {
    case IDM_FILE_EXIT: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    case IDM_FILE_OPENGROUP: OnFileOpenGroup(hwnd); break;
    case IDM_FILE_CLOSE: OnFileClose(hwnd); break;
    case IDM_FILE_SUBSCRIBED: OpenSubscribedWindow(); break;
    case IDM_FILE_NEWSGROUPS: ShowNewsgroups(hwnd, ""); break;
    case IDM_NEWS_CONFIGURE: OnNewsConfigure(hwnd); break;
    case IDM_WINDOW_CASCADE: SendMessage(g_hClient, WM_MDICASCADE, 0, 0); break;
    case IDM_WINDOW_TILE: SendMessage(g_hClient, WM_MDITILE, 0, 0); break;
    case IDM_WINDOW_ARRANGE: SendMessage(g_hClient, WM_MDIICONARRANGE, 0, 0); break;
    case IDM_WINDOW_CLOSEALL: CloseAllMDIChildren(g_hClient); break;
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
    static const FRAMECLASS kChildren[] = {
        {g_szGroupClass, GROUPWNDPROC, "GROUPICON"},
        {g_szArticleClass, ARTICLEWNDPROC, "ARTICLEICON"},
        {g_szSubscribedClass, SUBSCRIBEDWNDPROC, "GROUPICON"},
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
    {"GROUPMENU", 3, &g_hGroupMenu, &g_hGroupWindowMenu},
    {"ARTICLEMENU", 4, &g_hArticleMenu, &g_hArticleWindowMenu},
    {"SUBSCRIBEDMENU", 2, &g_hSubscribedMenu, &g_hSubscribedWindowMenu},
};

}  // namespace

BOOL StartTalebin(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
    g_hInstance = hInstance;
    if (!PlaceProfileFile(g_szIniFile, sizeof g_szIniFile, "Talebin")) {
        InitError();
        return FALSE;
    }
    const FRAMESTARTUP startup = {InitApp, InitInstance, InitWinsock, InitError,
                                  kMenus,  std::size(kMenus), g_szAppName, &g_hAccel, &g_hFrame};
    return StartFrame(startup, hInstance, hPrevInstance, nCmdShow);
}

void TranslateAndDispatch(MSG* pmsg) { TranslateAndDispatchFrameMessage(pmsg, g_hClient, g_hFrame, g_hAccel); }

void EndTalebin(HINSTANCE hInstance) {
    DestroyFrameMenus(kMenus, std::size(kMenus));
    CleanupInstance(hInstance);
    delete[] g_pszNewsrcOption;
    g_pszNewsrcOption = nullptr;
}

// The command line's link, after the subscribed groups: the link's window
// comes on top. A word that is no link the program follows is told.
void FollowCommandLine(const NEWSCOMMANDLINE& cl, BOOL bUnderstood, LPCSTR lpCmdLine) {
    NEWSLINK link;
    if (bUnderstood && cl.url.empty()) return;
    if (bUnderstood && ParseNewsURL(cl.url.c_str(), &link)) {
        OpenNewsLink(link);
        return;
    }
    std::string text = std::string("The command line is no news: or nntp: link to follow:\r\n") + lpCmdLine;
    MessageBox(g_hFrame, text.c_str(), g_szFullAppName, MB_OK | MB_ICONEXCLAMATION);
}

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    NEWSCOMMANDLINE cl;
    BOOL bUnderstood = ParseNewsCommandLine(lpCmdLine, &cl);
    if (bUnderstood && !cl.newsrc.empty()) g_pszNewsrcOption = DuplicateString(cl.newsrc.c_str());
    if (!StartTalebin(hInstance, hPrevInstance, nCmdShow)) return 0;
    OpenSubscribedWindow();
    FollowCommandLine(cl, bUnderstood, lpCmdLine);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    EndTalebin(hInstance);
    return static_cast<int>(msg.wParam);
}

// ---- the frame ----

LRESULT CALLBACK FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY:
        CloseNewsrc();
        FreeSettings(g_stSettings);
        PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == IDT_SAVENEWSRC) OnSaveNewsrcTimer();
        return 0;
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_COMMAND: OnCommand(hwnd, wParam, lParam); return 0;
    default: return ForwardDefFrameProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ForwardDefFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hwnd, g_hClient, msg, wParam, lParam);
}

void FollowMenuRule(HWND hwnd, WPARAM wParam, LPARAM lParam, HMENU hmenuBar, HMENU hmenuWindow) {
    if (GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam))
        SetMDIFrameMenu(g_hClient, g_hFrame, hmenuBar, hmenuWindow);
    else
        SetMDIFrameMenu(g_hClient, g_hFrame, g_hFrameMenu, g_hFrameWindowMenu);
}

// ---- the dialogs ----

INT_PTR CALLBACK CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SettingsDlgProc(g_stSettings, hDlg, msg, wParam, lParam);
}

INT_PTR CALLBACK GROUPDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: SetFocus(GetDlgItem(hDlg, IDC_GROUPNAME)); return FALSE;
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK:
            if (!VerifyDlgText(hDlg, IDC_GROUPNAME)) return TRUE;
            g_pszGroup = DuplicateDlgText(hDlg, IDC_GROUPNAME);
            EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
