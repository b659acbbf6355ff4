// SPDX-License-Identifier: MIT
// dazzon-check on large pattern files, as a process: its peak resident
// memory (the tool and its worker) must not grow with the file (at most
// 64 MiB for 100 MiB) and its time must grow linearly. Files of 1, 10 and
// 100 MiB in three kinds: whole 16 x 16 patterns read from the file, the
// same text through standard input (read once, by the library and the
// tool's reader together, with no copy), and one statement of numbers that
// never ends (the loader keeps 1539 of them and counts the rest; so must
// the tool's reader).
#ifdef DAZZON_CHECK_PATH
#include <benchmark/benchmark.h>

#include <string>

#include "scale_support.h"

namespace {

enum Kind { kWholePatterns = 0, kFromStandardInput = 1, kOneLongStatement = 2 };

std::string patternText(Kind kind, size_t bytes) {
    std::string text = "displays 1\nrows 16\ncolumns 16\nrefresh 2000\ntranspose 0\n";
    text.reserve(bytes + 2048);
    if (kind == kOneLongStatement) {
        text += "p 0\n";
        while (text.size() < bytes) text += "17 255 3 128 0 99 42 7\n";
        return text;
    }
    for (unsigned n = 0; text.size() < bytes; ++n) {
        text += "p " + std::to_string(n % 200) + "\n";
        for (unsigned i = 0; i < 256; ++i)
            text += std::to_string((n + i * 7) % 256) + (i % 16 == 15 ? "\n" : " ");
    }
    return text + "s 0 1 100 2 100\n";
}

std::string kindText(int kind, size_t bytes) { return patternText(Kind(kind), bytes); }

bench::ScaleFiles& files() {
    static bench::ScaleFiles f("/tmp/dazzon_check_bench_XXXXXX", kindText);
    return f;
}

// Runs the check with its report thrown away; the peak resident set in KiB
// of the tool and the worker it waited for, -1 when the report is not the
// expected one (exit status 0, or 1 for the statement that never ends).
long checkPeakKiB(const std::string& file, Kind kind) {
    const int expected = kind == kOneLongStatement ? 1 : 0;
    if (kind == kFromStandardInput) {
        // A pipe, not the file: cat feeds it, past the default bound of
        // such an input (64 MiB) at the largest size.
        const char* const argv[] = {"dazzon-check", "--quiet", "--max-input=1G", "-", nullptr};
        return bench::childPeakKiB(DAZZON_CHECK_PATH, argv, expected, file.c_str());
    }
    const char* const argv[] = {"dazzon-check", "--quiet", file.c_str(), nullptr};
    return bench::childPeakKiB(DAZZON_CHECK_PATH, argv, expected);
}

void BM_CheckLargeFile(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const int mib = int(state.range(1));
    // Standard input gets the same text as the file.
    const std::string& file = files().get(kind == kFromStandardInput ? kWholePatterns : kind, mib);
    if (file.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const char* label = kind == kWholePatterns     ? "whole patterns"
                      : kind == kFromStandardInput ? "whole patterns on standard input"
                                                   : "one statement that never ends";
    bench::measureScale(state, mib, label, "dazzon-check did not report the file as expected",
                        [&] { return checkPeakKiB(file, kind); });
}

}  // namespace

BENCHMARK(BM_CheckLargeFile)
    ->ArgsProduct({{kWholePatterns, kFromStandardInput, kOneLongStatement}, {1, 10, 100}})
    ->ArgNames({"kind", "MiB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif  // DAZZON_CHECK_PATH
