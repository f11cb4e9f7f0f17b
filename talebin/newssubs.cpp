// The subscribed-groups window.
#include "newssubs.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cnntp.h"
#include "grplist.h"
#include "summline.h"
#include "newsbig.h"
#include "newsconn.h"
#include "readmark.h"
#include "talebin.h"
#include "talebing.h"
#include "wscassert.h"

namespace {

// The counting runs as a chain of these messages: StartCounting connects, and each completion
// makes the next request through AskNext until no group is left to ask about, then the client
// quits and Done releases it. OnClientDone receives all four.
const UINT kConnectDone = WM_USER, kGroupDone = WM_USER + 1, kListDone = WM_USER + 2, kQuitDone = WM_USER + 3;
// The pattern of one LIST ACTIVE: names, commas between, as long as the
// command has room for.
const size_t kMaxPattern = 180;
const char szTitle[] = "Subscribed Groups";
const char szNoneSubscribed[] = "No group is subscribed: File, Newsgroups... lists the server's groups.";
#define SUBSCRIBEDLBID 1

// Set in OnCreate and cleared in OnDestroy, so that OpenSubscribedWindow finds the window already
// open instead of making a second one.
HWND sg_hwndSubscribed = nullptr;

// Null before OnCreate has stored the data and again after OnDestroy. Code that has just run a
// message box must ask anew, as an older pointer may be dangling by then.
SUBSCRIBEDDATA* SubscribedData(HWND hwnd) { return reinterpret_cast<SUBSCRIBEDDATA*>(GetWindowLongPtr(hwnd, 0)); }

void SetStatus(HWND hwnd, const char* pszStatus) { SetWindowText(hwnd, (std::string(szTitle) + pszStatus).c_str()); }

// A group without a count yields 0, which is never shown: FormatSubscribedLine writes a word or
// "?" for those states.
long Unread(const SUBSCRIBEDGROUP& g) {
    return g.state == SUBSCRIBEDGROUP::SG_COUNTED ? UnreadCount(g.name.c_str(), g.lFirst, g.lLast, g.lCount) : 0;
}

// Line i of the list box stands for psd->groups[i], and the commands rely on that. A replacement
// therefore deletes and inserts at the same index; ListGroups, which has emptied the box, only
// inserts, in ascending order.
void ShowLine(SUBSCRIBEDDATA* psd, size_t i, BOOL bReplace) {
    char szLine[512];
    FormatSubscribedLine(psd->groups[i], Unread(psd->groups[i]), szLine, sizeof szLine);
    if (bReplace) SendMessage(psd->hwndLB, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    SendMessage(psd->hwndLB, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szLine));
}

// The groups as the .newsrc has them now; a group still subscribed keeps
// what the server said of it.
void ListGroups(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    std::vector<SUBSCRIBEDGROUP> old = std::move(psd->groups);
    psd->groups.clear();
    for (const std::string& name : Newsrc()->SubscribedGroups()) {
        SUBSCRIBEDGROUP g;
        g.name = name;
        // Matching is by name, as positions may have shifted. A group found among the old ones is
        // copied whole, with its state and numbers, so it is not asked about again.
        for (const SUBSCRIBEDGROUP& o : old)
            if (o.name == name) g = o;
        psd->groups.push_back(g);
    }
    // The selection is kept by position, not by name: after a group above it goes, the same row
    // holds the next group.
    LRESULT iSelected = SendMessage(psd->hwndLB, LB_GETCURSEL, 0, 0);
    SendMessage(psd->hwndLB, WM_SETREDRAW, FALSE, 0);
    SendMessage(psd->hwndLB, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < psd->groups.size(); ++i) ShowLine(psd, i, FALSE);
    if (psd->groups.empty())
        SendMessage(psd->hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szNoneSubscribed));
    else
        SendMessage(psd->hwndLB, LB_SETCURSEL, iSelected == LB_ERR ? 0 : static_cast<WPARAM>(iSelected), 0);
    SendMessage(psd->hwndLB, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on paints nothing by itself, so the box is invalidated to show the new
    // lines.
    InvalidateRect(psd->hwndLB, nullptr, TRUE);
    // The asking goes on from where the list now has it.
    psd->iAsking = 0;
    // When no group is unknown this stops at the size of the list, which StartCounting takes as
    // nothing to do.
    while (psd->iAsking < psd->groups.size() && psd->groups[psd->iAsking].state != SUBSCRIBEDGROUP::SG_UNKNOWN)
        ++psd->iAsking;
}

void ShowCounting(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    char szStatus[96];
    std::snprintf(szStatus, sizeof szStatus, " : counting unread articles (%zu of %zu)", psd->iAsking + 1,
                  psd->groups.size());
    SetStatus(hwnd, szStatus);
}

// The next group without a count, or the polite end.
void AskNext(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    while (psd->iAsking < psd->groups.size() && psd->groups[psd->iAsking].state != SUBSCRIBEDGROUP::SG_UNKNOWN)
        ++psd->iAsking;
    if (psd->iAsking >= psd->groups.size()) {
        SetStatus(hwnd, " : closing connection...");
        psd->nntpobj->Quit(hwnd, kQuitDone);
        return;
    }
    ShowCounting(hwnd);
    if (!psd->bByGroup) {
        // The groups still without a count, as many as one pattern holds.
        std::string pattern;
        psd->listed.clear();
        for (size_t i = psd->iAsking; i < psd->groups.size(); ++i) {
            const SUBSCRIBEDGROUP& g = psd->groups[i];
            if (g.state != SUBSCRIBEDGROUP::SG_UNKNOWN) continue;
            // The 1 is for the comma. With three names of 60 characters, the second makes 60 + 1 +
            // 60 = 121 and fits; the third would make 182, over 180, and waits for the next
            // command. The first name is taken whatever its length, so each command asks about at
            // least one group.
            if (!pattern.empty() && pattern.size() + 1 + g.name.size() > kMaxPattern) break;
            pattern += (pattern.empty() ? "" : ",") + g.name;
            psd->listed.push_back(g.name);
        }
        psd->nntpobj->List(hwnd, kListDone, ("LIST ACTIVE " + pattern).c_str());
        return;
    }
    // The name is kept rather than the index, because ListGroups may reorder or shorten the list
    // before the answer comes.
    psd->asking = psd->groups[psd->iAsking].name;
    psd->nntpobj->Group(hwnd, kGroupDone, const_cast<char*>(psd->asking.c_str()));
}

// Every end of a run comes here, polite or broken. Clearing bRetrieving lets StartCounting and a
// refresh work again.
void Done(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    DestroyNewsClient(&psd->nntpobj);
    psd->bRetrieving = FALSE;
    SetStatus(hwnd, "");
}

// Counts the groups that have none yet.
void StartCounting(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    // One connection at a time: a second call during a run does nothing, and with no unknown group
    // no connection is made.
    if (psd->bRetrieving || psd->iAsking >= psd->groups.size()) return;
    psd->bRetrieving = TRUE;
    SetStatus(hwnd, " : connecting...");
    ConnectNewsClient(hwnd, kConnectDone, &psd->nntpobj);
}

// ---- the client's completions ----

void OnNNTPConnect(HWND hwnd, WPARAM wParam) {
    if (wParam == CNNTP::RESULT_SUCCESS) {
        AskNext(hwnd);
        return;
    }
    WarnNoConnection(hwnd, SubscribedData(hwnd)->nntpobj);
    // The box ran a message loop of its own: the window may be gone.
    if (SubscribedData(hwnd)) Done(hwnd);
}

void OnNNTPGroupDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    CNNTP* pnntp = psd->nntpobj;
    // The list may have changed while the server answered.
    size_t i = 0;
    while (i < psd->groups.size() && psd->groups[i].name != psd->asking) ++i;
    // If the group was unsubscribed meanwhile, its answer is dropped, but the chain still goes on
    // below.
    if (i < psd->groups.size()) {
        SUBSCRIBEDGROUP& g = psd->groups[i];
        if (wParam == CNNTP::RESULT_SUCCESS) {
            g.state = SUBSCRIBEDGROUP::SG_COUNTED;
            g.lCount = static_cast<long>(lParam);
            g.lFirst = pnntp->GroupFirst();
            g.lLast = pnntp->GroupLast();
        } else if (pnntp->Connected()) {
            g.state = SUBSCRIBEDGROUP::SG_MISSING;
        }
        ShowLine(psd, i, TRUE);
    }
    if (wParam == CNNTP::RESULT_SUCCESS || (wParam == CNNTP::RESULT_FAILURE && pnntp->Connected())) {
        AskNext(hwnd);
        return;
    }
    // Results other than plain failure get a box; a plain failure with the connection lost ends
    // the run without one.
    if (wParam != CNNTP::RESULT_FAILURE) WarnNews(hwnd, "Could not count the unread articles.", "Error!", pnntp);
    if (SubscribedData(hwnd)) Done(hwnd);
}

// The active lines of the groups asked for: their numbers, and a group
// not among them is one the server does not carry. A server that lists no
// groups by name is asked group by group.
void OnNNTPListDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    CNNTP* pnntp = psd->nntpobj;
    if (wParam != CNNTP::RESULT_SUCCESS) {
        if (wParam == CNNTP::RESULT_FAILURE && pnntp->Connected()) {
            // Nothing is marked as answered here, so AskNext starts again with the same groups,
            // now with one GROUP command each. Later refreshes in this window keep to that way
            // too.
            psd->bByGroup = TRUE;
            AskNext(hwnd);
            return;
        }
        if (wParam != CNNTP::RESULT_FAILURE) WarnNews(hwnd, "Could not count the unread articles.", "Error!", pnntp);
        if (SubscribedData(hwnd)) Done(hwnd);
        return;
    }
    auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
    CGroupList answer("");
    answer.TakeActive(paf->pszFilename, TRUE);
    FreeNewsFile(paf);
    for (size_t i = 0; i < psd->groups.size(); ++i) {
        SUBSCRIBEDGROUP& g = psd->groups[i];
        // Only groups named in this command are judged. One subscribed since then is not in the
        // answer either, and would wrongly be called missing.
        if (std::find(psd->listed.begin(), psd->listed.end(), g.name) == psd->listed.end()) continue;
        g.state = SUBSCRIBEDGROUP::SG_MISSING;
        for (const NEWSGROUP& a : answer.Groups()) {
            if (a.name != g.name) continue;
            g.state = SUBSCRIBEDGROUP::SG_COUNTED;
            g.lFirst = a.lFirst;
            g.lLast = a.lLast;
            // An active line gives only the two ends, so the span serves as the count: 101 to 150
            // gives 50. Gaps in the numbering make it too high. An empty group, such as first 1
            // and last 0, gives 0.
            g.lCount = a.lLast >= a.lFirst ? a.lLast - a.lFirst + 1 : 0;
        }
        ShowLine(psd, i, TRUE);
    }
    AskNext(hwnd);
}

// ---- commands ----

void OnNewsOpenGroup(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    LRESULT i = SendMessage(psd->hwndLB, LB_GETCURSEL, 0, 0);
    // The line shown when nothing is subscribed can be selected too; its index 0 is not below a
    // size of 0, so it opens nothing.
    if (i == LB_ERR || static_cast<size_t>(i) >= psd->groups.size()) return;
    CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, psd->groups[static_cast<size_t>(i)].name.c_str(), 0);
}

void OnNewsRefresh(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    if (psd->bRetrieving) return;
    // The states must be reset before ListGroups, which carries them over; otherwise StartCounting
    // would find every counted group still known.
    for (SUBSCRIBEDGROUP& g : psd->groups) g.state = SUBSCRIBEDGROUP::SG_UNKNOWN;
    ListGroups(hwnd);
    StartCounting(hwnd);
}

void OnNewsUnsubscribe(HWND hwnd) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    LRESULT i = SendMessage(psd->hwndLB, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR || static_cast<size_t>(i) >= psd->groups.size()) return;
    // A copy, since a rebuild of psd->groups by ListGroups would leave a reference into it
    // dangling.
    std::string name = psd->groups[static_cast<size_t>(i)].name;
    Newsrc()->Subscribe(name.c_str(), FALSE);
    NewsrcChanged(name.c_str());
}

// The marks of a group changed: its line shows its count anew; a change of
// subscriptions lists the groups anew and counts the new ones.
void OnNewsrcChanged(HWND hwnd, LPARAM lParam) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    if (!psd) return;
    const char* pszGroup = reinterpret_cast<const char*>(lParam);
    std::vector<std::string> subscribed = Newsrc()->SubscribedGroups();
    BOOL bSame = subscribed.size() == psd->groups.size();
    // Order counts as well as membership, because lines and groups are matched by index.
    for (size_t i = 0; bSame && i < subscribed.size(); ++i) bSame = subscribed[i] == psd->groups[i].name;
    // With no group named, every count is dropped and asked for anew, even if the subscriptions
    // are the same.
    if (!pszGroup) {
        for (SUBSCRIBEDGROUP& g : psd->groups) g.state = SUBSCRIBEDGROUP::SG_UNKNOWN;
        bSame = FALSE;
    }
    if (!bSame) {
        ListGroups(hwnd);
        StartCounting(hwnd);
        return;
    }
    for (size_t i = 0; i < psd->groups.size(); ++i)
        if (psd->groups[i].name == pszGroup) ShowLine(psd, i, TRUE);
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    // Notifications from a control carry its window handle, menu commands carry none. A double
    // click on a line opens its group.
    if (GET_WM_COMMAND_HWND(wParam, lParam)) {
        if (GET_WM_COMMAND_CMD(wParam, lParam) == LBN_DBLCLK) OnNewsOpenGroup(hwnd);
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
    switch (id) {
    case IDM_NEWS_OPENGROUP: OnNewsOpenGroup(hwnd); return 0;
    case IDM_NEWS_REFRESH: OnNewsRefresh(hwnd); return 0;
    case IDM_NEWS_UNSUBSCRIBE: OnNewsUnsubscribe(hwnd); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT OnVKeyToItem(HWND hwnd, WPARAM wParam) {
    // To the list box, -1 means it handles the key as usual, and -2 that the key has been dealt
    // with.
    if (KeyToItemKey(wParam) != VK_RETURN) return -1;
    OnNewsOpenGroup(hwnd);
    return -2;
}

// ---- window messages ----

BOOL OnCreate(HWND hwnd) {
    SUBSCRIBEDDATA* psd = new SUBSCRIBEDDATA;
    // Stored before anything else is done, since ListGroups and StartCounting fetch the data
    // through the window, and OnDestroy frees it from there.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(psd));
    psd->hwndLB = CreateSummaryListBox(hwnd, g_hInstance, SUBSCRIBEDLBID);
    if (!psd->hwndLB) return FALSE;
    sg_hwndSubscribed = hwnd;
    ListGroups(hwnd);
    StartCounting(hwnd);
    return TRUE;
}

// A list posted but not yet handled holds a file: it goes with the window.
void OnDestroy(HWND hwnd) {
    delete SubscribedData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    MSG msg;
    while (PeekMessage(&msg, hwnd, kListDone, kListDone, PM_REMOVE))
        if (msg.wParam == CNNTP::RESULT_SUCCESS && msg.lParam)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(msg.lParam));
    if (sg_hwndSubscribed == hwnd) sg_hwndSubscribed = nullptr;
}

void OnClientDone(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SUBSCRIBEDDATA* psd = SubscribedData(hwnd);
    // A completion can arrive after Done has released the client. It is ignored, but a list's file
    // belongs to the receiver and still has to be freed.
    if (!psd || !psd->nntpobj) {
        if (msg == kListDone && wParam == CNNTP::RESULT_SUCCESS && lParam)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam));
        return;
    }
    switch (msg) {
    case kConnectDone: OnNNTPConnect(hwnd, wParam); break;
    case kGroupDone: OnNNTPGroupDone(hwnd, wParam, lParam); break;
    case kListDone: OnNNTPListDone(hwnd, wParam, lParam); break;
    case kQuitDone: Done(hwnd); break;
    }
}

}  // namespace

SUBSCRIBEDDATA::~SUBSCRIBEDDATA() { delete nntpobj; }

void FormatSubscribedLine(const SUBSCRIBEDGROUP& group, long lUnread, char* szLine, size_t cbLine) {
    std::string count = group.state == SUBSCRIBEDGROUP::SG_COUNTED   ? CountText(lUnread)
                        : group.state == SUBSCRIBEDGROUP::SG_MISSING ? "no such group"
                                                                      : "?";
    // The name is padded to 50 columns and the count set right in 13. A name of 60 characters
    // pushes its count 10 columns to the right; text beyond cbLine is cut.
    std::snprintf(szLine, cbLine, "%-50s %13s", group.name.c_str(), count.c_str());
}

HWND OpenSubscribedWindow() {
    if (IsWindow(sg_hwndSubscribed)) {
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(sg_hwndSubscribed), 0);
        return sg_hwndSubscribed;
    }
    return CreateMDIChild(g_hClient, g_hInstance, g_szSubscribedClass, szTitle, 0);
}

LRESULT CALLBACK SUBSCRIBEDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); return 0;
    case WM_SIZE:
        if (SUBSCRIBEDDATA* psd = SubscribedData(hwnd))
            MoveWindow(psd->hwndLB, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        // Goes on to DefMDIChildProc, which needs WM_SIZE to handle maximizing and restoring an
        // MDI child.
        break;
    case WM_COMMAND: return OnCommand(hwnd, msg, wParam, lParam);
    case WM_MDIACTIVATE:
        FollowMenuRule(hwnd, wParam, lParam, g_hSubscribedMenu, g_hSubscribedWindowMenu);
        // The focus goes to the list box on activation only, so that the keys reach it and
        // WM_VKEYTOITEM comes back here.
        if (SUBSCRIBEDDATA* psd = SubscribedData(hwnd); psd && GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam))
            SetFocus(psd->hwndLB);
        return 0;
    case WM_VKEYTOITEM: return OnVKeyToItem(hwnd, wParam);
    case WM_NEWSRCCHANGED: OnNewsrcChanged(hwnd, lParam); return 0;
    case kConnectDone:
    case kGroupDone:
    case kListDone:
    case kQuitDone: OnClientDone(hwnd, msg, wParam, lParam); break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}
