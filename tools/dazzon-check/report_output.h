// SPDX-License-Identifier: MIT
// The two faces of a file report: lines for people, JSON for scripts.
#ifndef DAZZON_CHECK_REPORT_OUTPUT_H
#define DAZZON_CHECK_REPORT_OUTPUT_H

#include <cstdio>

#include "file_check.h"

namespace dzcheck {

struct OutputOptions {
    bool json = false;
    bool quiet = false;  // findings only, no summary
};

void printText(std::FILE* out, const FileReport& report, const OutputOptions& options);
void printJson(std::FILE* out, const FileReport& report);

}  // namespace dzcheck

#endif
