// SPDX-License-Identifier: MIT
#include "retcode_names.h"

#include <cstdio>
#include <cstring>

#include "dazzon.h"

namespace dztool {

// Whatever value ErrorName does not know is taken for a board's status byte, and the name, the
// sentence and the label all rest on that one test.
bool isLibraryCode(int32_t code) { return std::strcmp(Dazzon::ErrorName(code), "RC_UNKNOWN") != 0; }

std::string retCodeName(int32_t code) {
    return isLibraryCode(code) ? Dazzon::ErrorName(code) : "BOARD_STATUS";
}

std::string retCodeSentence(int32_t code) {
    if (isLibraryCode(code)) return Dazzon::ErrorText(code);
    char text[96];
    // The mask keeps two digits even for a negative code.
    std::snprintf(text, sizeof text, "the board refused a command with its status byte 0x%02X",
                  unsigned(code) & 0xFFu);
    return text;
}

std::string retCodeLabel(int32_t code) {
    return "(" + retCodeName(code) + " " + std::to_string(code) + ")";
}

}  // namespace dztool
