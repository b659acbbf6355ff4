// SPDX-License-Identifier: MIT
// The display file: what the board holds after loading it (through the
// library, onto the in-process virtual board), and the statements of its
// text that OUT.dat repeats.
#ifndef DAZZON_COMPOSE_DISPLAY_FILE_H
#define DAZZON_COMPOSE_DISPLAY_FILE_H

#include <string>

#include "board_session.h"
#include "composition.h"
#include "display.h"

namespace dzcompose {

Display readDisplay(const vboard::Board& board, const dztool::BoardFacts& facts);

// A display as plain data, so that a child process that loaded the file
// can hand it back: the library keeps its state per process, and the
// process that checks the file written must not have loaded another.
struct DisplayRecord {
    int32_t planes, rows, columns, rgb, cells, maxPatterns, patternSize, configurations;
    uint8_t patternWritten[256];
    uint8_t sequenceWritten[16];
    int16_t leds[1536][3];  // plane (-1: no LED), row, column
};
void toRecord(const Display& display, DisplayRecord* record);
Display fromRecord(const DisplayRecord& record);

// The text to repeat, read from fd (from its start): the settings, the LED
// map statements and the section words config and info, each with the
// separators and comments that follow it, exactly as written; with
// keepContent the whole text. False with the reason when it cannot be read.
bool displayStatements(int fd, bool keepContent, std::string* text, std::string* why);

// After a composed file has been loaded: whether the board holds the
// display and the composition exactly; false with the first difference.
bool boardHolds(const vboard::Board& board, const Display& display, const Composition& c,
                std::string* why);

}  // namespace dzcompose

#endif
