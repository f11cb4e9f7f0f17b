// The group window: connects to the news server, selects the group, reads
// the overview of its newest articles in ranges where the server keeps one
// (or else walks its headers one article at a time) and lists one summary
// line per article, in threads, with the unread ones marked.
#include "newsgrp.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "cnntp.h"
#include "newsart.h"
#include "newsbig.h"
#include "newsconn.h"
#include "newsglst.h"
#include "readmark.h"
#include "talebin.h"
#include "talebing.h"
#include "utility.h"
#include "wscassert.h"

namespace {

const UINT kConnectDone = WM_USER, kGroupDone = WM_USER + 1, kHeaderDone = WM_USER + 2, kQuitDone = WM_USER + 3,
           kOverviewDone = WM_USER + 4;
// Articles per overview command: the first range is small, so that the
// title moves soon, and each next one twice as large up to a bound, so
// that the percentage still moves on a large group. The ranges are asked
// for without waiting for the answers before them, as many at a time as
// the client takes: a server far away costs the round trip once.
const long kFirstOverviewRange = 500, kMaxOverviewRange = 4000;
// Fetch Older Headers brings this many numbers when no question bound is
// set.
const long kOlderRange = 500;
// Numbers tried for the first article of a walk that starts inside the
// group.
const long kWalkTries = 20;
#if defined(WIN16)
// The 16-bit list box holds no more lines.
const long kMaxListed = 32767;
#endif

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

// The client is gone and the summaries are listed.
void ShowListed(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    DestroyNewsClient(&pgd->nntpobj);
    pgd->bRetrieving = FALSE;
    SetStatus(hwnd, "");
    ListArticles(pgd);
}

void StartFetch(HWND hwnd, GROUPFETCH fetch) {
    GROUPDATA* pgd = GroupData(hwnd);
    pgd->fetch = fetch;
    SetStatus(hwnd, " : connecting...");
    pgd->bRetrieving = TRUE;
    ConnectNewsClient(hwnd, kConnectDone, &pgd->nntpobj);
}

void Quit(HWND hwnd) {
    SetStatus(hwnd, " : closing connection...");
    GroupData(hwnd)->nntpobj->Quit(hwnd, kQuitDone);
}

// ---- which articles to fetch ----

// The newest articles of the group as it opens: all of them, or, past the
// bound of the question, as many of the newest unread as the user chose.
// FALSE when the user chose none.
BOOL PlanOpen(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    pgd->lFetchFirst = pgd->lGroupFirst;
    pgd->lFetchLast = pgd->lGroupLast;
    if (pgd->lGroupLast < pgd->lGroupFirst) return TRUE;
    long lUnread = UnreadCount(pgd->pszGroupName, pgd->lGroupFirst, pgd->lGroupLast, pgd->lGroupCount);
    long lWanted = lUnread;
    if (g_ushNNTPAskAbove != 0 && lUnread > static_cast<long>(g_ushNNTPAskAbove)) {
        lWanted = AskHowManyNewest(hwnd, lUnread, g_ushNNTPAskAbove);
        if (lWanted == 0) return FALSE;
        // The box ran a message loop of its own.
        if (!IsWindow(hwnd) || GroupData(hwnd) != pgd) return FALSE;
    }
    if (lWanted < lUnread)
        pgd->lFetchFirst = Newsrc()->Read(pgd->pszGroupName).StartOfNewest(pgd->lGroupFirst, pgd->lGroupLast, lWanted);
    return TRUE;
}

// The next numbers below what is listed.
BOOL PlanOlder(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    pgd->lFetchLast = (pgd->lListedFirst ? pgd->lListedFirst : pgd->lGroupLast + 1) - 1;
    long lRange = g_ushNNTPAskAbove ? static_cast<long>(g_ushNNTPAskAbove) : kOlderRange;
    pgd->lFetchFirst = pgd->lFetchLast - lRange + 1;
    if (pgd->lFetchFirst < pgd->lGroupFirst) pgd->lFetchFirst = pgd->lGroupFirst;
    if (pgd->lFetchLast >= pgd->lFetchFirst) return TRUE;
    MessageBox(hwnd, "There are no older articles in this group.", "Fetch Older Headers", MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

// The 16-bit list box has room for so many lines in all.
void KeepToListBox(GROUPDATA* pgd) {
#if defined(WIN16)
    long lRoom = kMaxListed - static_cast<long>(pgd->lines.size());
    if (lRoom < 1) lRoom = 1;
    if (pgd->lFetchLast - pgd->lFetchFirst + 1 > lRoom) pgd->lFetchFirst = pgd->lFetchLast - lRoom + 1;
#else
    (void)pgd;
#endif
}

// ---- the client's completions ----

void StartWalk(HWND hwnd);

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

// The ranges of the overview not yet asked for, as many as may be on their
// way at once; the polite end once every range has been answered.
void RequestRanges(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    CNNTP* pnntp = pgd->nntpobj;
    while (pgd->iRangesAsked < CNNTP::MAX_PIPELINED && pgd->llNextArticle <= pgd->lFetchLast) {
        long long llLast = pgd->llNextArticle + pgd->lRangeSize - 1;
        if (pgd->lRangeSize < kMaxOverviewRange) pgd->lRangeSize *= 2;
        if (llLast > pgd->lFetchLast) llLast = pgd->lFetchLast;
        long lFirst = static_cast<long>(pgd->llNextArticle);
        pgd->llNextArticle = llLast + 1;
        pgd->iRangesAsked++;
        pnntp->Overview(hwnd, kOverviewDone, lFirst, static_cast<long>(llLast));
    }
    if (pgd->iRangesAsked == 0) Quit(hwnd);
}

void OnNNTPGroupDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (wParam != CNNTP::RESULT_SUCCESS) {
        // A refused sign-in refuses the group too: the box then says so.
        WarnGroupRefused(hwnd, pgd->nntpobj);
        GiveUp(hwnd);
        return;
    }
    CNNTP* pnntp = pgd->nntpobj;
    pgd->lGroupCount = static_cast<long>(lParam);
    pgd->lGroupFirst = pnntp->GroupFirst();
    pgd->lGroupLast = pnntp->GroupLast();
    BOOL bPlanned = pgd->fetch == GF_OLDER ? PlanOlder(hwnd) : PlanOpen(hwnd);
    if (!IsWindow(hwnd) || GroupData(hwnd) != pgd) return;
    if (!bPlanned) {
        // Nothing chosen as the group opens: the window goes with its
        // connection.
        if (pgd->fetch == GF_OPEN) pgd->bCloseWhenQuit = TRUE;
        Quit(hwnd);
        return;
    }
    KeepToListBox(pgd);
    pgd->lTotal = pgd->lGroupCount;
    if (pgd->lFetchLast >= pgd->lFetchFirst && pgd->lFetchLast - pgd->lFetchFirst + 1 < pgd->lTotal)
        pgd->lTotal = pgd->lFetchLast - pgd->lFetchFirst + 1;
    pgd->lCurrent = 0;
    SetRetrievalStatus(hwnd);
    if (pgd->lFetchFirst <= pgd->lFetchLast && (pgd->lListedFirst == 0 || pgd->lFetchFirst < pgd->lListedFirst))
        pgd->lListedFirst = pgd->lFetchFirst;
    if (pnntp->HasOverview() && pgd->lFetchFirst <= pgd->lFetchLast) {
        pgd->llNextArticle = pgd->lFetchFirst;
        pgd->lRangeSize = kFirstOverviewRange;
        pgd->iRangesAsked = 0;
        RequestRanges(hwnd);
        return;
    }
    StartWalk(hwnd);
}

// The walk of a server without an overview: from the group's first article,
// or from the first of the fetch by its number. An article missing there
// (cancelled or expired) has the next number tried, a few times.
void StartWalk(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    pgd->iRangesAsked = 0;
    pgd->lWalkFrom = pgd->lFetchFirst > pgd->lGroupFirst ? pgd->lFetchFirst : 0;
    if (pgd->lWalkFrom) pgd->nntpobj->Header(hwnd, kHeaderDone, pgd->lWalkFrom);
    else pgd->nntpobj->Header(hwnd, kHeaderDone);
}

// The end of the listing that a failure brings: politely while the
// connection lasts, at once with what arrived when it was lost.
void EndListing(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    if (pgd->nntpobj->Connected()) {
        Quit(hwnd);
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
        pgd->lWalkFrom = 0;
        // Past the fetch's last number (the walk of older headers reaches
        // those listed): the walk ends.
        if (paf->lArticleNum > pgd->lFetchLast && pgd->lFetchLast >= pgd->lFetchFirst) {
            FreeNewsFile(paf);
            Quit(hwnd);
            return;
        }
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
        // The first article by number is not there: the next number, up
        // to a bound, then the group's first.
        if (pgd->lWalkFrom && pgd->nntpobj->Connected()) {
            if (++pgd->lWalkFrom <= pgd->lFetchFirst + kWalkTries && pgd->lWalkFrom <= pgd->lFetchLast) {
                pgd->nntpobj->Header(hwnd, kHeaderDone, pgd->lWalkFrom);
                return;
            }
            pgd->lWalkFrom = 0;
            pgd->nntpobj->Header(hwnd, kHeaderDone);
            return;
        }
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
    pgd->iRangesAsked--;
    switch (wParam) {
    case CNNTP::RESULT_SUCCESS: {
        // The next ranges go out first, so that the server works while
        // this one is read; a range without articles has no file.
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        RequestRanges(hwnd);
        if (!paf) return;
        pgd->lCurrent += AddOverviewSummaries(paf->pszFilename, pgd->pslSummaryList);
        FreeNewsFile(paf);
        if (pgd->bRetrieving && pgd->iRangesAsked > 0) SetRetrievalStatus(hwnd);
        return;
    }
    case CNNTP::RESULT_FAILURE:
        // A server that does not know XOVER after all is walked, from the
        // group's first article, as a server without an overview is (the
        // ranges behind the first were never sent).
        if (pgd->nntpobj->Connected() && !pgd->nntpobj->HasOverview()) {
            StartWalk(hwnd);
            return;
        }
        if (!pgd->nntpobj->Connected()) {
            EndListing(hwnd);
            return;
        }
        // A range refused: no more are asked for, and the connection ends
        // once the ranges on their way are answered.
        pgd->llNextArticle = pgd->lFetchLast + 1;
        RequestRanges(hwnd);
        return;
    default:
        WarnNews(hwnd, "An error occurred while retrieving article headers.", "Error!", pgd->nntpobj);
        GiveUp(hwnd);
        return;
    }
}

void OnNNTPQuitDone(HWND hwnd, WPARAM wParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    // The reason goes with the client, which goes before the box.
    int iError = pgd->nntpobj->LastError();
    ShowListed(hwnd);
    if (pgd->bCloseWhenQuit) {
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (wParam == CNNTP::RESULT_SUCCESS) return;
    WarnQuitFailed(hwnd, iError);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
}

// ---- commands ----

// The selected line, or -1 after the box that asks for one.
int SelectedLine(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    LRESULT lIndex = SendMessage(pgd->hwndLB, LB_GETCURSEL, 0, 0);
    if (lIndex != LB_ERR && static_cast<size_t>(lIndex) < pgd->lines.size()) return static_cast<int>(lIndex);
    MessageBox(hwnd, "You must make a selection first.", "Whoops!", MB_OK | MB_ICONSTOP);
    return -1;
}

HWND NewArticleWindow(HWND hwnd, long lArticle, UINT uThenCommand = 0) {
    GROUPDATA* pgd = GroupData(hwnd);
    auto* pga = new GROUPANDARTICLE{DuplicateString(pgd->pszGroupName), lArticle, hwnd, nullptr, uThenCommand};
    HWND hwndArticle =
        CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    if (GroupData(hwnd) == pgd) pgd->hwndArticle = hwndArticle;
    return hwndArticle;
}

void OnNewsViewArticle(HWND hwnd) {
    int i = SelectedLine(hwnd);
    if (i < 0) return;
    GROUPDATA* pgd = GroupData(hwnd);
    SUMMARYINFO* psi = pgd->lines[static_cast<size_t>(i)].psi;
    ASSERT(psi != NULL);
    NewArticleWindow(hwnd, psi->lArticleNum);
}

// An answer to the selected line's article: the article is shown first,
// since the answer is made of it.
void OnNewsAnswer(HWND hwnd, UINT id) {
    int i = SelectedLine(hwnd);
    if (i < 0) return;
    NewArticleWindow(hwnd, GroupData(hwnd)->lines[static_cast<size_t>(i)].psi->lArticleNum, id);
}

void SelectLine(GROUPDATA* pgd, int i) { SendMessage(pgd->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(i), 0); }

// The first unread article from the selected line on, in the window that
// this one last opened, or in a new one.
void OnNewsNextUnread(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    LRESULT iSelected = SendMessage(pgd->hwndLB, LB_GETCURSEL, 0, 0);
    int i = NextUnreadLine(pgd, iSelected == LB_ERR ? -1 : static_cast<int>(iSelected) - 1);
    if (i < 0) {
        MessageBox(hwnd, "There are no unread articles in this group.", "Next Unread", MB_OK | MB_ICONINFORMATION);
        return;
    }
    SelectLine(pgd, i);
    long lArticle = pgd->lines[static_cast<size_t>(i)].psi->lArticleNum;
    if (!ShowInArticleWindow(pgd->hwndArticle, hwnd, lArticle)) NewArticleWindow(hwnd, lArticle);
}

void MarkArticles(GROUPDATA* pgd, const CArticleSet& set, BOOL bRead) {
    for (const CArticleSet::RANGE& r : set.Ranges()) {
        if (bRead) Newsrc()->MarkRead(pgd->pszGroupName, r.lFirst, r.lLast);
        else Newsrc()->MarkUnread(pgd->pszGroupName, r.lFirst, r.lLast);
    }
    NewsrcChanged(pgd->pszGroupName);
}

void OnNewsMarkThread(HWND hwnd, BOOL bRead) {
    int i = SelectedLine(hwnd);
    if (i >= 0) MarkArticles(GroupData(hwnd), ArticlesOfThread(GroupData(hwnd), i), bRead);
}

// Every article of the group up to its last is read (those not fetched
// too); as unread, the ones listed.
void OnNewsMarkAll(HWND hwnd, BOOL bRead) {
    GROUPDATA* pgd = GroupData(hwnd);
    CArticleSet set = ArticlesOfThread(pgd, -1);
    if (bRead && pgd->lGroupLast > 0) set.Add(1, pgd->lGroupLast);
    MarkArticles(pgd, set, bRead);
}

void ShowThreadsCheck(GROUPDATA* pgd) {
    CheckMenuItem(g_hGroupMenu, IDM_VIEW_THREADS, MF_BYCOMMAND | (pgd->bThreads ? MF_CHECKED : MF_UNCHECKED));
}

void OnViewThreads(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    pgd->bThreads = !pgd->bThreads;
    ShowThreadsCheck(pgd);
    ListArticles(pgd);
}

void OnNewsFetchOlder(HWND hwnd) {
    if (GroupData(hwnd)->bRetrieving) return;
    StartFetch(hwnd, GF_OLDER);
}

// From an article window of this group: the article after or before the
// one it shows, or the next unread one, selected here.
LRESULT OnNextArticle(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    int iAt = LineOfArticle(pgd, static_cast<long>(lParam));
    int i = -1;
    switch (GET_WM_COMMAND_ID(wParam, 0)) {
    case IDM_NEWS_NEXTARTICLE: i = iAt + 1; break;
    case IDM_NEWS_PREVARTICLE: i = iAt < 0 ? -1 : iAt - 1; break;
    case IDM_NEWS_NEXTUNREAD: i = NextUnreadLine(pgd, iAt); break;
    }
    if (i < 0 || static_cast<size_t>(i) >= pgd->lines.size()) return 0;
    SelectLine(pgd, i);
    return pgd->lines[static_cast<size_t>(i)].psi->lArticleNum;
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    if (GET_WM_COMMAND_HWND(wParam, lParam)) {
        ASSERT(id == LBCTLID);
        if (GET_WM_COMMAND_CMD(wParam, lParam) != LBN_DBLCLK) return DefMDIChildProc(hwnd, msg, wParam, lParam);
        OnNewsViewArticle(hwnd);
        return 0;
    }
    switch (id) {
    case IDM_NEWS_VIEWARTICLE: OnNewsViewArticle(hwnd); return 0;
    case IDM_NEWS_NEXTUNREAD: OnNewsNextUnread(hwnd); return 0;
    case IDM_NEWS_MARKTHREADREAD: OnNewsMarkThread(hwnd, TRUE); return 0;
    case IDM_NEWS_MARKTHREADUNREAD: OnNewsMarkThread(hwnd, FALSE); return 0;
    case IDM_NEWS_MARKALLREAD: OnNewsMarkAll(hwnd, TRUE); return 0;
    case IDM_NEWS_MARKALLUNREAD: OnNewsMarkAll(hwnd, FALSE); return 0;
    case IDM_NEWS_FETCHOLDER: OnNewsFetchOlder(hwnd); return 0;
    case IDM_NEWS_FOLLOWUP:
    case IDM_NEWS_REPLYBYMAIL:
    case IDM_NEWS_CANCELARTICLE: OnNewsAnswer(hwnd, id); return 0;
    case IDM_VIEW_THREADS: OnViewThreads(hwnd); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

// Enter on the list opens the selected article, as a double click does,
// and N the next unread one; every other key is the list box's own.
LRESULT OnVKeyToItem(HWND hwnd, WPARAM wParam) {
    UINT vk = KeyToItemKey(wParam);
    if (vk == VK_RETURN) OnNewsViewArticle(hwnd);
    else if (vk == 'N') OnNewsNextUnread(hwnd);
    else return -1;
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
    StartFetch(hwnd, GF_OPEN);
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

// The marks made while the window was open are saved as it closes.
void OnDestroy(HWND hwnd) {
    delete GroupData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    DropPendingHeaders(hwnd);
    SaveNewsrc();
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (GROUPDATA* pgd = GroupData(hwnd)) MoveWindow(pgd->hwndLB, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    FollowMenuRule(hwnd, wParam, lParam, g_hGroupMenu, g_hGroupWindowMenu);
    GROUPDATA* pgd = GroupData(hwnd);
    if (!pgd || !GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) return;
    ShowThreadsCheck(pgd);
    SetFocus(pgd->hwndLB);
}

BOOL OnQueryEndSession(HWND hwnd) {
    GROUPDATA* pgd = GroupData(hwnd);
    return AgreeToClose(g_hClient, hwnd, pgd && pgd->bRetrieving, "Retrieving article headers.");
}

void OnClose(HWND hwnd) {
    if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0)) SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
}

void OnNewsrcChanged(HWND hwnd, LPARAM lParam) {
    GROUPDATA* pgd = GroupData(hwnd);
    const char* pszGroup = reinterpret_cast<const char*>(lParam);
    if (pgd && (!pszGroup || std::strcmp(pszGroup, pgd->pszGroupName) == 0)) ShowMarks(pgd);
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
      nntpobj(nullptr), lTotal(0), lCurrent(0), llNextArticle(0), lRangeSize(0), iRangesAsked(0), lGroupFirst(1),
      lGroupLast(0),
      lGroupCount(0), fetch(GF_OPEN), lFetchFirst(1), lFetchLast(0), lListedFirst(0), lWalkFrom(0), bThreads(TRUE),
      hwndArticle(nullptr), bCloseWhenQuit(FALSE) {}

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
    case WM_NEWSRCCHANGED: OnNewsrcChanged(hwnd, lParam); return 0;
    case WM_NEXTARTICLE: return GroupData(hwnd) ? OnNextArticle(hwnd, wParam, lParam) : 0;
    case kConnectDone:
    case kGroupDone:
    case kHeaderDone:
    case kQuitDone:
    case kOverviewDone: OnClientDone(hwnd, msg, wParam, lParam); break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}
