// SPDX-License-Identifier: MIT
// The benchmarks' workloads, one per run, for counting instructions under
// callgrind (scripts/bench.sh runs this program under valgrind). Each
// workload's counted part is one function whose name bench.sh hands to
// callgrind's --toggle-collect; where a connected virtual board answers,
// the driver stand-in's ioctl is toggled out again, so only the library
// (and the C library it calls) is counted.
//
//   instruction_workloads transport-unconnected N   N x TestDisplays, no board
//   instruction_workloads transport-bare N          N x syscall(SYS_ioctl, -1, ...)
//   instruction_workloads transport-connected N     N x TestDisplays on a board
//   instruction_workloads loader-realistic BYTES    one LoadPatternFile
//   instruction_workloads loader-numbers BYTES      one LoadPatternFile, no board
//   instruction_workloads loader-STYLE BYTES        one LoadPatternFile of the
//                                                   realistic file with its numbers
//                                                   set apart by commas, tabs or
//                                                   a mix of separators
//   instruction_workloads getc-realistic BYTES      one getc_unlocked loop
//   instruction_workloads getc-numbers BYTES
//
// Built twice: dazzon_bench_count with the stand-in, and
// dazzon_bench_count_bare without it (DAZZON_BENCH_NO_STANDIN), where the
// unconnected path reaches the C library's ioctl as it does for a user.
//
// Prints the number of operations (calls or file bytes) the counted part
// performed; exit status 1 if a workload did not do what it should.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../bare_ioctl.h"
#include "../pattern_texts.h"
#include "dazzon.h"
#ifndef DAZZON_BENCH_NO_STANDIN
#include "virtual_board.h"
#endif

namespace {

using bench::Block;

__attribute__((noinline)) bool bareLoop(long n) {
    Block block;
    for (long i = 0; i < n; ++i) bench::bareIoctl(block);
    return true;
}

#ifndef DAZZON_BENCH_NO_STANDIN
void connect(Dazzon& dz) {
    vboard::Driver& driver = vboard::Driver::instance();
    driver.reset();
    vboard::Board& board = driver.add(0);
    board.speed = "480";
    dz.Init();
}

void trimLog(long i) {
    if ((i & 1023) == 0) vboard::Driver::instance().board(0)->log.clear();
}
#else
void trimLog(long) {}
#endif

bool commandLoop(Dazzon& dz, long n, bool expect, bool connected) {
    bool ok = true;
    for (long i = 0; i < n; ++i) {
        ok &= dz.TestDisplays() == expect;
        if (connected) trimLog(i);
    }
    return ok;
}

#ifndef DAZZON_BENCH_NO_STANDIN
bool load(const std::string& text, bool connected, long* bytes) {
    bench::TempFile file(text);
    if (file.bytes == 0) return false;
    Dazzon dz;
    if (connected) connect(dz);
    *bytes = long(file.bytes);
    return dz.LoadPatternFile(file.path.c_str()) == 1;
}

// "loader-commas" and the like: the realistic file in that style.
const bench::Separators* separatorsOf(const std::string& workload) {
    static const bench::Separators kStyles[] = {
        bench::Separators::kCommas, bench::Separators::kTabs, bench::Separators::kMixed};
    for (const bench::Separators& s : kStyles) {
        if (workload == std::string("loader-") + bench::separatorsName(s)) return &s;
    }
    return nullptr;
}
#endif

bool readAll(const std::string& text, long* bytes) {
    bench::TempFile file(text);
    if (file.bytes == 0) return false;
    *bytes = long(file.bytes);
    return bench::getcUnlockedLoop(file.path.c_str()) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s workload count\n", argv[0]);
        return 2;
    }
    const std::string workload = argv[1];
    const long n = std::atol(argv[2]);
    long operations = n;
    bool ok = false;
    if (workload == "transport-unconnected") {
        Dazzon dz;
        ok = commandLoop(dz, n, false, false);
    } else if (workload == "transport-bare") {
        ok = bareLoop(n);
#ifndef DAZZON_BENCH_NO_STANDIN
    } else if (workload == "transport-connected") {
        Dazzon dz;
        connect(dz);
        ok = commandLoop(dz, n, true, true);
    } else if (workload == "loader-realistic") {
        ok = load(bench::realisticPatternText(size_t(n)), true, &operations);
    } else if (workload == "loader-numbers") {
        ok = load(bench::sectionNumbersText(size_t(n)), false, &operations);
    } else if (const bench::Separators* style = separatorsOf(workload)) {
        ok = load(bench::realisticPatternText(size_t(n), *style), true, &operations);
#endif
    } else if (workload == "getc-realistic") {
        ok = readAll(bench::realisticPatternText(size_t(n)), &operations);
    } else if (workload == "getc-numbers") {
        ok = readAll(bench::sectionNumbersText(size_t(n)), &operations);
    } else {
        std::fprintf(stderr, "unknown workload %s\n", workload.c_str());
        return 2;
    }
    std::printf("%ld\n", operations);
    return ok ? 0 : 1;
}
