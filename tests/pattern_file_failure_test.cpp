// SPDX-License-Identifier: MIT
// Where a load stopped, as GetPatternFileFailure() says it: the line of the
// statement at fault, and the cell only where errorLocation named one. The
// cases include a record write that fails on a line whose number is the
// map's last cell, which errorLocation alone cannot tell from the cell.
#include <string>
#include <tuple>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "temp_dir.h"

namespace {

// Loads through the three ways of reading a file; the description sends
// nothing, so board faults do not reach it.
enum class Way { kExact, kFast, kDescribe };

struct Case {
    const char* name;
    std::string text;
    // A status fault on the n-th command of this code; code 0: none.
    uint8_t faultCode;
    int faultN;
    int32_t code;
    int32_t line;
    int32_t cell;
    int32_t errorLocation = -1;  // -1: the cell, else the line
    bool boardFault() const { return faultCode != 0; }
};

// rows 8, columns 8: the default map's last cell is 63, and the pattern
// statement that follows stands on line 63.
std::string withPatternOnLine63() {
    std::string text = "rows 8\ncolumns 8\ns 0 1 100\n";
    for (int line = 4; line < 63; ++line) text += "#\n";
    return text + "p 1\n5\n";
}

const Case kCases[] = {
    {"BadNumber", "rows 8\ncolumns 8$\n", 0, 0, RC_BAD_NUMBER, 2, -1},
    // errorLocation has counted the line end after the word.
    {"UnknownWordEndingItsLine", "rows 8\ncolumns 8\np 0 0\n1 2 3 x\n", 0, 0, RC_UNKNOWN_KEYWORD, 4,
     -1, 5},
    {"RefusedBeforeTheMap", "rows 0\ncolumns 8\n\ns 0 1 100\n", 0, 0, RC_BAD_ROWS, 4, -1},
    {"MapEntryAtFault", "displays 1\nrows 4\ncolumns 4\nm 0 0 0\nm 0 9 0\np 0\n1\n", 0, 0,
     RC_ROW_RANGE, 6, 1},
    {"UploadRefused", "rows 8\ncolumns 8\n\ns 0 1 100\n", CMD_WRITE_SRAM, 1, -128, 4, 63},
    {"CommandRefusedAtTheEnd", "rows 8\ncolumns 8\n", CMD_SET_DISPLAY_CONFIG, 1, -128, 2, 63},
    {"RecordOnTheLineOfTheLastCell", withPatternOnLine63(), CMD_WRITE_SRAM, 15, -128, 63, -1},
};

class PatternFileFailureTest : public BoardTest,
                               public ::testing::WithParamInterface<std::tuple<Case, Way>> {};

TEST_P(PatternFileFailureTest, NamesTheLineAndTheCellOnlyWhereOneIsAtFault) {
    const Case& c = std::get<0>(GetParam());
    const Way way = std::get<1>(GetParam());
    support::TempDir tmp("dazzon-failure");
    const std::string path = tmp.file("p.dat");
    ASSERT_TRUE(support::writeFile(path, c.text));
    vboard::Board& board = connect();
    if (c.boardFault()) board.failCode(c.faultCode, c.faultN, vboard::Fault::status(0x80));

    const unsigned char ok = way == Way::kExact ? dz.LoadPatternFile(path.c_str())
                           : way == Way::kFast  ? dz.LoadPatternFileFast(path.c_str())
                                                : dz.LoadDisplayDescription(path.c_str());
    ASSERT_EQ(ok, 0);
    PatternFileFailure f{};
    ASSERT_EQ(dz.GetPatternFileFailure(&f), 1);
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.code, dz.GetLastError());
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.cell, c.cell);
    EXPECT_EQ(dz.errorLocation, c.errorLocation >= 0 ? c.errorLocation
                                : c.cell >= 0        ? c.cell
                                                     : c.line);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, Way>>& info) {
    static const char* const kWays[] = {"Exact", "Fast", "Describe"};
    return std::string(std::get<0>(info.param).name) + kWays[int(std::get<1>(info.param))];
}

// Every case through both loaders; the description sends nothing, so it
// meets only the file's own faults.
std::vector<std::tuple<Case, Way>> everyWay() {
    std::vector<std::tuple<Case, Way>> out;
    for (const Case& c : kCases) {
        out.emplace_back(c, Way::kExact);
        out.emplace_back(c, Way::kFast);
        if (!c.boardFault()) out.emplace_back(c, Way::kDescribe);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternFileFailureTest, ::testing::ValuesIn(everyWay()), caseName);

TEST_F(BoardTest, PatternFileFailureAfterSuccessAndUnopenedFile) {
    support::TempDir tmp("dazzon-failure");
    const std::string path = tmp.file("p.dat");
    ASSERT_TRUE(support::writeFile(path, "rows 8\ncolumns 8\n"));
    connect();
    PatternFileFailure f{};
    ASSERT_EQ(dz.LoadPatternFile((tmp.path() + "/missing.dat").c_str()), 0);
    ASSERT_EQ(dz.GetPatternFileFailure(&f), 1);
    EXPECT_EQ(f.code, RC_FILE_OPEN);
    EXPECT_EQ(f.line, 0);
    EXPECT_EQ(f.cell, -1);
    // A later load that succeeds clears it, for every object of the process.
    ASSERT_EQ(dz.LoadPatternFile(path.c_str()), 1);
    Dazzon other;
    ASSERT_EQ(other.GetPatternFileFailure(&f), 1);
    EXPECT_EQ(f.code, RC_OK);
    EXPECT_EQ(f.line, 0);
    EXPECT_EQ(f.cell, -1);
    EXPECT_EQ(other.GetPatternFileFailure(nullptr), 0);
    EXPECT_EQ(other.GetLastError(), RC_NULL_ARGUMENT);
}

}  // namespace
