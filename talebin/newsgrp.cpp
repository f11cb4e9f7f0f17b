// The group window: connects to the news server, selects the group, reads
// its overview in ranges where the server keeps one (or else walks its
// headers one article at a time) and lists one summary line per article.
#include "newsgrp.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "cnntp.h"
#include "newsconn.h"
#include "talebin.h"
#include "talebing.h"
#include "utility.h"
#include "wscassert.h"

namespace {

const UINT kConnectDone = WM_USER, kGroupDone = WM_USER + 1, kHeaderDone = WM_USER + 2, kQuitDone = WM_USER + 3,
           kOverviewDone = WM_USER + 4;
// Articles per overview command: the first range is small, so that the
// title moves soon, and each next one twice as large up to a bound, so
// that a server far away costs few round trips and the percentage still
// moves on a large group.
const long kFirstOverviewRange = 500, kMaxOverviewRange = 4000;

GROUPDATA* GroupData(HWND hwnd) { return reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0)); }

// The percentage changes once in many headers: a title that stays the same
// is not set again (each setting repaints the window's caption).
void SetStatus(HWND hwnd, const char* pszStatus) {
    GROUPDATA* pgd = GroupData(hwnd);
    std::string title = std::string(pgd->pszGroupName) + pszStatus;
    char szOld[256];
    int cchOld = GetWindowText(hwnd, szOld, sizeof szOld);
    if (static_cast<size_t>(cchOld) == title.size() && title == szOld) return;
    SetWindowText(hwnd, title.c_str());
}

void SetRetrievalStatus(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    char szStatus[64];
    FormatRetrievalStatus(pgd->lCurrent, pgd->lTotal, szStatus, sizeof szStatus);
    SetStatus(hwnd, szStatus);
}

// The message box before this ran a message loop of its own: the window
// may be gone.
void GiveUp(HWND hwnd) {
    if (GROUPDATA* pgd = GroupData(hwnd)) GiveUpNews(hwnd, &pgd->nntpobj, &pgd->bRetrieving);
}

void CreateArticleList(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    char szSummaryLine[SUMMARYLINESIZE];
    SendMessage(pgd->hwndLB, WM_SETREDRAW, FALSE, 0);
    SendMessage(pgd->hwndLB, LB_RESETCONTENT, 0, 0);
    for (SUMMARYINFO* psi = pgd->pslSummaryList->First(); psi; psi = pgd->pslSummaryList->Next()) {
        FormatSummaryLine(psi, szSummaryLine);
        SendMessage(pgd->hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szSummaryLine));
    }
    // The first line is selected, so that the keyboard (Down, Enter) and View
    // Article work on the list at once.
    if (SendMessage(pgd->hwndLB, LB_GETCOUNT, 0, 0) > 0) SendMessage(pgd->hwndLB, LB_SETCURSEL, 0, 0);
    SendMessage(pgd->hwndLB, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(pgd->hwndLB, nullptr, TRUE);
}

// The client is gone and the summaries are listed.
void ShowListed(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    DestroyNewsClient(&pgd->nntpobj);
    pgd->bRetrieving = FALSE;
    SetStatus(hwnd, "");
    CreateArticleList(hwnd);
}

// ---- the client's completions ----

void OnNNTPConnect(HWND hwnd, WPARAM wParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS) {
        SetStatus(hwnd, " : retrieving article count...");
        pgd->nntpobj->Group(hwnd, kGroupDone, pgd->pszGroupName);
        return;
    }
    WarnNoConnection(hwnd, pgd->nntpobj);
    GiveUp(hwnd);
}

// The next range of the overview (TRUE), or the polite end once the
// group's last number was asked for.
BOOL RequestNextRange(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    CNNTP* pnntp = pgd->nntpobj;
    if (pgd->llNextArticle > pnntp->GroupLast()) {
        SetStatus(hwnd, " : closing connection...");
        pnntp->Quit(hwnd, kQuitDone);
        return FALSE;
    }
    long long llLast = pgd->llNextArticle + pgd->lRangeSize - 1;
    if (pgd->lRangeSize < kMaxOverviewRange) pgd->lRangeSize *= 2;
    if (llLast > pnntp->GroupLast()) llLast = pnntp->GroupLast();
    long lFirst = static_cast<long>(pgd->llNextArticle);
    pgd->llNextArticle = llLast + 1;
    pnntp->Overview(hwnd, kOverviewDone, lFirst, static_cast<long>(llLast));
    return TRUE;
}

void OnNNTPGroupDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS) {
        pgd->lTotal = static_cast<long>(lParam);
        pgd->lCurrent = 0;
        SetRetrievalStatus(hwnd);
        CNNTP* pnntp = pgd->nntpobj;
        if (pnntp->HasOverview() && pnntp->GroupFirst() <= pnntp->GroupLast()) {
            pgd->llNextArticle = pnntp->GroupFirst();
            pgd->lRangeSize = kFirstOverviewRange;
            RequestNextRange(hwnd);
            return;
        }
        pnntp->Header(hwnd, kHeaderDone);
        return;
    }
    // A refused sign-in refuses the group too: the box then says so.
    WarnGroupRefused(hwnd, pgd->nntpobj);
    GiveUp(hwnd);
}

// The end of the listing that a failure brings: politely while the
// connection lasts, at once with what arrived when it was lost.
void EndListing(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (pgd->nntpobj->Connected()) {
        SetStatus(hwnd, " : closing connection...");
        pgd->nntpobj->Quit(hwnd, kQuitDone);
        return;
    }
    ShowListed(hwnd);
    WarnNews(hwnd, "The connection to the server was lost.  The articles received so far are listed.", "Error!");
}

void OnNNTPHeaderDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    switch (wParam) {
    case CNNTP::RESULT_SUCCESS: {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        // The next request goes out first, so that the server works while
        // this header is read and the title shows it.
        pgd->nntpobj->NextHeader(hwnd, kHeaderDone);
        pgd->lCurrent++;
        SetRetrievalStatus(hwnd);
        pgd->pslSummaryList->Add(GetSummaryInfo(paf->pszFilename, paf->lArticleNum));
        FreeNewsFile(paf);
        return;
    }
    case CNNTP::RESULT_FAILURE:
        // No next article, or the header was refused: the connection is
        // closed politely. A lost connection also ends this way, but the
        // client is stopped then and will not answer QUIT: what arrived so
        // far is listed at once.
        EndListing(hwnd);
        return;
    default:
        WarnNews(hwnd, "An error occurred while retrieving article headers.", "Error!", pgd->nntpobj);
        GiveUp(hwnd);
        return;
    }
}

void OnNNTPOverviewDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    switch (wParam) {
    case CNNTP::RESULT_SUCCESS: {
        // The next range goes out first, so that the server works while
        // this one is read; a range without articles has no file.
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        BOOL bMore = RequestNextRange(hwnd);
        if (!paf) return;
        pgd->lCurrent += AddOverviewSummaries(paf->pszFilename, pgd->pslSummaryList);
        FreeNewsFile(paf);
        if (bMore) SetRetrievalStatus(hwnd);
        return;
    }
    case CNNTP::RESULT_FAILURE:
        // A server that does not know XOVER after all is walked, from the
        // group's first article, as a server without an overview is.
        if (pgd->nntpobj->Connected() && !pgd->nntpobj->HasOverview()) {
            pgd->nntpobj->Header(hwnd, kHeaderDone);
            return;
        }
        EndListing(hwnd);
        return;
    default:
        WarnNews(hwnd, "An error occurred while retrieving article headers.", "Error!", pgd->nntpobj);
        GiveUp(hwnd);
        return;
    }
}

void OnNNTPQuitDone(HWND hwnd, WPARAM wParam) {
    // The reason goes with the client, which goes before the box.
    int iError = GroupData(hwnd)->nntpobj->LastError();
    ShowListed(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS) return;
    WarnQuitFailed(hwnd, iError);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
}

// ---- commands ----

void OnNewsViewArticle(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    LRESULT lIndex = SendMessage(pgd->hwndLB, LB_GETCURSEL, 0, 0);
    if (lIndex == LB_ERR) {
        MessageBox(hwnd, "You must make a selection first.", "Whoops!", MB_OK | MB_ICONSTOP);
        return;
    }
    SUMMARYINFO* psi = pgd->pslSummaryList->First();
    for (LRESULT i = 0; i < lIndex && psi; i++) psi = pgd->pslSummaryList->Next();
    ASSERT(psi != NULL);
    auto* pga = new GROUPANDARTICLE;
    pga->pszGroupName = DuplicateString(pgd->pszGroupName);
    pga->lArticleNum = psi->lArticleNum;
    CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    if (GET_WM_COMMAND_HWND(wParam, lParam)) {
        ASSERT(id == LBCTLID);
        if (GET_WM_COMMAND_CMD(wParam, lParam) != LBN_DBLCLK) return DefMDIChildProc(hwnd, msg, wParam, lParam);
        OnNewsViewArticle(hwnd);
        return 0;
    }
    if (id != IDM_NEWS_VIEWARTICLE) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    OnNewsViewArticle(hwnd);
    return 0;
}

// Enter on the list opens the selected article, as a double click does;
// every other key is the list box's own.
LRESULT OnVKeyToItem(HWND hwnd, WPARAM wParam) {
    if (KeyToItemKey(wParam) != VK_RETURN) return -1;
    OnNewsViewArticle(hwnd);
    return -2;
}

// ---- window messages ----

BOOL OnCreate(HWND hwnd) {
    GROUPDATA* pgd = new GROUPDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pgd));
    pgd->hwndLB = CreateSummaryListBox(hwnd, g_hInstance, LBCTLID);
    if (!pgd->hwndLB) return FALSE;
    int cch = GetWindowTextLength(hwnd);
    pgd->pszGroupName = new char[cch + 1];
    GetWindowText(hwnd, pgd->pszGroupName, cch + 1);
    SetStatus(hwnd, " : connecting...");
    pgd->bRetrieving = TRUE;
    ConnectNewsClient(hwnd, kConnectDone, &pgd->nntpobj);
    return TRUE;
}

// A header that was posted but not yet handled holds a file: it goes with
// the window.
void DropPendingHeaders(HWND hwnd) {
    MSG msg;
    for (UINT m : {kHeaderDone, kOverviewDone})
        while (PeekMessage(&msg, hwnd, m, m, PM_REMOVE))
            if (msg.wParam == CNNTP::RESULT_SUCCESS && msg.lParam)
                FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(msg.lParam));
}

void OnDestroy(HWND hwnd) {
    delete GroupData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    DropPendingHeaders(hwnd);
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (GROUPDATA* pgd = GroupData(hwnd)) MoveWindow(pgd->hwndLB, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    FollowMenuRule(hwnd, wParam, lParam, g_hGroupMenu, g_hGroupWindowMenu);
    GROUPDATA* pgd = GroupData(hwnd);
    if (pgd && GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) SetFocus(pgd->hwndLB);
}

BOOL OnQueryEndSession(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    return AgreeToClose(g_hClient, hwnd, pgd && pgd->bRetrieving, "Retrieving article headers.");
}

void OnClose(HWND hwnd) {
    if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0)) SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
}

// A completion that arrives for a record already gone (the window is being
// destroyed) is not the window's any more.
void OnClientDone(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (!pgd || !pgd->nntpobj) {
        if ((msg == kHeaderDone || msg == kOverviewDone) && wParam == CNNTP::RESULT_SUCCESS && lParam)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam));
        return;
    }
    switch (msg) {
    case kConnectDone: OnNNTPConnect(hwnd, wParam); break;
    case kGroupDone: OnNNTPGroupDone(hwnd, wParam, lParam); break;
    case kHeaderDone: OnNNTPHeaderDone(hwnd, wParam, lParam); break;
    case kQuitDone: OnNNTPQuitDone(hwnd, wParam); break;
    case kOverviewDone: OnNNTPOverviewDone(hwnd, wParam, lParam); break;
    }
}

}  // namespace

GROUPDATA::GROUPDATA()
    : hwndLB(nullptr), bRetrieving(FALSE), pslSummaryList(new CSummaryList), pszGroupName(nullptr),
      nntpobj(nullptr), lTotal(0), lCurrent(0), llNextArticle(0), lRangeSize(0) {}

GROUPDATA::~GROUPDATA() {
    if (bRetrieving) {
        bRetrieving = FALSE;
        if (nntpobj) nntpobj->Abort(NULL, 0, FALSE);
    }
    delete nntpobj;
    delete pslSummaryList;
    delete[] pszGroupName;
}

void FormatRetrievalStatus(long lCurrent, long lTotal, char* szStatus, size_t cbStatus) {
    // The count is the server's estimate: the percentage may pass 100.
    if (lTotal > 0) {
        long long llPercent = static_cast<long long>(lCurrent) * 100 / lTotal;
        std::snprintf(szStatus, cbStatus, " : retrieving headers (%lld%%)", llPercent);
    } else {
        std::snprintf(szStatus, cbStatus, " : retrieving headers (%ld received)", lCurrent);
    }
}

LRESULT CALLBACK GROUPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); return 0;
    case WM_SIZE: return OnSize(hwnd, msg, wParam, lParam);
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd);
    case WM_COMMAND: return OnCommand(hwnd, msg, wParam, lParam);
    case WM_MDIACTIVATE: OnMDIActivate(hwnd, wParam, lParam); return 0;
    case WM_VKEYTOITEM: return OnVKeyToItem(hwnd, wParam);
    case kConnectDone:
    case kGroupDone:
    case kHeaderDone:
    case kQuitDone:
    case kOverviewDone: OnClientDone(hwnd, msg, wParam, lParam); break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}
