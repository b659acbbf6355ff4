// SPDX-License-Identifier: MIT
// Checking one pattern file: its load through the library onto a virtual
// board, which decides whether and with which code it fails, and the tools'
// own reading of its text, which says where and why; warnings drawn from
// what the board received; and a summary.
#ifndef DAZZON_CHECK_FILE_CHECK_H
#define DAZZON_CHECK_FILE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "load_session.h"

namespace dzcheck {

enum class Severity { kError, kWarning, kNote };

struct Diagnostic {
    dztool::Position at;  // line 0: no place in the file
    Severity severity = Severity::kError;
    int32_t code = -1;    // the library's code; -1 for none
    std::string name;     // its name, e.g. "RC_ROW_RANGE"
    std::string message;  // without the code
    std::string hint;     // said after the code
    std::string kind;     // warnings: a short tag, e.g. "unlit-cells"
    std::vector<dztool::Note> notes;
};

struct SequenceSummary {
    int number = 0;
    int steps = 0;
    long runMillis = 0;
};

struct Summary {
    bool configured = false;
    int planes = 0, rows = 0, columns = 0;
    bool rgb = false;
    int cellsDefined = 0;
    int patternSize = 0;
    int maxPatterns = 0;
    std::vector<int> patterns;
    std::vector<SequenceSummary> sequences;
    long memoryLedMap = 0, memoryPatterns = 0, memorySequences = 0;
};

struct FileReport {
    std::string file;
    bool failed = false;                  // an error: the load fails or the file cannot be read
    bool loaded = false;                  // the library loaded it (a summary exists)
    std::vector<Diagnostic> diagnostics;  // in the order of their places
    Summary summary;
};

// Warnings of one kind kept in a report; more are counted in one last note.
constexpr std::size_t kWarningsKeptPerKind = 100;

struct CheckOptions {
    // What a non-regular input (standard input, a FIFO, a device) may give.
    uint64_t inputLimit = dztool::LoadSession::kDefaultInputLimit;
};

// `path` "-" is standard input; `label` is how the report names the file.
// A plain function: the process around it (a worker per file, signals) is
// the caller's.
FileReport checkFile(const std::string& path, const std::string& label,
                     const CheckOptions& options = CheckOptions());

}  // namespace dzcheck

#endif
