// The news program's group window listing a group from INN, beside the same
// walk through Python's nntplib with the same acknowledgement fix, one
// OVER command for the whole group as the floor, and the bare CNNTP walk;
// groups of 500, 1,000 and 2,000 articles show how the time grows. All in
// one run, alternating, on the harness's INN on loopback.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "cnntp.h"
#include "newsgrp.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "servers.h"
#include "talebin.h"
#include "talebing.h"
#include "win/testseam.h"

namespace {

namespace fs = std::filesystem;

// GROUP_BENCH_SIZES ("2000", "500,2000"), GROUP_BENCH_RUNS and
// GROUP_BENCH_WINDOW_ONLY (the group window alone, for a profiler) narrow a
// run down while one looks into it.
std::vector<int> Sizes() {
    const char* psz = std::getenv("GROUP_BENCH_SIZES");
    if (!psz) return {500, 1000, 2000};
    std::vector<int> v;
    for (const char* p = psz; *p;) {
        char* end = nullptr;
        long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) v.push_back(static_cast<int>(n));
        p = *end ? end + 1 : end;
    }
    return v;
}
const int kRuns = std::getenv("GROUP_BENCH_RUNS") ? std::atoi(std::getenv("GROUP_BENCH_RUNS")) : 3;

std::string GroupName(int n) { return "bench.group" + std::to_string(n); }

long MaxRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// The group window from its creation to its listed state; the lines listed.
int ListGroup(const std::string& name) {
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, name.c_str(), 0);
    auto* pgd = reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0));
    // The program's own loop, as WinMain runs it.
    MSG msg;
    while (IsWindow(hwnd) && pgd->bRetrieving && GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    int n = IsWindow(hwnd) ? static_cast<int>(SendMessage(pgd->hwndLB, LB_GETCOUNT, 0, 0)) : -1;
    if (IsWindow(hwnd)) SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
    return n;
}

// The same requests without a window: what the client and the server cost.
int s_iNotices;
WPARAM s_lastResult;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg < WM_USER || msg > WM_USER + 3) return DefWindowProc(hwnd, msg, wParam, lParam);
    ++s_iNotices;
    s_lastResult = wParam;
    if (msg == WM_USER + 2 && wParam == CNNTP::RESULT_SUCCESS) {
        auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
        DeleteFile(paf->pszFilename);
        delete[] paf->pszFilename;
        delete paf;
    }
    return 0;
}

bool Wait(int n) { return platform::PumpMessagesUntil([n] { return s_iNotices >= n; }, 60000); }

int BareWalk(HWND hwnd, unsigned short port, const std::string& group) {
    s_iNotices = 0;
    CNNTP nntp;
    char host[] = "127.0.0.1";
    std::string g = group;
    nntp.Connect(hwnd, WM_USER, host, port);
    if (!Wait(1) || s_lastResult != CNNTP::RESULT_SUCCESS) return -1;
    nntp.Group(hwnd, WM_USER + 1, g.data());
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

// nntplib through nntp_walk.py; -1 when it failed or counted otherwise.
double Peer(unsigned short port, const std::string& group, const char* mode, int want) {
    std::string out;
    std::vector<std::string> argv = {"/usr/bin/python3", BENCH_DIR "/nntp_walk.py", std::to_string(port), group,
                                     "--quickack"};
    if (*mode) argv.push_back(mode);
    if (!bench::RunProgram(argv, "", 600000, &out)) return -1;
    double t = 0;
    int count = 0;
    if (std::sscanf(out.c_str(), "%lf %d", &t, &count) != 2 || count != want) {
        std::fprintf(stderr, "nntplib %s: %s\n", mode, out.c_str());
        return -1;
    }
    return t;
}

}  // namespace

int main() {
    harness::Servers s(harness::Servers::NNTP);
    if (!s.Start()) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    const std::vector<int> sizes = Sizes();
    for (int n : sizes)
        if (!s.AddGroup(GroupName(n)) || !s.Fill(GroupName(n), n)) {
            std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
            return 1;
        }
    fs::path config = fs::path(s.Dir()) / "bench-config";
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::ofstream(config / "talebin.ini", std::ios::binary)
        << "[NNTP]\r\nServer=127.0.0.1\r\nPort=" << s.NntpPort() << "\r\n";

    platform::UiSetUpForTests();
    if (!StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = platform::AppInstance();
    wc.lpszClassName = "BenchOwner";
    RegisterClass(&wc);
    HWND hwndOwner = CreateWindow("BenchOwner", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);

    std::printf("| articles | group window | bare CNNTP walk | nntplib HEAD/NEXT walk, quick ack | nntplib OVER "
                "first-last, quick ack | window / nntplib walk |\n|---|---|---|---|---|---|\n");
    for (int n : sizes) {
        std::string group = GroupName(n);
        std::vector<double> window, bare, walk, over;
        for (int run = 0; run < kRuns; ++run) {
            int listed = 0, walked = 0;
            window.push_back(bench::Seconds([&] { listed = ListGroup(group); }));
            if (std::getenv("GROUP_BENCH_WINDOW_ONLY")) {
                if (listed != n) return 1;
                continue;
            }
            bare.push_back(bench::Seconds([&] { walked = BareWalk(hwndOwner, s.NntpPort(), group); }));
            walk.push_back(Peer(s.NntpPort(), group, "", n));
            over.push_back(Peer(s.NntpPort(), group, "--over", n));
            if (listed != n || walked != n || walk.back() < 0 || over.back() < 0) {
                std::fprintf(stderr, "%d articles: window listed %d, bare walk %d\n", n, listed, walked);
                return 1;
            }
        }
        if (walk.empty()) {
            std::printf("| %d | %.3f s |\n", n, bench::Median(window));
            continue;
        }
        double w = bench::Median(window), p = bench::Median(walk);
        std::printf("| %d | %.3f s (%.0f us/article) | %.3f s | %.3f s | %.3f s | %.2f |\n", n, w, w * 1e6 / n,
                    bench::Median(bare), p, bench::Median(over), p > 0 ? w / p : 0.0);
    }
    std::printf("medians of %d runs each; peak RSS of the benchmark process %ld KB\n", kRuns, MaxRssKb());
    std::printf("machine: %s\n", bench::Machine().c_str());
    DestroyWindow(g_hFrame);
    EndTalebin(g_hInstance);
    return 0;
}
