// SPDX-License-Identifier: MIT
// dazzon-check run as a process: files made to trigger each warning, the
// example files, JSON, inputs that cannot be read or can be read only once,
// and the process itself (signals, standard descriptors, output that cannot
// be written); plus the tools' error code table. The bad files are in
// check_bad_files_test.cpp.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "dazzon.h"
#include "files.h"
#include "param_name.h"
#include "retcode_names.h"
#include "temp_dir.h"

namespace {

// Serves as the working directory of the runs through check and runProcess, so a file can be named
// bare and its report starts with that bare name. The expected texts below rely on this, because
// they are compared byte for byte.
const std::string kData = DAZZON_CHECK_DATA;

using json = nlohmann::json;

using support::ChildResult;
using support::ChildSpec;

// Runs the tool to its end in the data directory and hands back its output, error text and exit
// status. Use it where the surroundings don't matter; runProcess is for tests that change them.
ChildResult check(const std::vector<std::string>& args) {
    return support::runProgram(DAZZON_TOOL_PATH, args, kData);
}

// dazzon-check in the data directory, its surroundings changed by `setup`:
// standard input a pipe (empty unless setup writes text into it), NO_COLOR
// unset unless setup sets it.
ChildResult runProcess(const std::vector<std::string>& args,
                       const std::function<void(ChildSpec&)>& setup) {
    ChildSpec c;
    c.program = DAZZON_TOOL_PATH;
    c.args = args;
    c.workDir = kData;
    c.input = ChildSpec::Input::kText;
    // A NO_COLOR inherited from the shell that started the tests would turn off the colour that
    // the terminal case expects, so it is removed here.
    c.unsetEnv = {"NO_COLOR"};
    // Called after the defaults are in place, so that setup can replace any of them, and before
    // the child starts, since changes made later would not reach it.
    setup(c);
    return support::runChild(c);
}

// ---- Warnings ----------------------------------------------------------------

struct WarningCase {
    // A bare name inside kData. It is also the start of each expected line and the source of the
    // test's name.
    const char* file;
    // In the order the tool prints them. Each begins with the colon that follows the file name:
    // "warn_unlit_cell.dat" and ":6:21: warning: ..." join to one line of output.
    std::vector<std::string> expected;  // each line after "FILE"
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of WarningCase.
// Without it a failing case would be shown as the raw bytes of the struct instead of the file's
// name.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.file; }

class Warning : public ::testing::TestWithParam<WarningCase> {};

// Runs each file twice and expects the same text both times: --werror may change the exit status
// from 0 to 1 but not a word of the report. With --quiet the summary is left out, so the warnings
// are the whole output and an extra one fails the comparison.
TEST_P(Warning, IsReportedAndCountsOnlyWithWerror) {
    const WarningCase& c = GetParam();
    std::string expected;
    for (const std::string& line : c.expected) expected += c.file + line + "\n";
    const ChildResult run = check({"--quiet", c.file});
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0);
    const ChildResult strict = check({"--quiet", "--werror", c.file});
    EXPECT_EQ(strict.out, expected);
    EXPECT_EQ(strict.status, 1);
}

// The numbers in the texts follow from keeping one byte. The data value 300 becomes 300 - 256 =
// 44. Durations are stored in tens: 5 gives 0, 2559 gives 255 and still fits, while 3000 gives
// 300, which wraps to 44.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, Warning,
    ::testing::Values(
        // Warnings about the map as a whole stand where it is sent.
        WarningCase{"warn_unlit_cell.dat",
                    {":6:21: warning: 1 logical cell of 3 lights no LED: 1 [unlit-cells]"}},
        WarningCase{
            "warn_unreached_leds.dat",
            {":6:8: warning: 3 LEDs of display plane 0 are reached by no logical cell: row 0 "
             "column 2, row 1 column 1, row 1 column 2 [unreached-leds]"}},
        WarningCase{"warn_unreached_plane.dat",
                    {":3:10: warning: no logical cell reaches any of the 4 LEDs of display plane 1 "
                     "[unreached-leds]"}},
        WarningCase{"warn_unwritten_pattern.dat",
                    {":7:3: warning: sequence 0, step 2 shows pattern 5, which the file never "
                     "writes [unwritten-pattern]"}},
        WarningCase{"warn_zero_duration.dat",
                    {":8:7: warning: sequence 0, step 1 has a duration byte of 0 (from the "
                     "duration 5) [zero-duration]",
                     ":9:1: warning: sequence 1, step 2 has no duration, so its duration byte is 0 "
                     "[zero-duration]"}},
        WarningCase{"warn_value_above_255.dat",
                    {":6:1: warning: pattern 0: the data value 300 is above 255 and is cut to 44 "
                     "[value-above-255]"}},
        WarningCase{"warn_duration_wrapped.dat",
                    {":6:7: warning: sequence 0, step 1: the duration 3000 is above 2559 and wraps "
                     "to the duration byte 44 [duration-wrapped]"}},
        WarningCase{
            "warn_digits_outside.dat",
            {":5:1: warning: 1 seven-segment digit of 2 falls outside the pattern record of "
             "16 cells (digit base 4): digit 1 [digits-outside]"}},
        WarningCase{
            "letter_s_in_data_ok.dat",
            {":5:10: warning: '2S5' is read as the number 2, the keyword 'S' and the number 5 "
             "[misread-number]"}},
        WarningCase{
            "empty.dat",
            {":1:1: warning: the file sets nothing up: no configuration, LED map, sequence or "
             "pattern [sets-nothing]"}},
        WarningCase{
            "comments_only.dat",
            {":1:1: warning: the file sets nothing up: no configuration, LED map, sequence or "
             "pattern [sets-nothing]"}}),
    [](const ::testing::TestParamInfo<WarningCase>& info) {
        // Cuts the name at its first dot and then drops a leading "warn_", which is 5 characters
        // long: "warn_unlit_cell.dat" gives "unlit_cell", while "empty.dat" gives "empty". The
        // results must differ from each other, because GoogleTest refuses two cases of the same
        // name.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return support::testName(name.substr(0, 5) == "warn_" ? name.substr(5) : name);
    });

// ---- How the text is read ---------------------------------------------------

// What the report says of texts that the loader reads otherwise than a
// person does, or whose statements stand in an order that defeats them.
TEST(CheckTool, SaysWhereTheLoaderReadsTheTextOtherwise) {
    // clang-format off
    const struct {
        // Shown by SCOPED_TRACE when a row fails; it has no part in the run.
        const char* name;
        // The whole content of t.dat. In the byte order mark row the literal is split in two
        // because a hex escape takes in every hex digit after it: written in one piece, the "d" of
        // "displays" would become part of the last escape.
        const char* text;
        // The test puts "t.dat" in front of the first line only, so later lines carry it
        // themselves. Two rows show the 32-bit reading: 0x100000008 loses its highest bit and
        // leaves 8, and 0xFFFFFFFF is -1 as a signed number, whose low byte is 255.
        const char* report;  // --quiet, each line after "t.dat"
    } cases[] = {
        {"byte order mark", "\xEF\xBB\xBF" "displays 1\n",
         ":1:1: error: the file begins with a byte order mark ('\\xEF\\xBB\\xBF'), which is not "
         "a number: the file must be saved without it (RC_BAD_NUMBER 45)\n"},
        {"byte that is not ASCII", "rows 8\ncolumns \xA5\n",
         ":2:9: error: '\\xA5' is not a number (RC_BAD_NUMBER 45)\n"},
        {"a fraction", "rows 8\ncolumns 8\nrefresh 2000.5\n",
         ":3:1: error: 'refresh' takes 1 value, 2 given (RC_FILE_VALUE_COUNT 47)\n"
         "t.dat:3:9: note: '2000.5' is read as the two values 2000 and 5: '.' separates numbers\n"},
        {"minus signs and fractions that load",
         "displays 1\nrows 1\ncolumns 3\nrefresh -2000\np 0\n-2 1.5\n",
         ":4:9: warning: '-2000' is read as 2000: '-' separates numbers, so none is negative "
         "[misread-number]\n"
         "t.dat:6:1: warning: '-2' is read as 2: '-' separates numbers, so none is negative "
         "[misread-number]\n"
         "t.dat:6:4: warning: '1.5' is read as the two values 1 and 5: '.' separates numbers "
         "[misread-number]\n"},
        {"a number past 32 bits", "displays 1\nrows 0x100000008\ncolumns 2\n",
         ":2:6: warning: '0x100000008' is read as the number 8 (the loader keeps 32 bits, signed) "
         "[misread-number]\n"},
        {"a number read as negative", "displays 1\nrows 0xFFFFFFFF\ncolumns 1\n",
         ":2:6: error: the number of rows '0xFFFFFFFF' is refused when the configuration is sent: "
         "it takes 1 to 64 (RC_BAD_ROWS 53)\n"
         "t.dat:2:6: note: '0xFFFFFFFF' is read as the number -1 (the loader keeps 32 bits, signed) "
         "and kept as 255\n"
         "t.dat:3:10: note: the configuration is sent at the end of the file\n"},
        {"numbers before the first keyword", "1 2 3\ndisplays 1 rows 1 columns 1\n",
         ":1:1: warning: 3 numbers before the first keyword are ignored [ignored-numbers]\n"},
        {"a map before rgbmode 1",
         "displays 1\nrows 1\ncolumns 3\nm 0 0 0\nm 0 0 1\nm 0 0 2\nrgbmode 1\n",
         ":4:1: warning: the LED map is read from here in single colour but sent in RGB mode: "
         "'rgbmode 1' comes after it [statement-order]\n"
         "t.dat:7:1: note: 'rgbmode 1' must come before the LED map statements\n"
         "t.dat:7:10: warning: 1 logical cell of 2 lights no LED: 1 [unlit-cells]\n"
         "t.dat:7:10: warning: 2 LEDs of display plane 0 are reached by no logical cell: row 0 "
         "column 1, row 0 column 2 [unreached-leds]\n"},
        {"rgbmode 1 after a pattern", "displays 1\nrows 1\ncolumns 3\np 0\n1 2 3\nrgbmode 1\n",
         ":6:1: warning: 'rgbmode 1' comes after pattern 0, which was read in single colour "
         "[statement-order]\n"
         "t.dat:4:1: note: 'rgbmode 1' must come before this pattern\n"},
        {"a cell mapped twice", "displays 1\nrows 1\ncolumns 2\nm 0 0 0\nm 0 0 1\nm0 0 0 0\n",
         ":6:1: warning: 'm' maps logical cell 0 a second time; its entry from line 4 is replaced "
         "[cell-mapped-twice]\n"
         "t.dat:4:1: note: logical cell 0 is first mapped here\n"},
        {"two cells on one LED", "displays 1\nrows 1\ncolumns 2\nm 0 0 0\nm 0 0 0\n",
         ":5:1: warning: 'm' maps logical cell 1 to the LED of plane 0, row 0, column 0, which "
         "logical cell 0 lights already [shared-led]\n"
         "t.dat:4:1: note: logical cell 0 is mapped to it here\n"
         "t.dat:5:8: warning: 1 LED of display plane 0 is reached by no logical cell: row 0 column "
         "1 [unreached-leds]\n"},
    };
    // clang-format on
    const support::TempDir tmp("dazzon-check-read");
    // Every row overwrites the same t.dat, and the tool runs inside the temporary directory, so
    // the report says "t.dat" and not a path that changes from run to run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion and not an expectation: after a failed write, the row would be judged on a
        // missing file or on the text of the row before.
        ASSERT_TRUE(support::writeFile(tmp.file("t.dat"), c.text));
        const ChildResult run =
            support::runProgram(DAZZON_TOOL_PATH, {"--quiet", "t.dat"}, tmp.path());
        EXPECT_EQ(run.out, "t.dat" + std::string(c.report));
    }
}

// ---- Summary, JSON, example files ------------------------------------------

TEST(CheckTool, SummarizesWhatTheBoardReceived) {
    const ChildResult run = check({"panel_8x8.dat"});
    // The whole summary is compared, so its figures must agree with each other: 2 patterns of 64
    // bytes make 128, and 3072 + 128 + 5 = 3205 bytes in all.
    EXPECT_EQ(run.out,
              "panel_8x8.dat: ok, 0 warnings\n"
              "  planes: 1\n"
              "  geometry: 8 rows x 8 columns\n"
              "  colour mode: single colour\n"
              "  cells defined: 64\n"
              "  patterns written: 2 of 255 that fit, 64 bytes each (0, 1)\n"
              "  sequences written: 1\n"
              "  sequence 0: 2 steps, 1000 ms\n"
              "  board memory used: 3205 bytes (LED map 3072, patterns 128, sequences 5)\n");
    EXPECT_EQ(run.status, 0);
}

// Each file is loaded in a process of its own: a failing file between two
// good ones changes neither of them.
TEST(CheckTool, JsonObjectPerFileWithEveryDiagnostic) {
    const ChildResult run =
        check({"--json", "panel_8x8.dat", "row_range.dat", "warn_unlit_cell.dat"});
    // One file in error sets the status of the whole run, although the file before it is fine and
    // the one after it has a warning at most.
    EXPECT_EQ(run.status, 1);
    const json all = json::parse(run.out);
    // Must stop the test on a wrong count, because indexing a const json array past its end is
    // undefined. The objects stand in the order of the arguments.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["file"], "panel_8x8.dat");
    EXPECT_EQ(all[0]["status"], "ok");
    EXPECT_EQ(all[0]["diagnostics"].size(), 0u);
    EXPECT_EQ(all[0]["summary"]["cells_defined"], 64);
    EXPECT_EQ(all[0]["summary"]["patterns_written"], json::parse("[0, 1]"));
    EXPECT_EQ(all[1]["status"], "error");
    // The key is there for a failed file too, with null in place of the figures.
    EXPECT_TRUE(all[1]["summary"].is_null());
    // Compares the object as a whole: the order of the keys and the white space don't matter, but
    // a missing key, an additional one or a null that became text does. A new field in the
    // diagnostics therefore has to be added here as well.
    EXPECT_EQ(all[1]["diagnostics"][0],
              json::parse(R"J({"file": "row_range.dat", "line": 7, "column": 1, "severity": "error",
                  "code": 65, "name": "RC_ROW_RANGE", "kind": null,
                  "message": "'m' maps logical cell 2 to row 4, but the displays have 4 rows (0 to 3)",
                  "hint": null, "notes": [
                    {"file": "row_range.dat", "line": 2, "column": 1, "message": "the rows are set here"},
                    {"file": "row_range.dat", "line": 8, "column": 8,
                     "message": "the configuration is sent at the end of the file"}]})J"));
    EXPECT_EQ(all[2]["status"], "warnings");
    EXPECT_EQ(all[2]["diagnostics"][0]["kind"], "unlit-cells");
    // The counterpart of the error above: a warning has a kind and a null code, an error a code
    // and a null kind.
    EXPECT_EQ(all[2]["diagnostics"][0]["code"], nullptr);
}

// File names are bytes; JSON is UTF-8, so a byte that is not becomes U+FFFD.
TEST(CheckTool, JsonStaysUtf8WhateverTheFileName) {
    const support::TempDir dir("dazzon-check-json");
    // The bytes 0xFF and 0xFE cannot occur in UTF-8 at all, so neither can be taken for part of a
    // longer character. The path is absolute, so it holds although check runs in the data
    // directory.
    const std::string name = dir.file("bad\xff\xfe name.dat");
    ASSERT_TRUE(support::writeFile(name, "rows 8\ncolumns 8\nfoo\n"));
    const ChildResult run = check({"--json", name});
    const json all = json::parse(run.out);  // throws on bytes that are not UTF-8
    // Each bad byte is replaced by itself: two bytes give two U+FFFD, each written in UTF-8 as EF
    // BF BD.
    EXPECT_EQ(all[0]["file"], dir.file("bad\xef\xbf\xbd\xef\xbf\xbd name.dat"));
    // The replacement touches just the printed name. The file was opened by its real bytes, or the
    // code would be RC_FILE_OPEN and not the one for the word "foo".
    EXPECT_EQ(all[0]["diagnostics"][0]["name"], "RC_UNKNOWN_KEYWORD");
}

// Collects the examples from the directory, so a new .dat file there is tested without a change
// here. readdir gives them in no fixed order, which does no harm because the expected output is
// empty for all of them.
TEST(CheckTool, ExampleFilesPassWithoutWarning) {
    const std::string dir = std::string(DAZZON_SOURCE_DIR) + "/examples";
    std::vector<std::string> args = {"--werror", "--quiet"};
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The length is tested first, so that the subtraction cannot wrap below zero for a short
        // name such as "." or "..".
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dat")
            args.push_back(dir + "/" + name);
    }
    closedir(d);
    // The two options are already in the list, so more than 2 means that at least one example was
    // found.
    ASSERT_GT(args.size(), 2u);
    const ChildResult run = check(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);
}

TEST(CheckTool, CommandLine) {
    // clang-format off
    struct Case {
        std::vector<std::string> args;
        int status;
        // Just the beginning of standard output is compared, by cutting the output to this length,
        // so the help text can change without touching the table. Standard error is compared in
        // full.
        const char* outStart;
        const char* err;
    } cases[] = {
        {{}, 2, "", "dazzon-check: no pattern file given\n"
                    "Try 'dazzon-check --help' for more information.\n"},
        {{"--colour", "a.dat"}, 2, "", "dazzon-check: unknown option '--colour'\n"
                                      "Try 'dazzon-check --help' for more information.\n"},
        {{"-x", "a.dat"}, 2, "", "dazzon-check: unknown option '-x'\n"
                                "Try 'dazzon-check --help' for more information.\n"},
        {{"--color=sometimes", "a.dat"}, 2, "", "dazzon-check: option '--color' takes auto, always or never\n"
                                               "Try 'dazzon-check --help' for more information.\n"},
        // -c was --color once, and --caption in the preview: no tool's now.
        {{"-c", "never", "a.dat"}, 2, "", "dazzon-check: unknown option '-c' (colour is --color)\n"
                                          "Try 'dazzon-check --help' for more information.\n"},
        {{"--max-input=64X", "a.dat"}, 2, "", "dazzon-check: option '--max-input' takes a size in bytes "
                                              "from 1 to 1024G (K, M, G: times 1024, 1024^2, 1024^3)\n"
                                              "Try 'dazzon-check --help' for more information.\n"},
        {{"--max-input", "a.dat"}, 2, "", "dazzon-check: option '--max-input' takes a size in bytes "
                                          "from 1 to 1024G (K, M, G: times 1024, 1024^2, 1024^3)\n"
                                          "Try 'dazzon-check --help' for more information.\n"},
        {{"--help"}, 0, "Usage: dazzon-check ", ""},
        {{"-h"}, 0, "Usage: dazzon-check ", ""},
        {{"--version"}, 0, "dazzon-check (libdazzon) ", ""},
        {{"-V"}, 0, "dazzon-check (libdazzon) ", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A usage error ends with 2, which sets it apart from 1, the status for a file in error.
        // The files named "a.dat" need not exist, since the expected error text speaks of the
        // options alone.
        const ChildResult run = check(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart);
        EXPECT_EQ(run.err, c.err);
    }
    // Every option, short and long, is in the help.
    const std::string help = check({"--help"}).out;
    for (const char* option : {"-j, --json", "-w, --werror", "-q, --quiet", "--color[=WHEN]",
                               "--max-input=SIZE", "-h, --help", "-V, --version", "U+FFFD"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Options may follow the files, and "--" ends them.
    EXPECT_EQ(check({"panel_8x8.dat", "-q"}).out, "");
    // The first "-q" is an option and the second, behind "--", a file name. No such file exists,
    // so the open error carries "-q" as its label.
    EXPECT_EQ(check({"-q", "--", "-q"}).out,
              "-q: error: No such file or directory (RC_FILE_OPEN 43)\n");
}

// A file of many faults of one kind: the first 100 are shown, then one note
// counts the rest, so that the report does not grow with the file.
TEST(CheckTool, WarningsOfOneKindAreCappedWithACount) {
    const support::TempDir tmp("dazzon-check-many");
    const std::string path = tmp.file("many.dat");
    // One pattern of 8 x 8 = 64 cells cannot reach the limit of 100, so two are written: 64 + 64 =
    // 128 values above 255, of which 100 are shown and 28 counted.
    std::string text = "displays 1\nrows 8\ncolumns 8\np 0\n";
    for (int i = 0; i < 64; ++i) text += "300 ";
    text += "\np 1\n";
    for (int i = 0; i < 64; ++i) text += "300 ";
    text += "\n";
    ASSERT_TRUE(support::writeFile(path, text));
    const ChildResult run = check({"--quiet", path});
    std::size_t warnings = 0;
    // Moving on by one character after each match keeps find from returning the same place again.
    // The closing note is not counted, as it contains ": note: " and not ": warning: ".
    for (std::size_t at = 0; (at = run.out.find(": warning: ", at)) != std::string::npos; ++at)
        ++warnings;
    EXPECT_EQ(warnings, 100u);
    EXPECT_NE(run.out.find(
                  ":7:257: note: 28 more warnings of this kind are not shown [value-above-255]\n"),
              std::string::npos)
        << run.out.substr(run.out.size() - 300);
}

// The diagnostic the README shows is the tool's own.
TEST(CheckTool, ReadmeShowsARealDiagnostic) {
    FILE* f = std::fopen(DAZZON_SOURCE_DIR "/README.md", "r");
    ASSERT_NE(f, nullptr);
    std::string shown;
    char line[1024];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The 21 characters are four spaces of indentation and the 17 of "tests/data/check/".
        // Adding line + 4 drops the indentation, so shown becomes the tool's plain output. A
        // diagnostic in the README must stay on one line, since a continuation would not begin
        // with the path and would be left out.
        if (std::strncmp(line, "    tests/data/check/", 21) == 0) shown += line + 4;
    }
    std::fclose(f);
    // Makes sure that the README lines were found, with a note among them, before they are
    // compared.
    ASSERT_NE(shown.find(": note: "), std::string::npos);
    // Run from the source directory with a relative path, so that each line of the report begins
    // with the same path as in the README.
    const ChildResult run = support::runProgram(
        DAZZON_TOOL_PATH, {"tests/data/check/refresh_refused.dat"}, DAZZON_SOURCE_DIR);
    EXPECT_EQ(run.out, shown);
}

// ---- Inputs ------------------------------------------------------------------

TEST(CheckTool, FilesThatCannotBeReadSayWhy) {
    const support::TempDir tmp("dazzon-check-in");
    const std::string dir = tmp.path();
    const std::string locked = tmp.file("locked.dat");
    ASSERT_TRUE(support::writeFile(locked, ""));
    // Takes away every permission, so that opening the file fails for an ordinary user. The
    // superuser is not held by permissions and reads an empty file, hence the two expectations
    // below.
    chmod(locked.c_str(), 0);
    // The reports come in the order of the arguments. The good file at the end prints nothing
    // because of -q, and it must not set the status back to 0.
    const ChildResult run = check({"no_such_file.dat", dir, locked, "panel_8x8.dat", "-q"});
    std::string expected =
        "no_such_file.dat: error: No such file or directory (RC_FILE_OPEN 43)\n" + dir +
        ": error: is a directory (RC_FILE_OPEN 43)\n";
    // The superuser reads it all the same.
    if (geteuid() != 0)
        expected += locked + ": error: Permission denied (RC_FILE_OPEN 43)\n";
    else
        expected += locked +
                    ":1:1: warning: the file sets nothing up: no configuration, LED map, "
                    "sequence or pattern [sets-nothing]\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 1);
    const json missing = json::parse(check({"--json", "no_such_file.dat"}).out)[0];
    EXPECT_EQ(missing["diagnostics"][0]["code"], RC_FILE_OPEN);
    EXPECT_EQ(missing["diagnostics"][0]["name"], "RC_FILE_OPEN");
}

// Standard input ("-") and a FIFO are read once and give the file's report.
TEST(CheckTool, StandardInputAndFifoReportAsTheFile) {
    // Covers two files in error and one that loads, so the summary, the places and the notes are
    // each compared for input that can be read just once.
    for (const char* name : {"refresh_refused.dat", "panel_8x8.dat", "letter_s_in_data.dat"}) {
        const std::string path = kData + "/" + name;
        const std::string text = support::readFile(path);
        ASSERT_FALSE(text.empty());
        const ChildResult asFile = check({name});
        // Puts the file's name wherever the label stands, so that the two reports can be compared
        // as a whole. The search starts again from the beginning each time, so it ends only if the
        // name does not contain the label; neither "<stdin>" nor the FIFO's path occurs in these
        // names.
        auto relabel = [&](std::string out, const std::string& label) {
            for (std::size_t at; (at = out.find(label)) != std::string::npos;)
                out.replace(at, label.size(), name);
            return out;
        };
        const ChildResult fromStdin = runProcess({"-"}, [&](ChildSpec& c) { c.inputText = text; });
        EXPECT_EQ(relabel(fromStdin.out, "<stdin>"), asFile.out) << name;
        EXPECT_EQ(fromStdin.status, asFile.status);

        const support::TempDir dir("dazzon-check-fifo");
        const std::string fifo = dir.file("in.dat");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing blocks until someone opens it for reading, so the writer has
        // to be a process of its own while this one starts the tool.
        const pid_t writer = fork();
        if (writer == 0) {
            const int fd = open(fifo.c_str(), O_WRONLY);
            const bool ok = fd >= 0 &&
                            ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            // Leaves with _exit, so that the copy of the test process runs no exit handlers and
            // does not flush output buffers it inherited.
            _exit(ok ? 0 : 1);
        }
        const ChildResult fromFifo = check({fifo});
        int status = 0;
        // Reaps the writer, so that no zombie is left for the next round.
        waitpid(writer, &status, 0);
        EXPECT_EQ(relabel(fromFifo.out, fifo), asFile.out) << name;
        EXPECT_EQ(fromFifo.status, asFile.status);
    }
}

// What is not a regular file is read up to a bound (--max-input, 64M by
// default), and nothing of it is copied anywhere: the temporary directory
// stays empty.
TEST(CheckTool, InputsThatAreNoFileAreBounded) {
    const support::TempDir tmp("dazzon-check-bound");
    const std::string text = support::readFile(kData + "/panel_8x8.dat");
    // The first two cases send the same text on both sides of its size: 64 bytes are too few and
    // 1K is enough. The third input has no end, so reading stops at the bound alone, and its
    // message gives 64K as 64 x 1024 = 65536.
    struct Case {
        std::vector<std::string> args;
        bool fromText;  // standard input is the panel file's text, else empty
        int status;
        std::string out;
    } cases[] = {
        {{"--max-input=64", "-"}, true, 1, "<stdin>: error: input larger than 64 bytes\n"},
        {{"--max-input=1K", "-q", "-"}, true, 0, ""},
        {{"--max-input=64K", "/dev/zero"},
         false,
         1,
         "/dev/zero: error: input larger than 65536 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ChildResult run = runProcess(c.args, [&](ChildSpec& spec) {
            spec.inputText = c.fromText ? text : "";
            // A temporary file that the tool made by way of TMPDIR and left there would show up in
            // the count below.
            spec.setEnv = {"TMPDIR=" + tmp.path()};
        });
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
    }
    DIR* d = opendir(tmp.path().c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (readdir(d) != nullptr) ++entries;
    closedir(d);
    EXPECT_EQ(entries, 2);  // . and ..
}

// ---- The tool as a process ---------------------------------------------------

TEST(CheckTool, WaitsForItsWorkersWithSigchldIgnored) {
    const ChildResult run = runProcess({"panel_8x8.dat", "row_range.dat"}, [](ChildSpec& c) {
        // An ignored SIGCHLD stays ignored across exec. The kernel then discards ended children by
        // itself, and waiting for them yields no exit status, so the tool has to deal with that to
        // report both files and end with 1.
        c.inChild = [] { signal(SIGCHLD, SIG_IGN); };
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("panel_8x8.dat: ok, 0 warnings\n"), 0u);
    EXPECT_NE(run.out.find("row_range.dat:7:1: error:"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// With descriptors 0 and 2 closed the pattern file must not become one of
// them; a closed standard output is a write error.
TEST(CheckTool, ClosedStandardDescriptors) {
    // A newly opened file gets the lowest free descriptor. With 0 and 2 closed, that would be one
    // of the standard ones, and text meant for standard error could end up in whatever was opened
    // there.
    const ChildResult noInOrErr = runProcess({"row_range.dat"}, [](ChildSpec& c) {
        c.closed = {0, 2};
    });
    EXPECT_EQ(noInOrErr.status, 1);
    EXPECT_EQ(noInOrErr.out.find("row_range.dat:7:1: error: 'm' maps logical cell 2"), 0u);
    const ChildResult noOut = runProcess({"panel_8x8.dat"}, [](ChildSpec& c) { c.closed = {1}; });
    // The file itself is good, so the 2 comes from the failed output alone.
    EXPECT_EQ(noOut.status, 2);
    EXPECT_EQ(noOut.err, "dazzon-check: error writing standard output: Bad file descriptor\n");
}

TEST(CheckTool, FullOutputIsAnError) {
    const ChildResult run = runProcess({"panel_8x8.dat"}, [](ChildSpec& c) {
        c.output = ChildSpec::Output::kFile;
        // This device can be opened but refuses every write for lack of space. Buffered output may
        // meet that error only when it is flushed, so the tool must look at the result of the
        // flush too.
        c.outputFile = "/dev/full";
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dazzon-check: error writing standard output: No space left on device\n");
}

// As in "dazzon-check *.dat | head -1": the first line is read, then the
// pipe is closed; the tool ends quietly with the status of a write error.
TEST(CheckTool, ClosedPipeEndsItQuietly) {
    // More reports than a pipe holds (some 330 bytes each against 64 KiB), so
    // that the tool is still writing when the reader goes, however the two
    // are scheduled.
    std::vector<std::string> files(400, "panel_8x8.dat");
    // A file in error at the end of the list: the status must still be the 2 of the write error
    // and not the 1 of a bad file.
    files.push_back("row_range.dat");
    const ChildResult run =
        runProcess(files, [](ChildSpec& c) { c.output = ChildSpec::Output::kFirstLine; });
    EXPECT_EQ(run.out, "panel_8x8.dat: ok, 0 warnings\n");
    EXPECT_EQ(run.status, 2);
    // Unlike the closed descriptor and the full device above, a reader that has gone away brings
    // no message.
    EXPECT_EQ(run.err, "");
}

// The worker that loads a file dies with the tool.
TEST(CheckTool, WorkerDiesWithTheTool) {
    const support::TempDir dir("dazzon-check-kill");
    const std::string fifo = dir.file("in.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Uses startChild and not runProcess, which returns only after the tool has ended, because the
    // test needs the process id while the tool is running.
    ChildSpec spec;
    spec.program = DAZZON_TOOL_PATH;
    spec.args = {fifo};
    spec.output = ChildSpec::Output::kFile;
    spec.outputFile = "/dev/null";
    support::RunningChild child = support::startChild(spec);
    const pid_t tool = child.pid;
    ASSERT_GT(tool, 0);
    // The writer keeps the FIFO open and silent: the worker waits on it.
    const int keep = open(fifo.c_str(), O_WRONLY);
    // The open above blocks until the other end is opened for reading, so from here on the input
    // is in use.
    ASSERT_GE(keep, 0);
    pid_t worker = 0;
    const std::string children =
        "/proc/" + std::to_string(tool) + "/task/" + std::to_string(tool) + "/children";
    // The kernel lists a thread's children in this file, and the main thread has the same id as
    // its process. The first number is taken as the worker. 500 tries with 10 ms between them
    // allow about 5 seconds.
    for (int i = 0; i < 500 && worker == 0; ++i) {
        FILE* f = std::fopen(children.c_str(), "r");
        if (f != nullptr) {
            long pid = 0;
            if (std::fscanf(f, "%ld", &pid) == 1) worker = pid_t(pid);
            std::fclose(f);
        }
        if (worker == 0) usleep(10000);
    }
    // Without a worker's id the rest would look at process 0, which has no entry in /proc, and
    // would pass for the wrong reason.
    ASSERT_NE(worker, 0);
    // SIGKILL cannot be caught, so the tool gets no chance to stop its worker. The worker has to
    // end without its help.
    kill(tool, SIGKILL);
    support::finishChild(child);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // Gone, or a zombie waiting for whoever reaps orphans.
        std::string state;
        FILE* f = std::fopen(("/proc/" + std::to_string(worker) + "/stat").c_str(), "r");
        if (f == nullptr) {
            gone = true;
        } else {
            char buf[512] = {};
            const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            // The stat line reads like "123 (name) Z ...". The name may contain spaces and
            // brackets itself, so the last closing bracket is searched for; the state letter
            // stands two characters after it. Z is a zombie, X a dead process.
            const char* close = std::strrchr(buf, ')');
            gone = n > 0 && close != nullptr && (close[2] == 'Z' || close[2] == 'X');
        }
        if (!gone) usleep(10000);
    }
    // Closed after the wait and not before: closing it earlier would give the worker the end of
    // its input, and it could then end for that reason and not because the tool died.
    close(keep);
    EXPECT_TRUE(gone);
}

TEST(CheckTool, ColourOnlyWhenAskedOrOnATerminal) {
    // Goes through runProcess for its removed NO_COLOR, so the missing colour is due to the output
    // not being a terminal.
    const ChildResult plain = runProcess({"row_range.dat"}, [](ChildSpec&) {});
    EXPECT_EQ(plain.out.find('\033'), std::string::npos);
    const ChildResult always = check({"--color=always", "row_range.dat"});
    EXPECT_EQ(
        always.out.find(
            "\033[1mrow_range.dat:7:1:\033[0m \033[1;31merror:\033[0m 'm' maps logical cell 2"),
        0u);
    // With the output captured, "never" must equal the default, and on the next line a bare
    // "--color" must equal "always", both to the byte.
    EXPECT_EQ(check({"--color=never", "row_range.dat"}).out, plain.out);
    EXPECT_EQ(check({"--color", "row_range.dat"}).out, always.out);
    // On a terminal: colour, unless NO_COLOR says otherwise.
    const ChildResult tty = runProcess(
        {"row_range.dat"}, [](ChildSpec& c) { c.output = ChildSpec::Output::kTerminal; });
    EXPECT_NE(tty.out.find("\033[1;31merror:"), std::string::npos);
    const ChildResult noColor = runProcess({"row_range.dat"}, [](ChildSpec& c) {
        c.output = ChildSpec::Output::kTerminal;
        c.setEnv = {"NO_COLOR=1"};
    });
    EXPECT_EQ(noColor.out.find('\033'), std::string::npos);
}

// ---- The tools' form of the library's code words --------------------------

TEST(RetCodeNames, LibraryCodesInTheLibrarysWords) {
    EXPECT_EQ(dztool::retCodeName(RC_CELL_RANGE), "RC_CELL_RANGE");
    EXPECT_EQ(dztool::retCodeSentence(RC_ROW_RANGE),
              "an LED's row is not below the number of rows");
    EXPECT_EQ(dztool::retCodeSentence(RC_OK), Dazzon::ErrorText(RC_OK));
}

// Codes outside the library's own are taken as the board's status byte, shown as eight bits
// without a sign: -125 is 256 - 125 = 131, or 0x83, and 5 is padded to 0x05.
TEST(RetCodeNames, BoardStatusBytes) {
    EXPECT_FALSE(dztool::isLibraryCode(-1));
    EXPECT_EQ(dztool::retCodeName(-128), "BOARD_STATUS");
    EXPECT_EQ(dztool::retCodeSentence(-125),
              "the board refused a command with its status byte 0x83");
    EXPECT_EQ(dztool::retCodeSentence(5), "the board refused a command with its status byte 0x05");
}

}  // namespace
