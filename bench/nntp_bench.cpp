// Walking the headers of a 2,000-article group on INN with HEAD and NEXT:
// CNNTP beside the same walk through Python's nntplib, which re-arms quick
// acknowledgement after every receive as our layer does (without it each
// of its walks waits 40 ms per article for the delayed acknowledgement).
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "cnntp.h"
#include "servers.h"
#include "win/testseam.h"
#include "platform/window.h"

namespace {

const int kArticles = 2000;
// NNTP_BENCH_RUNS can make the runs fewer.
const int kRuns = std::getenv("NNTP_BENCH_RUNS") ? std::atoi(std::getenv("NNTP_BENCH_RUNS")) : 5;

int s_iNotices;
WPARAM s_lastResult;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER && msg <= WM_USER + 3) {
        ++s_iNotices;
        s_lastResult = wParam;
        if (msg == WM_USER + 2 && wParam == CNNTP::RESULT_SUCCESS) {
            auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
            std::remove(paf->pszFilename);
            delete[] paf->pszFilename;
            delete paf;
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool Wait(int n) {
    return platform::PumpMessagesUntil([n] { return s_iNotices >= n; }, 60000);
}

// One walk as the group window makes it; the number of headers fetched.
int Walk(HWND hwnd, unsigned short port) {
    s_iNotices = 0;
    CNNTP nntp;
    char host[] = "127.0.0.1", group[] = "bench.walk";
    nntp.Connect(hwnd, WM_USER, host, port);
    if (!Wait(1) || s_lastResult != CNNTP::RESULT_SUCCESS) return -1;
    nntp.Group(hwnd, WM_USER + 1, group);
    if (!Wait(2) || s_lastResult != CNNTP::RESULT_SUCCESS) return -1;
    int iHeaders = 0;
    nntp.Header(hwnd, WM_USER + 2);
    while (Wait(3 + iHeaders) && s_lastResult == CNNTP::RESULT_SUCCESS) {
        ++iHeaders;
        nntp.NextHeader(hwnd, WM_USER + 2);
    }
    nntp.Quit(hwnd, WM_USER + 3);
    Wait(4 + iHeaders);
    return iHeaders;
}

}  // namespace

int main() {
    harness::Servers s(harness::Servers::NNTP);
    if (!s.Start() || !s.AddGroup("bench.walk") || !s.Fill("bench.walk", kArticles)) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    bench::StartWinsock();
    HWND hwnd = bench::NoticeWindow(OwnerProc);

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        int n = 0;
        ours.push_back(bench::Seconds([&] { n = Walk(hwnd, s.NntpPort()); }));
        if (n != kArticles) {
            std::fprintf(stderr, "CNNTP walked %d headers\n", n);
            return 1;
        }
        std::string out;
        if (!bench::RunProgram({"/usr/bin/python3", BENCH_DIR "/nntp_walk.py", std::to_string(s.NntpPort()),
                                "bench.walk", "--quickack"},
                               "", 120000, &out))
            return 1;
        double t = 0;
        int count = 0;
        if (std::sscanf(out.c_str(), "%lf %d", &t, &count) != 2 || count != kArticles) {
            std::fprintf(stderr, "nntplib: %s\n", out.c_str());
            return 1;
        }
        theirs.push_back(t);
    }
    bench::Report("NNTP, headers of a 2,000-article group (HEAD/NEXT)", "nntplib", ours, theirs);
    return 0;
}
