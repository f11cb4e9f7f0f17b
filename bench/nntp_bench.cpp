// Walking the headers of a 2,000-article group on INN with HEAD and NEXT:
// CNNTP beside the same walk through Python's nntplib, which re-arms quick
// acknowledgement after every receive as our layer does (without it each
// of its walks waits 40 ms per article for the delayed acknowledgement).
// The two take turns after a warm-up round, at least seven rounds
// (BENCH_RUNS for more), each walk checked for every header; CNNTP's
// processor time beside its clock.
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "cnntp.h"
#include "servers.h"
#include "win/testseam.h"
#include "platform/window.h"

namespace {

const int kArticles = 2000;
const int kRuns = bench::Runs();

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

    std::vector<double> ours, theirs, oursCpu;
    auto cnntp = [&](bool bCounted) {
        int n = 0;
        double c0 = bench::CpuSeconds();
        double t = bench::Seconds([&] { n = Walk(hwnd, s.NntpPort()); });
        double cpu = bench::CpuSeconds() - c0;
        if (n != kArticles) {
            std::fprintf(stderr, "CNNTP walked %d headers\n", n);
            return false;
        }
        if (bCounted) ours.push_back(t), oursCpu.push_back(cpu);
        return true;
    };
    auto nntplib = [&](bool bCounted) {
        std::string out;
        if (!bench::RunProgram({"/usr/bin/python3", BENCH_DIR "/nntp_walk.py", std::to_string(s.NntpPort()),
                                "bench.walk", "--quickack"},
                               "", 120000, &out))
            return false;
        double t = 0;
        int count = 0;
        if (std::sscanf(out.c_str(), "%lf %d", &t, &count) != 2 || count != kArticles) {
            std::fprintf(stderr, "nntplib: %s\n", out.c_str());
            return false;
        }
        if (bCounted) theirs.push_back(t);
        return true;
    };
    if (!bench::InTurns(kRuns, {cnntp, nntplib})) return 1;
    std::printf("CNNTP's processor time: %s\n", bench::Spread(oursCpu).c_str());
    bench::Report("NNTP, headers of a 2,000-article group (HEAD/NEXT)", "nntplib", ours, theirs);
    return 0;
}
