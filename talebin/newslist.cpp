// The Newsgroups dialog.
#include "newslist.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cnntp.h"
#include "grplist.h"
#include "newsbig.h"
#include "newsconn.h"
#include "readmark.h"
#include "talebin.h"
#include "talebing.h"

namespace {

// One message for each step of a fetch: connect, DATE, the list, the descriptions, QUIT. The
// handler of one step starts the next. A new step needs a case in both OnClientDone and
// NEWSGROUPSDLGPROC.
const UINT kConnectDone = WM_USER, kDateDone = WM_USER + 1, kActiveDone = WM_USER + 2, kQuitDone = WM_USER + 3,
           kDescriptionsDone = WM_USER + 4;
#if defined(WIN16)
// The 16-bit list box holds no more lines.
const size_t kMaxShown = 32767;
#endif
// A pattern of the new groups' names, for their descriptions, up to this
// long; more new groups than fit ask for every description.
const size_t kMaxPattern = 180;

// The dialog's own: it is modal, so there is one at a time.
struct GROUPLISTDATA {
    std::unique_ptr<CGroupList> pList;
    // Set while a fetch runs and also while its QUIT is unanswered; bQuitting tells the two apart.
    CNNTP* nntpobj = nullptr;
    BOOL bWhole = FALSE;             // the whole list is being fetched
    BOOL bQuitting = FALSE;          // the fetch is over but for QUIT
    std::string fetchStarted;        // the server's time as this fetch began
    std::vector<std::string> added;  // the groups NEWGROUPS brought
    // Indices into pList->Groups(), in the order of the list box: shown[3] is the group on its
    // fourth line. SelectedGroup relies on the two staying in step, so whatever refills the box
    // must refill this too.
    std::vector<size_t> shown;       // the group of each line
    int iNameWidth = 12;             // of the name column
    std::string filter;
    HWND hwndOpened = nullptr;
    // Filled by OnOpen and read by ShowNewsgroups once the dialog has ended.
    std::string chosen;

    ~GROUPLISTDATA() { delete nntpobj; }
};

// Points to a local variable of ShowNewsgroups and is set just while DialogBox runs. Code that
// puts up a message box must test it again afterwards.
GROUPLISTDATA* sg_pData = nullptr;

void SetStatusText(HWND hDlg, const std::string& text) { SetDlgItemText(hDlg, IDC_GLSTATUS, text.c_str()); }

void ShowCounts(HWND hDlg) {
    std::string text = CountText(static_cast<long>(sg_pData->pList->Groups().size())) + " groups";
    // The matches are counted afresh because shown may have been cut to what the list box holds;
    // the difference between the two counts is what gives "the first ... of ...". ShowMatches
    // therefore sets shown before it calls this.
    size_t nMatching = sg_pData->pList->Matching(sg_pData->filter).size();
    if (nMatching > sg_pData->shown.size())
        text += ", the first " + CountText(static_cast<long>(sg_pData->shown.size())) + " of " +
                CountText(static_cast<long>(nMatching)) + " shown";
    else if (!sg_pData->filter.empty())
        text += ", " + CountText(static_cast<long>(nMatching)) + " shown";
    SetStatusText(hDlg, text);
}

std::string Line(size_t iGroup) {
    const NEWSGROUP& g = sg_pData->pList->Groups()[iGroup];
    char szLine[1024];
    // A description too long for szLine is cut at its end. The mark is read from the newsrc at
    // this moment, so a line made before a subscription changes is out of date.
    FormatNewsgroupLine(g.name.c_str(), g.description.c_str(), Newsrc()->Subscribed(g.name.c_str()),
                        sg_pData->iNameWidth, szLine, sizeof szLine);
    return szLine;
}

// The list box holds the groups that match the filter; the selection stays
// on its group where it can.
void ShowMatches(HWND hDlg) {
    HWND hwndLB = GetDlgItem(hDlg, IDC_GLLIST);
    // The selection is remembered by name, since the line numbers mean other groups once the
    // filter or the list has changed. It must be read before shown is replaced.
    std::string selected;
    LRESULT iSel = SendMessage(hwndLB, LB_GETCURSEL, 0, 0);
    if (iSel != LB_ERR && static_cast<size_t>(iSel) < sg_pData->shown.size())
        selected = sg_pData->pList->Groups()[sg_pData->shown[static_cast<size_t>(iSel)]].name;
    sg_pData->shown = sg_pData->pList->Matching(sg_pData->filter);
#if defined(WIN16)
    if (sg_pData->shown.size() > kMaxShown) sg_pData->shown.resize(kMaxShown);
#endif
    size_t nLongest = 0;
    for (size_t i : sg_pData->shown) nLongest = std::max(nLongest, sg_pData->pList->Groups()[i].name.size());
    // The width has to be settled before the first call of Line, which pads each name to it.
    sg_pData->iNameWidth = NewsgroupNameWidth(nLongest);
    // Without this the box could repaint for each line added. Nothing is drawn until redraw is on
    // again, hence the InvalidateRect after it.
    SendMessage(hwndLB, WM_SETREDRAW, FALSE, 0);
    SendMessage(hwndLB, LB_RESETCONTENT, 0, 0);
    // The first line is the choice when the earlier group is no longer among the matches or
    // nothing was selected; -1 leaves an empty box without a selection.
    int iSelect = sg_pData->shown.empty() ? -1 : 0;
    for (size_t i = 0; i < sg_pData->shown.size(); ++i) {
        std::string line = Line(sg_pData->shown[i]);
        SendMessage(hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (!selected.empty() && sg_pData->pList->Groups()[sg_pData->shown[i]].name == selected)
            iSelect = static_cast<int>(i);
    }
    if (iSelect >= 0) SendMessage(hwndLB, LB_SETCURSEL, static_cast<WPARAM>(iSelect), 0);
    SendMessage(hwndLB, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwndLB, nullptr, TRUE);
    ShowCounts(hDlg);
}

// The selected line's group, or -1.
int SelectedGroup(HWND hDlg) {
    LRESULT i = SendDlgItemMessage(hDlg, IDC_GLLIST, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR || static_cast<size_t>(i) >= sg_pData->shown.size()) return -1;
    // What is returned is a place in pList->Groups(), not the line number. OnSubscribe needs both
    // and asks the box for the line separately.
    return static_cast<int>(sg_pData->shown[static_cast<size_t>(i)]);
}

// ---- the fetch ----

// A connection that is only saying goodbye makes way for a new fetch.
void StartFetch(HWND hDlg, BOOL bWhole) {
    // While a fetch is at work a further Refresh does nothing.
    if (sg_pData->nntpobj && !sg_pData->bQuitting) return;
    DestroyNewsClient(&sg_pData->nntpobj);
    sg_pData->bQuitting = FALSE;
    const std::string& fetched = sg_pData->pList->Fetched();
    // OnDateDone cuts the stored time into 8 digits of date and 6 of time, so anything but 14
    // digits cannot be asked from and the whole list is fetched instead.
    sg_pData->bWhole = bWhole || fetched.size() != 14 || fetched.find_first_not_of("0123456789") != std::string::npos;
    sg_pData->added.clear();
    SetStatusText(hDlg, sg_pData->bWhole ? "Fetching the server's list of groups..." : "Looking for new groups...");
    // The connection is made in the background: this returns at once, and kConnectDone carries on.
    ConnectNewsClient(hDlg, kConnectDone, &sg_pData->nntpobj);
}

// Reached after success and failure alike, so the box ends up showing whatever pList holds by
// then.
void EndFetch(HWND hDlg) {
    DestroyNewsClient(&sg_pData->nntpobj);
    ShowMatches(hDlg);
}

void Quit(HWND hDlg) {
    // Set before the server answers, so that a Refresh pressed in the meantime can drop this
    // connection and start anew.
    sg_pData->bQuitting = TRUE;
    sg_pData->nntpobj->Quit(hDlg, kQuitDone);
}

// A step that the server refused or that broke off: what was kept stays.
void Failed(HWND hDlg, const char* pszText) {
    WarnNews(hDlg, pszText, "Error!", sg_pData->nntpobj);
    // The box runs its own message loop, in which the dialog may have been closed and its data
    // gone.
    if (!sg_pData) return;
    // A command merely refused leaves the connection up, and it is ended with QUIT. A broken one
    // can take no QUIT, so the fetch ends here.
    if (sg_pData->nntpobj->Connected()) Quit(hDlg);
    else EndFetch(hDlg);
}

void OnConnectDone(HWND hDlg, WPARAM wParam) {
    if (wParam == CNNTP::RESULT_SUCCESS) {
        sg_pData->nntpobj->Date(hDlg, kDateDone);
        return;
    }
    WarnNoConnection(hDlg, sg_pData->nntpobj);
    if (sg_pData) EndFetch(hDlg);
}

// The server's time, or this computer's where the server has no DATE:
// NEWGROUPS asks from it next time.
std::string ServerTime(CNNTP* pnntp, WPARAM wParam) {
    if (wParam == CNNTP::RESULT_SUCCESS) return pnntp->ServerDate();
    std::time_t t = std::time(nullptr);
    std::tm tmUtc{};
    // UTC, because NEWGROUPS is sent with "GMT". The format yields 14 digits, such as
    // 20240131235959, which is the form StartFetch demands of a stored time; with the NUL they fit
    // the 16 bytes.
    gmtime_r(&t, &tmUtc);
    char sz[16];
    std::strftime(sz, sizeof sz, "%Y%m%d%H%M%S", &tmUtc);
    return sz;
}

void OnDateDone(HWND hDlg, WPARAM wParam) {
    CNNTP* pnntp = sg_pData->nntpobj;
    // A server that refuses DATE but keeps the connection is no failure: ServerTime falls back on
    // this computer's clock.
    if (wParam != CNNTP::RESULT_SUCCESS && !pnntp->Connected()) return Failed(hDlg, "Could not list the server's groups.");
    // Taken before the list is asked for, so a group created while the list is being sent is still
    // found by the next NEWGROUPS.
    sg_pData->fetchStarted = ServerTime(pnntp, wParam);
    std::string command = "LIST ACTIVE";
    const std::string& since = sg_pData->pList->Fetched();
    // A stored 20240131235959 becomes "NEWGROUPS 20240131 235959 GMT".
    if (!sg_pData->bWhole) command = "NEWGROUPS " + since.substr(0, 8) + " " + since.substr(8, 6) + " GMT";
    pnntp->List(hDlg, kActiveDone, command.c_str());
}

// The groups' descriptions: all of them with the whole list, only the new
// groups' otherwise.
void OnActiveDone(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    if (wParam != CNNTP::RESULT_SUCCESS) return Failed(hDlg, "Could not list the server's groups.");
    auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
    size_t nBefore = sg_pData->pList->Groups().size();
    sg_pData->pList->TakeActive(paf->pszFilename, sg_pData->bWhole);
    std::string pattern;
    if (!sg_pData->bWhole) {
        // A second list reads the same file alone, since pList holds the groups known before as
        // well and does not show which of them are new. Its names joined by commas make the
        // pattern, as in "misc.a,misc.b".
        CGroupList added("");
        added.TakeActive(paf->pszFilename, TRUE);
        for (const NEWSGROUP& g : added.Groups()) pattern += (pattern.empty() ? "" : ",") + g.name;
    }
    // The file is released once both lists have read it; this handler owns it from the moment the
    // message arrives.
    FreeNewsFile(paf);
    // With nothing new there are no descriptions to ask for. The time is still moved on and saved,
    // so the next fetch asks about a shorter span. The lines are refreshed when QUIT is answered.
    if (!sg_pData->bWhole && sg_pData->pList->Groups().size() == nBefore && pattern.empty()) {
        sg_pData->pList->SetFetched(sg_pData->fetchStarted);
        sg_pData->pList->Save();
        Quit(hDlg);
        return;
    }
    std::string command = "LIST NEWSGROUPS";
    // Without a pattern the server sends the descriptions of all its groups, which also serves
    // when the new names are too long for one command.
    if (!sg_pData->bWhole && pattern.size() <= kMaxPattern) command += " " + pattern;
    sg_pData->nntpobj->List(hDlg, kDescriptionsDone, command.c_str());
}

// A server without descriptions refuses them: the groups are listed
// without. The list is kept once it is whole.
void OnDescriptionsDone(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    CNNTP* pnntp = sg_pData->nntpobj;
    if (wParam == CNNTP::RESULT_SUCCESS) {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        sg_pData->pList->TakeDescriptions(paf->pszFilename);
        FreeNewsFile(paf);
    } else if (!pnntp->Connected()) {
        return Failed(hDlg, "Could not list the server's groups.");
    }
    // Moved on this late, the time stays the old one when a fetch breaks off earlier, and the next
    // fetch asks about the same span again.
    sg_pData->pList->SetFetched(sg_pData->fetchStarted);
    if (!sg_pData->pList->Save()) {
        std::string text = "Could not keep the list of groups in " + sg_pData->pList->Path() + ".";
        MessageBox(hDlg, text.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
        if (!sg_pData) return;
    }
    // Shown now rather than when QUIT is answered, so a slow goodbye does not hold up the list.
    ShowMatches(hDlg);
    Quit(hDlg);
}

void OnClientDone(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A completion can still be in the queue after its connection was dropped. There is no fetch
    // left to carry on, but a file that came with it must be freed or it would be left behind.
    if (!sg_pData || !sg_pData->nntpobj) {
        if ((msg == kActiveDone || msg == kDescriptionsDone) && wParam == CNNTP::RESULT_SUCCESS && lParam)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam));
        return;
    }
    switch (msg) {
    case kConnectDone: OnConnectDone(hDlg, wParam); break;
    case kDateDone: OnDateDone(hDlg, wParam); break;
    case kActiveDone: OnActiveDone(hDlg, wParam, lParam); break;
    case kDescriptionsDone: OnDescriptionsDone(hDlg, wParam, lParam); break;
    case kQuitDone: EndFetch(hDlg); break;
    }
}

// ---- commands ----

void OnSubscribe(HWND hDlg, BOOL bSubscribe) {
    int iGroup = SelectedGroup(hDlg);
    if (iGroup < 0) return;
    const std::string name = sg_pData->pList->Groups()[static_cast<size_t>(iGroup)].name;
    Newsrc()->Subscribe(name.c_str(), bSubscribe);
    NewsrcChanged(name.c_str());
    // A list box has no message to change a line's text, so the line is deleted and put back at
    // the same index. Deleting clears the selection, which is why it is set again. The order of
    // shown is not touched.
    WPARAM wIndex = static_cast<WPARAM>(SendDlgItemMessage(hDlg, IDC_GLLIST, LB_GETCURSEL, 0, 0));
    std::string line = Line(static_cast<size_t>(iGroup));
    SendDlgItemMessage(hDlg, IDC_GLLIST, LB_DELETESTRING, wIndex, 0);
    SendDlgItemMessage(hDlg, IDC_GLLIST, LB_INSERTSTRING, wIndex, reinterpret_cast<LPARAM>(line.c_str()));
    SendDlgItemMessage(hDlg, IDC_GLLIST, LB_SETCURSEL, wIndex, 0);
}

// The connection goes first, and a list it has handed over but the dialog
// has not taken yet goes with it.
void Finish(HWND hDlg, INT_PTR iResult) {
    DestroyNewsClient(&sg_pData->nntpobj);
    MSG msg;
    // These are the two messages whose lParam carries a file that has to be freed.
    for (UINT m : {kActiveDone, kDescriptionsDone})
        while (PeekMessage(&msg, hDlg, m, m, PM_REMOVE))
            if (msg.wParam == CNNTP::RESULT_SUCCESS && msg.lParam)
                FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(msg.lParam));
    // DialogBox returns iResult after the dialog procedure has returned: 1 with a group in chosen,
    // 0 for a cancel.
    EndDialog(hDlg, iResult);
}

void OnOpen(HWND hDlg) {
    int iGroup = SelectedGroup(hDlg);
    if (iGroup < 0) {
        MessageBox(hDlg, "You must make a selection first.", "Whoops!", MB_OK | MB_ICONSTOP);
        return;
    }
    // Copied before Finish, because ShowNewsgroups opens the group window from it when the dialog
    // is over.
    sg_pData->chosen = sg_pData->pList->Groups()[static_cast<size_t>(iGroup)].name;
    Finish(hDlg, 1);
}

void OnFilterChanged(HWND hDlg) {
    char szFilter[256];
    GetDlgItemText(hDlg, IDC_GLFILTER, szFilter, sizeof szFilter);
    sg_pData->filter = szFilter;
    ShowMatches(hDlg);
}

BOOL OnCommand(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
    switch (id) {
    case IDOK: OnOpen(hDlg); return TRUE;
    case IDCANCEL: Finish(hDlg, 0); return TRUE;
    case IDC_GLSUBSCRIBE: OnSubscribe(hDlg, TRUE); return TRUE;
    case IDC_GLUNSUBSCRIBE: OnSubscribe(hDlg, FALSE); return TRUE;
    case IDC_GLREFRESH: StartFetch(hDlg, TRUE); return TRUE;
    case IDC_GLFILTER:
        // Other notifications of the field, such as gaining the focus, are taken without any
        // effect; rebuilding the list for them would be wasted work.
        if (uCode == EN_CHANGE) OnFilterChanged(hDlg);
        return TRUE;
    case IDC_GLLIST:
        if (uCode == LBN_DBLCLK) OnOpen(hDlg);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void FormatNewsgroupLine(const char* pszName, const char* pszDescription, BOOL bSubscribed, int iNameWidth,
                         char* szLine, size_t cbLine) {
    // The width pads a name but does not cut it. With 12 columns a subscribed "misc.test" gives "S
    // misc.test", three blanks of padding, the separating blank and the description; a name longer
    // than the column pushes its description to the right.
    std::snprintf(szLine, cbLine, "%c %-*s %s", bSubscribed ? 'S' : ' ', iNameWidth, pszName, pszDescription);
}

// A longest name of 7 gives 12, one of 25 gives 25 and one of 60 gives 40.
int NewsgroupNameWidth(size_t nLongest) {
    if (nLongest < 12) return 12;
    return nLongest > 40 ? 40 : static_cast<int>(nLongest);
}

INT_PTR CALLBACK NEWSGROUPSDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!sg_pData) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        // The columns are made with blanks, so they line up only in a font of fixed width.
        SendDlgItemMessage(hDlg, IDC_GLLIST, WM_SETFONT,
                           static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
        SetDlgItemText(hDlg, IDC_GLFILTER, sg_pData->filter.c_str());
        // The list kept from last time is shown before the fetch begins, so the user can filter
        // and open groups while the server is still answering.
        ShowMatches(hDlg);
        StartFetch(hDlg, FALSE);
        SetFocus(GetDlgItem(hDlg, IDC_GLFILTER));
        // FALSE tells the system to leave the focus on the filter field, where the line above put
        // it.
        return FALSE;
    case WM_COMMAND: return OnCommand(hDlg, wParam, lParam);
    case kConnectDone:
    case kDateDone:
    case kActiveDone:
    case kQuitDone:
    case kDescriptionsDone: OnClientDone(hDlg, msg, wParam, lParam); return TRUE;
    }
    return FALSE;
}

HWND ShowNewsgroups(HWND hwndOwner, const char* pszFilter) {
    char szPath[MAX_PATH];
    GroupListPath(g_pszNNTPServer, g_ushNNTPPort, szPath);
    GROUPLISTDATA data;
    data.pList = std::make_unique<CGroupList>(szPath);
    data.pList->Load();
    data.filter = pszFilter ? pszFilter : "";
    sg_pData = &data;
    INT_PTR iResult = DialogBox(g_hInstance, "NEWSGROUPS", hwndOwner, NEWSGROUPSDLGPROC);
    // Cleared before data goes out of scope, so that a late message finds null and not a dead
    // pointer.
    sg_pData = nullptr;
    if (iResult != 1 || data.chosen.empty()) return nullptr;
    return CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, data.chosen.c_str(), 0);
}
