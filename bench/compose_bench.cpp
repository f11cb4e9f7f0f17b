// Sending a message with a large attachment from the editor window, against
// Debian's mpack making the MIME message and msmtp sending it, the same file
// to the same SMTP server (the harness's). Usage:
//   compose_bench [runs]   (default 3)
// For 1, 10 and 50 MB it prints the median time from OK in the addressing
// dialog to the completion of the send, the median of mpack plus msmtp, the
// ratio, and the program's peak memory after each size.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "mailedit.h"
#include "penwick.h"
#include "penwickg.h"
#include "penwickr.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "servers.h"
#include "win/testseam.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char kRecipient[] = "sink@example.org";

// Random bytes, written in pieces so that making the file adds nothing to
// this process's peak memory.
void WriteAttachment(const fs::path& path, size_t nBytes, unsigned seed) {
    std::mt19937 gen(seed);
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    for (size_t nDone = 0; nDone < nBytes; nDone += block.size()) {
        for (auto& c : block) c = static_cast<char>(gen() & 0xff);
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), nBytes - nDone)));
    }
}

bool Pump(const std::function<bool()>& done, int timeoutMs) {
    return platform::PumpMessagesUntil(done, timeoutMs);
}

bool BoxShown() {
    for (const auto& b : platform::SeamShown())
        if (b.kind == "MessageBox") return true;
    return false;
}

struct Timing {
    double dTotal;  // from OK to the completion, -1 when the send failed
    double dFile;   // from OK to the message file written and the send started
};

// One send from a new editor.
Timing EditorSeconds(const fs::path& attachment) {
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_NEWMESSAGE, 0);
    HWND hwnd = GetMDIActiveChild(g_hClient);
    if (!hwnd) return {-1, 0};
    HWND hwndEdit = GetDlgItem(hwnd, EDITCTLID);
    SetWindowText(hwndEdit, "The file is attached.");
    Clock::time_point t0;
    const std::string path = attachment.string();
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_ADDR_TO, kRecipient);
        SetDlgItemText(hDlg, IDC_ADDR_SUBJECT, "Big file");
        SetDlgItemText(hDlg, IDC_ADDR_ATTACHMENT, path.c_str());
        t0 = Clock::now();
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    platform::SeamClear();
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
    double dFile = std::chrono::duration<double>(Clock::now() - t0).count();
    platform::SeamSetOnDialog(nullptr);
    bool bDone = Pump([&] { return !IsWindow(hwnd) || BoxShown(); }, 300000);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // A sent message closes its window and shows nothing but the dialog.
    bool bBoxes = false;
    for (const auto& b : platform::SeamShown()) {
        if (b.kind != "MessageBox") continue;
        std::fprintf(stderr, "%s: %s\n", b.caption.c_str(), b.text.c_str());
        bBoxes = true;
    }
    return {bDone && !IsWindow(hwnd) && !bBoxes ? s : -1, dFile};
}

double PeerSeconds(const fs::path& attachment, const fs::path& dir, unsigned short ushPort) {
    const std::string msg = (dir / "mpack.msg").string();
    fs::remove(msg);
    bool ok = true;
    double s = bench::Seconds([&] {
        ok = bench::RunProgram({"/usr/bin/mpack", "-s", "Big file", "-o", msg, attachment.string()}, "", 300000) &&
             bench::RunProgram({"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + std::to_string(ushPort),
                                "--auth=off", "--tls=off", "--from=bench@localhost", kRecipient},
                               msg, 300000);
    });
    return ok ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    harness::Servers servers(harness::Servers::SMTP);
    if (!servers.Start()) {
        std::fprintf(stderr, "servers: %s\n", servers.Error().c_str());
        return 1;
    }
    char tmpl[] = "/tmp/compose-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "tmp");
    fs::current_path(dir);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    std::ofstream(dir / "config" / "penwick.ini", std::ios::binary)
        << "[SMTP]\r\nServer=127.0.0.1\r\nPort=" << servers.SmtpPort()
        << "\r\n[POP]\r\nServer=127.0.0.1\r\nPort=110\r\nMailbox=bench\r\nPassword=pw\r\n"
           "[UserInfo]\r\nName=Bench\r\nAddress=bench@localhost\r\n";

    platform::UiSetUpForTests();
    platform::SeamBeginScript();
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;

    std::printf("compose and send, %s, %d runs each (medians)\n", bench::Machine().c_str(), nRuns);
    std::printf("%8s %12s %14s %16s %7s %16s\n", "MB", "editor", "of it, file", "mpack+msmtp", "ratio",
                "peak RSS after");
    for (size_t nMegabytes : {size_t(1), size_t(10), size_t(50)}) {
        fs::path attachment = dir / ("attach" + std::to_string(nMegabytes) + ".bin");
        WriteAttachment(attachment, nMegabytes << 20, static_cast<unsigned>(nMegabytes));
        std::vector<double> ours, files, theirs;
        for (int run = 0; run < nRuns; ++run) {
            Timing e = EditorSeconds(attachment);
            double p = PeerSeconds(attachment, dir, servers.SmtpPort());
            if (e.dTotal < 0 || p < 0) {
                std::fprintf(stderr, "%zu MB: %s failed\n", nMegabytes,
                             e.dTotal < 0 ? "the editor's send" : "mpack+msmtp");
                return 1;
            }
            ours.push_back(e.dTotal);
            files.push_back(e.dFile);
            theirs.push_back(p);
        }
        double o = bench::Median(ours), t = bench::Median(theirs);
        std::printf("%8zu %10.3f s %12.3f s %14.3f s %7.2f %13ld KB\n", nMegabytes, o, bench::Median(files), t, o / t,
                    bench::PeakKilobytes());
        std::fflush(stdout);
        fs::remove(attachment);
    }
    DestroyWindow(g_hFrame);
    EndPenwick(g_hInstance);
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
