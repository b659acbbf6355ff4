// SPDX-License-Identifier: MIT
// Timing ratios, each held against its goal in the table that closes the
// run. Google Benchmark's runs of the two sides come one after the other,
// and on a busy machine the background load shifts between them; the ratios
// are therefore measured by a paired sampler instead: short batches of the
// two sides alternate (ABBA order) many times in the same process, each
// batch pair gives one ratio, and the median of those ratios is reported
// with the median time of each side.
#ifndef DAZZON_BENCH_RATIOS_H
#define DAZZON_BENCH_RATIOS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

enum Direction { kAtMost, kAtLeast };

struct PairResult {
    double ratio = 0;      // subject / baseline time, or its inverse
    double subjectNs = 0;  // median time of one call
    double baselineNs = 0;
    bool ok = false;
};

struct RatioDefinition {
    int number;
    std::string label;
    Direction direction;
    double goal;
    std::function<PairResult()> measure;
};

int defineRatio(const RatioDefinition& r);

// Repetitions with a "min" statistic, for Google Benchmark's own output.
void timedRepeats(benchmark::internal::Benchmark* b);

// Adds the ratio rows to the goal table.
void addRatioGoals();

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The paired sampler: rounds of `perBatch` calls of each side; between
// batches `between` runs untimed (the virtual board's log is emptied
// there). throughput: the ratio is baseline time / subject time.
template <typename Subject, typename Baseline, typename Between>
PairResult pairedRatio(int rounds, int perBatch, bool throughput, Subject&& subject,
                       Baseline&& baseline, Between&& between) {
    using Clock = std::chrono::steady_clock;
    auto batch = [perBatch](auto& fn) {
        const auto t0 = Clock::now();
        for (int i = 0; i < perBatch; ++i) fn();
        const auto t1 = Clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / perBatch;
    };
    batch(subject);  // warm both paths
    batch(baseline);
    between();
    std::vector<double> ratios, s, b;
    for (int r = 0; r < rounds; ++r) {
        double ts, tb;
        if (r % 2 == 0) {
            ts = batch(subject);
            tb = batch(baseline);
        } else {
            tb = batch(baseline);
            ts = batch(subject);
        }
        between();
        s.push_back(ts);
        b.push_back(tb);
        ratios.push_back(throughput ? tb / ts : ts / tb);
    }
    PairResult out;
    out.ratio = median(ratios);
    out.subjectNs = median(s);
    out.baselineNs = median(b);
    out.ok = true;
    return out;
}

// "1.04 (88.1 ns vs 84.7 ns)"
inline std::string describe(const PairResult& p) {
    auto time = [](double ns) {
        char t[32];
        if (ns >= 1e6) {
            std::snprintf(t, sizeof t, "%.2f ms", ns / 1e6);
        } else if (ns >= 1e3) {
            std::snprintf(t, sizeof t, "%.2f us", ns / 1e3);
        } else {
            std::snprintf(t, sizeof t, "%.1f ns", ns);
        }
        return std::string(t);
    };
    char r[32];
    std::snprintf(r, sizeof r, "%.2f", p.ratio);
    return std::string(r) + " (" + time(p.subjectNs) + " vs " + time(p.baselineNs) + ")";
}

inline bool meets(const PairResult& p, Direction d, double goal) {
    return p.ok && (d == kAtMost ? p.ratio <= goal : p.ratio >= goal);
}

inline std::string goalText(Direction d, double goal) {
    char g[32];
    std::snprintf(g, sizeof g, "%s %.2f", d == kAtMost ? "<=" : ">=", goal);
    return g;
}

}  // namespace bench

#define BENCH_RATIO_CAT2(a, b) a##b
#define BENCH_RATIO_CAT(a, b) BENCH_RATIO_CAT2(a, b)
#define BENCH_RATIO(number, label, direction, goal, measure)   \
    static const int BENCH_RATIO_CAT(bench_ratio_, __LINE__) = \
        bench::defineRatio({number, label, direction, goal, measure})

#endif
