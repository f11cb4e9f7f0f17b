// The article window: fetches an article over its own connection and shows
// it as read-only text, its body decoded; Next Article, Previous Article
// and Next Unread show the next one in the same window over the same
// connection, in the order of the group window it was opened from.
#include "newsart.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <win/textfile.h>

#include "cnntp.h"
#include "msgtext.h"
#include "newsanswer.h"
#include "newsconn.h"
#include "newsgrp.h"
#include "newspost.h"
#include "readmark.h"
#include "talebin.h"
#include "talebing.h"
#include "wscassert.h"

namespace {

const UINT kConnectDone = WM_USER, kGroupDone = WM_USER + 1, kArticleDone = WM_USER + 2, kQuitDone = WM_USER + 3;

#if defined(WIN16)
const size_t kMaxEditText = 65534;
const char szCutNotice[] = "\r\n*** The article is longer than 65,534 bytes and was cut here. ***\r\n";
#endif

// The header fields a reader wants to see; View > All Headers shows all.
const char* const kShownFields[] = {"From", "Newsgroups", "Subject", "Date"};

const char szRetrieveError[] = "An error occurred while retrieving the article.";

ARTICLEDATA* ArticleData(HWND hwnd) { return reinterpret_cast<ARTICLEDATA*>(GetWindowLongPtr(hwnd, 0)); }

void SetStatus(HWND hwnd, const char* pszStatus) {
    std::string title = std::string("Article") + pszStatus;
    SetWindowText(hwnd, title.c_str());
}

// The text into the control, cut where the 16-bit control ends.
void ShowText(HWND hwndEdit, std::string text) {
#if defined(WIN16)
    if (text.size() > kMaxEditText) {
        size_t nKeep = kMaxEditText - (sizeof szCutNotice - 1);
        // Not within a line end.
        if (nKeep > 0 && text[nKeep - 1] == '\r') --nKeep;
        text.resize(nKeep);
        text += szCutNotice;
    }
#endif
    SetWindowText(hwndEdit, text.c_str());
}

// A box; with no article shown yet, the window goes too.
void GiveUp(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad) return;
    if (pad->strArticle.empty()) {
        GiveUpNews(hwnd, &pad->nntpobj, &pad->bRetrieving);
        return;
    }
    DestroyNewsClient(&pad->nntpobj);
    pad->bRetrieving = FALSE;
    pad->lNextArticle = 0;
    SetStatus(hwnd, "");
}

// Out of the closing state without QUIT: the client is stopped already.
void Closed(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad) return;
    DestroyNewsClient(&pad->nntpobj);
    pad->bRetrieving = FALSE;
    SetStatus(hwnd, "");
}

// The article by its number in the group, or by its id.
void FetchArticle(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    SetStatus(hwnd, " : retrieving article...");
    if (pad->messageID.empty()) pad->nntpobj->Article(hwnd, kArticleDone, pad->lArticleNum);
    else pad->nntpobj->Article(hwnd, kArticleDone, pad->messageID.c_str());
}

// The article over the connection as it stands: a new one when there is
// none (or it was lost), with the group selected first.
void RequestArticle(HWND hwnd, long lArticle) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (pad->bRetrieving) {
        pad->lNextArticle = lArticle;
        return;
    }
    pad->lArticleNum = lArticle;
    pad->bRetrieving = TRUE;
    if (!pad->nntpobj || !pad->nntpobj->Connected()) {
        DestroyNewsClient(&pad->nntpobj);
        pad->bGroupSelected = FALSE;
        SetStatus(hwnd, " : connecting...");
        ConnectNewsClient(hwnd, kConnectDone, &pad->nntpobj);
        return;
    }
    if (!pad->bGroupSelected && pad->pszGroup) {
        SetStatus(hwnd, " : selecting group...");
        pad->nntpobj->Group(hwnd, kGroupDone, pad->pszGroup);
        return;
    }
    FetchArticle(hwnd);
}

// The article as it came, kept for View > All Headers.
void KeepArticle(ARTICLEDATA* pad, LPCSTR pszFileName) {
    TextIFStream in(pszFileName, std::ios::in | std::ios::binary);
    pad->strArticle.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kept article shown again, through a file of its own as it came.
void ShowAgain(ARTICLEDATA* pad) {
    if (pad->strArticle.empty()) return;
    char szDir[MAX_PATH], szName[MAX_PATH];
    DWORD dwLen = GetTempPath(sizeof szDir, szDir);
    if (dwLen == 0 || dwLen >= sizeof szDir || GetTempFileName(szDir, "NWZ", 0, szName) == 0) return;
    {
        TextOFStream out(szName, std::ios::out | std::ios::trunc | std::ios::binary);
        out.write(pad->strArticle.data(), static_cast<std::streamsize>(pad->strArticle.size()));
    }
    PutFileIntoEditCtl(szName, pad->hwndEdit, pad->bAllHeaders);
    DeleteFile(szName);
}

// ---- the client's completions ----

void OnNNTPConnect(HWND hwnd, WPARAM wParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS && !pad->pszGroup) {
        FetchArticle(hwnd);
        return;
    }
    if (wParam == CNNTP::RESULT_SUCCESS) {
        SetStatus(hwnd, " : selecting group...");
        pad->nntpobj->Group(hwnd, kGroupDone, pad->pszGroup);
        return;
    }
    WarnNoConnection(hwnd, pad->nntpobj);
    GiveUp(hwnd);
}

void OnNNTPGroupDone(HWND hwnd, WPARAM wParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS) {
        pad->bGroupSelected = TRUE;
        FetchArticle(hwnd);
        return;
    }
    // A refused sign-in refuses the group too: the box then says so.
    WarnGroupRefused(hwnd, pad->nntpobj);
    GiveUp(hwnd);
}

// The article is shown and read; one asked for meanwhile comes next.
void Shown(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    pad->bRetrieving = FALSE;
    SetStatus(hwnd, "");
    long lNext = pad->lNextArticle;
    pad->lNextArticle = 0;
    if (lNext) RequestArticle(hwnd, lNext);
    UINT uThen = pad->uThenCommand;
    pad->uThenCommand = 0;
    if (uThen && !lNext) PostMessage(hwnd, WM_COMMAND, uThen, 0);
}

void OnNNTPArticleDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    switch (wParam) {
    case CNNTP::RESULT_SUCCESS: {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        PutFileIntoEditCtl(paf->pszFilename, pad->hwndEdit, pad->bAllHeaders);
        KeepArticle(pad, paf->pszFilename);
        FreeNewsFile(paf);
        // An article by its id is read in no group of the window's.
        if (pad->pszGroup) {
            Newsrc()->MarkRead(pad->pszGroup, pad->lArticleNum);
            NewsrcChanged(pad->pszGroup);
        }
        if (ArticleData(hwnd) == pad) Shown(hwnd);
        return;
    }
    case CNNTP::RESULT_FAILURE:
        // Refused (the server no longer has it), or the connection was lost:
        // a lost one is made anew for the next article.
        WarnNews(hwnd, szRetrieveError, "Error!", pad->nntpobj);
        if (ArticleData(hwnd) != pad) return;
        pad->uThenCommand = 0;  // there is nothing to answer
        if (!pad->nntpobj->Connected()) DestroyNewsClient(&pad->nntpobj);
        Shown(hwnd);
        return;
    default:
        WarnNews(hwnd, szRetrieveError, "Error!", pad->nntpobj);
        GiveUp(hwnd);
        return;
    }
}

void OnNNTPQuitDone(HWND hwnd, WPARAM wParam) {
    // The reason goes with the client, which goes before the box.
    int iError = ArticleData(hwnd)->nntpobj->LastError();
    Closed(hwnd);
    if (wParam == CNNTP::RESULT_SUCCESS) return;
    WarnQuitFailed(hwnd, iError);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
}

// ---- commands ----

// The next, previous or next unread article in the group window's order.
void OnNewsNext(HWND hwnd, UINT id) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!IsWindow(pad->hwndGroup)) {
        MessageBox(hwnd, "The group's window is closed: open the group again to go on reading.", "Notice",
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    long lArticle = static_cast<long>(SendMessage(pad->hwndGroup, WM_NEXTARTICLE, id, pad->lArticleNum));
    if (lArticle > 0) {
        RequestArticle(hwnd, lArticle);
        return;
    }
    const char* pszText = id == IDM_NEWS_NEXTUNREAD ? "There are no unread articles in this group."
                          : id == IDM_NEWS_NEXTARTICLE ? "This is the last article in the list."
                                                        : "This is the first article in the list.";
    MessageBox(hwnd, pszText, "Notice", MB_OK | MB_ICONINFORMATION);
}

void OnViewAllHeaders(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    pad->bAllHeaders = !pad->bAllHeaders;
    CheckMenuItem(g_hArticleMenu, IDM_VIEW_ALLHEADERS, MF_BYCOMMAND | (pad->bAllHeaders ? MF_CHECKED : MF_UNCHECKED));
    ShowAgain(pad);
}

// Space pages down, and at the end goes on to the next unread article; N
// goes there at once. Every other key is the control's own.
LRESULT CALLBACK ARTICLEEDITPROC(HWND hwndEdit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = GetParent(hwndEdit);
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad) return DefWindowProc(hwndEdit, msg, wParam, lParam);
    if (msg == WM_CHAR && (wParam == ' ' || wParam == 'n' || wParam == 'N')) {
        LRESULT lBefore = SendMessage(hwndEdit, EM_GETFIRSTVISIBLELINE, 0, 0);
        if (wParam == ' ') CallWindowProc(pad->pfnEditProc, hwndEdit, EM_SCROLL, SB_PAGEDOWN, 0);
        if (wParam != ' ' || SendMessage(hwndEdit, EM_GETFIRSTVISIBLELINE, 0, 0) == lBefore)
            PostMessage(hwnd, WM_COMMAND, IDM_NEWS_NEXTUNREAD, 0);
        return 0;
    }
    return CallWindowProc(pad->pfnEditProc, hwndEdit, msg, wParam, lParam);
}

// ---- window messages ----

BOOL OnCreate(HWND hwnd, LPCREATESTRUCT lpcs) {
    ARTICLEDATA* pad = new ARTICLEDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pad));
    auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
    std::unique_ptr<GROUPANDARTICLE> pga(reinterpret_cast<GROUPANDARTICLE*>(lpmcs ? lpmcs->lParam : 0));
    long lArticle = 0;
    if (pga) {
        pad->pszGroup = pga->pszGroupName;
        pad->hwndGroup = pga->hwndGroup;
        lArticle = pga->lArticleNum;
        if (pga->pszMessageID) pad->messageID = pga->pszMessageID;
        pad->uThenCommand = pga->uThenCommand;
        delete[] pga->pszMessageID;
    }
    pad->hwndEdit = CreateWindow("EDIT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(EDITCTLID)),
                                 g_hInstance, nullptr);
    if (!pad->hwndEdit || (!pad->pszGroup && pad->messageID.empty())) return FALSE;
    SendMessage(pad->hwndEdit, WM_SETFONT,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
    // The control takes 32,767 characters until told otherwise and cuts the
    // rest; it is told to take all it can hold, and says when that is full.
    SendMessage(pad->hwndEdit, EM_LIMITTEXT, 0, 0);
    pad->pfnEditProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(pad->hwndEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ARTICLEEDITPROC)));
    RequestArticle(hwnd, lArticle);
    return TRUE;
}

// An article that was posted but not yet handled holds a file: it goes
// with the window. An open connection is ended politely.
void OnDestroy(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (pad && pad->nntpobj && pad->nntpobj->Connected() && !pad->bRetrieving) pad->nntpobj->Quit(hwnd, kQuitDone);
    if (pad && pad->pfnEditProc)
        SetWindowLongPtr(pad->hwndEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pad->pfnEditProc));
    delete pad;
    SetWindowLongPtr(hwnd, 0, 0);
    MSG msg;
    while (PeekMessage(&msg, hwnd, kArticleDone, kArticleDone, PM_REMOVE))
        if (msg.wParam == CNNTP::RESULT_SUCCESS)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(msg.lParam));
    SaveNewsrc();
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ARTICLEDATA* pad = ArticleData(hwnd))
        MoveWindow(pad->hwndEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    FollowMenuRule(hwnd, wParam, lParam, g_hArticleMenu, g_hArticleWindowMenu);
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad || !GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) return;
    CheckMenuItem(g_hArticleMenu, IDM_VIEW_ALLHEADERS, MF_BYCOMMAND | (pad->bAllHeaders ? MF_CHECKED : MF_UNCHECKED));
    SetFocus(pad->hwndEdit);
}

BOOL OnQueryEndSession(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    return AgreeToClose(g_hClient, hwnd, pad && pad->bRetrieving, "Retrieving article.");
}

void OnClose(HWND hwnd) {
    if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0)) SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (GET_WM_COMMAND_HWND(wParam, lParam)) {
        ASSERT(id == EDITCTLID);
        UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
        if (uCode != EN_ERRSPACE && uCode != EN_MAXTEXT) return DefMDIChildProc(hwnd, msg, wParam, lParam);
        MessageBox(hwnd, "Editor out of space.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!pad) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    switch (id) {
    case IDM_EDIT_COPY: SendMessage(pad->hwndEdit, WM_COPY, 0, 0); return 0;
    case IDM_VIEW_ALLHEADERS: OnViewAllHeaders(hwnd); return 0;
    case IDM_NEWS_NEXTARTICLE:
    case IDM_NEWS_PREVARTICLE:
    case IDM_NEWS_NEXTUNREAD: OnNewsNext(hwnd, id); return 0;
    case IDM_NEWS_FOLLOWUP:
    case IDM_NEWS_REPLYBYMAIL:
    case IDM_NEWS_CANCELARTICLE: OnArticleAnswer(hwnd, id, pad->strArticle, &pad->hwndCancel); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

void OnClientDone(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad || !pad->nntpobj) {
        if (msg == kArticleDone && wParam == CNNTP::RESULT_SUCCESS)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam));
        return;
    }
    switch (msg) {
    case kConnectDone: OnNNTPConnect(hwnd, wParam); break;
    case kGroupDone: OnNNTPGroupDone(hwnd, wParam); break;
    case kArticleDone: OnNNTPArticleDone(hwnd, wParam, lParam); break;
    case kQuitDone: OnNNTPQuitDone(hwnd, wParam); break;
    }
}

}  // namespace

ARTICLEDATA::ARTICLEDATA()
    : hwndEdit(nullptr), pszGroup(nullptr), lArticleNum(0), nntpobj(nullptr), bRetrieving(FALSE),
      hwndGroup(nullptr), lNextArticle(0), bGroupSelected(FALSE), bAllHeaders(FALSE), pfnEditProc(nullptr),
      uThenCommand(0), hwndCancel(nullptr) {}

ARTICLEDATA::~ARTICLEDATA() {
    StopPost(hwndCancel);
    delete[] pszGroup;
    delete nntpobj;  // a running connection ends without a completion
}

BOOL ShowInArticleWindow(HWND hwndArticle, HWND hwndGroup, long lArticle) {
    char szClass[32];
    if (!IsWindow(hwndArticle) || !GetClassName(hwndArticle, szClass, sizeof szClass) ||
        std::strcmp(szClass, g_szArticleClass) != 0)
        return FALSE;
    ARTICLEDATA* pad = ArticleData(hwndArticle);
    if (!pad || pad->hwndGroup != hwndGroup) return FALSE;
    SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwndArticle), 0);
    RequestArticle(hwndArticle, lArticle);
    return TRUE;
}

BOOL PutFileIntoEditCtl(LPCSTR pszFileName, HWND hwndEdit, BOOL bAllHeaders) {
    std::string text;
    if (!MessageText(pszFileName, bAllHeaders ? nullptr : kShownFields,
                     static_cast<int>(std::size(kShownFields)), &text))
        return FALSE;
    ShowText(hwndEdit, text);
    return TRUE;
}

LRESULT CALLBACK ARTICLEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, reinterpret_cast<LPCREATESTRUCT>(lParam)) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); return 0;
    case WM_SIZE: return OnSize(hwnd, msg, wParam, lParam);
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd);
    case WM_COMMAND: return OnCommand(hwnd, msg, wParam, lParam);
    case WM_MDIACTIVATE: OnMDIActivate(hwnd, wParam, lParam); return 0;
    case WM_CANCELDONE:
        if (ARTICLEDATA* pad = ArticleData(hwnd)) OnCancelDone(hwnd, lParam, &pad->hwndCancel);
        else delete reinterpret_cast<POSTRESULT*>(lParam);
        return 0;
    case kConnectDone:
    case kGroupDone:
    case kArticleDone:
    case kQuitDone: OnClientDone(hwnd, msg, wParam, lParam); break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}
