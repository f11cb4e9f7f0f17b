// The mail program: WinMain and start-up, and what its frame adds to the
// frame both programs have: New Message, Open Mailbox, a message addressed
// from the command line, and the menu rule of its children.
#include "penwick.h"

#include <windowsx.h>
#include <cstdio>
#include <iterator>

#include "mailbox.h"
#include "mailcheck.h"
#include "mailedit.h"
#include "mailto.h"
#include "mailview.h"
#include "penwickg.h"
#include "penwickset.h"
#include "profplace.h"
#include "storelock.h"
#include "tracer.h"
#include "utility.h"

namespace {

int iNewIndex = 1;

const char kCannotLeave[] =
    "Messages can be left on the server only when the server gives each of them a unique id (UIDL).  From a "
    "server that does not, they are deleted as they are retrieved.";

// ---- the frame's additions ----

void OnCreate(HWND) {
    g_ushSMTPDefaultPort = 25;
    g_ushPOPDefaultPort = 110;
}

void OnFileNewMessage(HWND) { NewMessageEditor(nullptr, nullptr, nullptr, nullptr); }

void OnFileOpenMailbox(HWND) { CreateMDIChild(g_hClient, g_hInstance, g_szMailboxClass, "Mailbox", 0); }

// Configure is the frame's, and so are its settings; the mail check hears
// of them.
BOOL OnCommand(HWND hwnd, UINT uCommand) {
    switch (uCommand) {
    case IDM_FILE_NEWMESSAGE: OnFileNewMessage(hwnd); return TRUE;
    case IDM_FILE_OPENMAILBOX: OnFileOpenMailbox(hwnd); return TRUE;
    case IDM_FILE_OPENDRAFT: OnFileOpenDraft(hwnd); return TRUE;
    case IDM_MAIL_CONFIGURE: {
        unsigned short ushWasLeaving = g_ushPOPLeave;
        if (!OnConfigure(hwnd)) return TRUE;
        MailCheckSettingsChanged();
        // Mail can stay on the server only where the server tells its
        // messages apart: the user hears it when choosing, not after the
        // first loss of what was meant to stay.
        if (g_ushPOPLeave && !ushWasLeaving)
            MessageBox(hwnd, kCannotLeave, "Leave Messages on the Server", MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    default: return FALSE;
    }
}

// The four bars and where their "&Window" pop-ups stand.
const FRAMEMENU kMenus[] = {
    {"FRAMEMENU", 2, &g_hFrameMenu, &g_hFrameWindowMenu},
    {"MAILBOXMENU", 3, &g_hMailboxMenu, &g_hMailboxWindowMenu},
    {"VIEWERMENU", 3, &g_hViewerMenu, &g_hViewerWindowMenu},
    {"EDITORMENU", 3, &g_hEditorMenu, &g_hEditorWindowMenu},
};

const FRAMEAPP kApp = {g_szAppName,
                       g_szFullAppName,
                       g_szFrameClass,
                       "A mail program: POP3 retrieval, a local mailbox, MIME viewing and SMTP sending.\n"
                       "Written by the Penwick developers.",
                       &g_stSettings,
                       kMenus,
                       std::size(kMenus),
                       InitApp,
                       OnCreate,
                       OnCommand,
                       nullptr};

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

BOOL StartPenwick(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow) {
#if !defined(WIN16)
    TraceSettings().m_uFlags |= 0x3F;
#endif
    SetFrameApp(&kApp);
    g_hInstance = hInstance;
    if (!WorkingPath("messages", g_szMessageDir, sizeof g_szMessageDir) ||
        !WorkingPath("mailbox.txt", g_szMailboxFile, sizeof g_szMailboxFile) ||
        !WorkingPath("uidl.txt", g_szSeenIdsFile, sizeof g_szSeenIdsFile) ||
        !WorkingPath("drafts", g_szDraftsDir, sizeof g_szDraftsDir) ||
        !PlaceProfileFile(g_szIniFile, sizeof g_szIniFile, "Penwick")) {
        InitError();
        return FALSE;
    }
    // Two programs on one store would each write the list from their own
    // memory: the second is refused rather than opened read-only, as a
    // second start is nearly always by mistake and the first has every
    // command.
    if (!HoldDataFolder("penwick.lck", "The mail store %s is in use by another Penwick.",
                        "The mail store %s cannot be locked: a second Penwick started on it would not be refused.",
                        g_szFullAppName))
        return FALSE;
    CreateDirectory(g_szMessageDir, nullptr);  // it may be there already
    CreateDirectory(g_szDraftsDir, nullptr);
    return StartFrame(hInstance, hPrevInstance, nCmdShow);
}

void EndPenwick(HINSTANCE hInstance) {
    EndFrame(hInstance);
    ReleaseDataFolder();
}

HWND OpenCommandLineMessage(LPCSTR lpCmdLine) {
    MAILTOINFO mi;
    if (!ParseMailtoCommandLine(lpCmdLine, &mi)) return nullptr;
    return NewMessageEditor(mi.strTo.c_str(), mi.strCc.c_str(), mi.strSubject.c_str(), mi.strBody.c_str());
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    if (!StartPenwick(hInstance, hPrevInstance, nCmdShow)) return 0;
    OpenRecoveredMessages();
    OpenCommandLineMessage(lpCmdLine);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    EndPenwick(hInstance);
    return static_cast<int>(msg.wParam);
}

// ---- the children ----

HWND OpenEditor(EDITORPRESET* ppreset) {
    std::unique_ptr<EDITORPRESET> pp(ppreset);
    char szTitle[32];
    std::string strTitle = pp->strTitle;
    if (strTitle.empty()) {
        std::snprintf(szTitle, sizeof szTitle, "New Message %d", iNewIndex++);
        strTitle = szTitle;
    }
    // The editor takes the record when it is made.
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szEditorClass, strTitle.c_str(),
                               reinterpret_cast<LPARAM>(pp.get()));
    pp.release();
    return hwnd;
}

HWND NewMessageEditor(LPCSTR lpszTo, LPCSTR lpszCc, LPCSTR lpszSubject, LPCSTR lpszBody) {
    auto pp = std::make_unique<EDITORPRESET>();
    pp->fields.strTo = lpszTo ? lpszTo : "";
    pp->fields.strCc = lpszCc ? lpszCc : "";
    pp->fields.strSubject = lpszSubject ? lpszSubject : "";
    pp->strText = lpszBody ? lpszBody : "";
    AddSignature(g_hFrame, pp.get());
    return OpenEditor(pp.release());
}

BOOL IsMDIActivation(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    return GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam);
}

void SetFrameMenu(HMENU hmenuBar, HMENU hmenuWindow) { SetMDIFrameMenu(g_hClient, g_hFrame, hmenuBar, hmenuWindow); }
