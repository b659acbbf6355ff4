// SPDX-License-Identifier: MIT
// dazzon-check: loads pattern files through the library onto a virtual
// board and reports the first failure, what looks wrong in what the board
// received, and a summary of it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_check.h"
#include "report_output.h"
#include "tool_cli.h"

namespace {

const dztool::ToolInfo kTool = {
    "dazzon-check", "[--json] [--werror] [--quiet] FILE...",
    "Loads each pattern FILE through libdazzon onto a virtual board at power-on and\n"
    "reports what a real board would receive.\n"
    "\n"
    "  FILE:LINE: error: ...    the load's first failure, with the library's code\n"
    "  FILE:LINE: warning: ...  cells without LEDs, LEDs no cell reaches, sequence\n"
    "                           steps naming unwritten patterns or with duration 0,\n"
    "                           values cut to 8 bits, digits outside the pattern\n"
    "  then a summary of the board's configuration, patterns, sequences and memory.\n"
    "\n"
    "Options:\n"
    "  --json     one JSON array with an object per file\n"
    "  --werror   warnings count as findings (exit status 1)\n"
    "  --quiet    errors and warnings only, no summary\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Exit status: 0 all files load without findings, 1 a file has a finding,\n"
    "2 a usage error.\n"};

// The child's exit status for one file.
enum FileStatus { kClean = 0, kFailed = 1, kWarned = 3 };

}  // namespace

int main(int argc, char** argv) {
    dzcheck::OutputOptions options;
    bool werror = false;
    bool endOfOptions = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "--help" || arg == "-h") {
            dztool::printHelp(kTool);
            return dztool::kExitOk;
        } else if (arg == "--version") {
            dztool::printVersion(kTool);
            return dztool::kExitOk;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--werror") {
            werror = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else {
            dztool::usageError(kTool, "unknown option '" + arg + "'");
        }
    }
    if (files.empty()) dztool::usageError(kTool, "no pattern file given");

    bool finding = false;
    if (options.json) std::printf("[");
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (options.json) std::printf(i ? ",\n " : "");
        const int status = dztool::runInChild([&] {
            const dzcheck::FileReport report = dzcheck::checkFile(files[i]);
            if (options.json) {
                dzcheck::printJson(stdout, report);
            } else {
                dzcheck::printText(stdout, report, options);
            }
            if (report.failed) return kFailed;
            return report.warnings.empty() ? kClean : kWarned;
        });
        if (status < 0 || (status != kClean && status != kFailed && status != kWarned)) {
            dztool::complain(kTool, "checking " + files[i] + " stopped abnormally");
            finding = true;
        } else if (status == kFailed || (status == kWarned && werror)) {
            finding = true;
        }
    }
    if (options.json) std::printf("]\n");
    return finding ? dztool::kExitFinding : dztool::kExitOk;
}
