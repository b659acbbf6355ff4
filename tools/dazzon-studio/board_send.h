// SPDX-License-Identifier: MIT
// Loading a pattern file onto the chosen board, as "Send to board" does:
// `dazzon-studio -a A --send FILE` in a process of its own for each file,
// since the library's display and loader state is process-wide and every
// file is to start from it as a fresh program would.
#ifndef DAZZON_STUDIO_BOARD_SEND_H
#define DAZZON_STUDIO_BOARD_SEND_H

#include <string>
#include <vector>

#include "board_choice.h"

namespace dzstudio {

// Connects (without stopping what the board shows), loads the file and
// prints one sentence on what happened; 0 when the board took the file.
int sendFile(const dztool::BoardChoice& choice, const std::string& path);

// The options that name the choice again, for the process that sends.
std::vector<std::string> choiceArguments(const dztool::BoardChoice& choice);

}  // namespace dzstudio

#endif
