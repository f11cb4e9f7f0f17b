// The news program's group window listing a group from INN, in two parts.
// The walk: through a relay that hides INN's overview, so that the window
// walks with HEAD, then NEXT/HEAD per article, beside the bare CNNTP walk
// and nntplib's walk through the same relay. The overview: the window
// listing from OVER, beside one OVER command for the whole group by a
// minimal client of our own (the floor) and through nntplib, on loopback
// and through the harness's latency proxy at 50 ms round trip. Groups of
// 500, 1,000 and 2,000 articles show how the time grows. All in one run,
// the order turning from run to run, after one warm-up run.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "cnntp.h"
#include "latencyproxy.h"
#include "nooverproxy.h"
#include "rawnntp.h"
#include "newsgrp.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "servers.h"
#include "talebin.h"
#include "talebing.h"
#include "win/testseam.h"

namespace {

namespace fs = std::filesystem;

// GROUP_BENCH_SIZES ("2000", "500,2000"), GROUP_BENCH_PART ("walk" or
// "over") and GROUP_BENCH_WINDOW_ONLY (the group window alone, for a
// profiler) narrow a run down while one looks into it; BENCH_RUNS makes
// the runs more than seven.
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
const int kRuns = bench::Runs();
const bool kWindowOnly = std::getenv("GROUP_BENCH_WINDOW_ONLY") != nullptr;

bool Part(const char* name) {
    const char* psz = std::getenv("GROUP_BENCH_PART");
    return !psz || std::strcmp(psz, name) == 0;
}

std::string GroupName(int n) { return "bench.group" + std::to_string(n); }

// The processor time of this thread, which runs the window and the client.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall time of run(), and into *cpu the processor time it took.
double Timed(const std::function<void()>& run, double* cpu) {
    double c0 = ThreadCpuSeconds();
    double t = bench::Seconds(run);
    *cpu = ThreadCpuSeconds() - c0;
    return t;
}

long MaxRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// The heap the last listed window held, in bytes: in use once it was
// listed, less in use before it was made.
long long s_llHeld = 0;

// The group window from its creation to its listed state; the lines listed.
int ListGroup(const std::string& name) {
    long long llBefore = static_cast<long long>(mallinfo2().uordblks);
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, name.c_str(), 0);
    auto* pgd = reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0));
    // The program's own loop, as WinMain runs it.
    MSG msg;
    while (IsWindow(hwnd) && pgd->bRetrieving && GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    int n = IsWindow(hwnd) ? static_cast<int>(SendMessage(pgd->hwndLB, LB_GETCOUNT, 0, 0)) : -1;
    s_llHeld = static_cast<long long>(mallinfo2().uordblks) - llBefore;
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

using bench::Spread;

// nntplib through nntp_walk.py; -1 when it failed or counted otherwise.
// *cpu: the processor time Python used for the exchange.
double Peer(unsigned short port, const std::string& group, const char* mode, int want, double* cpu = nullptr) {
    std::string out;
    std::vector<std::string> argv = {"/usr/bin/python3", BENCH_DIR "/nntp_walk.py", std::to_string(port), group,
                                     "--quickack"};
    if (*mode) argv.push_back(mode);
    if (!bench::RunProgram(argv, "", 600000, &out)) return -1;
    double t = 0, c = 0;
    int count = 0;
    if (std::sscanf(out.c_str(), "%lf %d %lf", &t, &count, &c) != 3 || count != want) {
        std::fprintf(stderr, "nntplib %s: %s\n", mode, out.c_str());
        return -1;
    }
    if (cpu) *cpu = c;
    return t;
}

// Runs the measurements of one run in an order that turns from run to
// run, so that none of them always goes first.
void InTurn(int run, const std::vector<std::function<void()>>& measure) {
    for (size_t i = 0; i < measure.size(); ++i) measure[(i + static_cast<size_t>(run)) % measure.size()]();
}

// The HEAD/NEXT walk of a server without an overview: the group window,
// the bare CNNTP walk and nntplib's, all through the same relay.
bool MeasureWalks(const harness::Servers& s, HWND hwndOwner, const std::vector<int>& sizes) {
    bench::NoOverviewProxy relay(s.NntpPort());
    if (!relay.Start()) {
        std::fprintf(stderr, "the relay did not start\n");
        return false;
    }
    g_ushNNTPPort = relay.Port();
    // GROUP_BENCH_DIRECT: the bare walk and nntplib's straight to INN, to
    // see what the relay's hop costs (the window lists from OVER then).
    unsigned short walkPort = std::getenv("GROUP_BENCH_DIRECT") ? s.NntpPort() : relay.Port();
    std::printf("| articles | group window | bare CNNTP walk | nntplib walk, quick ack | window / nntplib | "
                "processor: window, bare walk, nntplib |\n|---|---|---|---|---|---|\n");
    for (int n : sizes) {
        std::string group = GroupName(n);
        std::vector<double> window, bare, walk, cpuWindow, cpuBare, cpuWalk;
        for (int run = 0; run <= kRuns; ++run) {
            int listed = 0, walked = n;
            double tWindow = 0, tBare = 0, tWalk = 0, cWindow = 0, cBare = 0, cWalk = 0;
            std::vector<std::function<void()>> measure = {
                [&] { tWindow = Timed([&] { listed = ListGroup(group); }, &cWindow); }};
            if (!kWindowOnly) {
                measure.push_back(
                    [&] { tBare = Timed([&] { walked = BareWalk(hwndOwner, walkPort, group); }, &cBare); });
                measure.push_back([&] { tWalk = Peer(walkPort, group, "", n, &cWalk); });
            }
            InTurn(run, measure);
            if (listed != n || walked != n || tWalk < 0 || relay.Refused() != 0) {
                std::fprintf(stderr, "%d articles: window listed %d, bare walk %d, overview commands %d\n", n, listed,
                             walked, relay.Refused());
                return false;
            }
            // Run 0 warms the server's caches and is not counted.
            if (run == 0) continue;
            window.push_back(tWindow);
            cpuWindow.push_back(cWindow);
            if (kWindowOnly) continue;
            bare.push_back(tBare);
            walk.push_back(tWalk);
            cpuBare.push_back(cBare);
            cpuWalk.push_back(cWalk);
        }
        double w = bench::Median(window), p = kWindowOnly ? 0 : bench::Median(walk);
        std::printf("| %d | %s | %s | %s | %.2f | %.3f, %.3f, %.3f s |\n", n, Spread(window).c_str(),
                    Spread(bare).c_str(), Spread(walk).c_str(), p > 0 ? w / p : 0.0, bench::Median(cpuWindow),
                    kWindowOnly ? 0.0 : bench::Median(cpuBare), kWindowOnly ? 0.0 : bench::Median(cpuWalk));
        std::fflush(stdout);
    }
    return true;
}

// The group from its overview, on loopback and at a distance: the group
// window, one raw OVER and nntplib's OVER.
bool MeasureOverview(const harness::Servers& s, const std::vector<int>& sizes) {
    // GROUP_BENCH_DELAYS ("0", "50") narrows the round trips measured.
    const char* pszDelays = std::getenv("GROUP_BENCH_DELAYS");
    std::vector<int> delays = {0, 50};
    if (pszDelays) delays = {std::atoi(pszDelays)};
    std::printf("| articles | round trip | group window | one raw OVER | nntplib OVER | window / raw OVER |\n"
                "|---|---|---|---|---|---|\n");
    for (int iDelay : delays) {
        harness::LatencyProxy proxy(s.NntpPort(), iDelay / 2);
        if (iDelay > 0 && !proxy.Start()) {
            std::fprintf(stderr, "the proxy did not start\n");
            return false;
        }
        unsigned short port = iDelay > 0 ? proxy.Port() : s.NntpPort();
        g_ushNNTPPort = port;
        for (int n : sizes) {
            std::string group = GroupName(n);
            std::vector<double> window, raw, over;
            for (int run = 0; run <= kRuns; ++run) {
                int listed = 0, rawn = n;
                double tWindow = 0, tRaw = 0, tOver = 0;
                std::vector<std::function<void()>> measure = {
                    [&] { tWindow = bench::Seconds([&] { listed = ListGroup(group); }); }};
                if (!kWindowOnly) {
                    measure.push_back([&] { tRaw = bench::Seconds([&] { rawn = RawOver(port, group); }); });
                    measure.push_back([&] { tOver = Peer(port, group, "--over", n); });
                }
                InTurn(run, measure);
                if (listed != n || rawn != n || tOver < 0) {
                    std::fprintf(stderr, "%d articles: window listed %d, raw OVER %d\n", n, listed, rawn);
                    return false;
                }
                if (run == 0) continue;
                window.push_back(tWindow);
                if (kWindowOnly) continue;
                raw.push_back(tRaw);
                over.push_back(tOver);
            }
            double w = bench::Median(window), r = kWindowOnly ? 0 : bench::Median(raw);
            std::printf("| %d | %d ms | %s | %s | %s | %.2f |\n", n, iDelay, Spread(window).c_str(),
                        Spread(raw).c_str(), Spread(over).c_str(), r > 0 ? w / r : 0.0);
            std::fflush(stdout);
        }
    }
    return true;
}

// A big group with an overview: the group window listing its newest 500
// (the question answered as it stands) and all of it (no question asked),
// each beside one raw OVER of the same range, on loopback and at 50 ms round
// trip; the window's time and the memory it holds once listed (the
// summaries, threads and lines, and the toolkit's list items).
bool MeasureBig(const harness::Servers& s, const std::vector<int>& sizes) {
    const char* pszDelays = std::getenv("GROUP_BENCH_DELAYS");
    std::vector<int> delays = {0, 50};
    if (pszDelays) delays = {std::atoi(pszDelays)};
    std::printf("| articles | round trip | listed | group window | memory held when listed | one raw OVER | "
                "window - raw OVER |\n|---|---|---|---|---|---|---|\n");
    platform::SeamSetOnDialog([](HWND hDlg) { SendMessage(hDlg, WM_COMMAND, IDOK, 0); });
    for (int iDelay : delays) {
        harness::LatencyProxy proxy(s.NntpPort(), iDelay / 2);
        if (iDelay > 0 && !proxy.Start()) return false;
        unsigned short port = iDelay > 0 ? proxy.Port() : s.NntpPort();
        g_ushNNTPPort = port;
        for (int n : sizes) {
            std::string group = "bench.big" + std::to_string(n);
            for (long lNewest : {500L, 0L}) {
                // The question's bound: 500 asks and takes the newest 500;
                // 0 lists all.
                g_ushNNTPAskAbove = lNewest ? 500 : 0;
                long want = lNewest ? lNewest : n;
                std::vector<double> window, raw, peak;
                for (int run = 0; run <= kRuns; ++run) {
                    int listed = 0, rawn = 0;
                    double tWindow = 0, tRaw = 0;
                    std::vector<std::function<void()>> measure = {
                        [&] { tWindow = bench::Seconds([&] { listed = ListGroup(group); }); },
                        [&] { tRaw = bench::Seconds([&] { rawn = RawOver(port, group, lNewest); }); }};
                    InTurn(run, measure);
                    if (listed != want || rawn != want) {
                        std::fprintf(stderr, "%d articles, newest %ld: window listed %d, raw OVER %d\n", n, lNewest,
                                     listed, rawn);
                        return false;
                    }
                    if (run == 0) continue;
                    window.push_back(tWindow);
                    raw.push_back(tRaw);
                    peak.push_back(static_cast<double>(s_llHeld));
                }
                std::printf("| %d | %d ms | %s | %s | %.1f MB | %s | %.0f ms |\n", n, iDelay,
                            lNewest ? "newest 500" : "all", Spread(window).c_str(), bench::Median(peak) / 1048576.0,
                            Spread(raw).c_str(), (bench::Median(window) - bench::Median(raw)) * 1e3);
                std::fflush(stdout);
            }
        }
    }
    platform::SeamSetOnDialog(nullptr);
    return true;
}

}  // namespace

int main() {
    harness::Servers s(harness::Servers::NNTP);
    if (!s.Start()) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    const std::vector<int> sizes = Sizes();
    if (Part("walk") || Part("over"))
        for (int n : sizes)
            if (!s.AddGroup(GroupName(n)) || !s.Fill(GroupName(n), n)) {
                std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
                return 1;
            }
    // GROUP_BENCH_BIG ("20000,100000"): the big groups.
    std::vector<int> big;
    if (Part("big")) {
        const char* psz = std::getenv("GROUP_BENCH_BIG");
        for (const char* p = psz ? psz : "20000,100000"; *p;) {
            char* end = nullptr;
            long n = std::strtol(p, &end, 10);
            if (end == p) break;
            if (n > 0) big.push_back(static_cast<int>(n));
            p = *end ? end + 1 : end;
        }
        for (int n : big) {
            std::string name = "bench.big" + std::to_string(n);
            double t = bench::Seconds([&] {
                if (!s.AddGroup(name) || !s.Fill(name, n, 300)) std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
            });
            std::printf("(%s filled with %d articles in %.0f s)\n", name.c_str(), n, t);
        }
    }
    fs::path config = fs::path(s.Dir()) / "bench-config";
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Every article is listed, with no question about the newest; the read
    // marks go to a file of the benchmark's own.
    std::ofstream(config / "talebin.ini", std::ios::binary)
        << "[NNTP]\r\nServer=127.0.0.1\r\nPort=" << s.NntpPort() << "\r\nAskAbove=0\r\nNewsrc="
        << (fs::path(s.Dir()) / "bench-newsrc").string() << "\r\n";

    platform::UiSetUpForTests();
    platform::SeamBeginScript();
    if (!StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    HWND hwndOwner = bench::NoticeWindow(OwnerProc);

    std::printf("machine before: %s\n", bench::Machine().c_str());
    if (Part("walk") && !MeasureWalks(s, hwndOwner, sizes)) return 1;
    if (Part("over") && !MeasureOverview(s, sizes)) return 1;
    if (Part("big") && !MeasureBig(s, big)) return 1;
    std::printf("medians (fastest-slowest) of %d runs each after a warm-up; peak RSS of the benchmark process %ld KB\n",
                kRuns, MaxRssKb());
    std::printf("machine after: %s\n", bench::Machine().c_str());
    DestroyWindow(g_hFrame);
    EndTalebin(g_hInstance);
    return 0;
}
