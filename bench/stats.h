// Clocks, medians and their spread, and peak memory, for the benchmarks'
// reports.
#pragma once
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

}  // namespace bench
