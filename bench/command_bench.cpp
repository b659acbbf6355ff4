// SPDX-License-Identifier: MIT
// The operations that move board memory: how many commands each sends,
// against the protocol's minimum, and how long each takes on the in-process
// virtual board, at both USB speeds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

#include "bench_support.h"
#include "command_audit.h"
#include "ratios.h"

namespace bench {
namespace {

const char* const kDemoFile = DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat";
constexpr uint32_t kRecordSize = 1536;  // the largest configuration's patterns
constexpr uint8_t kSequence = 15;
constexpr uint8_t kSequenceLength = 254;

// The first pattern of the largest configuration whose record runs over a
// page boundary, so that the counts show the split; 0 if none does.
uint8_t pageCrossingPattern(const vboard::Board& board) {
    // 94464 / 1536 rounds down to 61, so patterns 0 to 60 are tried.
    for (unsigned p = 0; p < 94464 / kRecordSize; ++p) {
        const uint32_t a = board.patternAddress(uint8_t(p));
        // Compares the 16 KiB pages of the first and last byte: a record at 0x3F00 ends at 0x44FF,
        // page 0 against page 1.
        if ((a >> 14) != ((a + kRecordSize - 1) >> 14)) return uint8_t(p);
    }
    return 0;
}

// Refers to objects local to auditOne or timeOne, so it must not outlive them.
struct Context {
    BenchDazzon& dz;
    vboard::Board& board;
    const char* speed;
    uint8_t pattern;  // after prepare: the page-crossing record
};

// run carries out the operation and tells whether it succeeded; minimum gives the fewest commands
// for it and fills in the text that explains the number. rgb has an effect only together with
// configured.
struct Operation {
    const char* name;
    bool configured;  // runs on the largest configuration
    bool opensFile;   // the loader's fopen stream is allowed
    std::function<bool(Context&)> run;
    std::function<unsigned(Context&, std::string*)> minimum;
    bool rgb = false;  // runs on the largest RGB configuration instead
};

// The 1 is the lookup. For a record at 0x3F00 at high speed the writes take 2 + 6 commands, so 9
// in all; reading it first adds another 2 + 6, which makes 17.
unsigned patternMinimum(Context& c, bool withRead) {
    const uint32_t addr = c.board.patternAddress(c.pattern);
    unsigned n = 1 + transferCommands(addr, kRecordSize, writeChunk(c.speed));
    if (withRead) n += transferCommands(addr, kRecordSize, readChunk(c.speed));
    return n;
}

std::string recordDetail(Context& c) {
    char text[64];
    std::snprintf(text, sizeof text, "pattern %u at 0x%05X", unsigned(c.pattern),
                  unsigned(c.board.patternAddress(c.pattern)));
    return text;
}

// The largest RGB configuration: 32 x 16 = 512 cells, patterns of 1536
// bytes, 8 seven-segment digits from cell 0.
bool configureLargestRgb(Dazzon& dz) {
    static const std::vector<uint16_t> map = [] {
        std::vector<uint16_t> m;
        for (unsigned cell = 0; cell < 512; ++cell) {
            // The six words not listed are zero. Cell 30 gets row 30 / 16 = 1 and column 30 % 16 =
            // 14.
            const uint16_t entry[11] = {uint16_t(cell), LEDMAP_ONE_LED, 0, uint16_t(cell / 16),
                                        uint16_t(cell % 16)};
            m.insert(m.end(), entry, entry + 11);
        }
        return m;
    }();
    return dz.SetDisplayConfig(1, 32, 16, 1000, 0, 0, 8, 1, int32_t(map.size()), map.data()) == 1;
}

// The digit run of 8 digits from cell 0: 64 bytes, or in RGB mode every third
// byte from the first cell's to the last cell's, 190 bytes.
constexpr uint32_t kDigitRun = 64;
// The last of the 64 cells has its byte at 3 * 63 = 189, so the run is 190 bytes long.
constexpr uint32_t kRgbDigitRun = 3 * 63 + 1;
constexpr uint32_t kUpdatedCell = 700;

const unsigned char* cellValues() {
    static unsigned char values[kRecordSize];
    // The product wraps at 256: cell 37 gets 259 - 256 = 3.
    for (uint32_t i = 0; i < kRecordSize; ++i) values[i] = static_cast<unsigned char>(i * 7);
    return values;
}

const unsigned char* sequenceSteps() {
    static unsigned char steps[kSequenceLength];
    for (unsigned i = 0; i < kSequenceLength; ++i) {
        // Even bytes count from 0 to 60 and start again at byte 122, matching the 61 patterns that
        // pageCrossingPattern tries; odd bytes are all 100.
        steps[i] = static_cast<unsigned char>(i % 2 == 0 ? (i / 2) % 61 : 100);
    }
    return steps;
}

const std::vector<Operation>& operations() {
    // Registered benchmarks keep pointers to these elements, so the list has to stay unchanged for
    // the whole run.
    static const std::vector<Operation> ops = {
        {"SetDisplayConfig, 3072-byte LED map", false, false,
         [](Context& c) { return configureLargest(c.dz); },
         [](Context& c, std::string* d) {
             // The map starts on a page boundary and fits in the page, so only the piece size cuts
             // it: 13 writes at high speed, 56 at full speed.
             const unsigned writes = transferCommands(0x8000, 3072, writeChunk(c.speed));
             *d = std::to_string(writes) + " map writes + command 70";
             return writes + 1;
         }},
        {"WritePattern, whole record from zero", true, false,
         [](Context& c) {
             return c.dz.WritePattern(c.pattern, 0, kRecordSize - 1, cellValues(), true) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + writes, " + recordDetail(c);
             return patternMinimum(c, false);
         }},
        {"WritePattern, read-modify-write", true, false,
         [](Context& c) {
             return c.dz.WritePattern(c.pattern, 0, kRecordSize - 1, cellValues(), false) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + reads + writes, " + recordDetail(c);
             return patternMinimum(c, true);
         }},
        {"UpdatePattern, one cell", true, false,
         [](Context& c) {
             return c.dz.UpdatePattern(c.pattern, kUpdatedCell, kUpdatedCell, cellValues()) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + 1-byte write, " + recordDetail(c);
             // A single byte cannot be split, so this is 2 commands at either speed.
             return 1 + transferCommands(c.board.patternAddress(c.pattern) + kUpdatedCell, 1,
                                         writeChunk(c.speed));
         }},
        {"ClearPattern", true, false, [](Context& c) { return c.dz.ClearPattern(c.pattern) == 1; },
         [](Context& c, std::string* d) {
             *d = "lookup + writes, " + recordDetail(c);
             return patternMinimum(c, false);
         }},
        {"WriteSequenceData, 254 step bytes", true, false,
         [](Context& c) {
             return c.dz.WriteSequenceData(kSequence, sequenceSteps(), kSequenceLength) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "255 bytes at 0x4F00";
             // One byte more than the steps is sent. Sequence 15 starts at 0x4000 + 0xF00 = 0x4F00
             // and its 255 bytes stay in that page: 2 commands at high speed, 5 at full speed.
             return transferCommands(0x4000 + 256 * kSequence, kSequenceLength + 1,
                                     writeChunk(c.speed));
         }},
        {"WriteDigitString, 8 digits", true, false,
         [](Context& c) {
             static const unsigned char text[] = "12345678";
             return c.dz.WriteDigitString(c.pattern, 0, 8, text, 200) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + reads + writes, " + recordDetail(c);
             // The whole record is read and written back, although the digits fill only 64 bytes
             // of it; UpdateDigitString below is held to that run alone.
             return patternMinimum(c, true);
         }},
        {"UpdateDigitString, 8 digits", true, false,
         [](Context& c) {
             static const unsigned char text[] = "12345678";
             return c.dz.UpdateDigitString(c.pattern, 0, 8, text, 200) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + 64-byte write, " + recordDetail(c);
             // With no page boundary inside the run, 64 bytes fit in one write at high speed and
             // need two at full speed, so 2 or 3 commands with the lookup.
             return 1 + transferCommands(c.board.patternAddress(c.pattern), kDigitRun,
                                         writeChunk(c.speed));
         }},
        {"UpdateDigitString, 8 RGB digits", true, false,
         [](Context& c) {
             static const unsigned char text[] = "12345678";
             return c.dz.UpdateDigitString(c.pattern, 0, 8, text, 200) == 1;
         },
         [](Context& c, std::string* d) {
             *d = "lookup + 190-byte read and write, " + recordDetail(c);
             const uint32_t addr = c.board.patternAddress(c.pattern);
             // The bytes between the digits' own have to be read first so that the write can put
             // them back unchanged. With no page boundary inside the run this is 1 + 1 + 1
             // commands at high speed and 1 + 4 + 4 at full speed.
             return 1 + transferCommands(addr, kRgbDigitRun, readChunk(c.speed)) +
                    transferCommands(addr, kRgbDigitRun, writeChunk(c.speed));
         },
         true},
        {"LoadPatternFile, demonstration file", false, true,
         [](Context& c) { return c.dz.LoadPatternFile(kDemoFile) == 1; },
         [](Context& c, std::string* d) {
             // Works from the board's state after the load, so it is valid only once run has
             // finished.
             return patternFileMinimum(kDemoFile, c.board, c.speed, d);
         }},
    };
    return ops;
}

// Connects, applies the configuration the operation runs on, and leaves the
// log empty.
bool prepare(const Operation& op, Context& c) {
    // Operations that are not configured start from the board as connected, since they bring their
    // own configuration.
    if (op.configured && !(op.rgb ? configureLargestRgb(c.dz) : configureLargest(c.dz))) {
        return false;
    }
    // Has to follow the configuration, which decides where the records lie.
    c.pattern = pageCrossingPattern(c.board);
    // Emptied last so that the set-up's commands are not counted.
    c.board.log.clear();
    return true;
}

// Each audit gets its own object and a newly connected board, so no operation inherits the
// configuration of the one before.
void auditOne(const Operation& op, const char* speed) {
    BenchDazzon dz;
    vboard::Board& board = connectBoard(dz, speed);
    Context c{dz, board, speed, 0};
    const std::string measure = std::string("4 commands: ") + op.name + ", " + speedName(speed);
    if (!prepare(op, c)) {
        // A failed set-up still adds a row, and that row counts as missed, so the run ends with
        // exit status 1.
        addGoal(measure, "set-up failed", "-", false);
        return;
    }
    const bool ok = op.run(c);
    const unsigned sent = unsigned(board.log.size());
    std::string detail;
    // Asked for after the run, because the loader's minimum depends on what the load left on the
    // board.
    const unsigned least = op.minimum(c, &detail);
    // The count must match exactly: fewer commands than the minimum is a miss too, as then either
    // the operation or the minimum is wrong.
    addGoal(measure, std::to_string(sent) + (ok ? "" : " (call failed)"),
            "= " + std::to_string(least) + " (" + detail + ")", ok && sent == least);
}

void timeOne(benchmark::State& state, const Operation* op, const char* speed) {
    BenchDazzon dz;
    vboard::Board& board = connectBoard(dz, speed);
    Context c{dz, board, speed, 0};
    if (!prepare(*op, c)) {
        state.SkipWithError("set-up failed");
        return;
    }
    bool ok = true;
    uint64_t i = 0;
    for (auto _ : state) {
        // One failed iteration keeps ok false to the end, and the benchmark is then reported as an
        // error.
        ok &= op->run(c);
        // i is raised first, so the log is emptied at iterations 1024, 2048 and so on.
        trimLog(board, ++i);
    }
    if (!ok) state.SkipWithError("operation failed");
    // One more run outside the timed loop, so walking the call stacks does not weigh on the
    // timing.
    auditAllocations(std::string(op->name) + ", " + speedName(speed), op->opensFile,
                     [&] { op->run(c); });
}

// Its initialiser runs before main, so the benchmarks are registered by the time main calls
// RunSpecifiedBenchmarks.
const bool registered = [] {
    for (const Operation& op : operations()) {
        for (const char* speed : {kHighSpeed, kFullSpeed}) {
            std::string name = std::string("BM_") + op.name + "/" + speedName(speed);
            // Comma and space are replaced one by one: "UpdatePattern, one cell" at high speed
            // becomes "BM_UpdatePattern__one_cell/high".
            for (char& ch : name) {
                if (ch == ' ' || ch == ',') ch = '_';
            }
            benchmark::RegisterBenchmark(name.c_str(), timeOne, &op, speed)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace

void runCommandAudits() {
    // Ten operations at two speeds give 20 rows.
    for (const Operation& op : operations()) {
        for (const char* speed : {kHighSpeed, kFullSpeed}) auditOne(op, speed);
    }
}

}  // namespace bench
