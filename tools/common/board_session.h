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

// What the board holds after the load.
struct BoardFacts {
    bool configured = false;  // a configuration command arrived
    int configurations = 0;   // how many
    int planes = 3, rows = 16, columns = 16;
    bool rgb = false;
    bool transposed = false;
    int cellsDefined = 256;
    int patternSize = 256;
    int maxPatterns = 255;
    std::set<int> patternsWritten;
    std::set<int> sequencesWritten;
};

// What the board of the last loadOnVirtualBoard holds after that load.
BoardFacts readBoardFacts(const vboard::Board& board);

// LEDs per logical cell: 3 in RGB mode, else 1.
inline int slotsPerCell(const BoardFacts& f) { return f.rgb ? 3 : 1; }

// The LED of map word i, or false when the word maps none.
bool ledOfMapWord(const vboard::Board& board, const BoardFacts& f, int i, Led* led);

struct SequenceStep {
    int pattern = 0;
    int duration = -1;  // duration byte; -1 when the record ends without one
};

// The steps of a sequence record as the board holds it.
std::vector<SequenceStep> sequenceSteps(const vboard::Board& board, int sequence);

// Run time of a sequence: a duration byte counts 10 ms (a file duration
// is ten times the byte, so file durations read as milliseconds).
long sequenceRunMillis(const std::vector<SequenceStep>& steps);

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
