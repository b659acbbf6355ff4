// SPDX-License-Identifier: MIT
// dazzon-check: loads pattern files through the library onto a virtual
// board and reports, compiler-style, the first failure with its place and
// reason, what looks wrong in what the board received, and a summary of it.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_check.h"
#include "report_output.h"
#include "tool_cli.h"

namespace {

// Runs the check of each named file in a child process of its own, so that a crash on one file
// does not stop the others. The child prints its report and passes its result back as an exit
// status; the parent adds the brackets and commas of the JSON array, fills in for a child that
// ended abnormally, and gathers the results into the final exit status. The options are parsed
// once, before the first child starts, and are shared by all checks.
const dztool::ToolInfo kTool = {
    "dazzon-check", "[OPTION]... FILE...",
    "Loads each pattern FILE through libdazzon onto a virtual board at power-on and\n"
    "reports what a real board would receive. FILE '-' is standard input.\n"
    "\n"
    "  FILE:LINE:COLUMN: error: ...    the load's first failure, with the library's\n"
    "                                  code name and number, e.g. (RC_ROW_RANGE 65)\n"
    "  FILE:LINE:COLUMN: note: ...     a second place that matters, or how a token\n"
    "                                  was read\n"
    "  FILE:LINE:COLUMN: warning: ...  cells without LEDs, LEDs no cell reaches,\n"
    "                                  sequence steps naming unwritten patterns or with\n"
    "                                  duration 0, values cut to 8 bits, digits outside\n"
    "                                  the pattern, numbers read otherwise than written,\n"
    "                                  a file that sets nothing up\n"
    "  then a summary of the board's configuration, patterns, sequences and memory.\n"
    "Lines and columns count from 1, columns in bytes. At most 100 warnings of one\n"
    "kind are shown, then a note says how many more there are.\n"
    "\n"
    "Options:\n"
    "  -j, --json          one JSON array, with an object per file: file, status\n"
    "                      (ok, warnings, error), diagnostics (each with file, line,\n"
    "                      column, severity, code, name, kind, message, hint, notes)\n"
    "                      and summary; bytes of file names that are not UTF-8 are\n"
    "                      replaced by U+FFFD\n"
    "  -w, --werror        warnings count as findings (exit status 1)\n"
    "  -q, --quiet         errors and warnings only, no summary\n"
    "      --color[=WHEN]  colour the diagnostics: auto (the default: only on a\n"
    "                      terminal and without NO_COLOR), always (also when WHEN\n"
    "                      is left out) or never\n"
    "      --max-input=SIZE  read at most SIZE bytes of standard input, a FIFO or a\n"
    "                      device (K, M or G: times 1024, 1024^2, 1024^3; default\n"
    "                      64M); a larger input is an error\n"
    "  -h, --help          this text\n"
    "  -V, --version       the program's version\n"
    "\n"
    "A file that changes while it is read is reported as such, not checked.\n"
    "\n"
    "Exit status: 0 all files load without findings, 1 a file has a finding (or\n"
    "cannot be read), 2 a usage error or output that could not be written.\n"};

// The child's exit status for one file.
enum FileStatus { kClean = 0, kFailed = 1, kWarned = 3 };

// The colour choice is kept as asked for; main resolves it into output.color once it also knows
// whether JSON was chosen.
struct Options {
    bool json = false;
    bool werror = false;
    dzcheck::OutputOptions output;
    dztool::ColorMode color = dztool::ColorMode::kAuto;
    dzcheck::CheckOptions check;
    std::vector<std::string> files;
};

// Starts at 256, above any character value, so that these codes cannot collide with a short
// option's letter.
enum LongOnly { kColorOption = 256, kMaxInputOption };

// The largest bound of an input that may be asked for.
constexpr uint64_t kMostInput = uint64_t{1} << 40;

// Relies on usageError and the two exit functions not returning: the cases that call them have no
// break and would run on into the next one.
Options parseOptions(int argc, char** argv) {
    static const option kLong[] = {{"json", no_argument, nullptr, 'j'},
                                   {"werror", no_argument, nullptr, 'w'},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"color", optional_argument, nullptr, kColorOption},
                                   {"max-input", required_argument, nullptr, kMaxInputOption},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    Options o;
    // Silences getopt_long's own messages, so that usage errors are worded by usageError alone.
    opterr = 0;
    int c;
    // The leading colon makes a missing value come back as ':' instead of '?', which gives it a
    // message of its own.
    while ((c = getopt_long(argc, argv, ":jwqhV", kLong, nullptr)) != -1) {
        switch (c) {
        case 'j': o.json = true; break;
        case 'w': o.werror = true; break;
        case 'q': o.output.quiet = true; break;
        case kColorOption:
            // An optional value is taken just from the form --color=WHEN. In "--color never"
            // optarg is null, the mode becomes always, and "never" is left over as a file name.
            if (optarg == nullptr) {
                o.color = dztool::ColorMode::kAlways;
            } else if (!dztool::parseColorMode(optarg, &o.color)) {
                dztool::usageError(kTool, "option '--color' takes auto, always or never");
            }
            break;
        case kMaxInputOption:
            // The bound of 2^40 bytes is handed over together with the text, so the size is parsed
            // and limited in one place.
            o.check.inputLimit = dztool::sizeOption(kTool, "--max-input", optarg, kMostInput);
            break;
        case 'h': dztool::exitWithHelp(kTool);
        case 'V': dztool::exitWithVersion(kTool);
        case ':':
            dztool::usageError(kTool,
                               "option '" + std::string(argv[optind - 1]) + "' needs a value");
        default:
            // -c was --color once; no tool gives it a meaning of its own now.
            if (optopt == 'c') dztool::usageError(kTool, "unknown option '-c' (colour is --color)");
            dztool::usageError(kTool, "unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    // From optind on, the words are operands. A lone "-" is one of them and reaches checkFile as
    // standard input.
    for (int i = optind; i < argc; ++i) o.files.push_back(argv[i]);
    if (o.files.empty()) dztool::usageError(kTool, "no pattern file given");
    return o;
}

std::string label(const std::string& file) { return file == "-" ? "<stdin>" : file; }

}  // namespace

int main(int argc, char** argv) {
    dztool::prepareProcess();
    Options o = parseOptions(argc, argv);
    // JSON output stays without colour even under --color=always, since escape sequences would
    // break the syntax.
    o.output.color = !o.json && dztool::useColor(o.color, 1);

    bool finding = false;
    if (o.json) std::printf("[");
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        // Written by the parent, because a child does not know its position in the list.
        if (o.json && i > 0) std::printf(",\n ");
        // The body runs in the child, so the report and any changes to variables are lost with it;
        // just the output and the returned status get back.
        const int status = dztool::runInChild(kTool, [&] {
            const dzcheck::FileReport report =
                dzcheck::checkFile(o.files[i], label(o.files[i]), o.check);
            if (o.json) {
                const std::string text = dzcheck::jsonText(report);
                std::fwrite(text.data(), 1, text.size(), stdout);
            } else {
                dzcheck::printText(stdout, report, o.output);
            }
            // Failure is tested first, so a failed file counts as failed whatever its diagnostics
            // are.
            if (report.failed) return kFailed;
            for (const dzcheck::Diagnostic& d : report.diagnostics) {
                // One warning is enough. Notes do not count, so they cannot turn a file into a
                // finding under --werror.
                if (d.severity == dzcheck::Severity::kWarning) return kWarned;
            }
            return kClean;
        });
        // Ends the whole run, since later files would meet the same broken output.
        if (dztool::childOutputBroken(status))
            return dztool::kExitOutput;  // the child has said why
        // A file with warnings alone is a finding just under --werror; otherwise it passes both
        // branches and leaves the exit status alone.
        if (status == kFailed || (status == kWarned && o.werror)) {
            finding = true;
        } else if (status != kClean && status != kWarned) {
            // Reached by a status outside the three known ones. The run goes on with the next
            // file, but the exit status will report a finding.
            dztool::complain(kTool, "checking " + label(o.files[i]) + " stopped abnormally");
            if (o.json) {
                // The worker said nothing: its place in the array still names the file.
                dzcheck::FileReport lost;
                lost.file = label(o.files[i]);
                lost.failed = true;
                lost.diagnostics.push_back(dzcheck::Diagnostic{});
                lost.diagnostics.back().message = "checking stopped abnormally";
                // Without this object the array would have a gap between two commas and could not
                // be parsed.
                std::fputs(dzcheck::jsonText(lost).c_str(), stdout);
            }
            finding = true;
        }
    }
    if (o.json) std::printf("]\n");
    // finishOutput has the last word on the exit status, as output may still fail at this point.
    return dztool::finishOutput(kTool, finding ? dztool::kExitFinding : dztool::kExitOk);
}
