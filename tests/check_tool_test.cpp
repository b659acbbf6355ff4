// SPDX-License-Identifier: MIT
// dazzon-check run as a process on bad files, files made to trigger each
// warning, and the example files; plus the tools' statement scanner and
// error code table.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "dazzon.h"
#include "retcode_names.h"
#include "statement_scanner.h"
#include "tool_runner.h"

namespace {

const std::string kData = DAZZON_CHECK_DATA;

ToolRun check(const std::vector<std::string>& args) {
    return runTool(DAZZON_TOOL_PATH, args, kData);
}

// ---- The load's first failure ----------------------------------------------

struct FailureCase {
    const char* file;
    const char* expected;  // the whole output after "FILE"
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }

class LoadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailure, NamesLineCodeAndSentence) {
    const FailureCase& c = GetParam();
    const ToolRun run = check({c.file});
    EXPECT_EQ(run.out, std::string(c.file) + c.expected + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, LoadFailure,
    ::testing::Values(
        FailureCase{"unknown_keyword.dat",
                    ":3: error: RC_UNKNOWN_KEYWORD (44): a word of the pattern file is no keyword"},
        // The keyword stands alone on line 3; the loader names the line where
        // its numbers begin.
        FailureCase{"bad_number.dat",
                    ":4: error: RC_BAD_NUMBER (45): a token of the pattern file is not a valid number"},
        FailureCase{"value_range.dat",
                    ":3: error: RC_FILE_VALUE_RANGE (46): a value of the pattern file is out of range"},
        FailureCase{"default_map_too_big.dat",
                    ":2: error: RC_FILE_VALUE_RANGE (46): a value of the pattern file is out of range"},
        FailureCase{"value_count.dat",
                    ":2: error: RC_FILE_VALUE_COUNT (47): a keyword of the pattern file has the "
                    "wrong number of values"},
        FailureCase{"pattern_length.dat",
                    ":4: error: RC_PATTERN_LENGTH (48): a pattern has no data values or more than "
                    "one pattern record holds"},
        FailureCase{"sequence_number.dat",
                    ":6: error: RC_OUT_OF_RANGE (3): an argument is outside its range"},
        FailureCase{"start_flag.dat",
                    ":4: error: RC_OUT_OF_RANGE (3): an argument is outside its range"},
        FailureCase{"rgb_keyword.dat",
                    ":5: error: RC_NOT_RGB_MODE (51): an LED map entry that only RGB mode allows, "
                    "in single-colour mode"},
        FailureCase{"pattern_number.dat",
                    ":4: error: RC_PATTERN_NUMBER (49): a pattern number is not below the number "
                    "of patterns that fit"},
        FailureCase{"sequence_pattern_number.dat",
                    ":4: error: RC_PATTERN_NUMBER (49): a pattern number is not below the number "
                    "of patterns that fit"},
        // Refused by the display configuration: the line of the statement
        // that sent it (the pattern on line 4, or the last one at the end).
        FailureCase{"bad_rows.dat",
                    ":4: error: RC_BAD_ROWS (53): the number of rows is not from 1 to 64"},
        FailureCase{"bad_refresh.dat",
                    ":4: error: RC_BAD_REFRESH (56): the refresh rate is not from 1000 to 5000"},
        FailureCase{"bad_planes.dat",
                    ":1: error: RC_BAD_PLANES (52): the number of display planes is not from 1 to 3"},
        FailureCase{"too_many_cells.dat",
                    ":3: error: RC_TOO_MANY_CELLS (55): rows times columns is above 1536"},
        // LED map faults: the cell at fault and the line of its statement.
        FailureCase{"row_range.dat",
                    ":7: error: RC_ROW_RANGE (65): an LED's row is not below the number of rows, "
                    "logical cell 2"},
        FailureCase{"column_range.dat",
                    ":5: error: RC_COLUMN_RANGE (66): an LED's column is not below the number of "
                    "columns, logical cell 7"},
        FailureCase{"plane_range.dat",
                    ":5: error: RC_PLANE_RANGE (64): an LED's display plane is not below the "
                    "number of planes, logical cell 1"},
        FailureCase{"cell_range.dat",
                    ":5: error: RC_CELL_RANGE (63): a logical cell is not below rows times "
                    "columns, or not below 512 in RGB mode, logical cell 5"},
        // RGB entries read back with single-colour spacing after rgbmode 0.
        FailureCase{"cell_redefined.dat",
                    ":5: error: RC_CELL_REDEFINED (62): a logical cell is mapped twice, logical "
                    "cell 0"},
        FailureCase{"map_not_rgb.dat",
                    ":5: error: RC_NOT_RGB_MODE (51): an LED map entry that only RGB mode allows, "
                    "in single-colour mode, logical cell 0"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name;
    });

TEST(CheckTool, FileThatCannotBeOpenedHasNoLine) {
    const ToolRun run = check({"no_such_file.dat"});
    EXPECT_EQ(run.out,
              "no_such_file.dat: error: RC_FILE_OPEN (43): the pattern file cannot be opened\n");
    EXPECT_EQ(run.status, 1);
}

// ---- Warnings ----------------------------------------------------------------

struct WarningCase {
    const char* file;
    std::vector<std::string> expected;  // each line after "FILE"
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.file; }

class Warning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warning, IsReportedAndCountsOnlyWithWerror) {
    const WarningCase& c = GetParam();
    std::string expected;
    for (const std::string& line : c.expected) expected += c.file + line + "\n";
    const ToolRun run = check({"--quiet", c.file});
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0);
    const ToolRun strict = check({"--quiet", "--werror", c.file});
    EXPECT_EQ(strict.out, expected);
    EXPECT_EQ(strict.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, Warning,
    ::testing::Values(
        WarningCase{"warn_unlit_cell.dat",
                    {": warning: 1 logical cell of 3 lights no LED: 1"}},
        WarningCase{"warn_unreached_leds.dat",
                    {": warning: 3 LEDs of display plane 0 are reached by no logical cell: row 0 "
                     "column 2, row 1 column 1, row 1 column 2"}},
        WarningCase{"warn_unreached_plane.dat",
                    {": warning: no logical cell reaches any of the 4 LEDs of display plane 1"}},
        WarningCase{"warn_unwritten_pattern.dat",
                    {":7: warning: sequence 0, step 2 shows pattern 5, which the file never "
                     "writes"}},
        WarningCase{"warn_zero_duration.dat",
                    {":8: warning: sequence 0, step 1 has a duration byte of 0 (from the "
                     "duration 5)",
                     ":9: warning: sequence 1, step 2 has no duration, so its duration byte is 0"}},
        WarningCase{"warn_value_above_255.dat",
                    {":6: warning: pattern 0: the data value 300 is above 255 and is cut to 44"}},
        WarningCase{"warn_duration_wrapped.dat",
                    {":6: warning: sequence 0, step 1: the duration 3000 is above 2559 and wraps "
                     "to the duration byte 44"}},
        WarningCase{"warn_digits_outside.dat",
                    {":5: warning: 1 seven-segment digit of 2 falls outside the pattern record of "
                     "16 cells (digit base 4): digit 1"}}),
    [](const ::testing::TestParamInfo<WarningCase>& info) {
        std::string name = info.param.file;
        return name.substr(5, name.find('.') - 5);
    });

// ---- Summary, JSON, example files ------------------------------------------

TEST(CheckTool, SummarizesWhatTheBoardReceived) {
    const ToolRun run = check({"panel_8x8.dat"});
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
TEST(CheckTool, JsonArrayForManyFiles) {
    const ToolRun run = check({"--json", "panel_8x8.dat", "row_range.dat", "warn_unlit_cell.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.out,
        "[{\"file\": \"panel_8x8.dat\", \"status\": \"ok\", \"warnings\": [], \"summary\": "
        "{\"configured\": true, \"planes\": 1, \"rows\": 8, \"columns\": 8, \"colour_mode\": "
        "\"single\", \"cells_defined\": 64, \"pattern_size\": 64, \"patterns_that_fit\": 255, "
        "\"patterns_written\": [0, 1], \"sequences\": [{\"number\": 0, \"steps\": 2, "
        "\"run_time_ms\": 1000}], \"memory_bytes\": {\"led_map\": 3072, \"patterns\": 128, "
        "\"sequences\": 5, \"total\": 3205}}},\n"
        " {\"file\": \"row_range.dat\", \"status\": \"error\", \"error\": {\"line\": 7, \"code\": "
        "65, \"name\": \"RC_ROW_RANGE\", \"message\": \"an LED's row is not below the number of "
        "rows\", \"cell\": 2}},\n"
        " {\"file\": \"warn_unlit_cell.dat\", \"status\": \"warnings\", \"warnings\": [{\"line\": "
        "null, \"kind\": \"unlit-cells\", \"message\": \"1 logical cell of 3 lights no LED: 1\"}], "
        "\"summary\": {\"configured\": true, \"planes\": 1, \"rows\": 1, \"columns\": 6, "
        "\"colour_mode\": \"rgb\", \"cells_defined\": 3, \"pattern_size\": 9, "
        "\"patterns_that_fit\": 255, \"patterns_written\": [], \"sequences\": [], "
        "\"memory_bytes\": {\"led_map\": 3072, \"patterns\": 0, \"sequences\": 0, \"total\": "
        "3072}}}]\n");
}

TEST(CheckTool, ExampleFilesPassWithoutWarning) {
    const std::string dir = std::string(DAZZON_SOURCE_DIR) + "/examples";
    std::vector<std::string> args = {"--werror", "--quiet"};
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dat") args.push_back(dir + "/" + name);
    }
    closedir(d);
    ASSERT_GT(args.size(), 2u);
    const ToolRun run = check(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);
}

TEST(CheckTool, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;
        const char* err;
    } cases[] = {
        {{}, 2, "", "dazzon-check: no pattern file given\n"
                    "Try 'dazzon-check --help' for more information.\n"},
        {{"--colour", "a.dat"}, 2, "", "dazzon-check: unknown option '--colour'\n"
                                      "Try 'dazzon-check --help' for more information.\n"},
        {{"--help"}, 0, "Usage: dazzon-check ", ""},
        {{"--version"}, 0, "dazzon-check (libdazzon) ", ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = check(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart);
        EXPECT_EQ(run.err, c.err);
    }
}

// ---- The statement scanner agrees with the file's lexical rules -------------

using dztool::TokenEnd;

struct ScanCase {
    const char* text;
    const char* keyword;  // the first statement
    int line, locationLine;
    TokenEnd keywordEnd;
    std::vector<int32_t> values;
    std::vector<int> valueLines;
    int headerCount;
};

TEST(StatementScanner, FollowsTheTokenRules) {
    const ScanCase cases[] = {
        {"rows 16\n", "rows", 1, 1, TokenEnd::kBlank, {16}, {1}, 0},
        {"p5 0 1\n10 20 30\n", "p", 1, 1, TokenEnd::kDigitFollows, {5, 0, 1, 10, 20, 30},
         {1, 1, 1, 2, 2, 2}, 3},
        {"M# note\n7\n", "m", 1, 2, TokenEnd::kLineEnd, {7}, {2}, 0},
        {"s 0X1F, 7\n", "s", 1, 1, TokenEnd::kBlank, {31, 7}, {1, 1}, 0},
        {"s 0x1fq -7 1.5\n", "s", 1, 1, TokenEnd::kBlank, {31, 7, 1, 5}, {1, 1, 1, 1}, 0},
        {"x\n\n\n5\n", "x", 1, 4, TokenEnd::kLineEnd, {5}, {4}, 0},
        {"r\r\n3\r4\n", "r", 1, 2, TokenEnd::kLineEnd, {3, 4}, {2, 3}, 0},
        {"b\n\r6", "b", 1, 3, TokenEnd::kLineEnd, {6}, {3}, 0},
        {"16rows\n", "rows", 1, 2, TokenEnd::kLineEnd, {}, {}, 0},
        {"\n# a\n\nROWS=8;cols\n", "rows", 4, 4, TokenEnd::kBlank, {8}, {4}, 0},
        {"p 3 10 20 30\n", "p", 1, 1, TokenEnd::kBlank, {3, 10, 20, 30}, {1, 1, 1, 1}, 4},
        {"p 3 0 1 20 30 s 0 1 5", "p", 1, 1, TokenEnd::kBlank, {3, 0, 1, 20, 30}, {1, 1, 1, 1, 1}, 0},
        {"p\n2 # header\n9", "p", 1, 2, TokenEnd::kLineEnd, {2, 9}, {2, 3}, 1},
        {"s 0xFFFFFFFF", "s", 1, 1, TokenEnd::kBlank, {-1}, {1}, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.text);
        const dztool::ScannedFile f = dztool::scanPatternText(c.text);
        ASSERT_FALSE(f.statements.empty());
        const dztool::Statement& st = f.statements[0];
        EXPECT_EQ(st.word, c.keyword);
        EXPECT_EQ(st.line, c.line);
        EXPECT_EQ(st.locationLine, c.locationLine);
        EXPECT_EQ(st.keywordEnd, c.keywordEnd);
        EXPECT_EQ(st.headerCount, c.headerCount);
        std::vector<int32_t> values;
        std::vector<int> lines;
        for (const dztool::NumberToken& n : st.numbers) {
            values.push_back(n.value);
            lines.push_back(n.line);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(lines, c.valueLines);
    }
}

TEST(StatementScanner, KeywordsAndTokensThatAreNoNumber) {
    const dztool::ScannedFile f = dztool::scanPatternText("rowsx 1 rows +7\nsequences");
    ASSERT_EQ(f.statements.size(), 3u);
    EXPECT_EQ(f.statements[0].keyword, dztool::kwNone);
    EXPECT_EQ(f.statements[1].keyword, dztool::kwRows);
    ASSERT_EQ(f.statements[1].numbers.size(), 2u);
    EXPECT_FALSE(f.statements[1].numbers[0].valid);  // "+"
    EXPECT_TRUE(f.statements[1].numbers[1].valid);
    EXPECT_EQ(f.statements[2].keyword, dztool::kwSequences);
    EXPECT_TRUE(dztool::scanPatternText("# only a comment\n 1 2 3\n").statements.empty());
}

// ---- The tools' form of the library's code words --------------------------

TEST(RetCodeNames, LibraryCodesInTheLibrarysWords) {
    EXPECT_EQ(dztool::retCodeName(RC_CELL_RANGE), "RC_CELL_RANGE");
    EXPECT_EQ(dztool::retCodeSentence(RC_ROW_RANGE), "an LED's row is not below the number of rows");
    EXPECT_EQ(dztool::retCodeSentence(RC_OK), Dazzon::ErrorText(RC_OK));
}

TEST(RetCodeNames, BoardStatusBytes) {
    EXPECT_FALSE(dztool::isLibraryCode(-1));
    EXPECT_EQ(dztool::retCodeName(-128), "BOARD_STATUS");
    EXPECT_EQ(dztool::retCodeSentence(-125), "the board refused a command with its status byte 0x83");
    EXPECT_EQ(dztool::retCodeSentence(5), "the board refused a command with its status byte 0x05");
}

}  // namespace
