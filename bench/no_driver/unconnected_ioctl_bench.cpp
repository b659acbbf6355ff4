// SPDX-License-Identifier: MIT
// The library's whole path down to an ioctl that the kernel refuses, in a
// process where nothing stands in for the driver: libdazzon.so calls the C
// library's ioctl exactly as it does for a user without a board.
//
// Prints Google Benchmark's timings, then the paired ratio; with
// DAZZON_BENCH_GOALS_OUT set, also writes the goal row there for the main
// benchmark's table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "../bare_ioctl.h"
#include "../ratios.h"
#include "dazzon.h"

namespace {

using bench::Block;

void BM_SyscallIoctlFailing(benchmark::State& state) {
    Block block;
    for (auto _ : state) benchmark::DoNotOptimize(bench::bareIoctl(block));
}

void BM_TestDisplaysUnconnected(benchmark::State& state) {
    Dazzon dz;
    for (auto _ : state) benchmark::DoNotOptimize(dz.TestDisplays());
    if (dz.GetLastError() != RC_IO_FAILED) state.SkipWithError("expected RC_IO_FAILED");
}

BENCHMARK(BM_SyscallIoctlFailing)->Apply(bench::timedRepeats);
BENCHMARK(BM_TestDisplaysUnconnected)->Apply(bench::timedRepeats);

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

namespace bench {
void timedRepeats(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);
}
}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    Dazzon dz;
    Block block;
    bench::PairResult r = bench::pairedRatio(
        400, 1000, false, [&] { benchmark::DoNotOptimize(dz.TestDisplays()); },
        [&] { benchmark::DoNotOptimize(bench::bareIoctl(block)); }, [] {});
    r.ok = r.ok && dz.GetLastError() == RC_IO_FAILED;
    const bool pass = bench::meets(r, bench::kAtMost, 1.10);
    const std::string row = "1 TestDisplays not connected / bare ioctl(-1) syscall\t" +
                            bench::describe(r) + "\t" + bench::goalText(bench::kAtMost, 1.10) +
                            "\t" + (pass ? "PASS" : "MISS");
    // Timed, so for the record: the main program's table says so too.
    std::printf(
        "\n%s\n",
        (row.substr(0, row.rfind('\t') + 1) + (pass ? "(met here)" : "(not here)")).c_str());
    if (const char* out = std::getenv("DAZZON_BENCH_GOALS_OUT")) {
        if (std::FILE* f = std::fopen(out, "w")) {
            std::fprintf(f, "%s\n", row.c_str());
            std::fclose(f);
        }
    }
    benchmark::Shutdown();
    return 0;
}
