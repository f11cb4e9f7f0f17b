// Showing a large text part in the message viewer: a UTF-8 part of several
// scripts against a Latin-1 part of the same size. Usage:
//   display_bench [megabytes] [utf8|latin1|ascii ...]   (default 50, all three)
// Prints the best of three runs of each (WM_MDICREATE of the viewer, which
// parses the message and shows its first part, until it returns), the
// bytes the edit control then holds, the process's peak memory, and the
// message boxes shown (answered at once through the seam, so that a charset
// warning costs no waiting).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mailview.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

void SetUpWindows() {
    platform::UiSetUpForTests();
    g_hInstance = platform::AppInstance();
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return DefFrameProc(h, g_hClient, m, w, l); };
    wc.hInstance = g_hInstance;
    wc.lpszClassName = "DISPLAYBENCHFRAME";
    RegisterClass(&wc);
    WNDCLASS vc{};
    vc.lpfnWndProc = VIEWERWNDPROC;
    vc.cbWndExtra = sizeof(void*);
    vc.hInstance = g_hInstance;
    vc.lpszClassName = g_szViewerClass;
    RegisterClass(&vc);
    g_hFrame = CreateWindow("DISPLAYBENCHFRAME", "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480,
                            nullptr, nullptr, g_hInstance, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, 1000};
    g_hClient = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, g_hFrame,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)), g_hInstance, &ccs);
}

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Seconds to open the viewer on the message, on the clock and of the
// processor's time (steadier on a shared machine); the length of its text.
double ViewerSeconds(const char* name, long* plLength, double* pCpu) {
    char* pszName = new char[std::strlen(name) + 1];
    std::strcpy(pszName, name);
    MDICREATESTRUCT mcs{g_szViewerClass, "Viewer", g_hInstance, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, reinterpret_cast<LPARAM>(pszName)};
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    auto h = reinterpret_cast<HWND>(SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    *pCpu = CpuSeconds() - c0;
    if (!h) return -1;
    *plLength = GetWindowTextLength(GetDlgItem(h, EDITCTLID));
    SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(h), 0);
    return s;
}

long PeakKilobytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    size_t nMegabytes = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 50;
    std::vector<std::string> kinds;
    for (int i = 2; i < argc; ++i) kinds.push_back(argv[i]);
    if (kinds.empty()) kinds = {"ascii", "latin1", "utf8"};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char tmpl[] = "/tmp/display-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    fs::create_directories(dir / "messages");
    std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", (dir / "messages").c_str());
    SetUpWindows();
    platform::SeamBeginScript();

    std::printf("text part %zu MB, best of 3\n", nMegabytes);
    for (const std::string& k : kinds) {
        Kind kind = MakeKind(k);
        std::string name = std::string(kind.name) + ".txt";
        WriteMessage(dir / "messages" / name, kind, nMegabytes << 20);
        double best = 1e9, bestCpu = 1e9;
        long lLength = 0;
        for (int run = 0; run < 3; ++run) {
            double cpu;
            double s = ViewerSeconds(name.c_str(), &lLength, &cpu);
            bestCpu = std::min(bestCpu, cpu);
            if (s < 0) {
                std::fprintf(stderr, "%s: the viewer did not open\n", kind.name);
                return 1;
            }
            best = std::min(best, s);
        }
        std::printf("%-7s (%-10s) %.3f s (%.3f s processor), %ld bytes shown, peak RSS %ld KB, %zu boxes\n",
                    kind.name, kind.charset, best, bestCpu, lLength, PeakKilobytes(), platform::SeamShown().size() / 3);
        std::fflush(stdout);
        platform::SeamClear();
        fs::remove(dir / "messages" / name);
    }
    fs::remove_all(dir);
    return 0;
}
