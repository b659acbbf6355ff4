// SPDX-License-Identifier: MIT
// Why a pattern file cannot be drawn, in dazzon-check's words: the load's
// failure as "FILE:LINE:COLUMN: error: message (NAME code)" with its notes,
// and an input that cannot be read as "FILE: error: reason".
#ifndef DAZZON_PREVIEW_LOAD_FAILURE_H
#define DAZZON_PREVIEW_LOAD_FAILURE_H

#include <string>

#include "load_session.h"

namespace dzpreview {

std::string loadFailureText(const std::string& file, const dztool::LoadOutcome& load,
                            const dztool::LoadSession& session);

// `unreadable`: what LoadPatternFile would refuse to open or read, said
// with its code (RC_FILE_OPEN).
std::string inputErrorText(const std::string& file, const std::string& reason, bool unreadable);

}  // namespace dzpreview

#endif
