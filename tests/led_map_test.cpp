// SPDX-License-Identifier: MIT
// The LED map builder: packing, the order of entry checks, truncated
// sources and the cell count.
#include <cstring>
#include <vector>

#include "board_fixture.h"

namespace {

using Words = std::vector<uint16_t>;

// Not zero, so nonzero() would list any word that a build failed to clear.
const uint16_t kUntouched = 0xABCD;
// No build can produce a negative count, so this value shows whether count was written at all.
const int32_t kCountUntouched = -77;

// Calls the builder directly, without a board. The map is filled with kUntouched once per test and
// not between the cases of a loop, so comparing nonzero() there also shows that each build clears
// the words of the one before.
class LedMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint16_t& w : map) w = kUntouched;
    }

    // Both values are globals that the builder reads, and they keep their setting between tests,
    // so a test must call this before build(). The cell limit has to suit the geometry passed
    // later, such as 128 for 16 rows by 8 columns.
    void mode(bool rgb, int32_t cells) {
        RGBMode = rgb ? 1 : 0;
        maxLogicalCells = cells;
    }

    // Builds from all the words of src.
    int build(const Words& src, uint8_t planes = 1, uint8_t rows = 16, uint8_t columns = 16,
              uint8_t transpose = 0) {
        // The length is given in words, not in bytes or entries.
        return dz.BuildLedMap(planes, rows, columns, int32_t(src.size()), src.data(), map, &count,
                              transpose);
    }

    // Every map word that is not 0, as (index, word) pairs.
    std::vector<std::pair<int, uint16_t>> nonzero() const {
        std::vector<std::pair<int, uint16_t>> out;
        for (int i = 0; i < 1536; ++i) {
            if (map[i] != 0) out.emplace_back(i, map[i]);
        }
        return out;
    }

    TestDazzon dz;
    uint16_t map[1536];
    int32_t count = kCountUntouched;
};

using Mapped = std::vector<std::pair<int, uint16_t>>;

TEST_F(LedMapTest, WorkedExampleSingleColour) {
    mode(false, 256);
    // Four entries of five words: cell, type, plane, row, column. The third is all zeros, an empty
    // slot that is skipped. Cell 5 at row 2, column 3 packs to 0x8000 + 2 x 64 + 3 = 0x8083.
    const Words src = {0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1, 0, 2, 3};
    ASSERT_EQ(build(src), 1);
    EXPECT_EQ(nonzero(), (Mapped{{0, 0x8000}, {1, 0x8001}, {5, 0x8083}}));
    EXPECT_EQ(count, 6);
    // The location follows the cell being examined, so after a success it holds the last one, here
    // 5.
    EXPECT_EQ(dz.errorLocation, 5);

    ASSERT_EQ(build(src, 1, 16, 16, 1), 1);
    // Row and column change places in the word: cell 5 becomes 0x8000 + 3 x 64 + 2 = 0x80C2.
    EXPECT_EQ(nonzero(), (Mapped{{0, 0x8000}, {1, 0x8040}, {5, 0x80C2}}));
    EXPECT_EQ(count, 6);
}

TEST_F(LedMapTest, WorkedExampleRgb) {
    mode(true, 512);
    const Words src = {2, 3, 1, 0, 0, 1, 0, 1, 1, 0, 2};
    ASSERT_EQ(build(src, 2, 16, 32), 1);
    // In RGB mode each cell owns three consecutive map words, so cell 2 begins at word 6. Plane 1
    // adds 0x1000 to the 0x8000 mark. The count below is in cells, not in words.
    EXPECT_EQ(nonzero(), (Mapped{{6, 0x9000}, {7, 0x9001}, {8, 0x9002}}));
    EXPECT_EQ(count, 3);
}

TEST_F(LedMapTest, TransposeSwapsThePackingButNotTheLimits) {
    mode(false, 128);
    ASSERT_EQ(build({0, 1, 0, 10, 5}, 1, 16, 8, 1), 1);
    // Column 5 is shifted and row 10 is not: 0x8000 + 5 x 64 + 10 = 0x814A.
    EXPECT_EQ(nonzero(), (Mapped{{0, 0x814A}}));
    // Row 10 is not below 8 columns, yet only the row's own limit counts.
    EXPECT_EQ(build({0, 1, 0, 16, 5}, 1, 16, 8, 1), 0);
    EXPECT_EQ(dz.GetLastError(), RC_ROW_RANGE);
    EXPECT_EQ(build({0, 1, 0, 10, 8}, 1, 16, 8, 1), 0);
    EXPECT_EQ(dz.GetLastError(), RC_COLUMN_RANGE);
}

TEST_F(LedMapTest, PackingCoversEveryField) {
    mode(false, 1536);
    ASSERT_EQ(build({1535, 1, 2, 63, 63}, 3, 64, 64), 1);
    // Plane 2 gives 0x2000 and 63 in both other fields gives 0x0FFF; with the 0x8000 mark this is
    // 0xAFFF, stored in the last word of the map.
    EXPECT_EQ(nonzero(), (Mapped{{1535, 0xAFFF}}));
    EXPECT_EQ(count, 1536);
}

struct FailCase {
    const char* name;
    bool rgb;
    int32_t maxCells;
    uint8_t planes, rows, columns, transpose;
    Words src;
    int code;
    // The number of the offending cell, not its position in src.
    int location;
    Mapped left;  // map words the failed build leaves behind
};

// The expected order is cell range, redefinition, type, and then plane, row and column of each
// location. An entry with two faults pins this down: type 4 on a mapped cell reports the
// redefinition. RGB cell 512 is refused although 512 is below 1536, since its words would start at
// 512 x 3 = 1536, one past the end.
TEST_F(LedMapTest, EachEntryCheckHasItsCodeAndNamesTheCell) {
    // clang-format off
    const FailCase cases[] = {
        {"cell not below rows x columns", false, 256, 1, 16, 16, 0, {256, 1, 0, 0, 0}, RC_CELL_RANGE, 256, {}},
        {"cell mapped twice", false, 256, 1, 16, 16, 0, {7, 1, 0, 0, 0, 7, 1, 0, 0, 1}, RC_CELL_REDEFINED, 7, {{7, 0x8000}}},
        {"no-LED after a mapped cell", false, 256, 1, 16, 16, 0, {7, 1, 0, 0, 0, 7, 0, 0, 0, 0}, RC_CELL_REDEFINED, 7, {{7, 0x8000}}},
        {"redefinition before type", false, 256, 1, 16, 16, 0, {3, 1, 0, 0, 0, 3, 4, 0, 0, 0}, RC_CELL_REDEFINED, 3, {{3, 0x8000}}},
        {"unknown type", false, 256, 1, 16, 16, 0, {3, 5, 0, 0, 0}, RC_BAD_MAP_TYPE, 3, {}},
        {"two LEDs in single colour", false, 256, 1, 16, 16, 0, {4, 2, 0, 0, 0}, RC_NOT_RGB_MODE, 4, {}},
        {"three LEDs in single colour", false, 256, 1, 16, 16, 0, {4, 3, 0, 0, 0}, RC_NOT_RGB_MODE, 4, {}},
        {"plane", false, 256, 1, 16, 16, 0, {0, 1, 0, 0, 0, 9, 1, 1, 0, 0}, RC_PLANE_RANGE, 9, {{0, 0x8000}}},
        {"row", false, 256, 1, 16, 16, 0, {9, 1, 0, 16, 0}, RC_ROW_RANGE, 9, {}},
        {"column", false, 256, 1, 16, 16, 0, {9, 1, 0, 0, 16}, RC_COLUMN_RANGE, 9, {}},
        {"plane before row", false, 256, 1, 16, 16, 0, {9, 1, 1, 16, 16}, RC_PLANE_RANGE, 9, {}},
        {"row before column", false, 256, 1, 16, 16, 0, {9, 1, 0, 16, 16}, RC_ROW_RANGE, 9, {}},
        {"transposed row", false, 128, 1, 16, 8, 1, {2, 1, 0, 16, 0}, RC_ROW_RANGE, 2, {}},
        {"RGB cell beyond the map", true, 1536, 1, 64, 24, 0, {512, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RC_CELL_RANGE, 512, {}},
        {"RGB cell not below rows x columns", true, 256, 1, 16, 16, 0, {300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RC_CELL_RANGE, 300, {}},
        {"RGB second location", true, 256, 2, 16, 16, 0, {1, 3, 1, 0, 0, 2, 0, 0, 0, 0, 0}, RC_PLANE_RANGE, 1, {{3, 0x9000}}},
        {"RGB third location", true, 256, 2, 16, 16, 0, {1, 3, 1, 0, 0, 1, 0, 1, 0, 0, 16}, RC_COLUMN_RANGE, 1, {{3, 0x9000}, {4, 0x9001}}},
        {"RGB two-LED cell mapped again", true, 256, 1, 16, 16, 0, {1, 2, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0}, RC_CELL_REDEFINED, 1, {{3, 0x8001}, {4, 0x8002}}},
        {"RGB three-LED cell mapped again", true, 256, 1, 16, 16, 0, {1, 3, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RC_CELL_REDEFINED, 1, {{3, 0x8001}, {4, 0x8002}, {5, 0x8003}}},
        {"RGB unknown type", true, 256, 2, 16, 16, 0, {1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RC_BAD_MAP_TYPE, 1, {}},
    };
    // clang-format on
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        mode(c.rgb, c.maxCells);
        dz.ClearErrors();
        count = kCountUntouched;
        EXPECT_EQ(build(c.src, c.planes, c.rows, c.columns, c.transpose), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(dz.errorLocation, c.location);
        // A failed build has to write 0, so the caller cannot go on with an old count.
        EXPECT_EQ(count, 0);
        // Words packed before the fault stay, including earlier LEDs of the same RGB cell: with a
        // bad second location, word 3 of cell 1 is already set.
        EXPECT_EQ(nonzero(), c.left);
    }
}

// A case may succeed here too: result 1 goes with code 0, and count is then the highest cell plus
// one.
struct TruncCase {
    const char* name;
    bool rgb;
    Words src;
    int result;
    int code;
    int32_t count;
    Mapped left;
};

// An entry needs its two head words, and beyond them just the locations its type reads. So {3, 0}
// is complete, {3, 9} fails on its type, and {5} is cut. Locations are handled one at a time,
// which is why a bad plane in the first is reported ahead of a missing second.
TEST_F(LedMapTest, SourceCutInsideAnEntryIsTruncated) {
    // clang-format off
    const TruncCase cases[] = {
        {"single: location cut", false, {0, 1, 0, 0}, 0, RC_MAP_TRUNCATED, 0, {}},
        {"single: only the cell word", false, {5}, 0, RC_MAP_TRUNCATED, 0, {}},
        {"single: second entry only its cell word", false, {0, 1, 0, 0, 0, 0}, 0, RC_MAP_TRUNCATED, 0, {{0, 0x8000}}},
        {"single: empty slot of two words", false, {0, 1, 0, 0, 0, 0, 0}, 1, 0, 1, {{0, 0x8000}}},
        {"single: no-LED entry of two words", false, {3, 0}, 1, 0, 4, {}},
        {"single: unknown type needs only the head", false, {3, 9}, 0, RC_BAD_MAP_TYPE, 0, {}},
        {"RGB: one LED reads one location", true, {1, 1, 0, 0, 1}, 1, 0, 2, {{3, 0x8001}}},
        {"RGB: two LEDs, length at the second location", true, {1, 2, 0, 0, 1}, 0, RC_MAP_TRUNCATED, 0, {{3, 0x8001}}},
        {"RGB: two LEDs, second location cut", true, {1, 2, 0, 0, 1, 0, 0}, 0, RC_MAP_TRUNCATED, 0, {{3, 0x8001}}},
        {"RGB: two LEDs read two locations", true, {1, 2, 0, 0, 1, 0, 0, 2}, 1, 0, 2, {{3, 0x8001}, {4, 0x8002}}},
        {"RGB: three LEDs, first location cut", true, {1, 3, 0, 0}, 0, RC_MAP_TRUNCATED, 0, {}},
        {"RGB: three LEDs, length at the third location", true, {1, 3, 0, 0, 1, 0, 0, 2}, 0, RC_MAP_TRUNCATED, 0, {{3, 0x8001}, {4, 0x8002}}},
        {"RGB: three LEDs, third location cut", true, {1, 3, 0, 0, 1, 0, 0, 2, 0, 0}, 0, RC_MAP_TRUNCATED, 0, {{3, 0x8001}, {4, 0x8002}}},
        {"RGB: bad first location before the cut", true, {1, 2, 5, 0, 1, 0}, 0, RC_PLANE_RANGE, 0, {}},
    };
    // clang-format on
    for (const TruncCase& c : cases) {
        SCOPED_TRACE(c.name);
        mode(c.rgb, 256);
        dz.ClearErrors();
        count = kCountUntouched;
        EXPECT_EQ(build(c.src, 1, 16, 16), c.result);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(nonzero(), c.left);
    }
}

TEST_F(LedMapTest, ZeroLengthIsRefusedBeforeThePointers) {
    mode(false, 256);
    // Both arrays are null as well, so getting the truncation code and not the null one shows that
    // the length is checked first.
    EXPECT_EQ(dz.BuildLedMap(1, 16, 16, 0, nullptr, nullptr, &count, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_MAP_TRUNCATED);
    EXPECT_EQ(count, kCountUntouched);
}

TEST_F(LedMapTest, NullArraysTouchNothing) {
    mode(false, 256);
    const Words src = {0, 1, 0, 0, 0};
    // Recognisable start values in the location, the count and the map show that a null array is
    // refused before anything is cleared or written.
    dz.errorLocation = 1234;
    EXPECT_EQ(dz.BuildLedMap(1, 16, 16, 5, nullptr, map, &count, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    EXPECT_EQ(dz.BuildLedMap(1, 16, 16, 5, src.data(), nullptr, &count, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    EXPECT_EQ(count, kCountUntouched);
    EXPECT_EQ(map[0], kUntouched);
    EXPECT_EQ(dz.errorLocation, 1234);
}

TEST_F(LedMapTest, NegativeLengthRunsNoEntry) {
    mode(false, 256);
    const Words src = {0, 1, 0, 0, 0};
    // Unlike length 0 this succeeds: no entry is read, the map is cleared, and the count is 1
    // because the highest cell starts at 0.
    EXPECT_EQ(dz.BuildLedMap(1, 16, 16, -5, src.data(), map, &count, 0), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(nonzero(), Mapped{});
}

TEST_F(LedMapTest, CellCountIsHighestExaminedCellPlusOne) {
    const struct {
        const char* name;
        Words src;
        int32_t count;
        int location;
    } cases[] = {
        {"only empty slots", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, -1},
        {"no-LED then mapped", {7, 0, 0, 0, 0, 7, 1, 0, 0, 7}, 8, 7},
        {"no-LED twice", {7, 0, 0, 0, 0, 7, 0, 0, 0, 0}, 8, 7},
        {"out of order", {9, 1, 0, 0, 9, 2, 1, 0, 0, 2}, 10, 2},
        {"last cell of the geometry", {255, 1, 0, 15, 15}, 256, 255},
        {"cell 0 needs a type", {0, 1, 0, 0, 0}, 1, 0},
    };
    mode(false, 256);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dz.errorLocation = -1;
        ASSERT_EQ(build(c.src), 1);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(dz.errorLocation, c.location);
    }
}

TEST_F(LedMapTest, NoLedEntryLeavesTheCellFreeAndUnmapped) {
    mode(false, 256);
    // Only a mapped cell blocks a second entry. Cell 7 is first listed without an LED and can
    // still be mapped afterwards.
    ASSERT_EQ(build({7, 0, 0, 0, 0, 7, 1, 0, 0, 7}), 1);
    EXPECT_EQ(nonzero(), (Mapped{{7, 0x8007}}));
}

TEST_F(LedMapTest, RgbEntriesAreElevenWordsWhateverTheyRead) {
    mode(true, 256);
    // Words of locations a type does not read hold garbage that must stay
    // unread; the next entry starts 11 words on.
    // clang-format off
    const Words src = {0, 1, 0, 0, 0, 99, 99, 99, 99, 99, 99,
                       1, 2, 0, 0, 1, 0, 0, 2, 99, 99, 99,
                       2, 0, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // clang-format on
    for (uint16_t& w : map) w = 0x1111;
    ASSERT_EQ(build(src), 1);
    EXPECT_EQ(nonzero(), (Mapped{{0, 0x8000}, {3, 0x8001}, {4, 0x8002}}));
    // Cell 2 has no LED but was examined, so it raises the count to 3.
    EXPECT_EQ(count, 3);
}

TEST_F(LedMapTest, CheckPackLocPacksOrRefuses) {
    // clang-format off
    const struct {
        uint16_t plane, row, column;
        uint8_t transpose;
        int result;
        int code;
        // The bare location, without the 0x8000 mark seen in finished map words: 2, 5, 7 gives
        // 0x2000 + 0x140 + 7 = 0x2147.
        uint16_t packed;
    } cases[] = {
        {2, 5, 7, 0, 1, 0, 0x2147},
        {2, 5, 7, 1, 1, 0, 0x21C5},
        {3, 0, 0, 0, 0, RC_PLANE_RANGE, 0},
        {0, 16, 0, 0, 0, RC_ROW_RANGE, 0},
        {0, 0, 16, 1, 0, RC_COLUMN_RANGE, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plane << "/" << c.row << "/" << c.column);
        dz.ClearErrors();
        // Neither 0 nor a valid result, so a refused location is seen to store 0.
        uint16_t packed = 0x7777;
        int32_t index = 20;
        EXPECT_EQ(dz.checkPackLoc(&packed, &index, c.plane, c.row, c.column, 3, 16, 16,
                                  dz.planeShift, dz.rowShift, dz.columnShift, dz.planeMask,
                                  dz.rowMask, dz.columnMask, c.transpose),
                  c.result);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(packed, c.packed);
        // The index moves past the three words of a location when it is accepted and stays put
        // when it is refused.
        EXPECT_EQ(index, c.result ? 23 : 20);
    }
}

TEST_F(LedMapTest, CheckPackLocUsesTheGivenShiftsAndMasks) {
    uint16_t packed = 0;
    int32_t index = 0;
    // Shifts of 8, 4 and 0 place plane 1, row 2 and column 3 in separate hex digits, which the
    // board's own shifts would not do.
    ASSERT_EQ(dz.checkPackLoc(&packed, &index, 1, 2, 3, 3, 16, 16, 8, 4, 0, 1, 3, 7, 0), 1);
    EXPECT_EQ(packed, 0x0123);
}

TEST_F(LedMapTest, ObjectPackingBytesAreTheBoardFormat) {
    // Two plane bits sit above six row bits and six column bits. Together they reach 0x3FFF, which
    // leaves the top bit free to mark a mapped word.
    EXPECT_EQ(dz.planeShift, 12);
    EXPECT_EQ(dz.planeMask, 3);
    EXPECT_EQ(dz.rowShift, 6);
    EXPECT_EQ(dz.rowMask, 63);
    EXPECT_EQ(dz.columnShift, 0);
    EXPECT_EQ(dz.columnMask, 63);
}

}  // namespace
