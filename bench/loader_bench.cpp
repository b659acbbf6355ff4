// SPDX-License-Identifier: MIT
// Pattern file reading speed against a bare getc_unlocked loop over the same
// file: a file of numbers under a section word (nothing reaches a board),
// and realistic files of the largest valid set-up at 1, 8 and 64 MiB,
// loaded onto a connected virtual board.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "pattern_texts.h"
#include "ratios.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// 8 x 1,048,576 = 8,388,608 bytes, the size asked of the text generator; the rates below use the
// file's own byte count instead.
constexpr size_t kNumbersBytes = 8 * kMiB;

// Each file is written once per run, when first needed, and removed at exit.
const bench::TempFile& numbersFile() {
    static bench::TempFile file(bench::sectionNumbersText(kNumbersBytes));
    return file;
}

const bench::TempFile& realisticFile(size_t mib) {
    static std::map<size_t, std::unique_ptr<bench::TempFile>> files;
    // A reference to the map's slot, so the reset below stores into the map. A size asked for the
    // first time gets a null pointer here, which is what triggers the writing.
    std::unique_ptr<bench::TempFile>& file = files[mib];
    // A file that could not be written still fills its slot, so it is not tried again; callers
    // find out from a byte count of 0.
    if (!file) file.reset(new bench::TempFile(bench::realisticPatternText(mib * kMiB)));
    return *file;
}

void BM_GetcUnlockedLoopNumbers(benchmark::State& state) {
    const bench::TempFile& file = numbersFile();
    if (file.bytes == 0) {
        // SkipWithError only marks the run as failed and does not leave the function, hence the
        // return.
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(bench::getcUnlockedLoop(file.path.c_str()));
    // Set after the loop, when the iteration count is final: 10 iterations over 8 MiB count as 80
    // MiB.
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
}

void BM_LoadPatternFileSectionNumbers(benchmark::State& state) {
    const bench::TempFile& file = numbersFile();
    if (file.bytes == 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // No board: the file sends nothing, so it loads without one.
    bench::BenchDazzon dz;
    // Stays 1 only while each load returns 1; a single 0 clears it for good, so one check after
    // the loop covers all iterations.
    unsigned char ok = 1;
    for (auto _ : state) ok &= dz.LoadPatternFile(file.path.c_str());
    if (!ok) state.SkipWithError("LoadPatternFile failed");
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
    // Placed after the loop so that the loads made for the audit stay out of the timings.
    bench::auditAllocations("LoadPatternFile, section numbers", true,
                            [&] { dz.LoadPatternFile(file.path.c_str()); });
}

void BM_GetcUnlockedLoopRealistic(benchmark::State& state) {
    const bench::TempFile& file = realisticFile(size_t(state.range(0)));
    if (file.bytes == 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(bench::getcUnlockedLoop(file.path.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
}

void BM_LoadPatternFileRealistic(benchmark::State& state) {
    const bench::TempFile& file = realisticFile(size_t(state.range(0)));
    if (file.bytes == 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    bench::BenchDazzon dz;
    // Connected before the loop, so the set-up is not timed.
    vboard::Board& board = bench::connectBoard(dz, bench::kHighSpeed);
    unsigned char ok = 1;
    for (auto _ : state) {
        ok &= dz.LoadPatternFile(file.path.c_str());
        // The log gains entries with each load's board commands, so it is emptied each time to
        // keep memory from growing with the iteration count. This small cost is inside the timed
        // loop.
        board.log.clear();
    }
    if (!ok) state.SkipWithError("LoadPatternFile failed");
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
    // The argument is the size in MiB, so only the smallest file is audited.
    if (state.range(0) == 1) {
        bench::auditAllocations("LoadPatternFile, realistic file", true,
                                [&] { dz.LoadPatternFile(file.path.c_str()); });
    }
}

}  // namespace

BENCHMARK(BM_GetcUnlockedLoopNumbers)->Unit(benchmark::kMillisecond)->Apply(bench::timedRepeats);
BENCHMARK(BM_LoadPatternFileSectionNumbers)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::timedRepeats);
BENCHMARK(BM_GetcUnlockedLoopRealistic)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::timedRepeats);
BENCHMARK(BM_LoadPatternFileRealistic)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::timedRepeats);

namespace {

// Throughput of the load against the bare loop, in paired rounds.
bench::PairResult loaderPair(const bench::TempFile& file, bool connected, int rounds,
                             int perBatch) {
    if (file.bytes == 0) return {};
    bench::BenchDazzon dz;
    // Stays null for the numbers file, which needs no board; the clearing callback below tests for
    // that.
    vboard::Board* board = connected ? &bench::connectBoard(dz, bench::kHighSpeed) : nullptr;
    unsigned char ok = 1;
    // The true goes with the throughput goals below, where more is better; the ioctl benchmark
    // passes false for its kAtMost goal.
    bench::PairResult r = bench::pairedRatio(
        rounds, perBatch, true, [&] { ok &= dz.LoadPatternFile(file.path.c_str()); },
        [&] { benchmark::DoNotOptimize(bench::getcUnlockedLoop(file.path.c_str())); },
        [&] {
            if (board) board->log.clear();
        });
    // A failed load fails the whole pair, however good its ratio.
    r.ok = r.ok && ok;
    return r;
}

}  // namespace

// A ratio of 0.5 lets the load take at most twice the loop's time: 20 ms where the loop needs 10
// ms. The file is asked for inside the lambda, so it is not written before the ratio is run.
BENCH_RATIO(3, "LoadPatternFile / getc_unlocked loop, numbers file 8 MiB, throughput",
            bench::kAtLeast, 0.5, [] { return loaderPair(numbersFile(), false, 7, 1); });
// Small files get more rounds, as each is short: 41 rounds of 1 MiB here against 5 of 64 MiB in
// the last ratio.
BENCH_RATIO(3, "LoadPatternFile / getc_unlocked loop, realistic file 1 MiB, throughput",
            bench::kAtLeast, 0.5, [] { return loaderPair(realisticFile(1), true, 41, 1); });
BENCH_RATIO(3, "LoadPatternFile / getc_unlocked loop, realistic file 8 MiB, throughput",
            bench::kAtLeast, 0.5, [] { return loaderPair(realisticFile(8), true, 7, 1); });
BENCH_RATIO(3, "LoadPatternFile / getc_unlocked loop, realistic file 64 MiB, throughput",
            bench::kAtLeast, 0.5, [] { return loaderPair(realisticFile(64), true, 5, 1); });
