// Mailbox list file at scale: opening a list of 100,000 messages, writing
// it back (what deleting one message costs), and the summary lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "mailsumm.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "utility.h"

namespace fs = std::filesystem;

namespace {

const int kMessages = 100000;

// A list file of kMessages records in the order a mailbox keeps them (by
// date, as WriteMailbox leaves it), with typical From and Subject lengths.
struct ListFile {
    fs::path dir;
    std::string path;
    ListFile() {
        char tmpl[] = "/tmp/mailbox-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        path = (dir / "mailbox.txt").string();
        std::snprintf(g_szMailboxFile, sizeof g_szMailboxFile, "%s", path.c_str());
        std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", (dir / "messages").c_str());
        FILE* f = std::fopen(path.c_str(), "wb");
        std::mt19937 rng(1);
        long t = 852076800;
        for (int i = 0; i < kMessages; i++) {
            t += rng() % 600;
            std::fprintf(f, "m%07d.txt\r\nSender Number %d <s%d@example.org>\r\nSubject line of message %d\r\n%ld\r\n", i,
                         i % 977, i % 977, i, t);
        }
        std::fclose(f);
    }
    ~ListFile() { fs::remove_all(dir); }
};

ListFile& File() {
    static ListFile f;
    return f;
}

void BM_ReadMailbox100k(benchmark::State& state) {
    for (auto _ : state) {
        CSummaryList sl;
        ReadMailboxFile(File().path.c_str(), &sl);
        benchmark::DoNotOptimize(sl.First());
    }
}
BENCHMARK(BM_ReadMailbox100k)->Unit(benchmark::kMillisecond);

// For comparison: the same records inserted one by one, as the list file
// used to be read; quadratic when the file is in order, so a tenth of it.
void BM_InsertOneByOne10k(benchmark::State& state) {
    CSummaryList all;
    ReadMailboxFile(File().path.c_str(), &all);
    for (auto _ : state) {
        CSummaryList sl;
        int n = 0;
        for (SUMMARYINFO* psi = all.First(); psi && n < kMessages / 10; psi = all.Next(), n++) {
            SUMMARYINFO* pCopy = new SUMMARYINFO;
            pCopy->pszFileName = DuplicateString(psi->pszFileName);
            pCopy->time = psi->time;
            sl.Insert(pCopy);
        }
        benchmark::DoNotOptimize(sl.First());
    }
}
BENCHMARK(BM_InsertOneByOne10k)->Unit(benchmark::kMillisecond);

void BM_WriteMailbox100k(benchmark::State& state) {
    CSummaryList sl;
    ReadMailboxFile(File().path.c_str(), &sl);
    std::string out = (File().dir / "out.txt").string();
    for (auto _ : state) {
        if (!WriteMailboxFile(out.c_str(), &sl)) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteMailbox100k)->Unit(benchmark::kMillisecond);

// Deleting the middle message: find it by position, Delete it, rewrite.
void BM_DeleteOneOf100k(benchmark::State& state) {
    std::string out = (File().dir / "del.txt").string();
    std::unique_ptr<CSummaryList> psl;
    for (auto _ : state) {
        state.PauseTiming();
        psl = std::make_unique<CSummaryList>();  // the previous list is freed untimed
        ReadMailboxFile(File().path.c_str(), psl.get());
        state.ResumeTiming();
        SUMMARYINFO* psi = psl->First();
        for (int i = 0; i < kMessages / 2; i++) psi = psl->Next();
        psl->Delete(psi);
        if (!WriteMailboxFile(out.c_str(), psl.get())) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_DeleteOneOf100k)->Unit(benchmark::kMillisecond);

void BM_SummaryLines100k(benchmark::State& state) {
    CSummaryList sl;
    ReadMailboxFile(File().path.c_str(), &sl);
    char line[SUMMARYLINESIZE];
    for (auto _ : state) {
        for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) FormatSummaryLine(psi, line);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_SummaryLines100k)->Unit(benchmark::kMillisecond);

// The same lines when every sender and subject holds encoded words, as
// most mail from outside the English-speaking world does.
void BM_SummaryLinesEncoded100k(benchmark::State& state) {
    CSummaryList sl;
    static const char* const kFrom[] = {"=?iso-8859-1?q?J=F6rg_M=FCller?= <jm@example.de>",
                                        "=?utf-8?b?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@example.ru>"};
    static const char* const kSubject[] = {"=?utf-8?q?R=C3=A9sum=C3=A9_of_the?= =?utf-8?q?_next_steps?=",
                                           "=?iso-2022-jp?b?GyRCMnE1RCROJCpDTiRpJDsbKEI=?="};
    for (int i = 0; i < kMessages; i++) {
        SUMMARYINFO* psi = new SUMMARYINFO;
        psi->pszFileName = DuplicateString("m.txt");
        psi->pszFrom = DuplicateString(kFrom[i % 2]);
        psi->pszSubject = DuplicateString(kSubject[i % 2]);
        psi->time = 852076800 - i;  // each at the head: no walk
        sl.Insert(psi);
    }
    char line[SUMMARYLINESIZE];
    for (auto _ : state) {
        for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) FormatSummaryLine(psi, line);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_SummaryLinesEncoded100k)->Unit(benchmark::kMillisecond);

// The list box the user sees (the toolkit's, offscreen): what opening the
// window adds to reading the file, and what a deletion adds to the rewrite.
HWND ListBox() {
    static HWND hwndLB = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::UiSetUpForTests();
        return CreateWindow("LISTBOX", nullptr, WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 600, 400, nullptr,
                            nullptr, nullptr, nullptr);
    }();
    return hwndLB;
}

void BM_FillListBox100k(benchmark::State& state) {
    CSummaryList sl;
    ReadMailboxFile(File().path.c_str(), &sl);
    HWND hwndLB = ListBox();
    for (auto _ : state) FillSummaryListBox(hwndLB, &sl);
    if (SendMessage(hwndLB, LB_GETCOUNT, 0, 0) != kMessages) state.SkipWithError("lines missing");
}
BENCHMARK(BM_FillListBox100k)->Unit(benchmark::kMillisecond);

// Opening the mailbox window's content: read the file, fill the list box.
void BM_OpenMailbox100k(benchmark::State& state) {
    HWND hwndLB = ListBox();
    for (auto _ : state) {
        CSummaryList sl;
        ReadMailboxFile(File().path.c_str(), &sl);
        FillSummaryListBox(hwndLB, &sl);
    }
}
BENCHMARK(BM_OpenMailbox100k)->Unit(benchmark::kMillisecond);

// What the Delete command does: find, Delete, rewrite, refill the list box.
void BM_DeleteOneOf100kWithListBox(benchmark::State& state) {
    std::string out = (File().dir / "del.txt").string();
    HWND hwndLB = ListBox();
    std::unique_ptr<CSummaryList> psl;
    for (auto _ : state) {
        state.PauseTiming();
        psl = std::make_unique<CSummaryList>();
        ReadMailboxFile(File().path.c_str(), psl.get());
        FillSummaryListBox(hwndLB, psl.get());
        state.ResumeTiming();
        SUMMARYINFO* psi = psl->First();
        for (int i = 0; i < kMessages / 2; i++) psi = psl->Next();
        psl->Delete(psi);
        if (!WriteMailboxFile(out.c_str(), psl.get())) state.SkipWithError("write failed");
        FillSummaryListBox(hwndLB, psl.get());
    }
}
BENCHMARK(BM_DeleteOneOf100kWithListBox)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
