// SPDX-License-Identifier: MIT
// The dazzon shell tool as users run it on the virtual board, through the
// build's vboard-run: its output, its exit status and what the boards
// received (the driver stand-in's debug lines say every path it touched).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "dazzon.h"
#include "files.h"
#include "param_name.h"
#include "temp_dir.h"
#include "virtual_board.h"

namespace {

using support::ChildResult;
using support::ChildSpec;

const std::string kDemoFile = DAZZON_SOURCE_DIR "/examples/rgbeval_patt.dat";

// The build's dazzon and vboard-run, unless scripts/install-check.sh points
// the test at an installed tree's.
std::string fromEnvironment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the fallback path is used.
    return value != nullptr && value[0] != '\0' ? value : otherwise;
}
const std::string kProgram = fromEnvironment("DAZZON_TOOL_UNDER_TEST", DAZZON_PROGRAM);
const std::string kRunner =
    fromEnvironment("DAZZON_VBOARD_RUN_UNDER_TEST", DAZZON_BINARY_DIR "/sim/vboard-run");

// The tool shows the low three bits of the switches as the switch address: 0x0D is 1101 in binary,
// which gives 5.
const std::string kBoard0 =
    "board 0 product=\"Dazzon Board\" speed=480 switches=0x0D firmware=\"DZB-FW 1.0\"\n";
// With opens=0 the tool finds the board but cannot open it, which it reports as "permission
// denied".
const std::string kDenied1 = "board 1 product=\"Dazzon Board\" speed=12 switches=3 opens=0\n";
const std::string kOther2 = "board 2 product=\"Other Device\" speed=12\n";
// The product name is the right one, yet the board counts as unusable because of its speed.
const std::string kSlow3 = "board 3 product=\"Dazzon Board\" speed=1.5\n";
// With no product or firmware given, the virtual board reports "Dazzon Board" and "DZB-FW 1.0", as
// the list cases expect.
const std::string kFull2 = "board 2 speed=12 switches=0x02\n";
// A comment line and no board: the tool's message for this differs from the one for boards that
// exist but cannot be used.
const std::string kNoBoards = "# no board\n";

// A file the loader refuses on its first line: rows take 1 to 64.
const std::string kBadFile = "rows 65\ncolumns 8\n";
// One plane of 32 RGB cells (the default map), four digits from cell 2.
const std::string kClockFile =
    "displays 1\nrgbmode 1\nrows 4 columns 24\ndigitbase 2 numdigits 4\n"
    "p 1 0 1\n255 0 0\np 2\n0 0 255\n";

class ShellTool : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a directory to work in.
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }
    void TearDown() override {
        // last holds the most recent child started through run(), or one that a test stored there
        // itself, so earlier runs of the same test are not shown.
        if (HasFailure()) std::fprintf(stderr, "dazzon's standard error:\n%s", last.err.c_str());
    }

    // Call it before run(), which hands the directory with this file to vboard-run.
    void boards(const std::string& conf) { support::writeFile(dir + "/boards.conf", conf); }

    // dazzon under vboard-run in the board directory, the stand-in's debug
    // lines on standard error.
    ChildResult run(const std::vector<std::string>& args, const std::string& input = "") {
        // vboard-run gets the directory and, after the "--", the tool with its own arguments.
        // Board state and command log stay in that directory, so several runs in one test act on
        // the same boards.
        ChildSpec spec;
        spec.program = kRunner;
        spec.args = {dir, "--", kProgram};
        spec.args.insert(spec.args.end(), args.begin(), args.end());
        // Lets the cases name files relative to the directory, such as clock.dat.
        spec.workDir = dir;
        // Settings inherited from the caller's environment must not change what the tool does.
        spec.unsetEnv = {"LD_PRELOAD", "DAZZON_*"};
        spec.setEnv = {"DAZZON_VBOARD_DEBUG=1"};
        // An empty string means that no input text is set up, so a case cannot ask for an empty
        // standard input this way.
        if (!input.empty()) {
            spec.input = ChildSpec::Input::kText;
            spec.inputText = input;
        }
        last = support::runChild(spec);
        return last;
    }

    // Every command the boards received: "BOARD CODE DATA", "0 74 00".
    std::vector<std::string> commands() const {
        // A log that cannot be opened gives an empty list, so a run that left no log looks like
        // one that sent nothing.
        std::vector<std::string> out;
        std::ifstream log(dir + "/commands.log");
        std::string line;
        while (std::getline(log, line)) {
            std::string board, code, data, field;
            std::istringstream fields(line);
            while (fields >> field) {
                // Fields are recognised by their prefix, so neither their order nor other fields
                // on the line matter.
                if (field.rfind("board=", 0) == 0) board = field.substr(6);
                if (field.rfind("code=", 0) == 0) code = field.substr(5);
                if (field.rfind("data=", 0) == 0) data = field.substr(5);
            }
            // The expected strings are in lower case, whatever case the log uses for hex digits.
            for (char& c : data) c = char(std::tolower(static_cast<unsigned char>(c)));
            // A command without data ends at its code, as in "0 12", with no blank after it.
            out.push_back(board + " " + code + (data.empty() ? "" : " " + data));
        }
        return out;
    }

    vboard::Board savedBoard(int number = 0) const {
        vboard::Board b;
        // Reads the state that the last run left behind. If the file cannot be loaded the test is
        // marked as failed, but it goes on with the board as it is.
        EXPECT_TRUE(b.load(dir + "/board" + std::to_string(number) + ".state"));
        return b;
    }

    // tmp must stay declared before dir: members are initialised in the order of declaration, and
    // dir takes its path from tmp.
    support::TempDir tmp{"dazzon-tool"};
    const std::string dir = tmp.path();
    ChildResult last;
};

// The tool's own lines of standard error, without the stand-in's.
std::string toolErrors(const std::string& err) {
    std::istringstream lines(err);
    std::string line, out;
    while (std::getline(lines, line)) {
        // Each kept line gets a line end, even if the last one came without it, so expected texts
        // end in \n.
        if (line.rfind("vboard: ", 0) != 0) out += line + "\n";
    }
    return out;
}

// Tells something only for runs with DAZZON_VBOARD_DEBUG set, as run() does. Without the debug
// lines the answer is false whatever the tool touched.
bool touchedDriver(const std::string& err) { return err.find("vboard: ") != std::string::npos; }

// Whether an extended regular expression (POSIX: '.' takes line ends too,
// '^' and '$' are the text's ends) is found in the text. The C library's,
// since libstdc++'s std::regex fails -Werror in gcc's optimised sanitizer
// build.
bool found(const std::string& text, const std::string& pattern) {
    regex_t re;
    if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        // A pattern that does not compile fails the test by itself, so a typing error in a table
        // row is not mistaken for wrong output.
        ADD_FAILURE() << "bad pattern: " << pattern;
        return false;
    }
    // Only whether there is a match counts, so no match positions are asked for. The compiled
    // pattern is released before the result is returned.
    const bool hit = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return hit;
}

// ---- One table: argv, boards, status, output, commands ----------------------

struct ToolCase {
    const char* name;
    std::vector<std::string> args;
    std::string conf;
    // The tables use 0 for success, 1 for a request that failed and 2 for a usage error. With 2
    // the test also requires that no driver path was touched.
    int status;
    std::string out;  // a regular expression found in standard output ("" none)
    std::string err;  // the same for the tool's standard error ("" none)
    // Every command the boards received, in order; after a first "...",
    // the last ones.
    std::vector<std::string> sent;
};

// GoogleTest finds this function through the type's namespace and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

const std::string kUsage = "Try 'dazzon.*--help'";
// Without a plane argument status asks each plane in turn, and a board that has not been
// configured is asked for planes 0 to 2.
const std::vector<std::string> kStatusAll = {"0 74 00", "0 74 01", "0 74 02"};
// A piece of a regular expression: the .* spans the words between, and the cases add an anchor or
// more text around it.
const std::string kHint = "hint: install the package libdazzon1 .* join the group plugdev";

// clang-format off
const ToolCase kToolCases[] = {
    // What is there; status and list never stop a sequence (no 79).
    {"ListEveryKindOfBoard", {"list"}, kBoard0 + kDenied1 + kOther2 + kSlow3, 0,
     "^board 0 /dev/Kelvo_0 product=\"Dazzon Board\" speed=480 switch-address=5 "
     "firmware=\"DZB-FW 1.0\"\n"
     "board 1 /dev/Kelvo_1 product=\"Dazzon Board\" speed=12 unusable=\"permission denied\"\n"
     "board 2 /dev/Kelvo_2 product=\"Other Device\" speed=12 unusable=\"not a Dazzon Board\"\n"
     "board 3 /dev/Kelvo_3 product=\"Dazzon Board\" speed=1.5 unusable=\"speed unknown\"\n$",
     "^dazzon: list: " + kHint, {"0 12", "0 10"}},
    {"ListOnlyDenied", {"list"}, kDenied1, 1, "unusable=\"permission denied\"",
     kHint + ".*dazzon: list: no usable board", {}},
    {"ListOneBoard", {"-b", "Kelvo_2", "list"}, kBoard0 + kFull2, 0,
     "^board 2 /dev/Kelvo_2 product=\"Dazzon Board\" speed=12 switch-address=2 "
     "firmware=\"DZB-FW 1.0\"\n$", "", {"2 12", "2 10"}},
    {"ListNothing", {"list"}, kNoBoards, 1, "", "^dazzon: list: no board found", {}},
    {"ListQueryRefused", {"list"}, kBoard0 + "fault 0 code=10 status=0x80\n", 1,
     "^board 0 .* switch-address=5 error=RC_UNKNOWN\n$",
     "^dazzon: list: board 0: RC_UNKNOWN \\(-128\\): ", {"0 12", "0 10"}},
    {"ListUsableBesideOneRefusing", {"list"}, kBoard0 + kFull2 + "fault 0 code=10 status=0x80\n",
     0, "^board 0 .* error=RC_UNKNOWN\nboard 2 .* firmware=\"DZB-FW 1.0\"\n$",
     "^dazzon: list: board 0: RC_UNKNOWN \\(-128\\): [^\n]*\n$",
     {"0 12", "0 10", "2 12", "2 10"}},
    {"ListBySwitchAddress", {"-a", "2", "list"}, kBoard0 + kFull2, 0,
     "^board 2 [^\n]* switch-address=2 [^\n]*\n$", "", {"0 12", "0 10", "2 12", "2 10"}},
    {"ListNoSuchSwitchAddress", {"-a", "8", "list"}, kBoard0, 1, "",
     "^dazzon: list: no usable board has the switch address 8\n$", {"0 12", "0 10"}},
    {"ListBoardNotPresent", {"-b", "5", "list"}, kBoard0, 1, "",
     "^dazzon: list: no board 5 \\(the driver presents none\\)\n$", {}},
    {"StatusEveryPlane", {"status"}, kBoard0, 0,
     "^plane 0 statusByte0=0 statusByte1=0 statusByte2=255 statusByte3=0 statusByte4=0 "
     "statusByte5=0 numLogicalCellsDefined=256 maxNumPatterns=255 statusByte6=0 "
     "statusByte7=0 statusByte8=0 statusByte9=0\nplane 1 .*\nplane 2 .*\n$",
     "", kStatusAll},
    {"StatusOnePlane", {"status", "0x1"}, kBoard0, 0, "^plane 1 [^\n]*\n$", "", {"0 74 01"}},
    {"StatusPlaneAboveConfigured", {"status", "3"}, kBoard0, 1, "",
     "^dazzon: status: RC_OUT_OF_RANGE \\(3\\): ", {}},
    {"StatusDenied", {"status"}, kDenied1, 1, "",
     "^dazzon: status: no usable board\ndazzon: status: board 1 \\(/dev/Kelvo_1\\): permission "
     "denied\ndazzon: status: " + kHint, {}},
    // One command each, the arguments as sent.
    {"Select", {"select", "0", "3"}, kBoard0, 0, "", "", {"0 76 0003"}},
    {"SelectFaultNamesTheCode", {"select", "0", "3"}, kBoard0 + "fault 0 code=76 ioctl\n", 1, "",
     "^dazzon: select: RC_IO_FAILED \\(22\\): ", {"0 76 0003"}},
    {"SelectBoardStatusByte", {"select", "0", "3"}, kBoard0 + "fault 0 code=76 status=0x85\n", 1,
     "", "^dazzon: select: RC_UNKNOWN \\(-123\\): [^\n]* \\(status byte 0x85\\)\n$", {"0 76 0003"}},
    {"SelectPatternBeyondPatterns", {"select", "0", "255"}, kBoard0, 1, "",
     "RC_PATTERN_NUMBER \\(49\\)", {}},
    {"BoardByNumber", {"-b", "2", "select", "0", "1"}, kBoard0 + kFull2, 0, "", "", {"2 76 0001"}},
    {"BoardByName", {"-b", "Kelvo_2", "select", "0", "1"}, kBoard0 + kFull2, 0, "", "",
     {"2 76 0001"}},
    {"BoardByNode", {"--board", "/dev/Kelvo_2", "select", "0", "1"}, kBoard0 + kFull2, 0, "", "",
     {"2 76 0001"}},
    {"BoardNotPresent", {"-b", "5", "select", "0", "1"}, kBoard0, 1, "",
     "^dazzon: select: no board 5", {}},
    {"BySwitchAddress", {"-a", "2", "select", "0", "1"}, kBoard0 + kFull2, 0, "", "",
     {"0 12", "2 12", "2 76 0001"}},
    {"NoSuchSwitchAddress", {"-a", "7", "stop", "0"}, kBoard0, 1, "",
     "no usable board has the switch address 7", {"0 12"}},
    {"SwitchAddressAboveSeven", {"-a", "8", "stop", "0"}, kBoard0, 1, "",
     "RC_OUT_OF_RANGE \\(3\\)", {}},
    {"StartDefaultOption", {"start", "0", "2"}, kBoard0, 0, "", "", {"0 77 0002ff"}},
    {"StartOption", {"start", "0", "2", "--option", "0"}, kBoard0, 0, "", "", {"0 77 000200"}},
    {"StartSequenceSixteen", {"start", "0", "16"}, kBoard0, 1, "", "RC_OUT_OF_RANGE", {}},
    {"Next", {"next", "-o", "7", "1", "3"}, kBoard0, 0, "", "", {"0 78 010307"}},
    {"Stop", {"stop", "2"}, kBoard0, 0, "", "", {"0 79 02"}},
    {"Enable", {"enable", "1"}, kBoard0, 0, "", "", {"0 72 01"}},
    {"Disable", {"disable", "1"}, kBoard0, 0, "", "", {"0 71 01"}},
    {"Fade", {"fade", "1"}, kBoard0, 0, "", "", {"0 73 01"}},
    {"Clear", {"clear", "1"}, kBoard0, 0, "", "", {"0 75 01"}},
    {"Test", {"test"}, kBoard0, 0, "", "", {"0 80"}},
    // Board memory.
    {"MemRead", {"mem", "read", "0x8c00", "3"}, kBoard0, 0,
     "^00008c00  00 8f 00 {42}\\|\\.\\.\\.\\|\n00008c03\n$", "", {"0 91 020c000003"}},
    {"MemWrite", {"mem", "write", "0x4000", "1", "2", "0xff"}, kBoard0, 0, "", "",
     {"0 90 01000000030102ff"}},
    {"MemWriteBelowFloor", {"mem", "write", "0x3fff", "1"}, kBoard0, 1, "",
     "RC_SRAM_ADDRESS \\(37\\)", {}},
    {"MemReadPastTheEnd", {"mem", "read", "0x1ffff", "2"}, kBoard0, 1, "",
     "RC_SRAM_ADDRESS \\(37\\)", {}},
    // Pattern files.
    {"LoadFailsAtItsLine", {"load", "bad.dat"}, kBoard0, 1, "",
     "^bad\\.dat:1:6: error: 'rows' takes at most 64, not 65 \\(RC_FILE_VALUE_RANGE 46\\)\n$",
     {}},
    {"LoadMissingFile", {"load", "missing.dat"}, kBoard0, 1, "",
     "^missing\\.dat: error: No such file or directory \\(RC_FILE_OPEN 43\\)\n$", {}},
    {"LoadDirectory", {"load", "."}, kBoard0, 1, "",
     "^\\.: error: is a directory \\(RC_FILE_OPEN 43\\)\n$", {}},
    {"LoadNamesTheCellOfAMapFault", {"load", "map.dat"}, kBoard0, 1, "",
     "^map\\.dat:4:1: error: 'm' maps logical cell 1 to row 5, .* \\(RC_ROW_RANGE 65\\)\n"
     "map\\.dat:2:1: note: the rows are set here\n", {}},
    {"LoadRefusedWhileConfiguring", {"load", "clock.dat"}, kBoard0 + "fault 0 code=70 status=0x84\n",
     1, "", "^clock\\.dat: error: .* \\(BOARD_STATUS -124\\) while the configuration was sent; "
     "at the LED map's logical cell 31\n$", {"...", "0 70 01041802010120000000"}},
    {"LoadRefusedInAPattern", {"load", "clock.dat"}, kBoard0 + "fault 0 code=91 status=0x80\n", 1,
     "", "^clock\\.dat:5: error: .* \\(BOARD_STATUS -128\\)\n$",
     // The fast loader reads both patterns' table entries at once.
     {"...", "0 70 01041802010120000000", "0 91 020c030006"}},
    // The display description of -c, nothing sent for it.
    {"ConfigGivesThePlanesAndCells", {"-c", "clock.dat", "status"}, kBoard0, 0,
     "^plane 0 [^\n]* numLogicalCellsDefined=32 [^\n]*\n$", "", {"0 74 00"}},
    {"ConfigPlaneBeyondItsPlanes", {"-c", "clock.dat", "enable", "1"}, kBoard0, 1, "",
     "RC_OUT_OF_RANGE \\(3\\)", {}},
    {"ConfigFileFails", {"-c", "bad.dat", "digits", "0", "0", "1"}, kBoard0, 1, "",
     "^bad\\.dat:1:6: error: .* \\(RC_FILE_VALUE_RANGE 46\\)\n$", {}},
    {"ConfigFileMissing", {"-c", "missing.dat", "status"}, kBoard0, 1, "",
     "^missing\\.dat: error: No such file or directory \\(RC_FILE_OPEN 43\\)\n$", {}},
    {"DigitBeyondTheDigits", {"-c", "clock.dat", "digits", "0", "4", "1"}, kBoard0, 1, "",
     "RC_OUT_OF_RANGE \\(3\\)", {}},
    {"DigitCharacterRefusedBeforeSending", {"-c", "clock.dat", "digits", "0", "0", "1G"}, kBoard0,
     1, "", "^dazzon: digits: RC_BAD_DIGIT_CHAR \\(50\\): ", {}},
    {"PatternCellsBeyondTheMap", {"-c", "clock.dat", "pattern", "0", "31", "1", "2", "3", "4", "5",
     "6"}, kBoard0, 1, "", "RC_OUT_OF_RANGE \\(3\\)", {}},
    {"PatternFromEmptyFile", {"-c", "clock.dat", "pattern", "0", "0", "--from", "empty.bin"},
     kBoard0, 1, "", "^empty\\.bin: error: no bytes to write\n$", {}},
    {"MemWriteFromEmptyFile", {"mem", "write", "0x5000", "--from", "empty.bin"}, kBoard0, 1, "",
     "^empty\\.bin: error: no bytes to write\n$", {}},
};

// Usage errors: exit status 2 and no board, node or attribute touched.
const ToolCase kUsageCases[] = {
    {"NoSubcommand", {}, kBoard0, 2, "", "no subcommand given", {}},
    {"UnknownSubcommand", {"show"}, kBoard0, 2, "", "unknown subcommand 'show'", {}},
    {"PlaneDoesNotFitAByte", {"select", "256", "0"}, kBoard0, 2, "",
     "^dazzon: select: PLANE '256' is not a number from 0 to 255", {}},
    {"NotANumber", {"enable", "one"}, kBoard0, 2, "", "PLANE 'one' is not a number", {}},
    {"NegativeNumber", {"enable", "-1"}, kBoard0, 2, "", "unknown option '-1'", {}},
    {"NoOctal", {"mem", "read", "010", "0x"}, kBoard0, 2, "", "LENGTH '0x' is not a number", {}},
    {"SignedNumber", {"stop", "+1"}, kBoard0, 2, "", "PLANE '\\+1'", {}},
    {"TooFewArguments", {"select", "1"}, kBoard0, 2, "", "select: needs PLANE PATTERN", {}},
    {"TooManyArguments", {"stop", "1", "2"}, kBoard0, 2, "", "unexpected argument '2'", {}},
    {"OptionValue", {"start", "0", "1", "--option", "256"}, kBoard0, 2, "", "N '256'", {}},
    {"OptionWithoutValue", {"start", "0", "1", "--option"}, kBoard0, 2, "", "needs a value", {}},
    {"AddressBeyondThirtyTwoBits", {"mem", "read", "0x100000000", "1"}, kBoard0, 2, "",
     "ADDRESS '0x100000000' is not a number from 0 to 4294967295", {}},
    {"ByteValue", {"mem", "write", "0x4000", "300"}, kBoard0, 2, "", "BYTE '300'", {}},
    {"BoardEight", {"-b", "8", "list"}, kBoard0, 2, "", "board '8' is not 0 to 7", {}},
    {"BoardOtherName", {"-b", "/dev/ttyS0", "list"}, kBoard0, 2, "", "board '/dev/ttyS0'", {}},
    {"BoardNameNoNodeHas", {"-b", "Kelvo_01", "list"}, kBoard0, 2, "", "board 'Kelvo_01'", {}},
    {"BoardNodeInHex", {"-b", "/dev/Kelvo_0x0", "list"}, kBoard0, 2, "", "board '/dev/Kelvo_0x0'",
     {}},
    {"BoardAndSwitchAddress", {"-b", "0", "-a", "0", "list"}, kBoard0, 2, "",
     "-b and -a cannot both be given", {}},
    {"DigitsWithoutConfig", {"digits", "0", "0", "12"}, kBoard0, 2, "", "digits: needs -c FILE",
     {}},
    {"PatternWithoutConfig", {"pattern", "0", "0", "1"}, kBoard0, 2, "", "pattern: needs -c FILE",
     {}},
    {"RawWithJson", {"--json", "mem", "read", "0", "1", "--raw"}, kBoard0, 2, "",
     "--raw .* not with --json", {}},
    {"MemWithoutSubcommand", {"mem"}, kBoard0, 2, "", "mem needs a subcommand: read or write", {}},
    {"StandardInputTwice", {"-c", "-", "load", "-"}, kBoard0, 2, "",
     "standard input can be read only once", {}},
    {"RgbValuesComeInThrees", {"-c", "clock.dat", "pattern", "0", "0", "1", "2"}, kBoard0, 2, "",
     "in RGB mode a cell takes three values \\(red, green, blue\\); 2 given", {}},
    {"ValuesAndFrom", {"-c", "clock.dat", "pattern", "0", "0", "1", "--from", "x"}, kBoard0, 2, "",
     "VALUE\\.\\.\\. and --from cannot both be given", {}},
    {"BytesAndFrom", {"mem", "write", "0x5000", "1", "--from", "x"}, kBoard0, 2, "",
     "BYTE\\.\\.\\. and --from cannot both be given", {}},
    {"DigitTextTooLong", {"-c", "clock.dat", "digits", "0", "0", std::string(256, '1')}, kBoard0,
     2, "", "TEXT has 256 characters; at most 255 fit", {}},
};
// clang-format on

class ToolTable : public ShellTool, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolTable, OutputStatusAndCommands) {
    const ToolCase& c = GetParam();
    boards(c.conf);
    // Every case gets the same files, so a row only has to name the one it needs. bad.dat fails at
    // its first line, clock.dat is a valid description and empty.bin has no bytes.
    support::writeFile(dir + "/bad.dat", kBadFile);
    support::writeFile(dir + "/clock.dat", kClockFile);
    support::writeFile(dir + "/empty.bin", "");
    // Cell 1's LED is on row 5 of 2.
    support::writeFile(dir + "/map.dat",
                       "displays 1\nrows 2 columns 2\nm0 0 0 0\nm 0 5 0\np 0\n1\n");
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    const std::string errors = toolErrors(r.err);
    if (c.out.empty()) {
        // An empty expectation means no output at all, not that the output is ignored. The same
        // holds for standard error below.
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_TRUE(found(r.out, c.out)) << r.out;
    }
    if (c.err.empty()) {
        EXPECT_EQ(errors, "");
    } else {
        // A board's status byte is reported as a signed number, so the rows with a fault of 0x85
        // look for -123 (133 - 256).
        EXPECT_TRUE(found(errors, c.err)) << errors;
    }
    // The data are the arguments in hex: "select 0 3" is logged as "0 76 0003", and "start 0 2" as
    // "0 77 0002ff", with ff standing in for the option that was not given.
    std::vector<std::string> sent = commands();
    if (!c.sent.empty() && c.sent.front() == "...") {
        // After "..." only the end is compared. With two commands behind it, tail is 2 and all but
        // the last two sent are dropped. The min keeps the iterator in range when fewer were sent,
        // and the comparison then fails.
        const std::size_t tail = c.sent.size() - 1;
        sent.erase(sent.begin(), sent.end() - long(std::min(tail, sent.size())));
        EXPECT_EQ(sent, std::vector<std::string>(c.sent.begin() + 1, c.sent.end()));
    } else {
        EXPECT_EQ(sent, c.sent);
    }
    if (c.status == 2) {
        EXPECT_FALSE(touchedDriver(r.err)) << r.err;
    }
}

// Both tables run through the same test body; the separate prefixes tell a failing usage row from
// the others.
INSTANTIATE_TEST_SUITE_P(Cases, ToolTable, ::testing::ValuesIn(kToolCases), support::CaseName());
INSTANTIATE_TEST_SUITE_P(UsageErrors, ToolTable, ::testing::ValuesIn(kUsageCases),
                         support::CaseName());

// ---- What the board shows -------------------------------------------------------

// status and list look at a running show without stopping it.
TEST_F(ShellTool, SequenceStartedByOneProcessRunsOnAfterStatusAndList) {
    boards(kBoard0);
    ASSERT_EQ(run({"load", kDemoFile}).status, 0);
    // Each run is a process of its own. The sequence outlives this one because the board's state
    // is kept in the test's directory.
    ASSERT_EQ(run({"start", "0", "0"}).status, 0);
    // Counting here lets the comparison below look only at what status and list send.
    const std::size_t before = commands().size();
    ASSERT_EQ(run({"status"}).status, 0);
    // statusByte3 is 0 on an idle board and 1 here. The blank after it keeps a longer number such
    // as 10 from matching.
    EXPECT_TRUE(found(last.out, "^plane 0 [^\n]*statusByte3=1 "));
    ASSERT_EQ(run({"list"}).status, 0);
    const std::vector<std::string> sent = commands();
    const std::vector<std::string> after(sent.begin() + long(before), sent.end());
    // One 74 for each plane, then list's 12 and 10. A 79, which the stop subcommand sends, would
    // end the show.
    EXPECT_EQ(after, std::vector<std::string>({"0 74 00", "0 74 01", "0 74 02", "0 12", "0 10"}));
    const vboard::Board b = savedBoard();
    EXPECT_TRUE(b.planes[0].sequenceRunning);
    EXPECT_EQ(b.planes[0].sequence, 0);
}

// A fresh process with -c writes what the program that loaded the file
// would have written with the same text and values, and sends only the
// bytes that change.
TEST_F(ShellTool, ConfigWritesWhatTheLoadingProgramWrites) {
    boards(kBoard0);
    support::writeFile(dir + "/clock.dat", kClockFile);
    // Two RGB cells of three bytes each. No byte is zero, so the literal is not cut short on its
    // way into the file.
    support::writeFile(dir + "/values.bin", "\x01\x02\x03\xfd\xfe\xff");
    ASSERT_EQ(run({"load", "clock.dat"}).status, 0);
    std::size_t sent = commands().size();
    // The point takes a digit of its own, so "12.5" fills all four digits that clock.dat defines.
    ASSERT_EQ(run({"-c", "clock.dat", "digits", "1", "0", "12.5", "--brightness", "200"}).status,
              0);
    EXPECT_EQ(commands().size() - sent, 3u);  // the lookup, the digits' span read and written
    sent = commands().size();
    ASSERT_EQ(
        run({"-c", "clock.dat", "pattern", "2", "5", "10", "20", "30", "40", "50", "60"}).status,
        0);
    EXPECT_EQ(commands().size() - sent, 2u);  // the lookup and the two cells
    // Cells 30 and 31 are the last of the 32 that the file defines, so six bytes just fit.
    ASSERT_EQ(run({"-c", "clock.dat", "pattern", "0", "30", "--from", "values.bin"}).status, 0);
    // Here the description itself comes through standard input. No brightness is given, and the
    // reference below matches that with 255.
    ASSERT_EQ(run({"-c", "-", "digits", "0", "1", "F"}, kClockFile).status, 0);

    // The same in one process that loads the file, through the whole-record
    // writers, on a board of the test's own.
    vboard::Driver& driver = vboard::Driver::instance();
    driver.reset();
    vboard::Board& reference = driver.add(0);
    Dazzon d;
    ASSERT_EQ(d.OpenBoard(0), 1);
    // Loading the file also configures this board, and the digit and pattern writers below depend
    // on the cells, colour mode and digits it sets.
    ASSERT_EQ(d.LoadPatternFile((dir + "/clock.dat").c_str()), 1);
    const unsigned char clock[] = "12.5", letter[] = "F";
    const unsigned char values[] = {10, 20, 30, 40, 50, 60}, raw[] = {1, 2, 3, 0xfd, 0xfe, 0xff};
    ASSERT_EQ(d.WriteDigitString(1, 0, 4, clock, 200), 1);
    // The writer takes the first and the last cell, both included: 5 to 6 is two cells, or six
    // values in RGB mode.
    ASSERT_EQ(d.WritePattern(2, 5, 6, values, false), 1);
    ASSERT_EQ(d.WritePattern(0, 30, 31, raw, false), 1);
    ASSERT_EQ(d.WriteDigitString(0, 1, 1, letter, 255), 1);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole board memories.
    EXPECT_TRUE(savedBoard().memory == reference.memory);
    driver.reset();
}

// load sends only what changes; --exact takes the whole-record loader. Both
// leave the same board, the fast one in far fewer commands.
TEST_F(ShellTool, LoadSendsFewCommandsAndExactLeavesTheSameBoard) {
    struct Speed {
        const char* conf;
        // An upper bound, not an exact count. The slower board is allowed more because a command
        // carries fewer bytes there.
        std::size_t most;
    } speeds[] = {{"board 0 speed=480\n", 80}, {"board 0 speed=12\n", 180}};
    for (const Speed& s : speeds) {
        SCOPED_TRACE(s.conf);
        boards(s.conf);
        // A saved state carries over into the next run, so removing it gives the load a fresh
        // board. The log goes too, so that commands() counts one load only.
        std::remove((dir + "/board0.state").c_str());
        std::remove((dir + "/commands.log").c_str());
        ASSERT_EQ(run({"load", kDemoFile}).status, 0);
        const std::size_t fast = commands().size();
        EXPECT_LE(fast, s.most);
        // Read now, since the state file is deleted before the second load.
        const vboard::Board afterFast = savedBoard();

        // On a used board, bytes that the second loader failed to write would still be there from
        // the first, and comparing the memories would prove nothing.
        std::remove((dir + "/board0.state").c_str());
        std::remove((dir + "/commands.log").c_str());
        ASSERT_EQ(run({"load", "--exact", kDemoFile}).status, 0);
        // More commands for the same result also show that --exact really took the other way.
        EXPECT_GT(commands().size(), fast);
        const vboard::Board afterExact = savedBoard();
        EXPECT_TRUE(afterFast.memory == afterExact.memory);
        EXPECT_EQ(afterFast.geometry().cellsDefined, afterExact.geometry().cellsDefined);
    }
}

TEST_F(ShellTool, LoadFromStandardInputIsTheFileItself) {
    boards(kBoard0);
    ASSERT_EQ(run({"load", kDemoFile}).status, 0);
    const std::vector<std::string> fromFile = commands();
    // Empties only the log. The board keeps what the first load left, and the second load is still
    // expected to send exactly the same commands.
    support::writeFile(dir + "/commands.log", "");
    ASSERT_EQ(run({"load", "-"}, support::readFile(kDemoFile)).status, 0);
    EXPECT_EQ(commands(), fromFile);
    // Two empty lists would be equal as well, so the comparison above needs this check beside it.
    EXPECT_FALSE(fromFile.empty());
    EXPECT_EQ(run({"load", "-"}, kBadFile).status, 1);
    // Messages use <stdin> where the file's name would stand, with the same line and column as for
    // a file.
    EXPECT_EQ(toolErrors(last.err),
              "<stdin>:1:6: error: 'rows' takes at most 64, not 65 (RC_FILE_VALUE_RANGE 46)\n");
}

// An endless stream stops at the bound: here a sparse file one byte longer,
// read through standard input, which is copied whatever it is.
TEST_F(ShellTool, StandardInputLargerThanTheBoundIsRefused) {
    boards(kBoard0);
    const std::string big = dir + "/big.dat";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The bound is 64 << 20 = 67108864 bytes. Setting the length without writing leaves a hole
    // that reads as zeros and takes almost no disk space.
    ASSERT_EQ(ftruncate(fd, (off_t{64} << 20) + 1), 0);
    close(fd);
    // run() can feed only a text, so this child is set up by hand. Leaving out the debug setting
    // lets standard error be compared as a whole.
    ChildSpec spec;
    spec.program = kRunner;
    spec.args = {dir, "--", kProgram, "load", "-"};
    spec.unsetEnv = {"LD_PRELOAD", "DAZZON_*"};
    spec.inputFile = big;
    last = support::runChild(spec);
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(last.err, "<stdin>: error: input larger than 67108864 bytes\n");
    // Nothing reaches the board, although the bytes up to the bound could be read.
    EXPECT_EQ(commands(), std::vector<std::string>{});
}

TEST_F(ShellTool, MemoryReadPrintsWhatHexdumpPrints) {
    boards(kBoard0);
    // A run of equal lines, one that differs, and a short last line.
    std::vector<std::string> write = {"mem", "write", "0x5000"};
    // Bytes 0 to 39 are 0x41 and bytes 40 to 69 hold their own index. Read from 0x5003, the first
    // two lines of 16 are equal, the third differs, and the last has 69 - 4 * 16 = 5 bytes.
    for (int i = 0; i < 70; ++i) write.push_back(std::to_string(i < 40 ? 0x41 : i));
    ASSERT_EQ(run(write).status, 0);
    ASSERT_EQ(run({"mem", "read", "0x5003", "69"}).status, 0);
    const std::string dump = last.out;
    // Raw output of the whole memory puts the byte of address n at offset n, so hexdump below can
    // take the board address as its file offset.
    ASSERT_EQ(run({"mem", "read", "0", "0x20000", "--raw"}).status, 0);
    ASSERT_EQ(last.out.size(), 0x20000u);
    support::writeFile(dir + "/memory.bin", last.out);
    const ChildResult h = support::runProgram(
        "/usr/bin/hexdump", {"-C", "-s", "0x5003", "-n", "69", "memory.bin"}, dir);
    // Any failure of hexdump, its absence included, skips the comparison. The checks above have
    // already run by then.
    if (h.status != 0) GTEST_SKIP() << "no hexdump (bsdextrautils) to compare with";
    EXPECT_EQ(dump, h.out);
}

// ---- --json -----------------------------------------------------------------------

struct JsonCase {
    const char* name;
    std::vector<std::string> args;
    std::string conf;
    int status;
    // For example /boards/1/reason is the reason given for the second board in the list.
    std::string pointer;   // a JSON pointer into the document
    nlohmann::json value;  // and what it holds
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const JsonCase kJsonCases[] = {
    {"ListFirmware", {"--json", "list"}, kBoard0 + kDenied1, 0, "/boards/0/firmware", "DZB-FW 1.0"},
    {"ListReason", {"--json", "list"}, kBoard0 + kDenied1, 0, "/boards/1/reason",
     "permission denied"},
    {"ProductNotUtf8", {"--json", "list"}, "board 0 product=\"Dazzon Board \xff\"\n", 0,
     "/boards/0/product", "Dazzon Board \xef\xbf\xbd"},
    {"Status", {"--json", "status", "2"}, kBoard0, 0, "/planes/0/statusByte2", 255},
    {"LibraryRefusal", {"--json", "stop", "3"}, kBoard0, 1, "/error/name", "RC_OUT_OF_RANGE"},
    {"BoardStatusByte", {"--json", "select", "0", "1"}, kBoard0 + "fault 0 code=76 status=0x85\n",
     1, "/error/status_byte", 0x85},
    {"NoUsableBoard", {"--json", "stop", "0"}, kDenied1, 1, "/error/boards/0/reason",
     "permission denied"},
    {"NoUsableBoardSpeed", {"--json", "stop", "0"}, kDenied1, 1, "/error/boards/0/speed", "12"},
    {"LoadFailureFileNotUtf8", {"--json", "load", "bad\xfe.dat"}, kBoard0, 1, "/error/file",
     "bad\xef\xbf\xbd.dat"},
    {"LoadFailurePlaced", {"--json", "load", "bad\xfe.dat"}, kBoard0, 1, "/error/column", 6},
    {"LoadDirectoryCode", {"--json", "load", "."}, kBoard0, 1, "/error/name", "RC_FILE_OPEN"},
    {"MemRead", {"--json", "mem", "read", "0x8c00", "3"}, kBoard0, 0, "/hex", "008f00"},
    {"Done", {"--json", "enable", "0"}, kBoard0, 0, "/ok", true},
    {"JsonAfterTheSubcommand", {"status", "1", "--json"}, kBoard0, 0, "/planes/0/plane", 1},
};
// clang-format on

class JsonTable : public ShellTool, public ::testing::WithParamInterface<JsonCase> {};

// One document on standard output, whatever the outcome.
TEST_P(JsonTable, OneValidDocument) {
    const JsonCase& c = GetParam();
    boards(c.conf);
    // The name holds the byte 0xFE, which never occurs in valid UTF-8. The document must still
    // parse, with U+FFFD (the bytes ef bf bd) in its place.
    support::writeFile(dir + "/bad\xfe.dat", kBadFile);
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    nlohmann::json doc;
    // parse takes the whole output and throws on anything after the first document, so a second
    // document or a stray line fails here.
    ASSERT_NO_THROW(doc = nlohmann::json::parse(r.out)) << r.out;
    // at() throws for a missing member, so a document without the value fails the test instead of
    // comparing as null.
    EXPECT_EQ(doc.at(nlohmann::json::json_pointer(c.pointer)), c.value) << r.out;
    // The "ok" member has to agree with the exit status, in failures as well as in successes.
    EXPECT_EQ(doc.at("ok"), c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonTable, ::testing::ValuesIn(kJsonCases), support::CaseName());

// ---- The tools' process conventions --------------------------------------------

TEST_F(ShellTool, HelpAndVersionTouchNothing) {
    boards(kBoard0);
    // select and mem write stand here without their arguments; the request for help must win over
    // that usage error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-V"}, {"select", "--help"}, {"mem", "--help"}, {"mem", "write", "-h"}}) {
        const ChildResult r = run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_FALSE(r.out.empty());
        EXPECT_FALSE(touchedDriver(r.err)) << r.err;
    }
    EXPECT_TRUE(commands().empty());
}

// Every subcommand the help lists has a help of its own, an entry in the
// manual page and an example there.
TEST_F(ShellTool, EverySubcommandHasItsHelpAndManualEntry) {
    const std::string manual = support::readFile(DAZZON_SOURCE_DIR "/man/dazzon.1.in");
    const std::size_t from = manual.find(".SH SUBCOMMANDS"), to = manual.find(".SH ACCESS");
    // find gives npos for a missing heading. If SUBCOMMANDS is the missing one, the test stops
    // here, before substr would throw on that position.
    ASSERT_LT(from, to);
    const std::string entries = manual.substr(from, to - from);
    const ChildResult all = run({"--help"});
    std::istringstream help(all.out);
    std::string line;
    // Skips to the heading. If it never comes, the stream is used up, the next loop finds nothing
    // and seen stays 0, which the last check catches.
    while (std::getline(help, line) && line != "Subcommands:") {
    }
    int seen = 0;
    // "  mem read    read board memory, ...": the name ends at two blanks.
    while (std::getline(help, line) && !line.empty()) {
        // In "  mem read    read board memory" the next double blank is at 10, so 10 - 2 = 8
        // characters from position 2 give "mem read".
        const std::string name = line.substr(2, line.find("  ", 2) - 2);
        std::vector<std::string> words;
        std::istringstream split(name);
        // A name of two words must reach the tool as two arguments.
        for (std::string w; split >> w;) words.push_back(w);
        words.push_back("--help");
        const ChildResult r = run(words);
        EXPECT_EQ(r.status, 0) << name;
        // rfind held to position 0 tests whether the text starts with the usage line.
        EXPECT_EQ(r.out.rfind("Usage: dazzon " + name, 0), 0u) << r.out;
        // The word boundaries keep a name from being found inside a longer word.
        const std::string word = "\\b" + name + "\\b";
        // An entry is a line that begins with the macro .B, .BI or .BR and holds the name; [^\n]*
        // keeps the match on that one line.
        EXPECT_TRUE(found(entries, "\n\\.B[IR]? [^\n]*" + word)) << "no manual entry for " << name;
        // The example may stand anywhere in the manual, but the program's name and the subcommand
        // must share one .B line.
        EXPECT_TRUE(found(manual, "\n\\.B [^\n]*dazzon [^\n]*" + word)) << "no example of " << name;
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST_F(ShellTool, ClosedPipeEndsQuietlyAndFullOutputFails) {
    boards(kBoard0);
    // Memory whose lines all differ: far more output than a pipe holds.
    vboard::Board b;
    // Each line of 16 bytes starts 16 * 7 = 112 above the one before, or 113 where i / 256 steps,
    // so neighbours differ and no run is shortened. The 0x20000 bytes make 8192 lines.
    for (std::size_t i = 0; i < b.memory.size(); ++i) b.memory[i] = uint8_t(i * 7 + i / 256);
    // The child takes up this state as board 0's memory, so nothing has to be written through the
    // tool first.
    ASSERT_TRUE(b.save(dir + "/board0.state"));
    ChildSpec spec;
    spec.program = kRunner;
    spec.args = {dir, "--", kProgram, "mem", "read", "0", "0x20000"};
    spec.unsetEnv = {"LD_PRELOAD", "DAZZON_*"};
    // The reader takes one line and goes away, so later writes meet a closed pipe.
    spec.output = ChildSpec::Output::kFirstLine;
    ChildResult r = support::runChild(spec);
    // Here 2 stands for output that could not be finished, not for a usage error. A reader that
    // left early gets no message.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    spec.output = ChildSpec::Output::kFile;
    // Writes to /dev/full fail for lack of space. Unlike a closed pipe, that is an error the user
    // has to hear about.
    spec.outputFile = "/dev/full";
    r = support::runChild(spec);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("dazzon: error writing standard output: No space left on device"),
              std::string::npos)
        << r.err;
}

// A subcommand that writes nothing to a closed standard output has lost
// nothing; one that writes there has. A message on standard error between
// the lines and the end keeps the reason of the failed write.
TEST_F(ShellTool, ClosedOrFullOutputFailsOnlyWhatWritesThere) {
    // The fault hits only command 10 on board 0. The select below does not send it, and board 2
    // can still be listed.
    boards(kBoard0 + kFull2 + "fault 0 code=10 status=0x80\n");
    ChildSpec spec;
    spec.program = kRunner;
    spec.unsetEnv = {"LD_PRELOAD", "DAZZON_*"};
    spec.output = ChildSpec::Output::kClosed;
    spec.args = {dir, "--", kProgram, "select", "0", "1"};
    ChildResult r = support::runChild(spec);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(toolErrors(r.err), "");
    // Board 2 answers without a fault, so the only message must be the one about the closed
    // output.
    spec.args = {dir, "--", kProgram, "-b", "2", "list"};
    r = support::runChild(spec);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(toolErrors(r.err), "dazzon: error writing standard output: Bad file descriptor\n");
    spec.output = ChildSpec::Output::kFile;
    spec.outputFile = "/dev/full";
    // Without -b the list also asks board 0, whose refused query puts a message on standard error
    // ahead of the output error.
    spec.args = {dir, "--", kProgram, "list"};
    r = support::runChild(spec);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(found(toolErrors(r.err),
                      "^dazzon: list: board 0: RC_UNKNOWN [^\n]*\n"
                      "dazzon: error writing standard output: No space left on device\n$"))
        << r.err;
}

}  // namespace
