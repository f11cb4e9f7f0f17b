// Mailbox list file at scale: opening a list of 100,000 messages, writing
// it back (what deleting one message costs), and the summary lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Every benchmark: repeated seven times after the library's own round that
// finds the iteration count (not counted), reported as the median with the
// fastest and slowest repetition.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Slowest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
#define MAILBOX_BENCHMARK(f)                                                                         \
    BENCHMARK(f)                                                                                     \
        ->Unit(benchmark::kMillisecond)                                                              \
        ->Repetitions(7)                                                                             \
        ->ReportAggregatesOnly(true)                                                                 \
        ->ComputeStatistics("min", Fastest)                                                          \
        ->ComputeStatistics("max", Slowest)

ListFile& File() {
    static ListFile f;
    return f;
}

// The records of a list file as read back: each benchmark checks what it
// made or read, not only how long it took.
int RecordsIn(const std::string& path) {
    CSummaryList sl;
    if (!ReadMailboxFile(path.c_str(), &sl)) return -1;
    int n = 0;
    for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) ++n;
    return n;
}

// A write that failed ends the case with its error number: the loop must
// not go on to pause a timer that the failure has stopped.
bool Written(benchmark::State& state, BOOL bWritten) {
    if (bWritten) return true;
    state.SkipWithError(("write failed, error " + std::to_string(GetLastError())).c_str());
    return false;
}

void Expect(benchmark::State& state, int nGot, int nWanted, const char* pszWhat) {
    if (nGot == nWanted) return;
    std::string why = std::string(pszWhat) + ": " + std::to_string(nGot) + " records, not " + std::to_string(nWanted);
    state.SkipWithError(why.c_str());
}

void BM_ReadMailbox100k(benchmark::State& state) {
    for (auto _ : state) {
        CSummaryList sl;
        ReadMailboxFile(File().path.c_str(), &sl);
        benchmark::DoNotOptimize(sl.First());
    }
    Expect(state, RecordsIn(File().path), kMessages, "read");
}
MAILBOX_BENCHMARK(BM_ReadMailbox100k);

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
MAILBOX_BENCHMARK(BM_InsertOneByOne10k);

void BM_WriteMailbox100k(benchmark::State& state) {
    CSummaryList sl;
    ReadMailboxFile(File().path.c_str(), &sl);
    std::string out = (File().dir / "out.txt").string();
    for (auto _ : state) {
        if (!Written(state, WriteMailboxFile(out.c_str(), &sl))) break;
    }
    Expect(state, RecordsIn(out), kMessages, "written");
}
MAILBOX_BENCHMARK(BM_WriteMailbox100k);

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
        if (!Written(state, WriteMailboxFile(out.c_str(), psl.get()))) break;
    }
    Expect(state, RecordsIn(out), kMessages - 1, "left after the deletion");
}
MAILBOX_BENCHMARK(BM_DeleteOneOf100k);

void BM_SummaryLines100k(benchmark::State& state) {
    CSummaryList sl;
    ReadMailboxFile(File().path.c_str(), &sl);
    char line[SUMMARYLINESIZE];
    for (auto _ : state) {
        for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) FormatSummaryLine(psi, line);
        benchmark::DoNotOptimize(line);
    }
    if (std::strlen(line) == 0) state.SkipWithError("no summary line");
}
MAILBOX_BENCHMARK(BM_SummaryLines100k);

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
    if (std::strlen(line) == 0) state.SkipWithError("no summary line");
}
MAILBOX_BENCHMARK(BM_SummaryLinesEncoded100k);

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
MAILBOX_BENCHMARK(BM_FillListBox100k);

// Opening the mailbox window's content: read the file, fill the list box.
void BM_OpenMailbox100k(benchmark::State& state) {
    HWND hwndLB = ListBox();
    for (auto _ : state) {
        CSummaryList sl;
        ReadMailboxFile(File().path.c_str(), &sl);
        FillSummaryListBox(hwndLB, &sl);
    }
    Expect(state, static_cast<int>(SendMessage(hwndLB, LB_GETCOUNT, 0, 0)), kMessages, "listed");
}
MAILBOX_BENCHMARK(BM_OpenMailbox100k);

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
        if (!Written(state, WriteMailboxFile(out.c_str(), psl.get()))) break;
        FillSummaryListBox(hwndLB, psl.get());
    }
    Expect(state, static_cast<int>(SendMessage(hwndLB, LB_GETCOUNT, 0, 0)), kMessages - 1, "listed after the deletion");
}
MAILBOX_BENCHMARK(BM_DeleteOneOf100kWithListBox);

}  // namespace

BENCHMARK_MAIN();
