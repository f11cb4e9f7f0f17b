// Showing a large text part in the message viewer: a UTF-8 part of several
// scripts against a Latin-1 part and an ASCII one of the same size. Usage:
//   display_bench [megabytes] [utf8|latin1|ascii ...]   (default 50, all three)
// One viewer at a time (WM_MDICREATE of the viewer, which parses the
// message and shows its first part, until it returns; then closed, and the
// loop run so that what it held is gone), the kinds taking turns after a
// warm-up round, at least seven rounds: for each kind the median time with
// the fastest and slowest, its processor time, the bytes the edit control
// holds (checked: the whole part, the same every run) and the peak of
// resident memory while that one viewer opened, beside the part's size.
// Message boxes are answered at once through the seam, so that a charset
// warning costs no waiting.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mailview.h"
#include "stats.h"
#include "viewerhost.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

struct Kind {
    const char* name;
    const char* charset;
    std::vector<std::string> lines;  // repeated in turn, each ends in CR LF
};

Kind MakeKind(const std::string& name) {
    if (name == "utf8")
        return {"utf8", "utf-8",
                {"Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, d\xc3\xa9j\xc3\xa0 vu, na\xc3\xafve caf\xc3\xa9s and \xe2\x80\x9cquotes\xe2\x80\x9d \xe2\x80\x94 fine.\r\n",
                 "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xcf\x83\xce\xb5 \xcf\x8c\xce\xbb\xce\xbf\xcf\x85\xcf\x82, "
                 "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xb8\xd0\xb7 \xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd1\x8b.\r\n",
                 "\xe6\x98\x8e\xe6\x97\xa5\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xaf\xe5\x8d\x81\xe6\x99\x82\xe3\x81\x8b\xe3\x82\x89"
                 "\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82 \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80\r\n"}};
    if (name == "latin1")
        return {"latin1", "iso-8859-1",
                {"Gr\xfc\xdf" "e aus K\xf6ln, d\xe9j\xe0 vu, na\xefve caf\xe9s and \xabquotes\xbb - fine.\r\n",
                 "Le prix de l'oeuvre est de 250 francs. \xc0 bient\xf4t, \xe7" "a va tr\xe8s bien.\r\n"}};
    return {"ascii", "us-ascii",
            {"The quick brown fox jumps over the lazy dog, and then it does it again.\r\n",
             "Plain text of the kind that most mail bodies have been for decades.\r\n"}};
}

void WriteMessage(const fs::path& path, const Kind& kind, size_t nBytes) {
    std::ofstream out(path, std::ios::binary);
    out << "From: ann@example.org\r\nTo: bob@example.net\r\nSubject: Long text\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset="
        << kind.charset << "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    for (size_t nDone = 0, i = 0; nDone < nBytes; ++i) {
        const std::string& l = kind.lines[i % kind.lines.size()];
        out << l;
        nDone += l.size();
    }
}

// Seconds to open the viewer on the message, on the clock and of the
// processor's time (steadier on a shared machine); the length of its text.
double ViewerSeconds(bench::ViewerHost& host, const char* name, long* plLength, double* pCpu) {
    HWND h = nullptr;
    double c0 = bench::CpuSeconds();
    double s = bench::Seconds([&] { h = host.Open(name); });
    *pCpu = bench::CpuSeconds() - c0;
    if (!h) return -1;
    *plLength = GetWindowTextLength(GetDlgItem(h, EDITCTLID));
    host.Close(h);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    size_t nMegabytes = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 50;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
    if (names.empty()) names = {"ascii", "latin1", "utf8"};
    bench::ViewerHost host("display-bench");
    if (!host.Ok()) return 1;
    platform::SeamBeginScript();

    struct Figures {
        Kind kind;
        std::string file;
        std::vector<double> clock, cpu, peakMB;
        long lShown = -1;
    };
    std::vector<Figures> kinds;
    for (const std::string& n : names) {
        Figures f{MakeKind(n), n + ".txt", {}, {}, {}, -1};
        WriteMessage(host.Messages() / f.file, f.kind, nMegabytes << 20);
        kinds.push_back(std::move(f));
    }
    const size_t nBytes = nMegabytes << 20;
    std::vector<std::function<bool(bool)>> sides;
    for (Figures& f : kinds)
        sides.push_back([&f, &host, nBytes](bool bCounted) {
            bench::ResetPeak();
            long lBefore = bench::PeakSinceResetKilobytes();
            long lShown = 0;
            double cpu = 0;
            double s = ViewerSeconds(host, f.file.c_str(), &lShown, &cpu);
            long lPeak = bench::PeakSinceResetKilobytes();
            platform::SeamClear();
            // The whole part, every time alike (Latin-1 grows on its way to
            // UTF-8, so at least the part's bytes).
            if (s < 0 || lShown < static_cast<long>(nBytes) || (f.lShown >= 0 && lShown != f.lShown)) {
                std::fprintf(stderr, "%s: the viewer showed %ld bytes (before: %ld)\n", f.kind.name, lShown, f.lShown);
                return false;
            }
            f.lShown = lShown;
            if (!bCounted) return true;
            f.clock.push_back(s);
            f.cpu.push_back(cpu);
            f.peakMB.push_back(static_cast<double>(lPeak - lBefore) / 1024.0);
            return true;
        });
    std::printf("text part %zu MB; %s\n", nMegabytes, bench::Machine().c_str());
    if (!bench::InTurns(bench::Runs(), sides)) return 1;
    std::printf("| part | clock | processor | bytes shown | peak growth while open, MB | peak / part |\n"
                "|---|---|---|---|---|---|\n");
    for (const Figures& f : kinds) {
        double peak = bench::Median(f.peakMB);
        auto [lo, hi] = std::minmax_element(f.peakMB.begin(), f.peakMB.end());
        std::printf("| %s (%s) | %s | %s | %ld | %.0f (%.0f-%.0f) | %.2f |\n", f.kind.name, f.kind.charset,
                    bench::Spread(f.clock).c_str(), bench::Spread(f.cpu).c_str(), f.lShown, peak, *lo, *hi,
                    peak / static_cast<double>(nMegabytes));
    }
    std::printf("medians (fastest-slowest) of %zu runs after a warm-up; %s\n", kinds.empty() ? 0 : kinds[0].clock.size(),
                bench::Machine().c_str());
    return 0;
}
