// SPDX-License-Identifier: MIT
// Board commands per operation, counted from the virtual board's log and
// held against the fewest the protocol allows.
#ifndef DAZZON_BENCH_COMMAND_AUDIT_H
#define DAZZON_BENCH_COMMAND_AUDIT_H

#include <string>

#include "virtual_board.h"

namespace bench {

// Adds one goal row per operation and speed.
void runCommandAudits();

// The fewest commands that carrying out a pattern file needs, worked out
// from its text as the protocol and the file format state them: one
// configuration (LED map writes + command 70) each time configuration or map
// statements are followed by a sequence, a pattern or the end of the file;
// one record write per sequence; a lookup, a record read unless the pattern
// starts from zero, and a record write per pattern. Record addresses and the
// pattern size are the board's after the load. detail receives a summary.
unsigned patternFileMinimum(const std::string& path, const vboard::Board& board, const char* speed,
                            std::string* detail);

// The fewest commands that send only what a pattern file's statements set,
// in file order, with the board a prefix of the file after any failed
// command (bench/README.md works it out): per configuration the LED map
// writes and command 70, the fewest reads that cover the table entries
// named since it, and the writes of what each statement sets (a whole
// record from zero, else the cells it names), joined where they meet or
// overlap as far as that rule allows, cut by the piece size and the pages.
unsigned changedBytesMinimum(const std::string& path, const vboard::Board& board, const char* speed,
                             std::string* detail);

// Figures of what users feel: board commands and the bus time they mean,
// exact and fast path, beside the minimum; goal rows for the fast path.
void runLoadFigures();

}  // namespace bench

#endif
