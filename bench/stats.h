// Medians and their spread, for the benchmarks' reports.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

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
