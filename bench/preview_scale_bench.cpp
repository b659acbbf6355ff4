// SPDX-License-Identifier: MIT
// dazzon-preview on large pattern files, as a process: its peak resident
// memory must not grow with the file (at most 64 MiB for 100 MiB) and its
// time must grow linearly. Files of 1, 10 and 100 MiB in two kinds: whole
// 16 x 16 patterns, and one-value patterns (the most statements, and so the
// most board commands, per byte).
#ifdef DAZZON_PREVIEW_PATH
#include <benchmark/benchmark.h>

#include <string>

#include "scale_support.h"

namespace {

enum Kind { kWholePatterns = 0, kOneValuePatterns = 1 };

std::string patternText(Kind kind, size_t bytes) {
    std::string text = "displays 1\nrows 16\ncolumns 16\nrefresh 2000\ntranspose 0\n";
    text.reserve(bytes + 2048);
    for (unsigned n = 0; text.size() < bytes; ++n) {
        text += "p " + std::to_string(n % 200) + "\n";
        if (kind == kOneValuePatterns) {
            text += std::to_string(n % 256) + "\n";
            continue;
        }
        for (unsigned i = 0; i < 256; ++i)
            text += std::to_string((n + i * 7) % 256) + (i % 16 == 15 ? "\n" : " ");
    }
    return text + "s 0 1 100 2 100\n";
}

std::string kindText(int kind, size_t bytes) { return patternText(Kind(kind), bytes); }

bench::ScaleFiles& files() {
    static bench::ScaleFiles f("/tmp/dazzon_preview_bench_XXXXXX", kindText);
    return f;
}

// Runs the preview of pattern 3 with its output thrown away; the child's
// peak resident set in KiB, -1 when it did not draw.
long previewPeakKiB(const std::string& file) {
    const char* const argv[] = {"dazzon-preview", file.c_str(), "--pattern", "3", nullptr};
    return bench::childPeakKiB(DAZZON_PREVIEW_PATH, argv, 0);
}

void BM_PreviewLargeFile(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const int mib = int(state.range(1));
    const std::string& file = files().get(kind, mib);
    if (file.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    bench::measureScale(
        state, mib, kind == kWholePatterns ? "whole patterns" : "one-value patterns",
        "dazzon-preview did not draw the file", [&] { return previewPeakKiB(file); });
}

}  // namespace

BENCHMARK(BM_PreviewLargeFile)
    ->ArgsProduct({{kWholePatterns, kOneValuePatterns}, {1, 10, 100}})
    ->ArgNames({"kind", "MiB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif  // DAZZON_PREVIEW_PATH
