// The article window: fetches one article over its own connection and
// shows it, headers and body, as read-only text.
#include "newsart.h"

#include <windowsx.h>
#include <cstdio>
#include <memory>
#include <string>

#include "charset.h"
#include "cnntp.h"
#include "newsconn.h"
#include "newsgrp.h"
#include "talebin.h"
#include "talebing.h"
#include "wscassert.h"

namespace {

const UINT kConnectDone = WM_USER, kGroupDone = WM_USER + 1, kArticleDone = WM_USER + 2, kQuitDone = WM_USER + 3;

#if defined(WIN16)
const long kMaxEditText = 65534;
#endif

const char szRetrieveError[] = "An error occurred while retrieving the article.";

ARTICLEDATA* ArticleData(HWND hwnd) { return reinterpret_cast<ARTICLEDATA*>(GetWindowLongPtr(hwnd, 0)); }

void SetStatus(HWND hwnd, const char* pszStatus) {
    std::string title = std::string("Article") + pszStatus;
    SetWindowText(hwnd, title.c_str());
}

// The message box before this ran a message loop of its own: the window
// may be gone.
void GiveUp(HWND hwnd) {
    if (ARTICLEDATA* pad = ArticleData(hwnd)) GiveUpNews(hwnd, &pad->nntpobj, &pad->bRetrieving);
}

// Out of the closing state without QUIT: the client is stopped already.
void Closed(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad) return;
    DestroyNewsClient(&pad->nntpobj);
    pad->bRetrieving = FALSE;
    SetStatus(hwnd, "");
}

void CloseConnection(HWND hwnd) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (!pad) return;
    if (!pad->nntpobj->Connected()) {
        Closed(hwnd);
        return;
    }
    SetStatus(hwnd, " : closing connection...");
    pad->nntpobj->Quit(hwnd, kQuitDone);
}

// ---- the client's completions ----

void OnNNTPConnect(HWND hwnd, WPARAM wParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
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
        SetStatus(hwnd, " : retrieving article...");
        pad->nntpobj->Article(hwnd, kArticleDone, pad->lArticleNum);
        return;
    }
    // A refused sign-in refuses the group too: the box then says so.
    WarnGroupRefused(hwnd, pad->nntpobj);
    GiveUp(hwnd);
}

void OnNNTPArticleDone(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    ARTICLEDATA* pad = ArticleData(hwnd);
    switch (wParam) {
    case CNNTP::RESULT_SUCCESS: {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        PutFileIntoEditCtl(paf->pszFilename, pad->hwndEdit);
        FreeNewsFile(paf);
        CloseConnection(hwnd);
        return;
    }
    case CNNTP::RESULT_FAILURE:
        // Refused (the server no longer has it), or the connection was lost.
        WarnNews(hwnd, szRetrieveError, "Error!", pad->nntpobj);
        CloseConnection(hwnd);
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

// ---- window messages ----

BOOL OnCreate(HWND hwnd, LPCREATESTRUCT lpcs) {
    ARTICLEDATA* pad = new ARTICLEDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pad));
    auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
    std::unique_ptr<GROUPANDARTICLE> pga(reinterpret_cast<GROUPANDARTICLE*>(lpmcs ? lpmcs->lParam : 0));
    if (pga) {
        pad->pszGroup = pga->pszGroupName;
        pad->lArticleNum = pga->lArticleNum;
    }
    pad->hwndEdit = CreateWindow("EDIT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(EDITCTLID)),
                                 g_hInstance, nullptr);
    if (!pad->hwndEdit || !pad->pszGroup) return FALSE;
    SendMessage(pad->hwndEdit, WM_SETFONT,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
    // The control takes 32,767 characters until told otherwise and cuts the
    // rest; it is told to take all it can hold, and says when that is full.
    SendMessage(pad->hwndEdit, EM_LIMITTEXT, 0, 0);
    SetStatus(hwnd, " : connecting...");
    pad->bRetrieving = TRUE;
    ConnectNewsClient(hwnd, kConnectDone, &pad->nntpobj);
    return TRUE;
}

// An article that was posted but not yet handled holds a file: it goes
// with the window.
void OnDestroy(HWND hwnd) {
    delete ArticleData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    MSG msg;
    while (PeekMessage(&msg, hwnd, kArticleDone, kArticleDone, PM_REMOVE))
        if (msg.wParam == CNNTP::RESULT_SUCCESS)
            FreeNewsFile(reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(msg.lParam));
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ARTICLEDATA* pad = ArticleData(hwnd))
        MoveWindow(pad->hwndEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    FollowMenuRule(hwnd, wParam, lParam, g_hArticleMenu, g_hArticleWindowMenu);
    ARTICLEDATA* pad = ArticleData(hwnd);
    if (pad && GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) SetFocus(pad->hwndEdit);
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
    if (id != IDM_EDIT_COPY || !pad) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    SendMessage(pad->hwndEdit, WM_COPY, 0, 0);
    return 0;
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

ARTICLEDATA::ARTICLEDATA() : hwndEdit(nullptr), pszGroup(nullptr), lArticleNum(0), nntpobj(nullptr), bRetrieving(FALSE) {}

ARTICLEDATA::~ARTICLEDATA() {
    delete[] pszGroup;
    delete nntpobj;  // a running connection ends without a completion
}

BOOL PutFileIntoEditCtl(LPCSTR pszFileName, HWND hwndEdit) {
    // The file's CR LF are the control's line breaks.
    std::FILE* pf = std::fopen(pszFileName, "rb");
    if (!pf) return FALSE;
    long lSize = -1;
    if (std::fseek(pf, 0, SEEK_END) == 0) lSize = std::ftell(pf);
    if (lSize < 0 || std::fseek(pf, 0, SEEK_SET) != 0) {
        std::fclose(pf);
        return FALSE;
    }
#if defined(WIN16)
    if (lSize > kMaxEditText) lSize = kMaxEditText;
#endif
    std::unique_ptr<char[]> psz(new (std::nothrow) char[static_cast<size_t>(lSize) + 1]);
    size_t cbRead = psz ? std::fread(psz.get(), 1, static_cast<size_t>(lSize), pf) : 0;
    std::fclose(pf);
    if (!psz || cbRead != static_cast<size_t>(lSize)) return FALSE;
    psz[cbRead] = '\0';
    // With the UTF-8 code page an article is shown as the mail viewer shows
    // a message: header words decoded, the body in the charset it names.
    if (GetACP() == CP_UTF8) SetWindowText(hwndEdit, MessageForDisplay(psz.get()).c_str());
    else SetWindowText(hwndEdit, psz.get());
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
    case kConnectDone:
    case kGroupDone:
    case kArticleDone:
    case kQuitDone: OnClientDone(hwnd, msg, wParam, lParam); break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}
