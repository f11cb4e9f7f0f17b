// The news program: WinMain and start-up (with the command line's .newsrc
// and link), what its frame adds to the frame both programs have (File >
// Open Group, Newsgroups..., Subscribed Groups, New Article, Open Draft,
// the read marks' save), and the Open Group dialog.
#include "talebin.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "newsart.h"
#include "newsedit.h"
#include "newspost.h"
#include "newsgrp.h"
#include "newslink.h"
#include "newslist.h"
#include "newssubs.h"
#include "profplace.h"
#include "readmark.h"
#include "storelock.h"
#include "talebing.h"
#include "utility.h"

namespace {

// ---- the frame's additions ----

void OnCreate(HWND) { g_ushNNTPDefaultPort = 119; }

// The group of the active window, which a new article goes to.
std::string ActiveGroup() {
    HWND hwnd = GetMDIActiveChild(g_hClient);
    char szClass[32] = "";
    if (!hwnd || !GetClassName(hwnd, szClass, sizeof szClass)) return "";
    if (std::strcmp(szClass, g_szGroupClass) == 0) {
        auto* pgd = reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0));
        return pgd && pgd->pszGroupName ? pgd->pszGroupName : "";
    }
    if (std::strcmp(szClass, g_szArticleClass) == 0) {
        auto* pad = reinterpret_cast<ARTICLEDATA*>(GetWindowLongPtr(hwnd, 0));
        return pad && pad->pszGroup ? pad->pszGroup : "";
    }
    return "";
}

void OnFileNewArticle(HWND hwnd) {
    if (!PosterKnown(hwnd)) return;
    auto pp = std::make_unique<POSTPRESET>();
    pp->fields.strNewsgroups = ActiveGroup();
    OpenPostEditor(pp.release());
}

void OnFileOpenGroup(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "GROUP", hwnd, GROUPDLGPROC);
    if (iResult != 1) return;
    CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, g_pszGroup, 0);
    delete[] g_pszGroup;
    g_pszGroup = nullptr;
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
    if (!OnConfigure(hwnd)) return;
    ForgetPosting();  // the server, or the sign-in, may be another
    if (NewsrcOfSettings() == before) return;
    CloseNewsrc();
    NewsrcChanged(nullptr);
}

BOOL OnCommand(HWND hwnd, UINT uCommand) {
    switch (uCommand) {
    case IDM_FILE_OPENGROUP: OnFileOpenGroup(hwnd); return TRUE;
    case IDM_FILE_NEWSGROUPS: ShowNewsgroups(hwnd, ""); return TRUE;
    case IDM_FILE_SUBSCRIBED: OpenSubscribedWindow(); return TRUE;
    case IDM_FILE_NEWARTICLE: OnFileNewArticle(hwnd); return TRUE;
    case IDM_FILE_OPENDRAFT: OnFileOpenDraft(hwnd); return TRUE;
    case IDM_NEWS_CONFIGURE: OnNewsConfigure(hwnd); return TRUE;
    default: return FALSE;
    }
}

void OnTimer(HWND, UINT_PTR idTimer) {
    if (idTimer == IDT_SAVENEWSRC) OnSaveNewsrcTimer();
}

// The bars and where their "&Window" pop-ups stand.
const FRAMEMENU kMenus[] = {
    {"FRAMEMENU", 2, &g_hFrameMenu, &g_hFrameWindowMenu},
    {"GROUPMENU", 3, &g_hGroupMenu, &g_hGroupWindowMenu},
    {"ARTICLEMENU", 4, &g_hArticleMenu, &g_hArticleWindowMenu},
    {"SUBSCRIBEDMENU", 2, &g_hSubscribedMenu, &g_hSubscribedWindowMenu},
    {"POSTMENU", 3, &g_hPostMenu, &g_hPostWindowMenu},
};

const FRAMEAPP kApp = {g_szAppName,
                       g_szFullAppName,
                       g_szFrameClass,
                       "A news reader: the server's groups, the subscribed ones with their unread articles,\n"
                       "a group's articles in threads, the articles themselves, and articles of your own.\n"
                       "Written by the Talebin developers.",
                       &g_stSettings,
                       kMenus,
                       std::size(kMenus),
                       InitApp,
                       OnCreate,
                       OnCommand,
                       OnTimer};

}  // namespace

// ---- start-up ----

BOOL InitApp(HINSTANCE hInstance) {
    static const FRAMECLASS kChildren[] = {
        {g_szGroupClass, GROUPWNDPROC, "GROUPICON"},
        {g_szArticleClass, ARTICLEWNDPROC, "ARTICLEICON"},
        {g_szSubscribedClass, SUBSCRIBEDWNDPROC, "GROUPICON"},
        {g_szPostClass, POSTEDITWNDPROC, "ARTICLEICON"},
    };
    return RegisterFrameClasses(hInstance, {g_szFrameClass, FRAMEWNDPROC, "APPICON"}, kChildren,
                                std::size(kChildren));
}

namespace {

// A full path under the working directory (the news data folder); FALSE
// when it would not fit, since a cut path would name some other file.
BOOL DataPath(LPCSTR pszName, char* szPath, size_t cbPath) {
    char szDir[MAX_PATH];
    DWORD dwLen = GetCurrentDirectory(sizeof szDir, szDir);
    if (dwLen == 0 || dwLen >= sizeof szDir) return FALSE;
    int n = std::snprintf(szPath, cbPath, "%s/%s", szDir, pszName);
    return n > 0 && static_cast<size_t>(n) < cbPath;
}

}  // namespace

BOOL StartTalebin(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
    SetFrameApp(&kApp);
    g_hInstance = hInstance;
    ForgetPosting();
    if (!DataPath("drafts", g_szDraftsDir, sizeof g_szDraftsDir) ||
        !DataPath("cancel.key", g_szCancelSecretFile, sizeof g_szCancelSecretFile) ||
        !PlaceProfileFile(g_szIniFile, sizeof g_szIniFile, "Talebin")) {
        InitError();
        return FALSE;
    }
    // One news program per data folder, as for the mail program.
    if (!HoldDataFolder("talebin.lck", "The news folder %s is in use by another Talebin.",
                        "The news folder %s cannot be locked: a second Talebin started on it would not be refused.",
                        g_szFullAppName))
        return FALSE;
    CreateDirectory(g_szDraftsDir, nullptr);  // it may be there already
    return StartFrame(hInstance, hPrevInstance, nCmdShow);
}

// The marks not yet saved are saved at the end.
void EndTalebin(HINSTANCE hInstance) {
    CloseNewsrc();
    EndFrame(hInstance);
    ReleaseDataFolder();
    delete[] g_pszNewsrcOption;
    g_pszNewsrcOption = nullptr;
}

namespace {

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

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    NEWSCOMMANDLINE cl;
    BOOL bUnderstood = ParseNewsCommandLine(lpCmdLine, &cl);
    if (bUnderstood && !cl.newsrc.empty()) g_pszNewsrcOption = DuplicateString(cl.newsrc.c_str());
    if (!StartTalebin(hInstance, hPrevInstance, nCmdShow)) return 0;
    OpenSubscribedWindow();
    OpenRecoveredArticles();
    FollowCommandLine(cl, bUnderstood, lpCmdLine);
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
