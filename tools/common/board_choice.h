// SPDX-License-Identifier: MIT
// Which board a tool drives, as its -b/--board and -a/--switch-address
// options name it, and connecting a library object to that board.
#ifndef DAZZON_TOOLS_BOARD_CHOICE_H
#define DAZZON_TOOLS_BOARD_CHOICE_H

#include <string>

class Dazzon;

namespace dztool {

struct BoardChoice {
    enum Kind { kNone, kNumber, kSwitchAddress } kind = kNone;
    unsigned value = 0;
};

// Board numbers and switch addresses run from 0 to this.
constexpr unsigned kMaxBoardChoice = 7;

// -b N, Kelvo_N or /dev/Kelvo_N (N from 0 to 7); false for anything else.
bool parseBoardNumber(const std::string& text, unsigned* number);
// -a A: a switch address from 0 to 7.
bool parseSwitchAddress(const std::string& text, unsigned* address);

// "board 2 (/dev/Kelvo_2)", "the board at switch address 5".
std::string describeChoice(const BoardChoice& choice);

// Connects the object to the chosen board; false with the library's code
// in the object, or with `why` said when the choice cannot be reached.
bool connectChoice(Dazzon& board, const BoardChoice& choice, std::string* why);

}  // namespace dztool

#endif
