// The mail program: WinMain and start-up, the MDI frame and its commands,
// the settings in "penwick.ini" and the Configure dialog.
#include "penwick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <ctl3d.h>

#include "cwinsock.h"
#include "mailbox.h"
#include "mailedit.h"
#include "mailview.h"
#include "penwickg.h"
#include "tracer.h"
#include "utility.h"

const char g_szPasswordService[] = "PENWICK";
const char g_szPasswordAccount[] = "POP";

namespace {

int iNewIndex = 1;
// The user hears once per session that the password cannot be kept.
BOOL sg_bToldSessionOnly = FALSE;

// ---- settings ----

// A value of any length: the buffer grows until the value fits with room
// to spare.
char* ReadProfileString(LPCSTR lpszSection, LPCSTR lpszKey) {
    DWORD dwSize = STR_BASE + STR_GROW_QUANTUM;
    for (;;) {
        char* psz = new char[dwSize];
        DWORD dwLen = GetPrivateProfileString(lpszSection, lpszKey, "", psz, dwSize, g_szIniFile);
        if (dwLen < dwSize - 1) return psz;
        delete[] psz;
        dwSize += STR_GROW_QUANTUM;
    }
}

char* ReadSettingString(LPCSTR lpszSection, LPCSTR lpszKey) {
    char* psz = ReadProfileString(lpszSection, lpszKey);
    if (!*psz) g_bConfigured = FALSE;
    return psz;
}

// A port that is missing, 0 or beyond 16 bits is not a port: the default
// is used and the program counts as not configured.
// The integer is 16 bits wide in the Win16 build, so the text tells whether
// the value fitted.
unsigned short ReadSettingPort(LPCSTR lpszSection, unsigned short ushDefault) {
    UINT uPort = GetPrivateProfileInt(lpszSection, "Port", 0, g_szIniFile);
    std::unique_ptr<char[]> pszText(ReadProfileString(lpszSection, "Port"));
    bool bTooLarge = std::strtoul(pszText.get(), nullptr, 10) > 65535ul;
    if (uPort == 0 || bTooLarge) {
        g_bConfigured = FALSE;
        return ushDefault;
    }
    return static_cast<unsigned short>(uPort);
}

char* ReadStoredPassword() {
    int cchMax = STR_BASE + STR_GROW_QUANTUM;
    for (;;) {
        char* psz = new char[cchMax];
        int iLen = CredStoreRead(g_szPasswordService, g_szPasswordAccount, psz, cchMax);
        if (iLen < 0) {
            delete[] psz;
            return nullptr;
        }
        if (iLen < cchMax - 1) return psz;
        delete[] psz;
        cchMax += STR_GROW_QUANTUM;
    }
}

void TellSessionOnly(HWND hwndOwner) {
    if (sg_bToldSessionOnly) return;
    sg_bToldSessionOnly = TRUE;
    MessageBox(hwndOwner,
               "No protected password store is available.  Your POP password will be kept for this "
               "session only: enter it again with Mail, Configure next time.",
               "Warning", MB_OK | MB_ICONEXCLAMATION);
}

// The password goes to the protected store and never stays in the profile.
void StorePassword(HWND hwndOwner, LPCSTR pszPassword) {
    if (!CredStoreWrite(g_szPasswordService, g_szPasswordAccount, pszPassword)) TellSessionOnly(hwndOwner);
    WritePrivateProfileString("POP", "Password", nullptr, g_szIniFile);
}

// From the store; a value that an older configuration left in the profile
// is moved to the store and removed from the file.
char* ReadSettingPassword(HWND hwndFrame) {
    char* pszStored = ReadStoredPassword();
    char* pszLeft = ReadProfileString("POP", "Password");
    char* psz = pszStored;
    if (*pszLeft) {
        if (pszStored) WritePrivateProfileString("POP", "Password", nullptr, g_szIniFile);
        else StorePassword(hwndFrame, pszLeft);
    }
    if (psz) {
        delete[] pszLeft;
    } else {
        psz = pszLeft;
    }
    if (!*psz) g_bConfigured = FALSE;
    return psz;
}

void FreeSettings() {
    for (char** ppsz : {&g_pszSMTPServer, &g_pszPOPServer, &g_pszMailbox, &g_pszPassword, &g_pszUserName,
                        &g_pszUserAddress}) {
        delete[] *ppsz;
        *ppsz = nullptr;
    }
}

BOOL WriteSettingPort(LPCSTR lpszSection, unsigned short ushPort) {
    char szPort[8];
    std::snprintf(szPort, sizeof szPort, "%u", static_cast<unsigned>(ushPort));
    return WritePrivateProfileString(lpszSection, "Port", szPort, g_szIniFile);
}

// A confirmed dialog whose settings did not reach the file must not pass
// for saved: the user would find them gone at the next start.
void WriteSettings(HWND hwndFrame) {
    BOOL bWritten = WritePrivateProfileString("SMTP", "Server", g_pszSMTPServer, g_szIniFile);
    bWritten &= WriteSettingPort("SMTP", g_ushSMTPPort);
    bWritten &= WritePrivateProfileString("POP", "Server", g_pszPOPServer, g_szIniFile);
    bWritten &= WriteSettingPort("POP", g_ushPOPPort);
    bWritten &= WritePrivateProfileString("POP", "Mailbox", g_pszMailbox, g_szIniFile);
    StorePassword(hwndFrame, g_pszPassword);
    bWritten &= WritePrivateProfileString("UserInfo", "Name", g_pszUserName, g_szIniFile);
    bWritten &= WritePrivateProfileString("UserInfo", "Address", g_pszUserAddress, g_szIniFile);
    if (!bWritten)
        MessageBox(hwndFrame,
                   "Your settings could not be saved in penwick.ini.  They are used for this session only.",
                   "Warning", MB_OK | MB_ICONEXCLAMATION);
}

// ---- frame messages ----

BOOL OnCreate(HWND hwnd) {
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = g_hFrameWindowMenu;
    ccs.idFirstChild = IDM_WINDOW_FIRSTCHILD;
    g_hClient = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, hwnd,
                             reinterpret_cast<HMENU>(1), g_hInstance, &ccs);
    if (!g_hClient) return FALSE;

    g_ushSMTPDefaultPort = 25;
    g_ushPOPDefaultPort = 110;
    g_bConfigured = TRUE;
    g_pszSMTPServer = ReadSettingString("SMTP", "Server");
    g_ushSMTPPort = ReadSettingPort("SMTP", g_ushSMTPDefaultPort);
    g_pszPOPServer = ReadSettingString("POP", "Server");
    g_ushPOPPort = ReadSettingPort("POP", g_ushPOPDefaultPort);
    g_pszMailbox = ReadSettingString("POP", "Mailbox");
    g_pszPassword = ReadSettingPassword(hwnd);
    g_pszUserName = ReadSettingString("UserInfo", "Name");
    g_pszUserAddress = ReadSettingString("UserInfo", "Address");
    return TRUE;
}

HWND CreateChild(LPCSTR lpszClass, LPCSTR lpszTitle, LPARAM lParam = 0) {
    MDICREATESTRUCT mcs;
    mcs.szClass = lpszClass;
    mcs.szTitle = lpszTitle;
    mcs.hOwner = g_hInstance;
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    mcs.style = 0;
    mcs.lParam = lParam;
    LRESULT lr = SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(lr));
}

WPARAM HwndParam(HWND hwnd) { return static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)); }

void OnFileNewMessage(HWND hwnd) { NewMessageEditor(nullptr, nullptr, nullptr, nullptr); }

char* CopyOrNull(LPCSTR lpsz) { return lpsz ? DuplicateString(lpsz) : nullptr; }

void OnFileOpenMailbox(HWND hwnd) { CreateChild(g_szMailboxClass, "Mailbox"); }

void OnFileClose(HWND hwnd) {
    HWND hwndChild = GetMDIActiveChild(g_hClient);
    if (hwndChild && SendMessage(hwndChild, WM_QUERYENDSESSION, 0, 0))
        SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndChild), 0);
}

void OnFileExit(HWND hwnd) { SendMessage(hwnd, WM_CLOSE, 0, 0); }

void OnMailConfigure(HWND hwnd) {
    INT_PTR iResult = DialogBox(g_hInstance, "CONFIGURE", hwnd, CONFIGUREDLGPROC);
    if (iResult != 1) return;
    g_bConfigured = TRUE;
    WriteSettings(hwnd);
}

void OnWindowCloseAll(HWND hwnd) { EnumChildWindows(g_hClient, CloseEnumProc, 0); }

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
    switch (LOWORD(wParam)) {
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

// ---- Configure dialog ----

// The control's whole text, however long, as a new array.
char* DuplicateDlgText(HWND hDlg, int iDlgItem) {
    int cch = GetWindowTextLength(GetDlgItem(hDlg, iDlgItem));
    char* psz = new char[cch + 1];
    GetDlgItemText(hDlg, iDlgItem, psz, cch + 1);
    return psz;
}

void ReplaceSetting(char** ppsz, HWND hDlg, int iDlgItem) {
    delete[] *ppsz;
    *ppsz = DuplicateDlgText(hDlg, iDlgItem);
}

// Port 0 reaches no server, and the profile reads it back as a missing
// setting (the program would start unconfigured): it is refused like a
// port that does not fit.
BOOL VerifyDlgPort(HWND hDlg, int iDlgItem) {
    if (!VerifyDlgInt(hDlg, iDlgItem, FALSE)) return FALSE;
    if (GetDlgItemInt(hDlg, iDlgItem, nullptr, FALSE) != 0) return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

BOOL OnConfigureOK(HWND hDlg) {
    if (!VerifyDlgText(hDlg, IDC_SMTPSERVER) || !VerifyDlgPort(hDlg, IDC_SMTPPORT) ||
        !VerifyDlgText(hDlg, IDC_POPSERVER) || !VerifyDlgPort(hDlg, IDC_POPPORT) ||
        !VerifyDlgText(hDlg, IDC_POPMAILBOX) || !VerifyDlgText(hDlg, IDC_POPPASSWORD) ||
        !VerifyDlgText(hDlg, IDC_USERNAME) || !VerifyDlgText(hDlg, IDC_USERADDRESS))
        return TRUE;
    ReplaceSetting(&g_pszSMTPServer, hDlg, IDC_SMTPSERVER);
    ReplaceSetting(&g_pszPOPServer, hDlg, IDC_POPSERVER);
    ReplaceSetting(&g_pszMailbox, hDlg, IDC_POPMAILBOX);
    ReplaceSetting(&g_pszPassword, hDlg, IDC_POPPASSWORD);
    ReplaceSetting(&g_pszUserName, hDlg, IDC_USERNAME);
    ReplaceSetting(&g_pszUserAddress, hDlg, IDC_USERADDRESS);
    g_ushSMTPPort = static_cast<unsigned short>(GetDlgItemInt(hDlg, IDC_SMTPPORT, nullptr, FALSE));
    g_ushPOPPort = static_cast<unsigned short>(GetDlgItemInt(hDlg, IDC_POPPORT, nullptr, FALSE));
    EndDialog(hDlg, 1);
    return TRUE;
}

BOOL OnConfigureInit(HWND hDlg) {
    SetDlgItemText(hDlg, IDC_SMTPSERVER, g_pszSMTPServer);
    SetDlgItemInt(hDlg, IDC_SMTPPORT, g_ushSMTPPort, FALSE);
    SetDlgItemText(hDlg, IDC_POPSERVER, g_pszPOPServer);
    SetDlgItemInt(hDlg, IDC_POPPORT, g_ushPOPPort, FALSE);
    SetDlgItemText(hDlg, IDC_POPMAILBOX, g_pszMailbox);
    SetDlgItemText(hDlg, IDC_POPPASSWORD, g_pszPassword);
    SetDlgItemText(hDlg, IDC_USERNAME, g_pszUserName);
    SetDlgItemText(hDlg, IDC_USERADDRESS, g_pszUserAddress);
    return TRUE;
}

BOOL IsDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- start-up ----

BOOL InitApp(HINSTANCE hInstance) {
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FRAMEWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, "APPICON");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_APPWORKSPACE + 1));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = g_szFrameClass;
    if (!RegisterClass(&wc)) return FALSE;

    // The child windows' classes, each with one pointer to its instance
    // record; a class joins here as its window is written.
    wc.cbWndExtra = sizeof(void*);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1));

    wc.lpfnWndProc = MAILBOXWNDPROC;
    wc.hIcon = LoadIcon(hInstance, "MAILBOXICON");
    wc.lpszClassName = g_szMailboxClass;
    if (!RegisterClass(&wc)) return FALSE;

    wc.lpfnWndProc = VIEWERWNDPROC;
    wc.hIcon = LoadIcon(hInstance, "VIEWERICON");
    wc.lpszClassName = g_szViewerClass;
    if (!RegisterClass(&wc)) return FALSE;

    wc.lpfnWndProc = EDITORWNDPROC;
    wc.hIcon = LoadIcon(hInstance, "EDITORICON");
    wc.lpszClassName = g_szEditorClass;
    if (!RegisterClass(&wc)) return FALSE;

    return TRUE;
}

BOOL InitInstance(HINSTANCE hInstance) {
    g_hFrame = CreateWindow(g_szFrameClass, g_szFullAppName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, g_hFrameMenu, hInstance, nullptr);
    if (!g_hFrame) return FALSE;
    Ctl3dRegister(hInstance);
    Ctl3dAutoSubclass(hInstance);
    return TRUE;
}

BOOL InitWinsock(HINSTANCE hInstance, HINSTANCE hPrevInstance) {
    if (g_wsWinsock.LastError() != 0) {
        ReportWSAError("Error: Can't startup Winsock.", g_wsWinsock.LastError(), nullptr, g_hInstance);
        return FALSE;
    }
    // The event window lives until the process ends: the frame started
    // again in the same process (as its tests do) finds it there.
    if (!WSCGetEventWindow() && !WSCCreateEventWindow(hInstance, hPrevInstance)) {
        MessageBox(g_hFrame, "Error: Could not create the Winsock message window.", "Winsock Error",
                   MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CleanupInstance(HINSTANCE hInstance) { Ctl3dUnregister(hInstance); }

void InitError(void) {
    char szText[96];
    std::snprintf(szText, sizeof szText, "ERROR: Cannot initialize %s.", g_szFullAppName);
    MessageBox(nullptr, szText, g_szAppName, MB_OK | MB_ICONSTOP);
}

namespace {

// A full path under the working directory; FALSE when it would not fit,
// since a cut path would name some other file.
BOOL WorkingPath(LPCSTR lpszName, char* szPath, size_t cbPath) {
    char szDir[260];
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
        !WorkingPath("mailbox.txt", g_szMailboxFile, sizeof g_szMailboxFile)) {
        InitError();
        return FALSE;
    }
    CreateDirectory(g_szMessageDir, nullptr);  // it may be there already

    if (!hPrevInstance && !InitApp(hInstance)) {
        InitError();
        return FALSE;
    }

    g_hFrameMenu = LoadMenu(hInstance, "FRAMEMENU");
    g_hMailboxMenu = LoadMenu(hInstance, "MAILBOXMENU");
    g_hViewerMenu = LoadMenu(hInstance, "VIEWERMENU");
    g_hEditorMenu = LoadMenu(hInstance, "EDITORMENU");
    g_hFrameWindowMenu = GetSubMenu(g_hFrameMenu, 2);
    g_hMailboxWindowMenu = GetSubMenu(g_hMailboxMenu, 2);
    g_hViewerWindowMenu = GetSubMenu(g_hViewerMenu, 3);
    g_hEditorWindowMenu = GetSubMenu(g_hEditorMenu, 3);
    g_hAccel = LoadAccelerators(hInstance, g_szAppName);

    if (!InitInstance(hInstance)) {
        InitError();
        return FALSE;
    }

    SetCapture(g_hFrame);
    HCURSOR hcurOld = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    BOOL bWinsock = InitWinsock(hInstance, hPrevInstance);
    SetCursor(hcurOld);
    ReleaseCapture();
    if (!bWinsock) return FALSE;

    ShowWindow(g_hFrame, nCmdShow);
    UpdateWindow(g_hFrame);
    return TRUE;
}

void TranslateAndDispatch(MSG* pmsg) {
    if (TranslateMDISysAccel(g_hClient, pmsg)) return;
    if (TranslateAccelerator(g_hFrame, g_hAccel, pmsg)) return;
    TranslateMessage(pmsg);
    DispatchMessage(pmsg);
}

void EndPenwick(HINSTANCE hInstance) {
    for (HMENU* phm : {&g_hFrameMenu, &g_hMailboxMenu, &g_hViewerMenu, &g_hEditorMenu}) {
        if (*phm) DestroyMenu(*phm);
        *phm = nullptr;
    }
    CleanupInstance(hInstance);
}

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    if (!StartPenwick(hInstance, hPrevInstance, nCmdShow)) return 0;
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
    return CreateChild(g_szEditorClass, szTitle, lParam);
}

LRESULT FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY:
        FreeSettings();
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

HWND GetMDIActiveChild(HWND hwndClient) {
    LRESULT lr = SendMessage(hwndClient, WM_MDIGETACTIVE, 0, 0);
#if defined(WIN16)
    lr = LOWORD(lr);  // the high word tells whether it is maximised
#endif
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(lr));
}

BOOL IsMDIActivation(HWND hwnd, WPARAM wParam, LPARAM lParam) {
#if defined(WIN16)
    return wParam != 0;
#else
    return reinterpret_cast<HWND>(lParam) == hwnd;
#endif
}

void SetFrameMenu(HMENU hmenuBar, HMENU hmenuWindow) {
#if defined(WIN16)
    SendMessage(g_hClient, WM_MDISETMENU, 0,
                MAKELPARAM(reinterpret_cast<UINT_PTR>(hmenuBar), reinterpret_cast<UINT_PTR>(hmenuWindow)));
#else
    SendMessage(g_hClient, WM_MDISETMENU, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hmenuBar)),
                static_cast<LPARAM>(reinterpret_cast<UINT_PTR>(hmenuWindow)));
#endif
    DrawMenuBar(g_hFrame);
}

BOOL CloseEnumProc(HWND hwnd, LPARAM lParam) {
    // The enumeration visits every descendant; only the MDI children are
    // asked, and the title window of an iconised child has an owner.
    if (GetParent(hwnd) != g_hClient) return TRUE;
    if (GetWindow(hwnd, GW_OWNER)) return TRUE;
    SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    if (!SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0)) return TRUE;
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
    return TRUE;
}

// ---- the Configure dialog ----

BOOL CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return OnConfigureInit(hDlg);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: return OnConfigureOK(hDlg);
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        case IDC_SMTPDEFAULT: SetDlgItemInt(hDlg, IDC_SMTPPORT, g_ushSMTPDefaultPort, FALSE); return TRUE;
        case IDC_POPDEFAULT: SetDlgItemInt(hDlg, IDC_POPPORT, g_ushPOPDefaultPort, FALSE); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL VerifyDlgText(HWND hDlg, int iDlgItem) {
    if (GetWindowTextLength(GetDlgItem(hDlg, iDlgItem)) > 0) return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

BOOL VerifyDlgInt(HWND hDlg, int iDlgItem, BOOL bSigned) {
    // Digits only (a sign when signed), blanks around them allowed, and a
    // value that fits in 16 bits; whatever GetDlgItemInt would make of the
    // rest is not asked, since its range is the personality's.
    std::unique_ptr<char[]> psz(DuplicateDlgText(hDlg, iDlgItem));
    const char* p = psz.get();
    while (*p == ' ' || *p == '\t') p++;
    bool bNegative = false;
    if (bSigned && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
    long lValue = 0;
    bool bDigits = false, bFits = true;
    for (; IsDigitChar(*p); p++) {
        bDigits = true;
        lValue = lValue * 10 + (*p - '0');
        if (lValue > 65535) bFits = false, lValue = 65536;
    }
    while (*p == ' ' || *p == '\t') p++;
    if (bSigned) bFits = bFits && (bNegative ? lValue <= 32768 : lValue <= 32767);
    if (bDigits && bFits && *p == '\0') return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

void SetEditErrorFocus(HWND hDlg, int iDlgItem) {
    SetFocus(GetDlgItem(hDlg, iDlgItem));
#if defined(WIN16)
    SendDlgItemMessage(hDlg, iDlgItem, EM_SETSEL, 0, MAKELPARAM(0, 0x7fff));
#else
    SendDlgItemMessage(hDlg, iDlgItem, EM_SETSEL, 0, -1);
#endif
    MessageBeep(0);
}
