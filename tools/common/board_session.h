// SPDX-License-Identifier: MIT
// The virtual board the tools load pattern files onto: board 0 at high
// speed, at power-on, with a fresh library object connected to it; then
// what the board received. The tools link the in-process driver stand-in,
// so the library's system calls reach that board.
#ifndef DAZZON_TOOLS_BOARD_SESSION_H
#define DAZZON_TOOLS_BOARD_SESSION_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "virtual_board.h"

class Dazzon;

namespace dztool {

// Board 0 at power-on, its command tally started, and the library object
// that Init() connected to it (null when the connection failed, with the
// code in *code).
struct ConnectedBoard {
    vboard::Board* board = nullptr;
    Dazzon* client = nullptr;
    int32_t code = 0;
};
ConnectedBoard connectVirtualBoard();

// One physical LED as a board LED map word names it.
using Led = vboard::MappedLed;

// What the board holds after the load: the geometry it was configured with
// and what the load's commands wrote.
struct BoardFacts : vboard::Geometry {
    bool configured = false;  // a configuration command arrived
    int configurations = 0;   // how many
    std::set<int> patternsWritten;
    std::set<int> sequencesWritten;
};

// What the board of the last connectVirtualBoard holds now.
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
