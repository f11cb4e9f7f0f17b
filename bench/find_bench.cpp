// Edit > Find in the mailbox window on a mailbox of 10,000 messages: From,
// Subject and the whole message (each message of the store read and
// decoded, in slices from the message loop). Usage:
//   find_bench [messages]   (default 10000)
// Prints how long opening the mailbox window takes the first time (every
// message read for the attachment mark) and the next time (the marks
// kept), then the finds of each kind, the text matching only the last
// message, so that every line (every file) is looked at: the kinds take
// turns after a warm-up round, at least seven rounds (BENCH_RUNS for more),
// each find checked to stop on the last line; medians with the fastest
// and slowest. Last, how long one message with a 10 MB attachment takes to
// search (the longest a slice of the search can then keep the window
// waiting), in as many rounds, each checked to find nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mailbox.h"
#include "mailfind.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "stats.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

void Pump(bool (*done)(HWND), HWND hwnd) {
    MSG msg;
    while (!done(hwnd)) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(5);
            continue;
        }
        TranslateAndDispatch(&msg);
    }
}

bool Searched(HWND hwnd) { return !FindRunning(hwnd); }

// A store of n messages, the last one with a word that no other has: in
// its From, its Subject and its base64 body.
void WriteStore(const fs::path& dir, int n) {
    fs::create_directories(dir / "messages");
    std::ofstream list(dir / "mailbox.txt", std::ios::binary);
    for (int i = 0; i < n; ++i) {
        bool bLast = i == n - 1;
        std::string name = "m" + std::to_string(100000 + i) + ".txt";
        std::string from = bLast ? "Zed Quux <zq@example.org>" : "Sender " + std::to_string(i % 977) + " <s@example.org>";
        std::string subject = bLast ? "Quarterly xylophone" : "Subject line of message " + std::to_string(i);
        std::ofstream m(dir / "messages" / name, std::ios::binary);
        m << "From: " << from << "\r\nSubject: " << subject << "\r\nMIME-Version: 1.0\r\n"
          << "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          << (bLast ? "QSB6ZWJyYWZpbmNoIHNpbmdzLg==\r\n" : "VGhlIGJvZHkgb2YgYSBtZXNzYWdlLg==\r\n");
        list << name << "\r\n" << from << "\r\n" << subject << "\r\n" << (852076800L + i * 60L) << "\r\n";
    }
}

// A message with a line of text and a 10 MB picture (base64) after it.
void WriteLargeAttachment(const fs::path& path) {
    std::ofstream m(path, std::ios::binary);
    m << "From: Ann <ann@example.org>\r\nSubject: Photos\r\nMIME-Version: 1.0\r\n"
      << "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nThe photo.\r\n"
      << "--b\r\nContent-Type: image/jpeg; name=photo.jpg\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string line(76, 'Q');  // 57 bytes a line
    for (int i = 0; i < 10 * 1024 * 1024 / 57; ++i) m << line << "\r\n";
    m << "--b--\r\n";
}

double FindSeconds(HWND hwndMailbox, const char* pszText, int idScope) {
    SendMessage(GetDlgItem(hwndMailbox, LBCTLID), LB_SETCURSEL, 0, 0);
    platform::SeamSetOnDialog([=](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_FINDTEXT, pszText);
        CheckRadioButton(hDlg, IDC_FINDFROM, IDC_FINDWHOLE, idScope);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    double s = bench::Seconds([&] {
        SendMessage(hwndMailbox, WM_COMMAND, IDM_EDIT_FIND, 0);
        Pump(Searched, hwndMailbox);
    });
    platform::SeamSetOnDialog(nullptr);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    char tmpl[] = "/tmp/find-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    WriteStore(dir, n);
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "penwick.ini") << "[POP]\r\nServer=127.0.0.1\r\nMailbox=bench\r\n";
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    if (chdir(dir.c_str()) != 0) return 1;
    platform::UiSetUp(argc, argv);
    platform::SeamBeginScript();
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    HWND hwndMailbox = nullptr;
    for (const char* pszWhen : {"first", "next"}) {
        if (hwndMailbox) SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(hwndMailbox), 0);
        double s = bench::Seconds([] { SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENMAILBOX, 0); });
        hwndMailbox = GetMDIActiveChild(g_hClient);
        std::printf("opening the mailbox window of %d messages, the %s time: %.3f s\n", n, pszWhen, s);
    }

    struct Kind {
        const char* pszName;
        const char* pszText;
        int idScope;
        std::vector<double> v;
    } kinds[] = {{"From", "zed quux", IDC_FINDFROM, {}},
                 {"Subject", "XYLOPHONE", IDC_FINDSUBJECT, {}},
                 {"whole message", "zebrafinch", IDC_FINDWHOLE, {}}};
    std::vector<std::function<bool(bool)>> turns;
    for (Kind& k : kinds)
        turns.push_back([&k, hwndMailbox, n](bool bCounted) {
            double t = FindSeconds(hwndMailbox, k.pszText, k.idScope);
            LRESULT lSel = SendMessage(GetDlgItem(hwndMailbox, LBCTLID), LB_GETCURSEL, 0, 0);
            if (lSel + 1 != n) {
                std::fprintf(stderr, "%s: found line %ld of %d\n", k.pszName, static_cast<long>(lSel) + 1, n);
                return false;
            }
            if (bCounted) k.v.push_back(t);
            return true;
        });
    std::printf("Find on a mailbox of %d messages, the match on the last line; %s\n", n, bench::Machine().c_str());
    if (!bench::InTurns(bench::Runs(), turns)) return 1;
    for (const Kind& k : kinds) std::printf("%-14s %s\n", k.pszName, bench::Spread(k.v).c_str());
    fs::path large = dir / "large.txt";
    WriteLargeAttachment(large);
    std::vector<double> vLarge;
    auto searchLarge = [&](bool bCounted) {
        BOOL bFound = FALSE;
        double t = bench::Seconds([&] { bFound = MessageContains(large.c_str(), "zebrafinch"); });
        if (bFound) {
            std::fprintf(stderr, "the 10 MB attachment was found to hold the text\n");
            return false;
        }
        if (bCounted) vLarge.push_back(t);
        return true;
    };
    if (!bench::InTurns(bench::Runs(), {searchLarge})) return 1;
    std::printf("one message with a 10 MB attachment searched: %s\n", bench::Spread(vLarge).c_str());
    DestroyWindow(g_hFrame);
    EndPenwick(g_hInstance);
    platform::SeamEndScript();
    platform::UiTearDown();
    fs::remove_all(dir);
    return 0;
}
