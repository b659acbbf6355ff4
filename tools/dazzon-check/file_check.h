// SPDX-License-Identifier: MIT
// Checking one pattern file: its load through the library onto a virtual
// board, the first failure, warnings drawn from what the board received
// (with the file's text to point at lines), and a summary.
#ifndef DAZZON_CHECK_FILE_CHECK_H
#define DAZZON_CHECK_FILE_CHECK_H

#include <string>
#include <vector>

namespace dzcheck {

struct Finding {
    int line = 0;          // 0: the finding has no line
    std::string kind;      // warnings: a short tag, e.g. "unlit-cells"
    std::string message;
};

struct LoadError {
    int line = 0;          // 0: no line (file not opened, default map)
    int code = 0;
    std::string name;
    std::string sentence;
    int cell = -1;         // LED map faults: the logical cell at fault
    std::string detail;    // said after the sentence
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
    bool failed = false;   // the load failed
    LoadError error;
    std::vector<Finding> warnings;
    Summary summary;
};

FileReport checkFile(const std::string& path);

}  // namespace dzcheck

#endif
