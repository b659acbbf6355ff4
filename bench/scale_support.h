// SPDX-License-Identifier: MIT
// What the tools' scale benchmarks share: large pattern files written once
// per run, a tool run as a child process for its peak resident memory, and
// the timing and counters of one file size.
#ifndef DAZZON_BENCH_SCALE_SUPPORT_H
#define DAZZON_BENCH_SCALE_SUPPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace bench {

// The text of a file of the given kind and about the given size.
using ScaleText = std::string (*)(int kind, size_t bytes);

// The files, written on first use and removed at exit; an empty path when
// one could not be written.
class ScaleFiles {
public:
    ScaleFiles(const char* nameTemplate, ScaleText text)
        : nameTemplate_(nameTemplate), text_(text) {}
    ~ScaleFiles();
    ScaleFiles(const ScaleFiles&) = delete;
    ScaleFiles& operator=(const ScaleFiles&) = delete;
    const std::string& get(int kind, int mib);

private:
    std::string nameTemplate_;
    ScaleText text_;
    std::map<std::pair<int, int>, std::string> paths_;
};

// Runs the program (argv ends with nullptr) with its standard output thrown
// away and, when stdinFile is given, that file fed through a pipe by cat;
// the child's peak resident set in KiB, -1 when it did not exit with
// expectedStatus.
long childPeakKiB(const char* program, const char* const argv[], int expectedStatus,
                  const char* stdinFile = nullptr);

// Times run() once per iteration on a file of mib MiB and sets the peak
// memory, time per MiB and bytes counters; skips with failure when run()
// gives -1.
template <typename Run>
void measureScale(benchmark::State& state, int mib, const char* label, const char* failure,
                  Run run) {
    long peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const long kib = run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (kib < 0) {
            state.SkipWithError(failure);
            return;
        }
        peak = std::max(peak, kib);
    }
    state.SetLabel(label);
    state.counters["peak_RSS_MiB"] = double(peak) / 1024.0;
    state.counters["ms_per_MiB"] = 1000.0 * seconds / double(state.iterations()) / mib;
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(mib) << 20));
}

}  // namespace bench

#endif  // DAZZON_BENCH_SCALE_SUPPORT_H
