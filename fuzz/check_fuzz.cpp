// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a pattern file checked as dazzon-check
// checks it, in this process: the tools' reader, the loader's own account
// of the load and the report built from both, in text and JSON. Memory
// errors, undefined behaviour, leaks and hangs are what the fuzzer looks
// for; the report's content does not matter.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "file_check.h"
#include "report_output.h"

namespace {

char g_path[] = "/tmp/dazzon-check-fuzz-XXXXXX";

void removeInputFile() { unlink(g_path); }

bool writeInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path, "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The file each input is written to, made once (also where no libFuzzer
// calls an initialiser: the plain replay of kept inputs).
void makeInputFile() {
    static const bool made = [] {
        const int fd = mkstemp(g_path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit(removeInputFile);
        return true;
    }();
    (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeInputFile();
    if (!writeInput(data, size)) std::abort();
    // Each check starts from the library's and the board's state at load.
    const dzcheck::FileReport report = dzcheck::checkFile(g_path, "fuzz.dat");
    FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) std::abort();
    dzcheck::printText(sink, report, dzcheck::OutputOptions());
    const std::string json = dzcheck::jsonText(report);
    std::fclose(sink);
    if (json.empty() || report.diagnostics.size() > 100 * 20) std::abort();
    return 0;
}
