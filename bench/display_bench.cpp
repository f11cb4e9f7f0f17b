// Showing a large text part in the message viewer: a UTF-8 part of several
// scripts against a Latin-1 part of the same size. Usage:
//   display_bench [megabytes] [utf8|latin1|ascii ...]   (default 50, all three)
// Prints the best of three runs of each (WM_MDICREATE of the viewer, which
// parses the message and shows its first part, until it returns), the
// bytes the edit control then holds, the process's peak memory, and the
// message boxes shown (answered at once through the seam, so that a charset
// warning costs no waiting).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::vector<std::string> kinds;
    for (int i = 2; i < argc; ++i) kinds.push_back(argv[i]);
    if (kinds.empty()) kinds = {"ascii", "latin1", "utf8"};
    bench::ViewerHost host("display-bench");
    if (!host.Ok()) return 1;
    platform::SeamBeginScript();

    std::printf("text part %zu MB, best of 3\n", nMegabytes);
    for (const std::string& k : kinds) {
        Kind kind = MakeKind(k);
        std::string name = std::string(kind.name) + ".txt";
        WriteMessage(host.Messages() / name, kind, nMegabytes << 20);
        double best = 1e9, bestCpu = 1e9;
        long lLength = 0;
        for (int run = 0; run < 3; ++run) {
            double cpu;
            double s = ViewerSeconds(host, name.c_str(), &lLength, &cpu);
            bestCpu = std::min(bestCpu, cpu);
            if (s < 0) {
                std::fprintf(stderr, "%s: the viewer did not open\n", kind.name);
                return 1;
            }
            best = std::min(best, s);
        }
        std::printf("%-7s (%-10s) %.3f s (%.3f s processor), %ld bytes shown, peak RSS %ld KB, %zu boxes\n",
                    kind.name, kind.charset, best, bestCpu, lLength, bench::PeakKilobytes(), platform::SeamShown().size() / 3);
        std::fflush(stdout);
        platform::SeamClear();
        fs::remove(host.Messages() / name);
    }
    return 0;
}
