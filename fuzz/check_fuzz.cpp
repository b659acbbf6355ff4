// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a pattern file checked as dazzon-check
// checks it, in this process: the tools' reader, the loader's own account
// of the load and the report built from both, in text and JSON. Memory
// errors, undefined behaviour, leaks and hangs are what the fuzzer looks
// for; the report's content does not matter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "file_check.h"
#include "input_file.h"
#include "report_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = inputFile(data, size);
    // Each check starts from the library's and the board's state at load.
    const dzcheck::FileReport report = dzcheck::checkFile(path, "fuzz.dat");
    FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) std::abort();
    dzcheck::printText(sink, report, dzcheck::OutputOptions());
    const std::string json = dzcheck::jsonText(report);
    std::fclose(sink);
    if (json.empty() || report.diagnostics.size() > 100 * 20) std::abort();
    return 0;
}
