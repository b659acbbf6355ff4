// SPDX-License-Identifier: MIT
// The loader's own record of a load, which the tools explain failures from:
// where each kind of failure is noted (the site, the statement by number
// and line, the number at fault, the token), the observer's calls in the
// order of the statements and sendings, the way the file is opened, and
// where the LED map builder stopped.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "param_name.h"
#include "temp_dir.h"

namespace {

struct TraceCase {
    const char* name;
    const char* text;
    int32_t code;
    int32_t site;
    int64_t statement;  // the statement at fault
    int32_t keyword;
    int32_t keywordLine;
    int32_t numberIndex;
    const char* token;  // WORD, NUMBER: the token kept
    int32_t tokenLine;
    bool atEnd;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class LoadTraceTable : public BoardTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(LoadTraceTable, FailureIsNotedWhereItHappens) {
    const TraceCase& c = GetParam();
    connect();
    const support::TempDir tmp("dazzon-trace");
    const std::string path = tmp.file("trace.dat");
    ASSERT_TRUE(support::writeFile(path, c.text));
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 0);
    EXPECT_EQ(dz.GetLastError(), c.code);
    EXPECT_EQ(loadTrace.site, c.site);
    EXPECT_EQ(loadTrace.statement, c.statement);
    EXPECT_EQ(loadTrace.keyword, c.keyword);
    EXPECT_EQ(loadTrace.keywordLine, c.keywordLine);
    EXPECT_EQ(loadTrace.numberIndex, c.numberIndex);
    EXPECT_EQ(loadTrace.atEnd, c.atEnd);
    if (c.token != nullptr) {
        EXPECT_STREQ(reinterpret_cast<const char*>(loadTrace.token), c.token);
        EXPECT_EQ(loadTrace.tokenLine, c.tokenLine);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EverySite, LoadTraceTable,
    ::testing::Values(
        TraceCase{"UnknownWord", "rows 8\n\ncolour 3\n", RC_UNKNOWN_KEYWORD, LOAD_FAILED_WORD,
                  2, NO_KEYWORD, 3, NO_NUMBER, "colour", 3, false},
        TraceCase{"BadNumber", "rows 8\ncolumns\n 4 +7\n", RC_BAD_NUMBER, LOAD_FAILED_NUMBER,
                  2, KW_COLUMNS, 2, 1, "+", 3, false},
        TraceCase{"BadNumberBeforeAnyKeyword", "7 (", RC_BAD_NUMBER, LOAD_FAILED_NUMBER,
                  0, NO_KEYWORD, 1, 1, "(", 1, false},
        TraceCase{"ValueCount", "rows 8 9\n", RC_FILE_VALUE_COUNT, LOAD_FAILED_STATEMENT,
                  1, KW_ROWS, 1, NO_NUMBER, nullptr, 0, false},
        TraceCase{"ValueRange", "displays 1\nrows\n65\n", RC_FILE_VALUE_RANGE,
                  LOAD_FAILED_STATEMENT, 2, KW_ROWS, 2, 0, nullptr, 0, false},
        TraceCase{"NamedMapCellRange", "m1536 0 0 0\n", RC_FILE_VALUE_RANGE, LOAD_FAILED_STATEMENT,
                  1, KW_MONO_MAP, 1, 0, nullptr, 0, false},
        TraceCase{"NextMapCellRange", "rgbmode 1 m511 0 0 0 m 0 0 1\n", RC_FILE_VALUE_RANGE,
                  LOAD_FAILED_STATEMENT, 3, KW_MONO_MAP, 1, NO_NUMBER, nullptr, 0, false},
        TraceCase{"StartFlag", "rows 2 columns 2\np 0 0 2\n1\n", RC_OUT_OF_RANGE,
                  LOAD_FAILED_STATEMENT, 3, KW_PATTERN, 2, 2, nullptr, 0, false},
        TraceCase{"SequenceNumber", "rows 2 columns 2\ns 16 0 100\n", RC_OUT_OF_RANGE,
                  LOAD_FAILED_STATEMENT, 3, KW_SEQUENCE, 2, 0, nullptr, 0, false},
        TraceCase{"PatternCellsRefused", "rows 2 columns 2\np 0 9\n1\n", RC_OUT_OF_RANGE,
                  LOAD_FAILED_RECORD, 3, KW_PATTERN, 2, NO_NUMBER, nullptr, 0, false},
        TraceCase{"ConfigurationAtTheEnd", "displays 0\n", RC_BAD_PLANES, LOAD_FAILED_CONFIG,
                  1, KW_DISPLAYS, 1, NO_NUMBER, nullptr, 0, true},
        TraceCase{"ConfigurationBeforeASequence", "rows 0\ns 0 0 100\n", RC_BAD_ROWS,
                  LOAD_FAILED_CONFIG, 2, KW_SEQUENCE, 2, NO_NUMBER, nullptr, 0, false},
        TraceCase{"DefaultMapTooBig", "rows 64 columns 25\n", RC_FILE_VALUE_RANGE,
                  LOAD_FAILED_DEFAULT_MAP, 2, KW_COLUMNS, 1, NO_NUMBER, nullptr, 0, true},
        TraceCase{"MapTooLongForRgb", "m1535 0 0 0\nrgbmode 1\n", RC_FILE_VALUE_RANGE,
                  LOAD_FAILED_MAP_LENGTH, 2, KW_RGBMODE, 2, NO_NUMBER, nullptr, 0, true}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });
// clang-format on

class LoadTraceTest : public BoardTest {
protected:
    std::string path;
    support::TempDir tmp{"dazzon-trace"};
    void write(const char* text) {
        path = tmp.file("trace.dat");
        ASSERT_TRUE(support::writeFile(path, text));
    }
};

// One event per statement carried out (the numbers before the first
// keyword being statement 0), each sending in its place, in file order.
std::vector<std::string> g_events;

TEST_F(LoadTraceTest, ObserverFollowsTheStatementsAndSendings) {
    connect();
    write("7\nrows 2 columns 2\nm 0 0 0\ns 0 0 100\np 0\n1\nrows 1\n");
    g_events.clear();
    loadObserver = [](int32_t event) {
        g_events.push_back(
            (event == LOAD_EVENT_SENT ? std::string(loadTrace.atEnd ? "sent at end" : "sent")
                                      : "statement " + std::to_string(loadTrace.statement)) +
            (event == LOAD_EVENT_SENT && loadTrace.defaultMap ? " default map" : ""));
    };
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1);
    loadObserver = nullptr;
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"statement 0", "statement 1", "statement 2", "statement 3",
                                        "sent", "statement 4", "statement 5", "statement 6",
                                        "sent at end default map"}));
    EXPECT_EQ(loadTrace.sends, 2);
    EXPECT_EQ(loadTrace.maps, 1);
    EXPECT_EQ(loadTrace.site, LOAD_FAILED_NOWHERE);
}

TEST_F(LoadTraceTest, MapStatementsNoteTheirCellAndMap) {
    connect();
    write("rgbmode 1\nm4 0 0 0\nb 0 0 1 0 1 0\n");
    loadObserver = [](int32_t event) {
        if (event == LOAD_EVENT_STATEMENT && loadTrace.statement == 3) {
            g_events = {std::to_string(loadTrace.mapCell) + " " +
                        std::to_string(loadTrace.mapLocations) + " " +
                        std::to_string(loadTrace.mapEntryWords)};
        }
    };
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1);
    loadObserver = nullptr;
    EXPECT_EQ(g_events, std::vector<std::string>{"5 6 11"});
}

// A tool may hand the loader its own stream; without one the loader opens
// the file itself, and a stream that cannot be had is a file that cannot be
// opened.
TEST_F(LoadTraceTest, StreamOpenerGivesTheFile) {
    connect();
    static char text[] = "rows 8 9\n";
    loadStreamOpener = [](const char*) { return fmemopen(text, std::strlen(text), "r"); };
    EXPECT_EQ(dz.LoadPatternFile("not a file"), 0);
    EXPECT_EQ(dz.GetLastError(), RC_FILE_VALUE_COUNT);
    loadStreamOpener = [](const char*) -> FILE* { return nullptr; };
    EXPECT_EQ(dz.LoadPatternFile("not a file"), 0);
    EXPECT_EQ(dz.GetLastError(), RC_FILE_OPEN);
    EXPECT_EQ(loadTrace.site, LOAD_FAILED_OPEN);
    loadStreamOpener = nullptr;
}

// Where the LED map builder stopped: the entry it refused, or the location.
TEST_F(LoadTraceTest, LedMapBuilderNotesWhereItStopped) {
    const int32_t kOtherCell = 2 * 11;
    RGBMode = 1;
    maxLogicalCells = 16;
    uint16_t source[3 * 11] = {};
    uint16_t image[MAX_LOGICAL_CELLS];
    int32_t cells = 0;
    // Cell 0: three LEDs, the second on row 5 of 4.
    const uint16_t cell0[] = {0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 2};
    std::memcpy(source, cell0, sizeof cell0);
    EXPECT_EQ(dz.BuildLedMap(1, 4, 4, 11, source, image, &cells, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_ROW_RANGE);
    EXPECT_EQ(ledMapSourceIndex, 5);
    // Cell 2 mapped again by the entry after it.
    source[6] = 1;
    const uint16_t cell2[] = {2, 1, 0, 0, 0};
    std::memcpy(source + kOtherCell - 11, cell2, sizeof cell2);
    std::memcpy(source + kOtherCell, cell2, sizeof cell2);
    EXPECT_EQ(dz.BuildLedMap(1, 4, 4, 3 * 11, source, image, &cells, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_CELL_REDEFINED);
    EXPECT_EQ(ledMapSourceIndex, kOtherCell);
}

}  // namespace
