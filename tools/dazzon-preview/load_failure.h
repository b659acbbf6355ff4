// SPDX-License-Identifier: MIT
// Why a pattern file cannot be drawn, in dazzon-check's words: the load's
// failure as "FILE:LINE:COLUMN: error: message (NAME code)" with its notes,
// and an input that cannot be read as "FILE: error: reason".
#ifndef DAZZON_PREVIEW_LOAD_FAILURE_H
#define DAZZON_PREVIEW_LOAD_FAILURE_H

#include <string>

#include "board_session.h"

namespace dzpreview {

// The text of the file is read again from fd (a regular file or the copy
// of the input) to place the failure; where that reading does not name the
// library's code, the library's own sentence stands, without a place.
std::string loadFailureText(const std::string& file, int fd, const dztool::LoadOutcome& load);

std::string inputErrorText(const std::string& file, const std::string& reason);

}  // namespace dzpreview

#endif
