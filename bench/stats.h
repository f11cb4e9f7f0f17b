// Clocks, medians and their spread, peak memory, the turns of a
// comparison and the machine's description, for the benchmarks' reports.
#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Wall-clock seconds that run takes.
inline double Seconds(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time this process has used so far, user and system: steadier
// than the clock on a shared machine.
inline double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The process's peak resident memory so far.
inline long PeakKilobytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "0.251 s (0.240-0.266, 5 runs)": the median, then the fastest and the
// slowest run.
inline std::string MedianAndSpread(const std::vector<double>& v) {
    if (v.empty()) return "no runs";
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.3f s (%.3f-%.3f, %zu runs)", Median(v), *lo, *hi, v.size());
    return buf;
}

// "nproc N, CPU model, load average 1-minute 5-minute".
inline std::string Machine() {
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpu, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five;
    loadavg >> one >> five;
    return "nproc " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + ", " + model + ", load average " + one + " " +
           five;
}

// "0.251 s (0.240-0.266)": the median, then the fastest and the slowest.
inline std::string Spread(const std::vector<double>& v) {
    if (v.empty()) return "-";
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.3f s (%.3f-%.3f)", Median(v), *lo, *hi);
    return buf;
}

// Starts the peak of resident memory anew from what is resident now, so
// that one measure's peak is its own (ru_maxrss never goes down); false
// where the system cannot (/proc/self/clear_refs).
inline bool ResetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The peak of resident memory since the last ResetPeak (or the start), in
// KB; -1 when it cannot be read.
inline long PeakSinceResetKilobytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// How many counted runs each side of a comparison gets: 7, or more where
// BENCH_RUNS asks for more.
inline int Runs() {
    const char* psz = std::getenv("BENCH_RUNS");
    int n = psz ? std::atoi(psz) : 0;
    return n > 7 ? n : 7;
}

// One round that is not counted (a warm-up: the server's caches, the
// disk's, the program's first allocations), then runs rounds, each side
// once a round, the first of them turning from round to round so that no
// side always goes first. A side is called with whether its round counts
// and keeps its own figures; it returns false when its result was wrong
// (a file not stored, a message not delivered), which ends the comparison
// with false.
inline bool InTurns(int runs, const std::vector<std::function<bool(bool)>>& sides) {
    for (int run = -1; run < runs; ++run)
        for (size_t i = 0; i < sides.size(); ++i)
            if (!sides[(i + static_cast<size_t>(run + 1)) % sides.size()](run >= 0)) return false;
    return true;
}

}  // namespace bench
