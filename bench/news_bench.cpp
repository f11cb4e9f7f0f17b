// What the newsreader does with many things at once, timed on the
// program's own code: threads of 100,000 articles, a .newsrc of 5,000
// groups with long range lists read and written, and the Newsgroups
// dialog with 50,000 groups (the server's list taken in and kept, the
// dialog opened on it, and the filter as one types, each keystroke from
// the edit's change to the list box filled), against the harness's INN.
// Medians of several runs after a warm-up; peak memory of the process.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "grplist.h"
#include "newslist.h"
#include "newsrc.h"
#include "newssumm.h"
#include "newsthrd.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "readmark.h"
#include "servers.h"
#include "talebin.h"
#include "talebing.h"
#include "win/testseam.h"

namespace {

const int kRuns = 7;

std::string Spread(const std::vector<double>& v) {
    char buf[96];
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::snprintf(buf, sizeof buf, "%.1f ms (%.1f-%.1f)", bench::Median(v) * 1e3, *lo * 1e3, *hi * 1e3);
    return buf;
}

std::vector<double> Measure(const std::function<void()>& run) {
    std::vector<double> v;
    for (int i = 0; i <= kRuns; ++i) {
        double t = bench::Seconds(run);
        if (i > 0) v.push_back(t);
    }
    return v;
}

// 100,000 articles as a busy group has them: threads of 1 to 40 articles,
// each answer under an earlier one of its thread, References of up to 20
// ids, one article in fifty whose parents have expired, the threads'
// articles interleaved in arrival order.
std::vector<std::unique_ptr<SUMMARYINFO>> BusyGroup(int n) {
    std::mt19937 random(7);
    std::vector<std::unique_ptr<SUMMARYINFO>> v;
    std::vector<std::vector<std::string>> threads;  // each thread's ids
    for (int i = 1; i <= n; ++i) {
        bool bNew = threads.empty() || random() % 8 == 0;
        if (bNew) threads.emplace_back();
        std::vector<std::string>& t = threads[bNew ? threads.size() - 1 : random() % threads.size()];
        std::string id = "<" + std::to_string(i) + ".article@news.example.org>";
        std::string refs;
        if (!t.empty()) {
            size_t parent = random() % t.size();
            for (size_t r = parent > 19 ? parent - 19 : 0; r <= parent; ++r) refs += (refs.empty() ? "" : " ") + t[r];
            if (random() % 50 == 0) refs = "<expired." + std::to_string(i) + "@news.example.org>";
        }
        std::string subject = (t.empty() ? "" : "Re: ") + std::string("Thread ") + std::to_string(threads.size());
        t.push_back(id);
        if (t.size() > 40) threads.erase(threads.begin() + static_cast<long>(random() % threads.size()));
        v.emplace_back(MakeSummary(i, {"Someone <someone@example.org>", subject.c_str(), nullptr, id.c_str(),
                                       refs.empty() ? nullptr : refs.c_str()}));
    }
    return v;
}

void Threads() {
    auto owned = BusyGroup(100000);
    std::vector<SUMMARYINFO*> articles;
    for (auto& p : owned) articles.push_back(p.get());
    size_t nLines = 0;
    std::vector<double> v = Measure([&] { nLines = BuildThreads(articles).size(); });
    std::printf("| threads of 100,000 articles | %s | %zu lines |\n", Spread(v).c_str(), nLines);
}

void NewsrcFile(const std::string& dir) {
    std::string path = dir + "/bench-newsrc";
    std::string text;
    for (int g = 0; g < 5000; ++g) {
        text += "comp.bench.group" + std::to_string(g) + (g % 5 ? ": " : "! ");
        // A reader of years: 60 ranges of a long list.
        for (int r = 0; r < 60; ++r)
            text += (r ? "," : "") + std::to_string(r * 3000 + 1) + "-" + std::to_string(r * 3000 + 2900);
        text += "\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    CNewsrc rc(path.c_str());
    std::vector<double> read = Measure([&] { rc.Load(); });
    long l = 200000;
    std::vector<double> write = Measure([&] {
        rc.MarkRead("comp.bench.group2500", l, l);
        ++l;
        rc.Save();
    });
    std::printf("| .newsrc of 5,000 groups (%zu KB) read | %s | |\n| the same, one mark changed and written | %s | "
                "synced and renamed |\n",
                text.size() / 1024, Spread(read).c_str(), Spread(write).c_str());
}

// 50,000 groups as LIST ACTIVE and LIST NEWSGROUPS give them.
void GroupFiles(const std::string& dir, std::string* pActive, std::string* pDescriptions) {
    *pActive = dir + "/bench-active";
    *pDescriptions = dir + "/bench-newsgroups";
    std::ofstream active(*pActive, std::ios::binary), descriptions(*pDescriptions, std::ios::binary);
    const char* const kTops[] = {"alt", "comp", "de", "fr", "misc", "news", "rec", "sci", "soc", "talk"};
    for (int i = 0; i < 50000; ++i) {
        std::string name = std::string(kTops[i % 10]) + ".bench.topic" + std::to_string(i / 10) + ".part" +
                           std::to_string(i % 7);
        active << name << " " << 100000 + i << " " << i << " y\r\n";
        descriptions << name << "\tDiscussion of topic " << i / 10 << ", part " << i % 7 << ".\r\n";
    }
}

void GroupList(const harness::Servers& s, const std::string& dir) {
    std::string active, descriptions;
    GroupFiles(dir, &active, &descriptions);
    char szPath[MAX_PATH];
    GroupListPath("127.0.0.1", s.NntpPort(), szPath);
    CGroupList list(szPath);
    std::vector<double> take = Measure([&] {
        list.TakeActive(active.c_str(), TRUE);
        list.TakeDescriptions(descriptions.c_str());
        list.SetFetched("20240101000000");
        list.Save();
    });
    std::printf("| 50,000 groups taken in from LIST ACTIVE and LIST NEWSGROUPS, and kept | %s | |\n",
                Spread(take).c_str());

    // The dialog on the kept list (the server has no group since); each
    // filter as typed, from the edit's change to the list filled.
    const char* const kTyped[] = {"c", "co", "com", "comp", "comp.", "comp.b", "", "topic12", "topic123", ""};
    std::vector<double> open, keys;
    double tLongest = 0;
    for (int run = 0; run <= kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        platform::SeamSetOnDialog([&](HWND hDlg) {
            if (run > 0) open.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            for (const char* pszTyped : kTyped) {
                double t = bench::Seconds([&] { SetDlgItemText(hDlg, IDC_GLFILTER, pszTyped); });
                if (run > 0) {
                    keys.push_back(t);
                    tLongest = std::max(tLongest, t);
                }
            }
            SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
        });
        ShowNewsgroups(g_hFrame, "");
        platform::SeamSetOnDialog(nullptr);
    }
    std::printf("| the Newsgroups dialog opened on 50,000 groups, all listed | %s | |\n", Spread(open).c_str());
    std::printf("| a keystroke in its filter, the list filled anew | %s | longest %.1f ms (all 50,000 again) |\n",
                Spread(keys).c_str(), tLongest * 1e3);
}

}  // namespace

int main() {
    harness::Servers s(harness::Servers::NNTP);
    if (!s.Start()) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    std::string dir = s.Dir() + "/news-bench";
    std::filesystem::create_directories(dir + "/config");
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    std::ofstream(dir + "/config/talebin.ini", std::ios::binary)
        << "[NNTP]\r\nServer=127.0.0.1\r\nPort=" << s.NntpPort() << "\r\nNewsrc=" << dir << "/newsrc\r\n";
    if (chdir(dir.c_str()) != 0) return 1;
    platform::UiSetUpForTests();
    platform::SeamBeginScript();
    if (!StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;

    std::printf("machine before: %s\n", bench::Machine().c_str());
    std::printf("| what | median (fastest-slowest) of %d | |\n|---|---|---|\n", kRuns);
    Threads();
    NewsrcFile(dir);
    GroupList(s, dir);
    std::printf("peak RSS of the benchmark process %ld KB\n", bench::PeakKilobytes());
    std::printf("machine after: %s\n", bench::Machine().c_str());
    DestroyWindow(g_hFrame);
    EndTalebin(g_hInstance);
    platform::SeamEndScript();
    return 0;
}
