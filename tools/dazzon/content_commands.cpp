// SPDX-License-Identifier: MIT
// load, digits and pattern: what the board shows. A pattern file goes
// through the library's loader; digits and cells go through the updaters,
// which send only the bytes that change, at the places the display
// description of -c FILE gives them.
#include <string>
#include <vector>

#include "inputs.h"
#include "run.h"
#include "subcommands.h"

namespace dzcli {
namespace {

// The largest pattern record: no more bytes can fit one.
const std::size_t kMaxRecordBytes = 1536;
const unsigned char kDefaultBrightness = 255;
// The length goes to UpdateDigitString as an unsigned char, and 255 is the largest it can hold.
const std::size_t kMaxDigitText = 255;

int runLoad(Run& run, int argc, char** argv) {
    // Set by the callback without looking at the name, because load has this one option. A second
    // option would have to be told apart there.
    bool exact = false;
    const std::vector<const char*> args =
        parseSubcommand(run, argc, argv, {{"exact", 'e', false}},
                        [&](const std::string&, const char*) { exact = true; });
    run.expectArguments(args, 1, 1);
    const std::string name = args[0];
    run.claimStandardInput(name);
    const std::string label = inputLabel(name);
    // Recorded before the first failure return, so the JSON result names the input even when it
    // cannot be read.
    run.result()["file"] = label;
    // The file brings its own display description: -c has nothing to add.
    LoaderInput in(name);
    // The input is prepared before connecting, so an unreadable file ends the command with no
    // board contacted.
    if (!in.ok()) {
        return run.unreadPatternFile(label, in);
    }
    if (!run.connect()) return dztool::kExitFinding;
    const char* path = in.path().c_str();
    // Both loaders take the path from `in`, not the name as given: "-" is no file they could open.
    // On failure `in` is still needed by loadFailure, so it has to live until the end of the
    // function.
    if (exact ? run.board().LoadPatternFile(path) : run.board().LoadPatternFileFast(path)) {
        return dztool::kExitOk;
    }
    return run.loadFailure(name, in);
}

int runDigits(Run& run, int argc, char** argv) {
    unsigned char brightness = kDefaultBrightness;
    const std::vector<const char*> args = parseSubcommand(
        run, argc, argv, {{"brightness", 'B', true}},
        [&](const std::string&, const char* v) { brightness = run.byteNumber("N", v); });
    run.expectArguments(args, 3, 3);
    run.requireConfig();
    const unsigned char pattern = run.byteNumber("PATTERN", args[0]);
    const unsigned char first = run.byteNumber("FIRST", args[1]);
    const std::string text = args[2];
    // Checked before the cast in the call below, which would turn 300 characters into 44 without a
    // word.
    if (text.size() > kMaxDigitText) {
        run.usageError("TEXT has " + std::to_string(text.size()) + " characters; at most " +
                       std::to_string(kMaxDigitText) + " fit");
    }
    run.result()["pattern"] = pattern;
    run.result()["first"] = first;
    run.result()["text"] = text;
    // The configuration comes first: the updater places digits by the display description, and
    // when the file fails, the || leaves the board alone.
    if (!run.loadConfig() || !run.connect()) return dztool::kExitFinding;
    // The text is passed with its length, so nothing depends on a terminating zero. An empty TEXT
    // goes through as length 0.
    if (!run.board().UpdateDigitString(pattern, first, static_cast<unsigned char>(text.size()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       brightness)) {
        return run.libraryFailure();
    }
    return dztool::kExitOk;
}

int runPattern(Run& run, int argc, char** argv) {
    const char* from = nullptr;
    const std::vector<const char*> args =
        parseSubcommand(run, argc, argv, {{"from", 'f', true}},
                        [&](const std::string&, const char* v) { from = v; });
    // args still includes PATTERN and FIRST, so more than two means that at least one VALUE was
    // given.
    if (from != nullptr && args.size() > 2)
        run.usageError("VALUE... and --from cannot both be given");
    // Two is the minimum because the values may come from --from; the check below covers the case
    // with neither.
    run.expectArguments(args, 2, SIZE_MAX);
    run.requireConfig();
    const unsigned char pattern = run.byteNumber("PATTERN", args[0]);
    const uint32_t first = run.wordNumber("FIRST", args[1]);
    std::vector<unsigned char> values;
    for (std::size_t i = 2; i < args.size(); ++i)
        values.push_back(run.byteNumber("VALUE", args[i]));
    // From here on exactly one source is in use: either values from the command line, or a file
    // with `values` still empty.
    if (from == nullptr && values.empty()) run.usageError("needs VALUE... or --from FILE");
    if (from != nullptr) run.claimStandardInput(from);
    run.result()["pattern"] = pattern;
    run.result()["first"] = first;
    // Loaded apart from connect, unlike in runDigits, because the description decides how many
    // values make a cell. That is needed to check the count and work out the last cell before a
    // board is contacted.
    if (!run.loadConfig()) return dztool::kExitFinding;
    if (from != nullptr) {
        // The status is passed on as it is, so bytesFrom decides how a failed read ends the
        // command.
        const int status = run.bytesFrom(from, kMaxRecordBytes, &values);
        if (status != dztool::kExitOk) return status;
    }
    DisplayDescription d;
    run.board().GetDisplayDescription(&d);
    const std::size_t perCell = d.rgbMode ? 3 : 1;
    // Seven values in RGB mode leave one over and are refused. With one value a cell the remainder
    // is always 0, so the message can speak of RGB mode alone.
    if (values.size() % perCell != 0) {
        run.usageError("in RGB mode a cell takes three values (red, green, blue); " +
                       std::to_string(values.size()) + " given");
    }
    // UpdatePattern takes the last cell inclusively, hence the minus 1: six values in RGB mode
    // from cell 10 on are two cells, so last is 11. The 64-bit sum keeps a FIRST near the 32-bit
    // limit from wrapping to a small number.
    const uint64_t last = uint64_t{first} + values.size() / perCell - 1;
    run.result()["last"] = last;
    // Connecting comes last, so each check of the arguments and of the value count is over before
    // a board is contacted.
    if (!run.connect()) return dztool::kExitFinding;
    // A last cell past the type's end is refused as any other past the cells.
    if (!run.board().UpdatePattern(pattern, first, last > UINT32_MAX ? 0 : uint32_t(last),
                                   values.data())) {
        return run.libraryFailure();
    }
    return dztool::kExitOk;
}

}  // namespace

// The option lines are plain text beside the table in runLoad; a new option has to be entered in
// both.
const Subcommand kLoad = {
    "load",
    "FILE|- [--exact]",
    "load a pattern file onto the board",
    "Loads the pattern FILE (- for standard input) onto the board with the library's\n"
    "fast loader (LoadPatternFileFast): its configuration and LED map, sequences and\n"
    "patterns, only the bytes that change, in the fewest commands. A failure is\n"
    "reported in dazzon-check's words, FILE:LINE:COLUMN: error: ... with the\n"
    "library's code name and number and its notes (dazzon-check is run on the file);\n"
    "one that only the board causes as FILE:LINE: error: ..., from the loader's\n"
    "error location. Exit status 1; what was sent before it stays sent.\n"
    "Standard input and other streams are first copied to a temporary file (the\n"
    "loader seeks), at most 64 MiB. -c is not needed: the file describes itself.\n",
    "  -e, --exact      load with LoadPatternFile, which writes each statement's whole\n"
    "                   record as the file says, in more commands (the same board\n"
    "                   memory after a load that succeeds)\n",
    runLoad};

// The default in the option text repeats kDefaultBrightness, so change the two together.
const Subcommand kDigits = {
    "digits",
    "PATTERN FIRST TEXT [--brightness N]",
    "write seven-segment characters into digits (needs -c)",
    "Writes the characters of TEXT (0-9, A-F, a-f, '.', ' ') into the seven-segment\n"
    "digits of PATTERN from digit FIRST on, as the display description of -c FILE\n"
    "places them; characters past the last digit are left out. Only the cells that\n"
    "change are sent. A '.' takes a digit of its own.\n",
    "  -B, --brightness N  the value of a lit segment, 0 to 255, not halved (default\n"
    "                      255)\n",
    runDigits};

// The 1536 in the option text repeats kMaxRecordBytes, the limit that runPattern hands to
// bytesFrom; it must follow a change there.
const Subcommand kPattern = {
    "pattern",
    "PATTERN FIRST VALUE...|--from FILE",
    "write cell values into a pattern (needs -c)",
    "Writes VALUEs (0 to 255 each, halved as the library stores them) into the cells\n"
    "of PATTERN from cell FIRST on; in RGB mode three values a cell: red, green,\n"
    "blue. Only those cells are sent. The cells are those of -c FILE's LED map.\n",
    "  -f, --from FILE  the values as raw bytes from FILE (- for standard input),\n"
    "                   one byte a value, at most 1536\n",
    runPattern};

}  // namespace dzcli
