// SPDX-License-Identifier: MIT
// What the library adds around one ioctl: a command that fails in the
// kernel (no connection) against the bare system call, and a command that
// the in-process virtual board answers against a bare ioctl on the same
// node descriptor with the same block.
#include <benchmark/benchmark.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "bench_support.h"
#include "ratios.h"

namespace {

using bench::BenchDazzon;

// The block the library builds for TestDisplays: no request data.
void fillTestDisplaysBlock(vboard::IoBlock* block) {
    block->header0 = 2;
    block->header1 = 6;
    block->requestLength = 1;
    block->replyLength = 257;
    block->buffer[0] = CMD_TEST_DISPLAYS;
}

void BM_SyscallIoctlFailing(benchmark::State& state) {
    vboard::IoBlock block{};
    fillTestDisplaysBlock(&block);
    for (auto _ : state) {
        long rc = syscall(SYS_ioctl, -1, vboard::kIoctlBoardCommand, &block);
        benchmark::DoNotOptimize(rc);
    }
}

// The C library's ioctl as this executable sees it: through the stand-in's
// pass-through for descriptors it did not hand out. For the record only.
void BM_IoctlFailingThroughStandIn(benchmark::State& state) {
    vboard::IoBlock block{};
    fillTestDisplaysBlock(&block);
    for (auto _ : state) {
        int rc = ioctl(-1, vboard::kIoctlBoardCommand, &block);
        benchmark::DoNotOptimize(rc);
    }
}

void BM_TestDisplaysUnconnected(benchmark::State& state) {
    BenchDazzon dz;
    for (auto _ : state) {
        unsigned char ok = dz.TestDisplays();
        benchmark::DoNotOptimize(ok);
    }
    if (dz.GetLastError() != RC_IO_FAILED) state.SkipWithError("expected RC_IO_FAILED");
    bench::auditAllocations("TestDisplays, not connected", false, [&] { dz.TestDisplays(); });
}

void BM_StandInRoundTrip(benchmark::State& state) {
    BenchDazzon dz;
    vboard::Board& board = bench::connectBoard(dz, bench::kHighSpeed);
    const int fd = dz.portHandle;
    vboard::IoBlock block{};
    uint64_t i = 0;
    for (auto _ : state) {
        fillTestDisplaysBlock(&block);
        int rc = ioctl(fd, vboard::kIoctlBoardCommand, &block);
        benchmark::DoNotOptimize(rc);
        bench::trimLog(board, ++i);
    }
    if (block.replyLength != 2 || block.buffer[1] != 0) state.SkipWithError("board refused");
}

void BM_TestDisplaysConnected(benchmark::State& state) {
    BenchDazzon dz;
    vboard::Board& board = bench::connectBoard(dz, bench::kHighSpeed);
    uint64_t i = 0;
    unsigned char ok = 1;
    for (auto _ : state) {
        ok &= dz.TestDisplays();
        bench::trimLog(board, ++i);
    }
    if (!ok) state.SkipWithError("TestDisplays failed");
    bench::auditAllocations("TestDisplays, connected", false, [&] { dz.TestDisplays(); });
}

}  // namespace

BENCHMARK(BM_SyscallIoctlFailing)->Apply(bench::timedRepeats);
BENCHMARK(BM_IoctlFailingThroughStandIn)->Apply(bench::timedRepeats);
BENCHMARK(BM_TestDisplaysUnconnected)->Apply(bench::timedRepeats);
BENCHMARK(BM_StandInRoundTrip)->Apply(bench::timedRepeats);
BENCHMARK(BM_TestDisplaysConnected)->Apply(bench::timedRepeats);

namespace {

bench::PairResult unconnectedPair() {
    BenchDazzon dz;
    vboard::IoBlock block{};
    fillTestDisplaysBlock(&block);
    return bench::pairedRatio(
        400, 1000, false, [&] { benchmark::DoNotOptimize(dz.TestDisplays()); },
        [&] {
            benchmark::DoNotOptimize(syscall(SYS_ioctl, -1, vboard::kIoctlBoardCommand, &block));
        },
        [] {});
}

bench::PairResult connectedPair() {
    BenchDazzon dz;
    vboard::Board& board = bench::connectBoard(dz, bench::kHighSpeed);
    const int fd = dz.portHandle;
    vboard::IoBlock block{};
    unsigned char ok = 1;
    bench::PairResult r = bench::pairedRatio(
        300, 500, false, [&] { ok &= dz.TestDisplays(); },
        [&] {
            fillTestDisplaysBlock(&block);
            benchmark::DoNotOptimize(ioctl(fd, vboard::kIoctlBoardCommand, &block));
        },
        [&] { board.log.clear(); });
    r.ok = r.ok && ok && block.replyLength == 2 && block.buffer[1] == 0;
    return r;
}

}  // namespace

// scripts/bench.sh takes this ratio from dazzon_bench_bare, where no
// stand-in sits between the library and the C library's ioctl.
BENCH_RATIO(1, "TestDisplays not connected / bare ioctl(-1) syscall, via stand-in", bench::kAtMost,
            1.10, unconnectedPair);
BENCH_RATIO(2, "TestDisplays connected / bare stand-in round trip", bench::kAtMost, 2.0,
            connectedPair);
