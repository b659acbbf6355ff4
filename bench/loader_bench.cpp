// SPDX-License-Identifier: MIT
// Pattern file reading speed: a file of several MB whose numbers all stand
// under section words (so nothing reaches a board) against a bare fgetc
// loop over the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "ratios.h"

namespace {

constexpr size_t kTargetBytes = 8u << 20;

// Numbers as pattern files hold them (brightness values, durations, some
// hexadecimal) with comments between the blocks, all under one section
// word.
std::string sectionNumbersText() {
    std::string text = "info\n";
    text.reserve(kTargetBytes + 256);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    char piece[32];
    for (unsigned line = 0; text.size() < kTargetBytes; ++line) {
        if (line % 32 == 0) text += "# block " + std::to_string(line / 32) + "\n";
        for (unsigned i = 0; i < 24; ++i) {
            const unsigned v = next();
            if (i % 16 == 15) {
                std::snprintf(piece, sizeof piece, "0x%02X ", v & 0xFF);
            } else if (i % 8 == 7) {
                std::snprintf(piece, sizeof piece, "%u, ", 1000 + v % 9000);
            } else {
                std::snprintf(piece, sizeof piece, "%u ", v & 0xFF);
            }
            text += piece;
        }
        text += '\n';
    }
    return text;
}

// The file, written once per run and removed at exit.
struct BigFile {
    std::string path;
    size_t bytes = 0;
    BigFile() {
        char name[] = "/tmp/dazzon_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        const std::string text = sectionNumbersText();
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        path = name;
        bytes = written ? text.size() : 0;
    }
    ~BigFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

const BigFile& bigFile() {
    static BigFile file;
    return file;
}

// Every byte of the file through fgetc, as the tokenizer reads it.
unsigned fgetcLoop(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    unsigned sum = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) sum += unsigned(c);
    std::fclose(f);
    return sum;
}

void BM_FgetcLoop(benchmark::State& state) {
    const BigFile& file = bigFile();
    if (file.bytes == 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(fgetcLoop(file.path.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
}

void BM_LoadPatternFileSectionNumbers(benchmark::State& state) {
    const BigFile& file = bigFile();
    if (file.bytes == 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // No board: the file sends nothing, so it loads without one.
    bench::BenchDazzon dz;
    unsigned char ok = 1;
    for (auto _ : state) ok &= dz.LoadPatternFile(file.path.c_str());
    if (!ok) state.SkipWithError("LoadPatternFile failed");
    state.SetBytesProcessed(int64_t(state.iterations() * file.bytes));
    bench::auditAllocations("LoadPatternFile, section numbers", true,
                            [&] { dz.LoadPatternFile(file.path.c_str()); });
}

}  // namespace

BENCHMARK(BM_FgetcLoop)->Unit(benchmark::kMillisecond)->Apply(bench::timedRepeats);
BENCHMARK(BM_LoadPatternFileSectionNumbers)->Unit(benchmark::kMillisecond)->Apply(bench::timedRepeats);

namespace {

bench::PairResult loaderPair() {
    const BigFile& file = bigFile();
    if (file.bytes == 0) return {};
    bench::BenchDazzon dz;
    unsigned char ok = 1;
    bench::PairResult r = bench::pairedRatio(
        7, 1, true, [&] { ok &= dz.LoadPatternFile(file.path.c_str()); },
        [&] { benchmark::DoNotOptimize(fgetcLoop(file.path.c_str())); }, [] {});
    r.ok = r.ok && ok;
    return r;
}

}  // namespace

BENCH_RATIO(3, "LoadPatternFile / fgetc loop, throughput", bench::kAtLeast, 0.5, loaderPair);
