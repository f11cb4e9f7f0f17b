// The posting job: a hidden window of its own that owns the connection,
// takes its completions and tells the owner once.
#include "newspost.h"

#include <cstring>
#include <sstream>

#include "artbuild.h"
#include "failreason.h"
#include "newsconn.h"
#include "secreason.h"
#include "talebing.h"

namespace {

const char kJobClass[] = "NEWSPOSTJOB";
const UINT kConnectDone = WM_USER, kPostDone = WM_USER + 1, kQuitDone = WM_USER + 3;

// Shared by all jobs and kept between them. It is learned from the greeting when no user name is
// set, or from a 440 reply, and ForgetPosting clears it.
POSTINGKNOWN sg_posting = PK_UNKNOWN;

// Made by StartPost, kept in the window's extra word and deleted in WM_DESTROY, so the job lives
// exactly as long as its window once that is created.
struct POSTJOB {
    HWND hwndOwner;
    UINT msgDone;
    std::string strArticle;
    // PostArticle reads from this stream after it has returned, so it must live in the job and not
    // on the stack.
    std::istringstream isArticle;
    CNNTP* pnntp = nullptr;
    POSTRESULT result{PV_FAILED, ""};
    BOOL bTold = FALSE;

    ~POSTJOB() { DestroyNewsClient(&pnntp); }
};

// Null before WM_CREATE has stored the job and after WM_DESTROY has cleared it.
POSTJOB* Job(HWND hwnd) { return reinterpret_cast<POSTJOB*>(GetWindowLongPtr(hwnd, 0)); }

// Why the connection failed, as the news windows' boxes say it.
std::string Reason(const CNNTP* pnntp) {
    char sz[512];
    // The secure connection's own reason comes first, then the general one; empty when neither
    // yields a text.
    if (SecureFailureText(pnntp->SecureError(), g_pszNNTPServer, g_hInstance, sz, sizeof sz)) return sz;
    if (FailureReason(pnntp->LastError(), pnntp->LastReply(), g_hInstance, sz, sizeof sz)) return sz;
    return "";
}

// The owner hears once; the job then goes.
void Tell(HWND hwnd, POSTJOB* pj) {
    if (!pj->bTold) {
        pj->bTold = TRUE;
        // The owner receives a copy of the result and has to delete it. It is posted, so the owner
        // handles it after this job has gone.
        PostMessage(pj->hwndOwner, pj->msgDone, 0, reinterpret_cast<LPARAM>(new POSTRESULT(pj->result)));
    }
    // This deletes pj by way of WM_DESTROY, so callers must return without touching it again.
    DestroyWindow(hwnd);
}

// Ends the connection politely; the owner is told once it has ended.
void Finish(HWND hwnd, POSTJOB* pj, POSTVERDICT verdict, const std::string& strReason) {
    // Stored now because, with QUIT under way, Tell runs only when kQuitDone arrives.
    pj->result = {verdict, strReason};
    if (pj->pnntp->Connected())
        pj->pnntp->Quit(hwnd, kQuitDone);
    else
        Tell(hwnd, pj);
}

void OnConnectDone(HWND hwnd, POSTJOB* pj, WPARAM wParam) {
    if (wParam != CNNTP::RESULT_SUCCESS) {
        pj->result = {PV_FAILED, Reason(pj->pnntp)};
        return Tell(hwnd, pj);
    }
    // A server that said no may still let a user who signs in post.
    BOOL bSignIn = g_pszNNTPUser && *g_pszNNTPUser;
    BOOL bAllowed = pj->pnntp->PostingAllowed();
    // Remembered only without a sign-in, since the greeting does not settle what a signed-in user
    // may do.
    if (!bSignIn) sg_posting = bAllowed ? PK_YES : PK_NO;
    if (!bAllowed && !bSignIn) return Finish(hwnd, pj, PV_NOPOSTING, "");
    // An empty article makes the job a mere inquiry: it ends as posted with nothing sent, and its
    // gain is what sg_posting has learned.
    if (pj->strArticle.empty()) return Finish(hwnd, pj, PV_POSTED, "");
    pj->pnntp->PostArticle(hwnd, kPostDone, &pj->isArticle);
}

void OnPostDone(HWND hwnd, POSTJOB* pj, WPARAM wParam) {
    const char* pszReply = pj->pnntp->LastReply();
    if (wParam == CNNTP::RESULT_SUCCESS) return Finish(hwnd, pj, PV_POSTED, "");
    // A duplicate means the server already has the article, so it is told apart before the
    // failures.
    if (IsDuplicateRefusal(pszReply)) return Finish(hwnd, pj, PV_ALREADY, pszReply);
    if (pj->pnntp->LastError() == ERR_UNCONFIRMED) return Finish(hwnd, pj, PV_UNCONFIRMED, Reason(pj->pnntp));
    if (std::strncmp(pszReply, "440", 3) == 0) {
        sg_posting = PK_NO;
        return Finish(hwnd, pj, PV_NOPOSTING, pszReply);
    }
    // Refused needs both a reply and a live connection; a silent or broken one counts as failed.
    Finish(hwnd, pj, *pszReply && pj->pnntp->Connected() ? PV_REFUSED : PV_FAILED, Reason(pj->pnntp));
}

LRESULT CALLBACK POSTJOBWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    POSTJOB* pj = Job(hwnd);
    switch (msg) {
    case WM_CREATE: {
        auto* pcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        pj = static_cast<POSTJOB*>(pcs->lpCreateParams);
        // Stored before connecting, because the completions find the job through the window.
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pj));
        ConnectNewsClient(hwnd, kConnectDone, &pj->pnntp);
        return 0;
    }
    case kConnectDone: OnConnectDone(hwnd, pj, wParam); return 0;
    case kPostDone: OnPostDone(hwnd, pj, wParam); return 0;
    case kQuitDone: Tell(hwnd, pj); return 0;
    case WM_DESTROY:
        SetWindowLongPtr(hwnd, 0, 0);
        delete pj;
        return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

HWND StartPost(HWND hwndOwner, UINT msgDone, const std::string& strArticle) {
    static BOOL s_bRegistered = FALSE;
    if (!s_bRegistered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = POSTJOBWNDPROC;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = g_hInstance;
        wc.lpszClassName = kJobClass;
        // A registration that fails leaves the flag FALSE, and the next post tries again.
        s_bRegistered = RegisterClass(&wc) != 0;
    }
    POSTJOB* pj = new POSTJOB;
    pj->hwndOwner = hwndOwner;
    pj->msgDone = msgDone;
    pj->strArticle = strArticle;
    pj->isArticle.str(strArticle);
    HWND hwnd = CreateWindow(kJobClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, g_hInstance, pj);
    if (!hwnd) {
        delete pj;
        // The owner hears of this failure by the same message as of any other, besides getting
        // null back.
        PostMessage(hwndOwner, msgDone, 0, reinterpret_cast<LPARAM>(new POSTRESULT{PV_FAILED, ""}));
    }
    return hwnd;
}

void StopPost(HWND hwndJob) {
    if (!hwndJob || !IsWindow(hwndJob)) return;
    // Marked as told first, so the owner gets no result from a job it has stopped. The connection
    // is then dropped by the job's destructor, without a QUIT.
    if (POSTJOB* pj = Job(hwndJob)) pj->bTold = TRUE;
    DestroyWindow(hwndJob);
}

POSTINGKNOWN PostingKnown() { return sg_posting; }

void ForgetPosting() { sg_posting = PK_UNKNOWN; }
