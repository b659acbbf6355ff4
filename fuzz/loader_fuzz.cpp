// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a pattern file, loaded onto a virtual
// board in this process, then taken as a display description by an
// unconnected object. Memory errors, undefined behaviour, leaks and hangs are
// what the fuzzer looks for, and a description that ends otherwise than the
// load (result, code, errorLocation, display state) or sends anything; the
// load's own result does not matter.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dazzon.h"
#include "input_file.h"
#include "library_reset.h"
#include "virtual_board.h"

namespace {

Dazzon* g_board = nullptr;
Dazzon* g_unconnected = nullptr;

// Every input starts from a board and display state as after power-on and
// library load, so that a finding reproduces from its input alone.
void resetState() {
    vboard::Board* board = vboard::Driver::instance().board(0);
    board->log.clear();
    board->powerOn();
    resetLibraryState();
}

// What a load leaves that the description must leave alike.
struct Outcome {
    int32_t values[15];
    bool operator==(const Outcome& o) const {
        return std::memcmp(values, o.values, sizeof values) == 0;
    }
};

Outcome outcomeOf(unsigned char ok, Dazzon& d) {
    return Outcome{{ok, d.GetLastError(), d.errorLocation, numAPIDisplayPlanes, maxLogicalCells,
                    RGBMode, numLogicalCellsDefined, currentPatternSize, maxNumPatterns,
                    digitCellBase, numAPIDigits, numAPIDisplayRows, numAPIDisplayColumns,
                    displayRfshRateScaled, sw_transpose}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vboard::Driver::instance().add(0);
    static Dazzon board;
    static Dazzon unconnected;
    g_board = &board;
    g_unconnected = &unconnected;
    if (g_board->Init() != 1) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetState();
    const char* path = inputFile(data, size);
    g_board->ClearErrors();
    const Outcome loaded = outcomeOf(g_board->LoadPatternFile(path), *g_board);
    // Whatever happened, the loader must not keep the file open.
    if (pattern_file_opened != 0) std::abort();

    resetState();
    g_unconnected->ClearErrors();
    const Outcome described =
        outcomeOf(g_unconnected->LoadDisplayDescription(path), *g_unconnected);
    if (pattern_file_opened != 0 || !(described == loaded)) std::abort();
    if (!vboard::Driver::instance().board(0)->log.empty()) std::abort();
    return 0;
}
