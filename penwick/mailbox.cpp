// The mailbox window: the list of stored messages, retrieval from the POP3
// server, viewing and deleting a message.
#include "mailbox.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>

#include "cpop3.h"
#include "failreason.h"
#include "mailanswer.h"
#include "cstrlist.h"
#include "mailcheck.h"
#include "mailfind.h"
#include "mailpass.h"
#include "mailstore.h"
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

// While mail arrives the title says how far it is, "Retrieving 544 of
// 2,000", at most ten times a second.
const UINT_PTR kProgressTimer = 1;
const UINT kProgressMs = 100;

// A count with its thousands set apart: "2,000".
void FormatCount(int iCount, char* psz, size_t cb) {
    char szDigits[16];
    int n = std::snprintf(szDigits, sizeof szDigits, "%d", iCount < 0 ? 0 : iCount);
    size_t j = 0;
    for (int i = 0; i < n && j + 1 < cb; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && j + 2 < cb) psz[j++] = ',';
        psz[j++] = szDigits[i];
    }
    psz[j] = '\0';
}

void ShowProgress(HWND hwnd, MAILBOXDATA* pmd) {
    char szTitle[64] = "Retrieving", szDone[16], szToDo[16], szNow[64];
    if (pmd->pcpop3 && pmd->pcpop3->MessagesToDo() > 0) {
        FormatCount(pmd->pcpop3->MessagesDone(), szDone, sizeof szDone);
        FormatCount(pmd->pcpop3->MessagesToDo(), szToDo, sizeof szToDo);
        std::snprintf(szTitle, sizeof szTitle, "Retrieving %s of %s", szDone, szToDo);
    }
    GetWindowText(hwnd, szNow, sizeof szNow);
    if (std::strcmp(szNow, szTitle) != 0) SetWindowText(hwnd, szTitle);
}

void EnableRetrieve(BOOL bEnable) {
    EnableMenuItem(g_hMailboxMenu, IDM_MAIL_RETRIEVE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(g_hFrame);
}

int Count(CStringList* psl) {
    int iCount = 0;
    for (char* psz = psl->First(); psz; psz = psl->Next()) iCount++;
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
    // The list no longer names the message before its file goes: a list
    // that cannot be saved keeps both.
    if (!WriteMailbox(hwnd, psi)) return;
    char szPath[MAX_PATH];
    int n = std::snprintf(szPath, sizeof szPath, "%s/%s", g_szMessageDir, psi->pszFileName);
    // A path cut to fit would name some other file; a file already gone is
    // no error.
    if (n > 0 && static_cast<size_t>(n) < sizeof szPath) DeleteFile(szPath);
    pmd->pslSummaryList->Delete(psi);
    CreateMailboxItems(hwnd);
}

// FALSE when the store could not be set right first: then nothing starts.
BOOL StartRetrieval(HWND hwnd, MAILBOXDATA* pmd, BOOL bQuiet) {
    // What an earlier retrieval left half done is set right first; a store
    // that cannot be is not written into.
    if (!RecoverMailbox(hwnd, TRUE)) return FALSE;
    pmd->pStore->CollectIds();
    pmd->bQuiet = bQuiet;
    pmd->pcpop3 = new CPOP3WithWinMsg(hwnd, WM_USER, 0);
    pmd->pcpop3->SetTimeout(g_ushPOPTimeout * 1000ul);
    pmd->pcpop3->SetSizeLimit(g_ushPOPSizeLimit * 1024ul * 1024ul);
    pmd->pcpop3->SetSeenIdsFile(g_szSeenIdsFile);
    pmd->pcpop3->SetStore(pmd->pStore);
    pmd->pslFileList = new CStringList;
    pmd->bRetrieving = TRUE;
    EnableRetrieve(FALSE);
    SetTimer(hwnd, kProgressTimer, kProgressMs, nullptr);
    ShowProgress(hwnd, pmd);
    ApplyPOPSettings(pmd->pcpop3);
    // The completion may already be posted when this returns.
    pmd->pcpop3->RetrieveMessages(g_pszPOPServer, g_ushPOPPort, g_pszMailbox, g_pszPassword, g_szMessageDir,
                                  pmd->pslFileList);
    return TRUE;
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
    pmd->pStore = new CMailboxStore(hwnd);
    BOOL bWhole = ReadMailbox(hwnd);
    RecoverMailbox(hwnd, bWhole);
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
    case IDM_MAIL_REPLY:
    case IDM_MAIL_REPLYALL:
    case IDM_MAIL_FORWARD:
    case IDM_MAIL_FORWARDATTACHED:
        if (SUMMARYINFO* psi = GetSelectedSummary(hwnd, pmd)) AnswerStoredMessage(hwnd, id, psi->pszFileName);
        return 0;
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

// The retrieved messages joined the list as they were listed, before the
// server deleted them; the list file, appended to batch by batch, is
// written once more in the list's order (when that fails it stays as
// appended, whole). After a retrieval the user chose, the first line is
// selected; after a check for new mail the selection stays on its message.
int ShowRetrieved(HWND hwnd, MAILBOXDATA* pmd) {
    int iCount = Count(pmd->pslFileList);
    if (iCount == 0) return 0;
    WriteMailbox(hwnd);
    if (!pmd->bQuiet || SendMessage(pmd->hwndLB, LB_GETCURSEL, 0, 0) == LB_ERR) SelectFirstLine(pmd);
    return iCount;
}

void OnCPOP3Done(HWND hwnd, LPARAM lParam) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    // A completion from a client this window no longer runs has nothing to
    // report.
    if (!pmd || !pmd->bRetrieving) return;
    pmd->bRetrieving = FALSE;
    EnableRetrieve(TRUE);
    KillTimer(hwnd, kProgressTimer);
    SetWindowText(hwnd, "Mailbox");
    char szText[48 + CPOP3::MAX_REPLY_SIZE];
    // The first line is the same for every failure; the second says why:
    // the disk's failure, the secure connection's or the sign-in's, else
    // the server's refusal or the network's error.
    int n = std::snprintf(szText, sizeof szText, "Error retrieving POP mail.\r\n");
    if (!DiskFailureReason(pmd->pcpop3->StoreError(), szText + n, static_cast<int>(sizeof szText) - n) &&
        !SecureFailureText(pmd->pcpop3->SecureError(), g_pszPOPServer, g_hInstance, szText + n,
                           static_cast<int>(sizeof szText) - n) &&
        !FailureReason(pmd->pcpop3->LastError(), pmd->pcpop3->LastReply(), g_hInstance, szText + n,
                       static_cast<int>(sizeof szText) - n))
        szText[n - 2] = '\0';
    BOOL bCouldNotLeave = pmd->pcpop3->CouldNotLeave();
    delete pmd->pcpop3;
    pmd->pcpop3 = nullptr;

    // After a failure too the messages retrieved are in, only without the
    // count.
    int iCount = ShowRetrieved(hwnd, pmd);
    if (lParam != CPOP3::RESULT_SUCCESS) {
        if (pmd->bQuiet) MailCheckDone(pmd->pslFileList, "Error retrieving POP mail.");
        else MessageBox(hwnd, szText, "POP Error", MB_OK | MB_ICONEXCLAMATION);
    } else if (iCount == 0) {
        if (pmd->bQuiet) MailCheckDone(pmd->pslFileList, nullptr);
        else MessageBox(hwnd, "No messages retrieved.", "POP Result", MB_OK | MB_ICONEXCLAMATION);
    } else {
        if (iCount == 1)
            n = std::snprintf(szText, sizeof szText, "1 message retrieved.");
        else
            n = std::snprintf(szText, sizeof szText, "%d messages retrieved.", iCount);
        // Meant to stay on the server, the messages went: the user is told.
        if (bCouldNotLeave)
            std::snprintf(szText + n, sizeof szText - static_cast<size_t>(n),
                          "\r\nThe server gives no unique ids: the messages could not be left on it.");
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
      pStore(nullptr),
      bQuiet(FALSE) {}

// The messages stored so far are listed already; the client's end may
// still let go of those the server keeps.
MAILBOXDATA::~MAILBOXDATA() {
    if (bRetrieving) {
        bRetrieving = FALSE;
        pcpop3->Abort(FALSE);
        delete pcpop3;
        delete pslFileList;
    }
    delete pStore;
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
        if (wParam == kProgressTimer) {
            if (MAILBOXDATA* pmd = MailboxData(hwnd)) ShowProgress(hwnd, pmd);
            return 0;
        }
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
    return StartRetrieval(hwndMailbox, pmd, TRUE);
}
