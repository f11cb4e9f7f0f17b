// How long the editor window is blocked while its unsaved text is copied
// to the drafts folder (the recovery copy of the timer), for texts of 64 KB
// to 4 MB, beside the parts of it (taking the text out of the edit control,
// writing the file) and beside a saved draft, which waits for the disk.
// Usage:
//   draft_bench [runs]   (default 21)
// It prints the median and the longest of the runs; a frame is 16.7 ms.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "drafts.h"
#include "mailedit.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "stats.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

// Lines as people write them, a few with accented letters.
std::string Text(size_t nBytes) {
    std::string text;
    for (int i = 0; text.size() < nBytes; ++i)
        text += i % 7 ? "Line " + std::to_string(i) + " of a long message, as typed into the editor.\r\n"
                      : "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, line " + std::to_string(i) + "\r\n";
    return text;
}

struct Row {
    std::vector<double> copy, snapshot, saved;
};

}  // namespace

int main(int argc, char** argv) {
    int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char tmpl[] = "/tmp/draft-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    fs::current_path(dir);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    std::ofstream(dir / "config" / "penwick.ini", std::ios::binary)
        << "[SMTP]\r\nServer=127.0.0.1\r\nPort=25\r\n[POP]\r\nServer=127.0.0.1\r\nPort=110\r\nMailbox=bench\r\n"
           "Password=pw\r\n[UserInfo]\r\nName=Bench\r\nAddress=bench@localhost\r\n";

    platform::UiSetUpForTests();
    platform::SeamBeginScript();
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    HWND hwnd = NewMessageEditor(nullptr, nullptr, nullptr, nullptr);
    auto* ped = reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwnd, 0));
    if (!ped) return 1;
    KillTimer(hwnd, DRAFTTIMERID);  // the runs below are the timer's

    std::printf("recovery copy of an editor's text, %s, %d runs each (ms: median / longest)\n",
                bench::Machine().c_str(), nRuns);
    std::printf("%8s %22s %22s %22s\n", "text", "window blocked (copy)", "of it, text taken", "saved draft (synced)");
    for (size_t nBytes : {size_t(64) << 10, size_t(1) << 20, size_t(4) << 20}) {
        SetWindowText(ped->hwndEdit, Text(nBytes).c_str());
        SendMessage(ped->hwndEdit, EM_SETMODIFY, TRUE, 0);
        Row r;
        for (int i = 0; i < nRuns; ++i) {
            DraftTextChanged(&ped->ds);
            r.copy.push_back(1000 * bench::Seconds([&] { SendMessage(hwnd, WM_TIMER, DRAFTTIMERID, 0); }));
            r.snapshot.push_back(1000 * bench::Seconds([&] { EditorDraft(ped); }));
            r.saved.push_back(1000 * bench::Seconds([&] {
                SaveDraftQuietly(ped->hwndEdit, &ped->ds, g_szDraftsDir, [ped] { return EditorDraft(ped); });
            }));
            SendMessage(ped->hwndEdit, EM_SETMODIFY, TRUE, 0);
        }
        auto cell = [](const std::vector<double>& v) {
            char sz[40];
            std::snprintf(sz, sizeof sz, "%.1f / %.1f", bench::Median(v), *std::max_element(v.begin(), v.end()));
            return std::string(sz);
        };
        std::printf("%6zu KB %22s %22s %22s\n", nBytes >> 10, cell(r.copy).c_str(), cell(r.snapshot).c_str(),
                    cell(r.saved).c_str());
    }
    SendMessage(ped->hwndEdit, EM_SETMODIFY, FALSE, 0);
    DestroyWindow(g_hFrame);
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
