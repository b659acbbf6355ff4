// SPDX-License-Identifier: MIT
// The library's names and sentences for its codes, in the tools' own form:
// a board's status byte gets a name and a sentence that show the byte.
#ifndef DAZZON_TOOLS_RETCODE_NAMES_H
#define DAZZON_TOOLS_RETCODE_NAMES_H

#include <cstdint>
#include <string>

namespace dztool {

// True for a _RetCode, false for a board status byte passed on by the library.
bool isLibraryCode(int32_t code);

// "RC_ROW_RANGE", or "BOARD_STATUS" for a board's own status byte.
std::string retCodeName(int32_t code);
// The sentence; for a board status byte it names the byte.
std::string retCodeSentence(int32_t code);
// "(RC_ROW_RANGE 53)", as the tools' messages end.
std::string retCodeLabel(int32_t code);

}  // namespace dztool

#endif
