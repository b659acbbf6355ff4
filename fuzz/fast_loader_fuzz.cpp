// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a pattern file, loaded by LoadPatternFile
// and by LoadPatternFileFast, each from library state as at load on a board
// set up alike: a high- or full-speed board, its memory as at power-on or
// holding bytes already, its pattern table as packed at power-on or with
// entries pointing anywhere (all chosen from a hash of the input, so that a
// finding reproduces from its input alone). The two must end alike: result,
// code, errorLocation, every byte of board memory, the board's configuration
// and planes, the display description and the loader's account of the load.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dazzon.h"
#include "input_file.h"
#include "library_reset.h"
#include "load_outcome.h"
#include "virtual_board.h"

namespace {

// One object on a high-speed board (0) and one on a full-speed board (1).
Dazzon* g_objects[2] = {nullptr, nullptr};

uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t hashOf(const uint8_t* data, size_t size) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    return mix(h);
}

// The board as this input has it before either load.
void setUp(vboard::Board& board, uint64_t h) {
    board.log.clear();
    board.powerOn();
    if (h & 2) {
        uint64_t z = h;
        for (uint32_t a = 0x4000; a < vboard::kMemorySize; a += 8) {
            z = mix(z + 0x9E3779B97F4A7C15ull);
            if (a < vboard::kPatternTableAddr || a >= vboard::kPatternStoreAddr) {
                std::memcpy(&board.memory[a], &z, 8);
            }
        }
    }
    if (h & 4) {
        static const uint32_t places[] = {0x8C00, 0x8C0C,  0x8BF8, 0x4000, 0x4FF0,
                                          0x3FFF, 0x1FFF0, 0x9000, 0x8F00, 0x0};
        uint64_t z = h;
        for (int i = 0; i < 4; ++i) {
            z = mix(z + 1);
            const uint32_t at = places[z % (sizeof places / sizeof *places)];
            const uint32_t entry = vboard::kPatternTableAddr + 3 * uint32_t((z >> 8) % 16);
            board.write(entry, {uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16)});
        }
    }
}

LoadOutcome load(const char* path, bool fast, int speed, uint64_t h) {
    vboard::Board& board = *vboard::Driver::instance().board(unsigned(speed));
    setUp(board, h);
    resetLibraryState();
    Dazzon& dz = *g_objects[speed];
    dz.ClearErrors();
    const unsigned char ok = fast ? dz.LoadPatternFileFast(path) : dz.LoadPatternFile(path);
    if (pattern_file_opened != 0) std::abort();
    return loadOutcome(ok, dz, board);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vboard::Driver& driver = vboard::Driver::instance();
    driver.add(0).speed = "480";
    driver.add(1).speed = "12";
    static Dazzon high;
    static Dazzon full;
    g_objects[0] = &high;
    g_objects[1] = &full;
    if (high.OpenBoard(0) != 1 || full.OpenBoard(1) != 1) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = inputFile(data, size);
    const uint64_t h = hashOf(data, size);
    const int speed = int(h & 1);
    const LoadOutcome exact = load(path, false, speed, h);
    const LoadOutcome fast = load(path, true, speed, h);
    if (!sameOutcome(exact, fast)) std::abort();
    return 0;
}
