// SPDX-License-Identifier: MIT
// The two faces of a file report: compiler-style lines for people, one JSON
// object per file for scripts.
#ifndef DAZZON_CHECK_REPORT_OUTPUT_H
#define DAZZON_CHECK_REPORT_OUTPUT_H

#include <cstdio>
#include <string>

#include "file_check.h"

namespace dzcheck {

struct OutputOptions {
    bool quiet = false;  // findings only, no summary
    bool color = false;  // terminal colours
};

// "FILE:LINE:COLUMN: error: MESSAGE (NAME CODE); HINT" and its notes.
std::string diagnosticText(const std::string& file, const Diagnostic& d, bool color);
void printText(std::FILE* out, const FileReport& report, const OutputOptions& options);
// One JSON object, without a line end; bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const FileReport& report);

}  // namespace dzcheck

#endif
