// The mailbox window: the list of stored messages, retrieval from the POP3
// server, viewing and deleting a message.
#include "mailbox.h"

#include <windowsx.h>
#include <cstdio>

#include "cpop3.h"
#include "failreason.h"
#include "cstrlist.h"
#include "mailcheck.h"
#include "mailfind.h"
#include "mailpass.h"
#include "penwick.h"
#include "penwickg.h"
#include "penwickset.h"
#include "secreason.h"
#include "utility.h"
#include "wscassert.h"

namespace {

MAILBOXDATA* MailboxData(HWND hwnd) { return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwnd, 0)); }

void EnableInAllMenus(UINT uId, UINT uEnable) {
    for (HMENU hMenu : {g_hFrameMenu, g_hMailboxMenu, g_hViewerMenu, g_hEditorMenu})
        if (hMenu) EnableMenuItem(hMenu, uId, MF_BYCOMMAND | uEnable);
    DrawMenuBar(g_hFrame);
}

void EnableRetrieve(BOOL bEnable) {
    EnableMenuItem(g_hMailboxMenu, IDM_MAIL_RETRIEVE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(g_hFrame);
}

// The messages the client stored and had deleted on the server join the
// summary list; the count of them.
int JoinRetrieved(CSummaryList* pslSummaryList, CStringList* pslFileList) {
    int iCount = 0;
    for (char* pszFileName = pslFileList->First(); pszFileName; pszFileName = pslFileList->Next()) {
        iCount++;
        pslSummaryList->Insert(GetSummaryInfo(pszFileName));
    }
    return iCount;
}

// After the list is filled the first line is selected, so that the
// keyboard (Home, Down, Enter) and View work on it at once.
void SelectFirstLine(MAILBOXDATA* pmd) {
    if (SendMessage(pmd->hwndLB, LB_GETCOUNT, 0, 0) > 0) SendMessage(pmd->hwndLB, LB_SETCURSEL, 0, 0);
}

// ---- commands ----

SUMMARYINFO* GetSelectedSummary(HWND hwnd, MAILBOXDATA* pmd) {
    LRESULT lIndex = SendMessage(pmd->hwndLB, LB_GETCURSEL, 0, 0);
    if (lIndex == LB_ERR) {
        MessageBox(hwnd, "You must make a selection first.", "Whoops!", MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    SUMMARYINFO* psi = pmd->pslSummaryList->First();
    for (LRESULT i = 0; i < lIndex && psi; i++) psi = pmd->pslSummaryList->Next();
    ASSERT(psi != NULL);
    return psi;
}

void OnMailView(HWND hwnd, MAILBOXDATA* pmd) {
    SUMMARYINFO* psi = GetSelectedSummary(hwnd, pmd);
    if (!psi) return;
    MailCheckSeen();
    // Until the viewer's class is there, nothing opens; the copy is handed
    // over only to a window that takes it.
    WNDCLASS wc;
    if (!GetClassInfo(g_hInstance, g_szViewerClass, &wc)) return;
    MDICREATESTRUCT mcs;
    mcs.szClass = g_szViewerClass;
    mcs.szTitle = "Viewer";
    mcs.hOwner = g_hInstance;
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    mcs.style = 0;
    mcs.lParam = reinterpret_cast<LPARAM>(DuplicateString(psi->pszFileName));
    SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
}

void OnMailDelete(HWND hwnd, MAILBOXDATA* pmd) {
    SUMMARYINFO* psi = GetSelectedSummary(hwnd, pmd);
    if (!psi) return;
    char szPath[MAX_PATH];
    int n = std::snprintf(szPath, sizeof szPath, "%s/%s", g_szMessageDir, psi->pszFileName);
    // A path cut to fit would name some other file; a file already gone is
    // no error.
    if (n > 0 && static_cast<size_t>(n) < sizeof szPath) DeleteFile(szPath);
    pmd->pslSummaryList->Delete(psi);
    WriteMailbox(hwnd);
    CreateMailboxItems(hwnd);
}

void StartRetrieval(HWND hwnd, MAILBOXDATA* pmd, BOOL bQuiet) {
    pmd->bQuiet = bQuiet;
    pmd->pcpop3 = new CPOP3WithWinMsg(hwnd, WM_USER, 0);
    pmd->pcpop3->SetTimeout(g_ushPOPTimeout * 1000ul);
    pmd->pcpop3->SetSizeLimit(g_ushPOPSizeLimit * 1024ul * 1024ul);
    pmd->pcpop3->SetSeenIdsFile(g_szSeenIdsFile);
    pmd->pslFileList = new CStringList;
    pmd->bRetrieving = TRUE;
    EnableRetrieve(FALSE);
    ApplyPOPSettings(pmd->pcpop3);
    // The completion may already be posted when this returns.
    pmd->pcpop3->RetrieveMessages(g_pszPOPServer, g_ushPOPPort, g_pszMailbox, g_pszPassword, g_szMessageDir,
                                  pmd->pslFileList);
}

void OnMailRetrieve(HWND hwnd, MAILBOXDATA* pmd) {
    // The command is grayed while a retrieval runs; one that slips through
    // must not orphan the running client and its list.
    if (pmd->bRetrieving) return;
    if (POPPasswordNeeded() && !AskPOPPassword(hwnd)) return;
    MailCheckSeen();
    StartRetrieval(hwnd, pmd, FALSE);
}

// ---- messages ----

BOOL OnCreate(HWND hwnd) {
    MAILBOXDATA* pmd = new MAILBOXDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pmd));
    pmd->hwndLB = CreateSummaryListBox(hwnd, g_hInstance, LBCTLID);
    if (!pmd->hwndLB) return FALSE;
    EnableInAllMenus(IDM_FILE_OPENMAILBOX, MF_GRAYED);
    ReadMailbox(hwnd);
    CreateMailboxItems(hwnd);
    SelectFirstLine(pmd);
    StartMailCheck(hwnd);
    return TRUE;
}

void OnDestroy(HWND hwnd) {
    OnEditStopFind(hwnd);
    StopMailCheck(hwnd);
    delete MailboxData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    EnableInAllMenus(IDM_FILE_OPENMAILBOX, MF_ENABLED);
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (MAILBOXDATA* pmd = MailboxData(hwnd)) MoveWindow(pmd->hwndLB, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    if (IsMDIActivation(hwnd, wParam, lParam)) {
        SetFrameMenu(g_hMailboxMenu, g_hMailboxWindowMenu);
        EnableRetrieve(!(pmd && pmd->bRetrieving));
        if (pmd) SetFocus(pmd->hwndLB);
    } else {
        SetFrameMenu(g_hFrameMenu, g_hFrameWindowMenu);
    }
}

BOOL OnQueryEndSession(HWND hwnd) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    return AgreeToClose(g_hClient, hwnd, pmd && pmd->bRetrieving, "Retrieving mail.");
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    HWND hwndCtl = GET_WM_COMMAND_HWND(wParam, lParam);
    UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
    if (hwndCtl) {
        ASSERT(id == LBCTLID);
        if (uCode == LBN_DBLCLK) {
            OnMailView(hwnd, pmd);
            return 0;
        }
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
    switch (id) {
    case IDM_MAIL_VIEW: OnMailView(hwnd, pmd); return 0;
    case IDM_MAIL_DELETE: OnMailDelete(hwnd, pmd); return 0;
    case IDM_MAIL_RETRIEVE: OnMailRetrieve(hwnd, pmd); return 0;
    case IDM_EDIT_FIND: OnEditFind(hwnd); return 0;
    case IDM_EDIT_FINDNEXT: OnEditFindNext(hwnd); return 0;
    case IDM_EDIT_STOPFIND: OnEditStopFind(hwnd); return 0;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// Enter on the list opens the selected message, as a double click does;
// every other key (but Esc during a search) is the list box's own.
LRESULT OnVKeyToItem(HWND hwnd, WPARAM wParam) {
    UINT vk = KeyToItemKey(wParam);
    // Esc stops a search of whole messages.
    if (vk == VK_ESCAPE && FindRunning(hwnd)) {
        OnEditStopFind(hwnd);
        return -2;
    }
    if (vk != VK_RETURN) return -1;
    OnMailView(hwnd, MailboxData(hwnd));
    return -2;
}

// The retrieved messages join the list, which is saved and shown again;
// the count of them. After a retrieval the user chose, the first line is
// selected; after a check for new mail the selection stays on its message.
int JoinAndShow(HWND hwnd, MAILBOXDATA* pmd) {
    SUMMARYINFO* psiSelected = nullptr;
    LRESULT lSel = SendMessage(pmd->hwndLB, LB_GETCURSEL, 0, 0);
    if (pmd->bQuiet && lSel != LB_ERR) {
        psiSelected = pmd->pslSummaryList->First();
        for (LRESULT i = 0; i < lSel && psiSelected; ++i) psiSelected = pmd->pslSummaryList->Next();
    }
    int iCount = JoinRetrieved(pmd->pslSummaryList, pmd->pslFileList);
    WriteMailbox(hwnd);
    CreateMailboxItems(hwnd);
    LRESULT i = 0;
    SUMMARYINFO* psi = pmd->pslSummaryList->First();
    for (; psi && psi != psiSelected; psi = pmd->pslSummaryList->Next()) ++i;
    if (psiSelected && psi) SendMessage(pmd->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    else SelectFirstLine(pmd);
    return iCount;
}

void OnCPOP3Done(HWND hwnd, LPARAM lParam) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    // A completion from a client this window no longer runs has nothing to
    // report.
    if (!pmd || !pmd->bRetrieving) return;
    pmd->bRetrieving = FALSE;
    EnableRetrieve(TRUE);
    char szText[48 + CPOP3::MAX_REPLY_SIZE];
    // The first line is the same for every failure; the second says why:
    // the secure connection's or the sign-in's failure, else the server's
    // refusal or the network's error.
    int n = std::snprintf(szText, sizeof szText, "Error retrieving POP mail.\r\n");
    if (!SecureFailureText(pmd->pcpop3->SecureError(), g_pszPOPServer, g_hInstance, szText + n,
                           static_cast<int>(sizeof szText) - n) &&
        !FailureReason(pmd->pcpop3->LastError(), pmd->pcpop3->LastReply(), g_hInstance, szText + n,
                       static_cast<int>(sizeof szText) - n))
        szText[n - 2] = '\0';
    delete pmd->pcpop3;
    pmd->pcpop3 = nullptr;

    if (lParam != CPOP3::RESULT_SUCCESS) {
        // What was stored before the failure is already gone from the
        // server: it joins the mailbox, only without the count.
        if (pmd->pslFileList->First() != nullptr) JoinAndShow(hwnd, pmd);
        if (pmd->bQuiet) MailCheckDone(pmd->pslFileList, "Error retrieving POP mail.");
        else MessageBox(hwnd, szText, "POP Error", MB_OK | MB_ICONEXCLAMATION);
    } else if (pmd->pslFileList->First() == nullptr) {
        if (pmd->bQuiet) MailCheckDone(pmd->pslFileList, nullptr);
        else MessageBox(hwnd, "No messages retrieved.", "POP Result", MB_OK | MB_ICONEXCLAMATION);
    } else {
        int iCount = JoinAndShow(hwnd, pmd);
        if (iCount == 1)
            std::snprintf(szText, sizeof szText, "1 message retrieved.");
        else
            std::snprintf(szText, sizeof szText, "%d messages retrieved.", iCount);
        if (pmd->bQuiet) MailCheckDone(pmd->pslFileList, nullptr);
        else MessageBox(hwnd, szText, "POP Result", MB_OK | MB_ICONEXCLAMATION);
    }
    delete pmd->pslFileList;
    pmd->pslFileList = nullptr;
}

}  // namespace

// ---- MAILBOXDATA ----

MAILBOXDATA::MAILBOXDATA()
    : hwndLB(nullptr),
      bRetrieving(FALSE),
      pslSummaryList(new CSummaryList),
      pcpop3(nullptr),
      pslFileList(nullptr),
      bQuiet(FALSE) {}

MAILBOXDATA::~MAILBOXDATA() {
    if (bRetrieving) {
        bRetrieving = FALSE;
        pcpop3->Abort(FALSE);
        delete pcpop3;
        // The messages stored so far are deleted on the server already; the
        // list file is all that keeps them.
        if (JoinRetrieved(pslSummaryList, pslFileList) > 0) WriteMailboxFile(g_szMailboxFile, pslSummaryList);
        delete pslFileList;
    }
    delete pslSummaryList;
}

// ---- the window procedure ----

LRESULT CALLBACK MAILBOXWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); return 0;
    case WM_SIZE: OnSize(hwnd, msg, wParam, lParam); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd);
    case WM_COMMAND: OnCommand(hwnd, msg, wParam, lParam); return 0;
    case WM_MDIACTIVATE: OnMDIActivate(hwnd, wParam, lParam); return 0;
    case WM_VKEYTOITEM: return OnVKeyToItem(hwnd, wParam);
    case WM_USER: OnCPOP3Done(hwnd, lParam); return 0;
    case WM_TIMER:
        if (wParam == FINDTIMER) {
            OnFindSlice(hwnd);
            return 0;
        }
        if (wParam == CHECKTIMER) {
            OnMailCheckTimer(hwnd);
            return 0;
        }
        break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

BOOL RetrieveWithoutAsking(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    if (!pmd || pmd->bRetrieving || POPPasswordNeeded()) return FALSE;
    StartRetrieval(hwndMailbox, pmd, TRUE);
    return TRUE;
}
