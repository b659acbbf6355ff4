// SPDX-License-Identifier: MIT
// Loading a pattern file the way a client would, through the shared
// library's LoadPatternFile, onto a virtual board at power-on; then reading
// back what the board received. The tools link the in-process driver
// stand-in, so the library's system calls reach that board.
//
// The library keeps process-wide state between loads (display limits,
// loader state), so a process loads one file only: the tools run each file
// in a child process of its own.
#ifndef DAZZON_TOOLS_BOARD_SESSION_H
#define DAZZON_TOOLS_BOARD_SESSION_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "virtual_board.h"

namespace dztool {

struct LoadOutcome {
    bool connected = false;  // the library reached the virtual board
    bool ok = false;         // LoadPatternFile returned 1
    int32_t code = 0;        // GetLastError() after the load
    int32_t errorLocation = 0;
    vboard::Board* board = nullptr;
};

// Board 0 at high speed, at power-on; a fresh object connected to it.
LoadOutcome loadOnVirtualBoard(const std::string& path);

// One physical LED as a board LED map word names it.
using Led = vboard::MappedLed;

// What the board holds after the load: the geometry it was configured with
// and what the load's commands wrote.
struct BoardFacts : vboard::Geometry {
    bool configured = false;   // a configuration command arrived
    int configurations = 0;    // how many
    std::set<int> patternsWritten;
    std::set<int> sequencesWritten;
};

// What the board of the last loadOnVirtualBoard holds after that load.
BoardFacts readBoardFacts(const vboard::Board& board);

// Bytes of board memory the load filled: LED map, pattern records, sequence
// records.
struct MemoryUse {
    long ledMap = 0;
    long patterns = 0;
    long sequences = 0;
    long total() const { return ledMap + patterns + sequences; }
};
MemoryUse memoryUse(const vboard::Board& board, const BoardFacts& f);

}  // namespace dztool

#endif
