// Fuzz target: CNNTP's handling of a server's replies (replies split at
// 0x01: the greeting, then one reply per command). The owner walks a group
// as the news program does: group, first header, next headers, one
// article, quit, each step once the last one's notice has come; every
// request must be answered by exactly one notice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cnntp.h"
#include "fuzzpeer.h"
#include "platform/window.h"

namespace {

int sg_iNotices = 0;
WPARAM sg_lastResult = 0;

// Frees what the client hands over, as the news windows do.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg < WM_USER || msg > WM_USER + 3) return DefWindowProc(hwnd, msg, wParam, lParam);
    ++sg_iNotices;
    sg_lastResult = wParam;
    if (msg == WM_USER + 2 && wParam == CNNTP::RESULT_SUCCESS && lParam != 0) {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        std::remove(paf->pszFilename);
        delete[] paf->pszFilename;
        delete paf;
    }
    return 0;
}

HWND OwnerWindow() {
    static HWND s_hwnd = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = platform::AppInstance();
        wc.lpszClassName = "FuzzNewsOwner";
        RegisterClass(&wc);
        return CreateWindow("FuzzNewsOwner", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    }();
    return s_hwnd;
}

// Waits for the notice of one more request; false when none came in time
// (the client is then waiting for a peer that says no more).
bool Answered(const FuzzPeer& peer, int iBefore) {
    FuzzPump([&] { return sg_iNotices > iBefore || peer.SpentFor(3 * FuzzPeer::kQuietMs); }, 2000);
    bool ok = sg_iNotices > iBefore;
    FuzzPump([] { return false; }, 0);
    if (sg_iNotices > iBefore + 1) __builtin_trap();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartWinsock();
    static FuzzPeer peer;
    // Headers and articles go to temporary files: into the private folder,
    // emptied before every input, so that a transfer cut short leaves
    // nothing behind.
    static const bool s_bTmp = setenv("TMPDIR", FuzzEmptyFolder().c_str(), 1) == 0;
    (void)s_bTmp;
    FuzzEmptyFolder();
    peer.Serve(SplitReplies(data, size));
    HWND hwnd = OwnerWindow();
    sg_iNotices = 0;
    {
        CNNTP nntp;
        char host[] = "127.0.0.1", group[] = "fuzz.group";
        const UINT kConnect = WM_USER, kGroup = WM_USER + 1, kHeader = WM_USER + 2, kQuit = WM_USER + 3;
        bool alive = true;
        auto step = [&](auto request) {
            if (!alive) return false;
            int before = sg_iNotices;
            request();
            alive = Answered(peer, before);
            return alive && sg_lastResult == CNNTP::RESULT_SUCCESS;
        };
        if (step([&] { nntp.Connect(hwnd, kConnect, host, peer.Port()); }) &&
            step([&] { nntp.Group(hwnd, kGroup, group); })) {
            bool more = step([&] { nntp.Header(hwnd, kHeader); });
            for (int i = 0; more && i < 16; ++i) more = step([&] { nntp.NextHeader(hwnd, kHeader); });
            step([&] { nntp.Article(hwnd, kHeader, 1); });
            step([&] { nntp.Quit(hwnd, kQuit); });
        }
        if (!alive) {
            nntp.Abort(hwnd, kQuit, FALSE);
            FuzzPump([] { return false; }, 0);
        }
    }
    // Stray notices posted after the end are counted here, not freed.
    peer.Drop();
    FuzzPump([] { return false; }, 0);
    return 0;
}
