// SPDX-License-Identifier: MIT
// What the benchmarks share: a board object with its descriptor in reach,
// virtual board set-up, the protocol's command minimum, the goal table that
// the run ends with, and the allocation audit of each benchmarked operation.
#ifndef DAZZON_BENCH_SUPPORT_H
#define DAZZON_BENCH_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "dazzon.h"
#include "virtual_board.h"

namespace bench {

// The library's object with the open descriptor and speed readable.
struct BenchDazzon : Dazzon {
    using Dazzon::boardSpeed;
    using Dazzon::portHandle;
};

// Speed texts as the driver reports them.
constexpr const char* kHighSpeed = "480";
constexpr const char* kFullSpeed = "12";

// Board 0 alone at the given speed, connected to dz, log cleared.
vboard::Board& connectBoard(BenchDazzon& dz, const char* speed);

// The virtual board keeps a log entry of every command; a long timing loop
// empties it now and then so that memory stays flat. Both sides of a ratio
// pay the same.
inline void trimLog(vboard::Board& board, uint64_t iteration) {
    if ((iteration & 1023) == 0) board.log.clear();
}

// A reading-order LED map source of rows x columns single-colour cells on
// plane 0 (entries of 5 words).
std::vector<uint16_t> readingOrderMap(unsigned rows, unsigned columns);

// The largest single-colour configuration: 64 x 24 = 1536 cells, patterns
// of 1536 bytes, 8 seven-segment digits from cell 0.
bool configureLargest(Dazzon& dz);

// Commands that moving len bytes from addr needs at most `chunk` bytes per
// command with no command crossing a 16 KiB page: the protocol's minimum.
unsigned transferCommands(uint32_t addr, uint32_t len, uint32_t chunk);
uint32_t readChunk(const char* speed);     // 250 or 58
uint32_t writeChunk(const char* speed);    // 247 or 55
const char* speedName(const char* speed);  // "high" or "full"

// The table printed at the end of the run.
// A timed row is shown for the record only: a ratio of times moves from one
// machine to another, so it is no goal.
struct GoalRow {
    std::string measure;
    std::string value;
    std::string goal;
    bool pass;
    bool timed;
};
void addGoal(const std::string& measure, const std::string& value, const std::string& goal,
             bool pass, bool timed = false);
const std::vector<GoalRow>& goals();

// Counts the library's allocations in one call of op, once per name (the
// benchmark functions run several times). streamAllowed: the loader's
// fopen stream is the one allocation the C library may make for it.
template <typename Fn>
void auditAllocations(const std::string& name, bool streamAllowed, Fn&& op);
bool alreadyAudited(const std::string& name);
void recordAudit(const std::string& name, bool streamAllowed, const alloc_counter::Tally& t);

template <typename Fn>
void auditAllocations(const std::string& name, bool streamAllowed, Fn&& op) {
    if (alreadyAudited(name)) return;
    recordAudit(name, streamAllowed, alloc_counter::during(op));
}

// Formatting.
std::string fixed(double v, int decimals);

}  // namespace bench

#endif
