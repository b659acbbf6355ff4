// SPDX-License-Identifier: MIT
// A failed load in the checker's words: dazzon-check, which loads the same
// file onto a virtual board and places the loader's own account of the
// failure in the text (FILE:LINE:COLUMN, notes, hints), is run on the same
// input, and what it says is taken when it names the code the board's load
// failed with. A failure only the board causes (its status, the transport)
// is not the file's: the checker then names another code, or none.
#ifndef DAZZON_TOOL_CHECKER_WORDS_H
#define DAZZON_TOOL_CHECKER_WORDS_H

#include <cstdint>
#include <string>

#include "output.h"

namespace dzcli {

struct CheckerWords {
    bool found = false;
    std::string text;  // the error line and its notes, as dazzon-check writes them
    Json diagnostic;   // the same from its --json report
};

// `name` is the input as given ("-" for standard input); `copy`, when not
// -1, the descriptor of the copy it was read into, which the checker then
// reads as its standard input; `label` names it in the words.
// With `json`, the diagnostic of its --json report is taken as well.
CheckerWords checkerWords(const std::string& name, int copy, const std::string& label, int32_t code,
                          bool json);

}  // namespace dzcli

#endif
