// The news program: WinMain and start-up, what its frame adds to the frame
// both programs have (File > Open Group), and the Open Group dialog.
#include "talebin.h"

#include <windowsx.h>
#include <iterator>

#include "newsart.h"
#include "newsgrp.h"
#include "profplace.h"
#include "storelock.h"
#include "talebing.h"
#include "utility.h"

namespace {

// ---- the frame's additions ----

void OnCreate(HWND) { g_ushNNTPDefaultPort = 119; }

void OnFileOpenGroup(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "GROUP", hwnd, GROUPDLGPROC);
    if (iResult != 1) return;
    CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, g_pszGroup, 0);
    delete[] g_pszGroup;
    g_pszGroup = nullptr;
}

BOOL OnCommand(HWND hwnd, UINT uCommand) {
    if (uCommand != IDM_FILE_OPENGROUP) return FALSE;
    OnFileOpenGroup(hwnd);
    return TRUE;
}

// The three bars and where their "&Window" pop-ups stand.
const FRAMEMENU kMenus[] = {
    {"FRAMEMENU", 2, &g_hFrameMenu, &g_hFrameWindowMenu},
    {"GROUPMENU", 2, &g_hGroupMenu, &g_hGroupWindowMenu},
    {"ARTICLEMENU", 3, &g_hArticleMenu, &g_hArticleWindowMenu},
};

const FRAMEAPP kApp = {g_szAppName,     g_szFullAppName,
                       g_szFrameClass,  "A news reader: lists the articles of a newsgroup and shows them.\n"
                                        "Written by the Talebin developers.",
                       &g_stSettings,   kMenus,
                       std::size(kMenus), InitApp,
                       OnCreate,        OnCommand};

}  // namespace

// ---- start-up ----

BOOL InitApp(HINSTANCE hInstance) {
    static const FRAMECLASS kChildren[] = {
        {g_szGroupClass, GROUPWNDPROC, "GROUPICON"},
        {g_szArticleClass, ARTICLEWNDPROC, "ARTICLEICON"},
    };
    return RegisterFrameClasses(hInstance, {g_szFrameClass, FRAMEWNDPROC, "APPICON"}, kChildren,
                                std::size(kChildren));
}

BOOL StartTalebin(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
    SetFrameApp(&kApp);
    g_hInstance = hInstance;
    if (!PlaceProfileFile(g_szIniFile, sizeof g_szIniFile, "Talebin")) {
        InitError();
        return FALSE;
    }
    // One news program per data folder, as for the mail program.
    if (!HoldDataFolder("talebin.lck", "The news folder %s is in use by another Talebin.",
                        "The news folder %s cannot be locked: a second Talebin started on it would not be refused.",
                        g_szFullAppName))
        return FALSE;
    return StartFrame(hInstance, hPrevInstance, nCmdShow);
}

void EndTalebin(HINSTANCE hInstance) {
    EndFrame(hInstance);
    ReleaseDataFolder();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int nCmdShow) {
    if (!StartTalebin(hInstance, hPrevInstance, nCmdShow)) return 0;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    EndTalebin(hInstance);
    return static_cast<int>(msg.wParam);
}

// ---- the Open Group dialog ----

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
