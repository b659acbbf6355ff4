// SPDX-License-Identifier: MIT
#include "board_choice.h"

#include "dazzon.h"
#include "tool_cli.h"

namespace dztool {
namespace {

// Both names are arrays rather than pointers, so sizeof gives their length plus the ending null,
// and the erasures below subtract that 1.
const char kNodePrefix[] = "/dev/";
const char kNodeName[] = "Kelvo_";

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Peels the optional path and node name off a copy, then wants exactly one digit: "2", "Kelvo_2"
// and "/dev/Kelvo_2" give 2, while "/dev/2", "07" and empty text are refused. *number is written
// only on success.
bool parseBoardNumber(const std::string& text, unsigned* number) {
    std::string digits = text;
    if (startsWith(digits, kNodePrefix)) {
        digits.erase(0, sizeof kNodePrefix - 1);
        if (!startsWith(digits, kNodeName)) return false;
    }
    if (startsWith(digits, kNodeName)) digits.erase(0, sizeof kNodeName - 1);
    // The driver writes its numbers without leading zeros.
    if (digits.size() != 1) return false;
    long value = 0;
    if (!parseNumber(digits, kMaxBoardChoice, &value)) return false;
    *number = unsigned(value);
    return true;
}

bool parseSwitchAddress(const std::string& text, unsigned* address) {
    long value = 0;
    if (!parseNumber(text, kMaxBoardChoice, &value)) return false;
    *address = unsigned(value);
    return true;
}

std::string describeChoice(const BoardChoice& choice) {
    switch (choice.kind) {
    case BoardChoice::kNumber:
        return "board " + std::to_string(choice.value) + " (" + kNodePrefix + kNodeName +
               std::to_string(choice.value) + ")";
    case BoardChoice::kSwitchAddress:
        return "the board at switch address " + std::to_string(choice.value);
    default: return "no board";
    }
}

// Without stopping what the board shows: it goes on until the file is sent.
bool connectChoice(Dazzon& board, const BoardChoice& choice, std::string* why) {
    // Old errors are cleared first, so that the code tested after a failed open belongs to this
    // attempt.
    board.ClearErrors();
    switch (choice.kind) {
    case BoardChoice::kSwitchAddress:
        if (board.OpenUSBBoard(choice.value)) return true;
        // RC_OK after a failed open means the library recorded no reason, so one is worded here;
        // otherwise *why stays untouched and the caller reads the code from the object.
        if (board.GetLastError() == RC_OK)
            *why = "no board answers at switch address " + std::to_string(choice.value);
        return false;
    case BoardChoice::kNumber:
        if (board.OpenBoard(choice.value)) return true;
        if (board.GetLastError() == RC_OK)
            *why = "no usable board at " + std::string(kNodePrefix) + kNodeName +
                   std::to_string(choice.value);
        return false;
    default: *why = "no board was chosen"; return false;
    }
}

}  // namespace dztool
