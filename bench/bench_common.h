// What every benchmark program shares: the clock, medians, and the one
// line format that bench/run gathers into its table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Seconds on the monotonic clock.
inline double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The value at fraction p (0.5: median) of the sorted samples.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The median of the samples.
inline double Median(const std::vector<double>& v) { return Percentile(v, 0.5); }

// One row of the table: figure, tree, value, unit, target (negative: none)
// and whether the target is "at most" (le) or "below" (lt).
inline void PrintRow(const std::string& figure, const std::string& tree, double value,
                     const char* unit, double target, const char* compare = "le") {
    std::printf("ROW\t%s\t%s\t%.6g\t%s\t%.6g\t%s\n", figure.c_str(), tree.c_str(), value, unit,
                target, compare);
    std::fflush(stdout);
}

// A row with no target: shown for context, never failing.
inline void PrintInfo(const std::string& figure, const std::string& tree, double value,
                      const char* unit) {
    PrintRow(figure, tree, value, unit, -1);
}
