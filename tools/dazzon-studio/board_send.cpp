// SPDX-License-Identifier: MIT
#include "board_send.h"

#include <cstdio>

#include "dazzon.h"
#include "retcode_names.h"

namespace dzstudio {
namespace {

// Loads one pattern file onto one board and reports the outcome on standard output. sendFile
// connects first and loads only if that worked, and failure words the board's last error, with a
// line number when one is set. choiceArguments turns a board choice back into command-line
// options.
std::string failure(Dazzon& board) {
    const int32_t code = board.GetLastError();
    std::string text = dztool::retCodeSentence(code) + " " + dztool::retCodeLabel(code);
    if (board.errorLocation > 0) text += ", line " + std::to_string(board.errorLocation);
    return text;
}

}  // namespace

int sendFile(const dztool::BoardChoice& choice, const std::string& path) {
    Dazzon board;
    std::string why;
    if (!dztool::connectChoice(board, choice, &why)) {
        // The connection's own reason comes first; the board's last error is used only when none
        // was given.
        std::printf("Cannot reach %s: %s.\n", dztool::describeChoice(choice).c_str(),
                    (why.empty() ? failure(board) : why).c_str());
        return 1;
    }
    if (board.LoadPatternFile(path.c_str()) != 1) {
        std::printf("Not loaded onto %s: %s.\n", dztool::describeChoice(choice).c_str(),
                    failure(board).c_str());
        return 1;
    }
    std::printf("Loaded onto %s.\n", dztool::describeChoice(choice).c_str());
    return 0;
}

std::vector<std::string> choiceArguments(const dztool::BoardChoice& choice) {
    const std::string value = std::to_string(choice.value);
    // Any other kind gives an empty list, so no option names a board.
    switch (choice.kind) {
    case dztool::BoardChoice::kNumber: return {"--board", value};
    case dztool::BoardChoice::kSwitchAddress: return {"--switch-address", value};
    default: return {};
    }
}

}  // namespace dzstudio
