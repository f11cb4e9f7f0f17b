// Sending a message with a large attachment from the editor window, against
// Debian's mpack making the MIME message and msmtp sending it, the same file
// to the same SMTP server (the harness's). For 1, 10 and 50 MB the two take
// turns after a warm-up round, at least seven rounds (BENCH_RUNS for more);
// every send is checked at the server (one message, its attachment decoded
// byte for byte the file). Prints the median time from OK in the
// addressing dialog to the completion of the send, with the fastest and
// slowest, the part of it that writes the message file, the same of mpack
// plus msmtp, the ratio of the medians, and the program's peak memory
// while it sent.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The attachment of the one message the server holds, decoded, is the file.
bool Delivered(harness::Servers& servers, const fs::path& attachment) {
    auto envs = servers.Envelopes();
    servers.ForgetEnvelopes();
    if (envs.size() != 1) return false;
    const std::string& data = envs[0].data;
    const std::string kMark = "Content-Transfer-Encoding: base64\r\n";
    size_t at = data.find(kMark);
    at = at == std::string::npos ? at : data.find("\r\n\r\n", at);
    if (at == std::string::npos) return false;
    size_t end = data.find("\r\n--", at + 4);
    std::ifstream in(attachment, std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char kCode[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int v[256];
    for (int& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kCode[i])] = i;
    std::string got;
    got.reserve(want.size());
    unsigned acc = 0;
    int have = 0;
    for (size_t i = at + 4; i < (end == std::string::npos ? data.size() : end); ++i) {
        int x = v[static_cast<unsigned char>(data[i])];
        if (x < 0) continue;
        acc = (acc << 6) | static_cast<unsigned>(x);
        if (++have == 4) {
            got += static_cast<char>(acc >> 16);
            got += static_cast<char>(acc >> 8);
            got += static_cast<char>(acc);
            have = 0;
            acc = 0;
        }
    }
    if (have >= 2) got += static_cast<char>(acc >> (6 * have - 8));
    if (have == 3) got += static_cast<char>(acc >> 2);
    return got == want;
}

}  // namespace

int main() {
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

    std::printf("compose and send; %s\n", bench::Machine().c_str());
    std::printf("| attachment | editor, OK to completion | of it, writing the file | mpack + msmtp | editor / peers | "
                "peak RSS while sending |\n|---|---|---|---|---|---|\n");
    for (size_t nMegabytes : {size_t(1), size_t(10), size_t(50)}) {
        fs::path attachment = dir / ("attach" + std::to_string(nMegabytes) + ".bin");
        WriteAttachment(attachment, nMegabytes << 20, static_cast<unsigned>(nMegabytes));
        std::vector<double> ours, files, theirs;
        servers.ForgetEnvelopes();
        long lPeak = 0;
        auto editor = [&](bool bCounted) {
            // The program's own peak while it sends, not the check's.
            bench::ResetPeak();
            Timing e = EditorSeconds(attachment);
            lPeak = std::max(lPeak, bench::PeakSinceResetKilobytes());
            if (e.dTotal < 0 || !Delivered(servers, attachment)) {
                std::fprintf(stderr, "%zu MB: the editor's send failed or delivered something else\n", nMegabytes);
                return false;
            }
            if (bCounted) ours.push_back(e.dTotal), files.push_back(e.dFile);
            return true;
        };
        auto peers = [&](bool bCounted) {
            double p = PeerSeconds(attachment, dir, servers.SmtpPort());
            if (p < 0 || !Delivered(servers, attachment)) {
                std::fprintf(stderr, "%zu MB: mpack+msmtp failed or delivered something else\n", nMegabytes);
                return false;
            }
            if (bCounted) theirs.push_back(p);
            return true;
        };
        if (!bench::InTurns(bench::Runs(), {editor, peers})) return 1;
        std::printf("| %zu MB | %s | %s | %s | %.2f | %ld KB |\n", nMegabytes, bench::Spread(ours).c_str(),
                    bench::Spread(files).c_str(), bench::Spread(theirs).c_str(),
                    bench::Median(ours) / bench::Median(theirs), lPeak);
        std::fflush(stdout);
        fs::remove(attachment);
    }
    std::printf("medians (fastest-slowest) of %d runs after a warm-up round; %s\n", bench::Runs(),
                bench::Machine().c_str());
    DestroyWindow(g_hFrame);
    EndPenwick(g_hInstance);
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
