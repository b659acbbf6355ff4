// SPDX-License-Identifier: MIT
// The bad-file table: for every way a load can fail (at least one file per
// failure of the loader, the configuration, the LED map and the record
// writers, and every case reported against the checker), where dazzon-check
// places the error, the token that stands there, the code it names and the
// notes it adds; and that the code is the one LoadPatternFile leaves for the
// same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "dazzon.h"
#include "child_process.h"
#include "param_name.h"

namespace {

const std::string kData = DAZZON_CHECK_DATA;

struct BadFile {
    const char* file;
    int line, column;
    const char* token;  // what stands at LINE:COLUMN
    bool quoted;        // the message quotes it
    int32_t code;
    std::vector<const char*> notes;  // "LINE:COLUMN" of each note, in order
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.file; }

// The file's line `line` (from 1), without its line end.
std::string lineOf(const std::string& path, int line) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::string text;
    int at = 1;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            if (at++ == line) break;
            continue;
        }
        if (at == line) text += char(c);
    }
    std::fclose(f);
    return text;
}

class BadFileTable : public BoardTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTable, PlaceTokenAndCodeAsTheLibrarySays) {
    const BadFile& c = GetParam();
    const std::string path = kData + "/" + c.file;

    vboard::Board& board = addBoard();
    board.powerOn();
    ASSERT_EQ(dz.Init(), 1);
    EXPECT_EQ(dz.LoadPatternFile(path.c_str()), 0);
    EXPECT_EQ(dz.GetLastError(), c.code) << "the library's code for " << c.file;

    const support::ChildResult run =
        support::runProgram(DAZZON_TOOL_PATH, {"--json", c.file}, kData);
    EXPECT_EQ(run.status, 1);
    const nlohmann::json report = nlohmann::json::parse(run.out)[0];
    ASSERT_FALSE(report["diagnostics"].empty());
    const nlohmann::json& error = report["diagnostics"][0];
    EXPECT_EQ(error["severity"], "error");
    EXPECT_EQ(error["line"], c.line);
    EXPECT_EQ(error["column"], c.column);
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["name"], Dazzon::ErrorName(c.code));
    const std::string text = lineOf(path, c.line);
    EXPECT_EQ(text.substr(std::size_t(c.column - 1), std::string(c.token).size()), c.token)
        << "line " << c.line << ": " << text;
    const std::string message = error["message"];
    if (c.quoted) {
        EXPECT_NE(message.find("'" + std::string(c.token) + "'"), std::string::npos) << message;
    }
    std::vector<std::string> notes;
    for (const nlohmann::json& n : error["notes"]) {
        notes.push_back(std::to_string(n["line"].get<int>()) + ":" +
                        std::to_string(n["column"].get<int>()));
    }
    EXPECT_EQ(notes, std::vector<std::string>(c.notes.begin(), c.notes.end())) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFailure, BadFileTable,
    ::testing::Values(
        // The loader's own refusals, at the token at fault.
        BadFile{"unknown_keyword.dat", 3, 1, "colour", true, RC_UNKNOWN_KEYWORD, {}},
        BadFile{"misspelt_keyword.dat", 3, 1, "colums", true, RC_UNKNOWN_KEYWORD, {}},
        BadFile{"word_after_value.dat", 3, 8, "foo", true, RC_UNKNOWN_KEYWORD, {}},
        BadFile{"word_alone.dat", 4, 1, "foo", true, RC_UNKNOWN_KEYWORD, {}},
        BadFile{"word_cut_by_a_byte.dat", 3, 1, "ro", true, RC_UNKNOWN_KEYWORD, {"3:1"}},
        BadFile{"letter_o_in_number.dat", 6, 10, "OOO", true, RC_UNKNOWN_KEYWORD, {"6:9"}},
        BadFile{"long_word.dat", 3, 1, "xxxxxxxxxxxxxxxx", false, RC_UNKNOWN_KEYWORD, {}},
        BadFile{"bad_number.dat", 4, 3, "+", true, RC_BAD_NUMBER, {}},
        BadFile{"long_number.dat", 3, 9, "9999999999999999", false, RC_BAD_NUMBER, {}},
        BadFile{"value_range.dat", 3, 6, "65", false, RC_FILE_VALUE_RANGE, {}},
        BadFile{"map_cell_number.dat", 4, 2, "1536", true, RC_FILE_VALUE_RANGE, {}},
        BadFile{"value_count.dat", 2, 1, "rows", true, RC_FILE_VALUE_COUNT, {}},
        BadFile{"map_value_count.dat", 4, 1, "m", true, RC_FILE_VALUE_COUNT, {}},
        BadFile{"sequence_count.dat", 6, 1, "s", true, RC_FILE_VALUE_COUNT, {}},
        BadFile{"header_too_long.dat", 4, 1, "p", true, RC_FILE_VALUE_COUNT, {}},
        BadFile{"one_x.dat", 4, 1, "p", true, RC_FILE_VALUE_COUNT, {"4:7"}},
        BadFile{"rgb_keyword.dat", 5, 1, "r", true, RC_NOT_RGB_MODE, {}},
        BadFile{"pattern_length.dat", 4, 1, "p", false, RC_PATTERN_LENGTH, {}},
        BadFile{"dropped_map_line.dat", 19, 1, "p", false, RC_PATTERN_LENGTH, {}},
        BadFile{"pattern_above_255.dat", 4, 3, "256", true, RC_OUT_OF_RANGE, {}},
        BadFile{"start_flag.dat", 4, 7, "2", true, RC_OUT_OF_RANGE, {}},
        BadFile{"sequence_number.dat", 6, 3, "16", true, RC_OUT_OF_RANGE, {}},
        // A default map too big for the board, where the geometry is set.
        BadFile{"default_map_too_big.dat", 2, 9, "25", true, RC_FILE_VALUE_RANGE, {"2:11"}},
        // Refused when the configuration is sent: at the value, with a note
        // where it is sent (at the end of the file: after its last text).
        BadFile{"bad_planes.dat", 1, 10, "0", true, RC_BAD_PLANES, {"1:11"}},
        BadFile{"bad_rows.dat", 2, 6, "0", true, RC_BAD_ROWS, {"4:1"}},
        BadFile{"rows_hex_prefix.dat", 2, 6, "0x", true, RC_BAD_ROWS, {"2:6", "4:1"}},
        BadFile{"bad_columns.dat", 3, 9, "0", true, RC_BAD_COLUMNS, {"4:1"}},
        BadFile{"too_many_cells.dat", 2, 9, "25", true, RC_TOO_MANY_CELLS, {"1:1", "3:8"}},
        BadFile{"bad_refresh.dat", 4, 9, "500", true, RC_BAD_REFRESH, {"4:12"}},
        BadFile{"refresh_refused.dat", 6, 9, "9000", true, RC_BAD_REFRESH, {"24:1"}},
        // LED map faults: the map statement of the cell at fault.
        BadFile{"row_range.dat", 7, 1, "m", true, RC_ROW_RANGE, {"2:1", "8:8"}},
        BadFile{"column_range.dat", 5, 1, "m", true, RC_COLUMN_RANGE, {"3:1", "6:1"}},
        BadFile{"plane_range.dat", 5, 1, "m", true, RC_PLANE_RANGE, {"1:1", "5:8"}},
        BadFile{"cell_range.dat", 5, 1, "m", true, RC_CELL_RANGE, {"5:9"}},
        BadFile{"cell_redefined.dat", 6, 1, "m", true, RC_CELL_REDEFINED, {"8:1", "5:1", "8:10"}},
        BadFile{"map_not_rgb.dat", 5, 1, "r", true, RC_NOT_RGB_MODE, {"6:1", "6:10"}},
        // The record writers' refusals.
        BadFile{"pattern_number.dat", 4, 3, "61", true, RC_PATTERN_NUMBER, {}},
        BadFile{"pattern_cells.dat", 4, 5, "14", true, RC_OUT_OF_RANGE, {}},
        BadFile{"sequence_pattern_number.dat", 4, 5, "61", true, RC_PATTERN_NUMBER, {}},
        BadFile{"letter_s_in_data.dat", 5, 14, "200", true, RC_PATTERN_NUMBER, {"5:10"}}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
        const std::string name = info.param.file;
        return support::testName(name.substr(0, name.find('.')));
    });

// The issue's own words for the counts and readings.
TEST(BadFileMessages, SayGivenAndWantedAndHowATokenWasRead) {
    const struct {
        const char* file;
        const char* text;  // the whole error with its notes
    } cases[] = {
        {"misspelt_keyword.dat",
         "misspelt_keyword.dat:3:1: error: unknown keyword 'colums' (RC_UNKNOWN_KEYWORD 44); did "
         "you "
         "mean 'columns'?\n"},
        {"value_count.dat",
         "value_count.dat:2:1: error: 'rows' takes 1 value, 2 given (RC_FILE_VALUE_COUNT 47)\n"},
        {"dropped_map_line.dat",
         "dropped_map_line.dat:19:1: error: pattern 3 has 16 values but the map defines 15 cells "
         "(RC_PATTERN_LENGTH 48)\n"},
        {"letter_s_in_data.dat",
         "letter_s_in_data.dat:5:14: error: sequence 5, step 1 shows pattern '200', but only 61 "
         "patterns "
         "fit the board's memory at 1536 bytes each (RC_PATTERN_NUMBER 49)\n"
         "letter_s_in_data.dat:5:10: note: '2S5' is read as the number 2, the keyword 'S' and the "
         "number 5\n"},
        {"one_x.dat",
         "one_x.dat:4:1: error: 'p' needs a header line: the numbers up to the first line end are "
         "its "
         "header (1 to 3 values), but none of its numbers ends a line (RC_FILE_VALUE_COUNT 47)\n"
         "one_x.dat:4:7: note: '1x' is read as the number 1 followed by the word 'x'\n"},
        {"refresh_refused.dat",
         "refresh_refused.dat:6:9: error: the refresh rate '9000' is refused when the "
         "configuration is "
         "sent: it takes 1000 to 5000 (RC_BAD_REFRESH 56)\n"
         "refresh_refused.dat:24:1: note: the configuration is sent here, before this statement\n"},
    };
    for (const auto& c : cases) {
        const support::ChildResult run = support::runProgram(DAZZON_TOOL_PATH, {c.file}, kData);
        EXPECT_EQ(run.out, c.text);
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
