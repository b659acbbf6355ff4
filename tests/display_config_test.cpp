// SPDX-License-Identifier: MIT
// Display configuration: argument checks, the library-wide state it leaves
// after success and after each kind of failure, and what reaches the board.
#include <climits>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "board_fixture.h"

namespace {

using vboard::Fault;
using Words = std::vector<uint16_t>;

// Every library-wide display variable, in one printable value.
using State = std::tuple<int, int, int, int, int, int, int, int, int, int, int, int>;
// Reads the globals in the order of the tuple. All twelve are int, so two swapped entries would
// still compile: this list, kLoadTime and described() have to keep the same order.
State state() {
    return State{numAPIDisplayPlanes,    maxLogicalCells,       RGBMode,
                 numLogicalCellsDefined, currentPatternSize,    maxNumPatterns,
                 digitCellBase,          numAPIDigits,          numAPIDisplayRows,
                 numAPIDisplayColumns,   displayRfshRateScaled, sw_transpose};
}
// The 256 cells are 16 rows by 16 columns, and the pattern size equals the cell count because RGB
// mode is off.
const State kLoadTime{3, 256, 0, 256, 256, 255, 0, 0, 16, 16, 2, 1};

// What GetDisplayDescription gives, in the order of State.
State described(Dazzon& d) {
    DisplayDescription got;
    // The fill makes a field that the call leaves unwritten differ from the expected value instead
    // of matching by chance.
    std::memset(&got, 0xA5, sizeof got);
    EXPECT_EQ(d.GetDisplayDescription(&got), 1);
    return State{
        got.planes,      got.maxLogicalCells, got.rgbMode,           got.numLogicalCellsDefined,
        got.patternSize, got.maxNumPatterns,  got.digitBase,         got.numDigits,
        got.rows,        got.columns,         got.refreshRateScaled, got.transpose};
}

// A source whose one entry names the given cell (one LED at plane 0, row 1,
// column 2), so that the cell count is cell + 1.
Words highestCell(int cell, bool rgb) {
    // The word order of an entry is cell, type, plane, row, column.
    Words w = {uint16_t(cell), LEDMAP_ONE_LED, 0, 1, 2};
    // An entry in RGB mode has three plane, row, column triples, so it takes 2 + 3 * 3 = 11 words;
    // the two added triples are zero.
    if (rgb) w.resize(11, 0);
    return w;
}

// Cells 0 to n-1, cell c at row c / 16, column c % 16.
Words cells(int n) {
    // Cell 17, for example, goes to row 1, column 1. With five words to an entry, cells(40) is 200
    // words long.
    Words w;
    for (int c = 0; c < n; ++c) {
        const Words e = {uint16_t(c), LEDMAP_ONE_LED, 0, uint16_t(c / 16), uint16_t(c % 16)};
        w.insert(w.end(), e.begin(), e.end());
    }
    return w;
}

class DisplayConfigTest : public BoardTest {
protected:
    // Takes the digit arguments last, with defaults of 0, whereas SetDisplayConfig expects them
    // between transpose and rgb. The length passed on counts 16-bit words, not entries or bytes.
    // The result comes back unchanged: 1 for success, 0 for failure.
    int configure(uint8_t planes, uint8_t rows, uint8_t columns, int32_t refresh, uint8_t transpose,
                  uint8_t rgb, const Words& src, int32_t digitBase = 0, uint8_t digits = 0) {
        return dz.SetDisplayConfig(planes, rows, columns, refresh, transpose, digitBase, digits,
                                   rgb, int32_t(src.size()), src.data());
    }

    // Takes the latest configuration command, because the log keeps growing over the rounds of a
    // test. With none logged the result is an empty vector, so a caller must know that one was
    // sent before it indexes the bytes.
    std::vector<uint8_t> configPayload(const vboard::Board& b) {
        const auto sent = b.commands(CMD_SET_DISPLAY_CONFIG);
        return sent.empty() ? std::vector<uint8_t>{} : sent.back().data;
    }
};

// Rows with two bad arguments fix the order of the checks: planes, rows, columns, cell count,
// refresh, RGB mode. For example 64 x 25 is 1600 cells, over the limit of 1536, and is reported
// even when the refresh rate is 0 as well.
TEST_F(DisplayConfigTest, ArgumentChecksRunInOrderAndChangeNothing) {
    const struct {
        const char* name;
        uint8_t planes, rows, columns;
        int32_t refresh;
        uint8_t rgb;
        int code;
    } cases[] = {
        {"no planes", 0, 16, 16, 1000, 0, RC_BAD_PLANES},
        {"four planes", 4, 16, 16, 1000, 0, RC_BAD_PLANES},
        {"no rows", 1, 0, 16, 1000, 0, RC_BAD_ROWS},
        {"65 rows", 1, 65, 16, 1000, 0, RC_BAD_ROWS},
        {"no columns", 1, 16, 0, 1000, 0, RC_BAD_COLUMNS},
        {"65 columns", 1, 16, 65, 1000, 0, RC_BAD_COLUMNS},
        {"planes before rows", 0, 0, 16, 1000, 0, RC_BAD_PLANES},
        {"rows before columns", 1, 0, 0, 1000, 0, RC_BAD_ROWS},
        {"64 x 25 cells", 1, 64, 25, 1000, 0, RC_TOO_MANY_CELLS},
        {"cells before refresh", 1, 64, 25, 0, 0, RC_TOO_MANY_CELLS},
        {"refresh 999", 1, 16, 16, 999, 0, RC_BAD_REFRESH},
        {"refresh 5001", 1, 16, 16, 5001, 0, RC_BAD_REFRESH},
        {"refresh -1", 1, 16, 16, -1, 0, RC_BAD_REFRESH},
        {"refresh -3000", 1, 16, 16, -3000, 0, RC_BAD_REFRESH},
        {"refresh INT_MIN", 1, 16, 16, INT32_MIN, 0, RC_BAD_REFRESH},
        {"refresh INT_MAX", 1, 16, 16, INT32_MAX, 0, RC_BAD_REFRESH},
        {"refresh before RGB mode", 1, 16, 16, 999, 2, RC_BAD_REFRESH},
        {"RGB mode 2", 1, 16, 16, 1000, 2, RC_BAD_RGB_MODE},
    };
    vboard::Board& b = connect();
    // The map itself is valid, so a refusal can come from the tabled arguments alone. Digit base 7
    // and 3 digits differ from the load-time zeros, so storing them before the checks end would
    // show in state().
    const Words src = cells(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dz.ClearErrors();
        EXPECT_EQ(configure(c.planes, c.rows, c.columns, c.refresh, 1, c.rgb, src, 7, 3), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(state(), kLoadTime);
        EXPECT_TRUE(b.log.empty());
    }
}

// Derived values: 64 * 24 = 1536 possible cells, 2600 / 500 = 5 for the refresh rate, and
// transpose 3 recorded as its bit 0, which is 1. The payload carries 0x40 and 0x18 for 64 rows and
// 24 columns, the whole transpose byte 03, and 0A for the ten cells; digit base and digit count
// stay in the library and are not sent.
TEST_F(DisplayConfigTest, SuccessRecordsTheWholeState) {
    vboard::Board& b = connect();
    ASSERT_EQ(configure(2, 64, 24, 2600, 3, 0, cells(10), 100, 4), 1);
    EXPECT_EQ(state(), (State{2, 1536, 0, 10, 10, 255, 100, 4, 64, 24, 5, 1}));
    EXPECT_EQ(configPayload(b), bytes("02 40 18 05 03 00 0A 00 00 00"));
    EXPECT_TRUE(b.config.set);
    EXPECT_EQ(b.config.cellsDefined, 10);
}

// The division truncates: 1499 still gives 2 and 4999 gives 9. The two ends of the accepted range,
// 1000 and 5000, give 2 and 10.
TEST_F(DisplayConfigTest, RefreshRateIsSentDividedBy500) {
    const struct {
        int32_t refresh;
        uint8_t scaled;
    } cases[] = {{1000, 2}, {1499, 2}, {1500, 3}, {4999, 9}, {5000, 10}};
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refresh);
        ASSERT_EQ(configure(1, 16, 16, c.refresh, 0, 0, cells(3)), 1);
        const std::vector<uint8_t> payload = configPayload(b);
        // Stops here if no command was logged, as the index below would then run past an empty
        // vector.
        ASSERT_EQ(payload.size(), 10u);
        EXPECT_EQ(payload[3], c.scaled);
        EXPECT_EQ(displayRfshRateScaled, c.scaled);
    }
}

TEST_F(DisplayConfigTest, TransposeBitZeroDecidesTheMapTheWholeByteGoesToTheBoard) {
    const struct {
        uint8_t transpose;
        // Untransposed, the word is 0x8000 | 1 << 6 | 2 = 0x8042. Transposing swaps row and
        // column, which gives 0x8000 | 2 << 6 | 1 = 0x8081. Value 2 has bit 0 clear and so maps
        // like 0.
        uint16_t word;  // map word of cell 0: row 1, column 2
        int recorded;
    } cases[] = {{0, 0x8042, 0}, {1, 0x8081, 1}, {2, 0x8042, 0}, {3, 0x8081, 1}};
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.transpose));
        ASSERT_EQ(configure(1, 16, 16, 1000, c.transpose, 0, highestCell(0, false)), 1);
        EXPECT_EQ(configPayload(b)[4], c.transpose);
        EXPECT_EQ(b.ledMapWord(0), c.word);
        EXPECT_EQ(sw_transpose, c.recorded);
    }
}

// The cell count comes from the highest cell named, not from the number of entries: one entry for
// cell 255 counts as 256. The pattern size is that count, times three in RGB mode, so 512 RGB
// cells need 1536 just like 1536 single ones. The number of patterns falls as the size grows and
// is capped at 255. The last row shows that the geometry plays no part: 64 x 24 with one RGB cell
// has size 3.
TEST_F(DisplayConfigTest, PatternSizeAndNumberOfPatternsFollowTheMap) {
    // clang-format off
    const struct {
        bool rgb;
        uint8_t rows, columns;
        int highest;
        int size;
        int patterns;
    } cases[] = {
        {false, 16, 16, 255, 256, 255},   // 369 would fit
        {false, 64, 24, 1535, 1536, 61},
        {false, 20, 20, 370, 371, 254},
        {false, 16, 16, 0, 1, 255},
        {true, 10, 10, 99, 300, 255},     // 314 would fit
        {true, 32, 16, 511, 1536, 61},
        {true, 64, 24, 0, 3, 255},
    };
    // clang-format on
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rgb ? "RGB " : "single ") << c.highest + 1);
        ASSERT_EQ(configure(1, c.rows, c.columns, 1000, 0, c.rgb, highestCell(c.highest, c.rgb)),
                  1);
        EXPECT_EQ(numLogicalCellsDefined, c.highest + 1);
        EXPECT_EQ(currentPatternSize, c.size);
        EXPECT_EQ(maxNumPatterns, c.patterns);
        EXPECT_EQ(b.config.patternSize, uint32_t(c.size));
    }
}

// The whole map of 1536 words, 3072 bytes, is written even for 40 cells, and boardSpeed decides
// into how many writes it is split. The configuration command has to be the last in the log.
TEST_F(DisplayConfigTest, MapReachesMemoryBeforeTheConfigurationCommand) {
    const struct {
        USBBoardSpeed speed;
        size_t writes;
    } cases[] = {{USB_HIGH_SPEED, 13}, {USB_FULL_SPEED, 56}};
    vboard::Board& b = connect();
    const Words src = cells(40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        dz.boardSpeed = c.speed;
        b.log.clear();
        // Old contents other than zero show whether the words of undefined cells are really
        // cleared.
        b.write(0x8000, std::vector<uint8_t>(3072, 0xEE));
        ASSERT_EQ(configure(1, 16, 16, 1000, 0, 0, src), 1);
        ASSERT_EQ(b.log.size(), c.writes + 1);
        for (size_t i = 0; i < c.writes; ++i) EXPECT_EQ(b.log[i].code, CMD_WRITE_SRAM);
        EXPECT_EQ(b.log.back().code, CMD_SET_DISPLAY_CONFIG);
        EXPECT_EQ(b.log.back().data, bytes("01 10 10 02 00 00 28 00 00 00"));
        EXPECT_EQ(std::vector<uint8_t>(b.log.front().data.begin(), b.log.front().data.begin() + 3),
                  bytes("02 00 00"));
        for (int i = 0; i < 1536; ++i) {
            // Cell 17 gives 0x8000 | 1 << 6 | 1 = 0x8041; from word 40 on, zero is expected.
            const uint16_t expected = i < 40 ? uint16_t(0x8000 | (i / 16) << 6 | (i % 16)) : 0;
            ASSERT_EQ(b.ledMapWord(i), expected) << "word " << i;
        }
    }
}

// The third command fails, so the log ends with it and the rest of the map is not sent. Status
// 0x84 is read as a signed byte, 132 - 256 = -124. The library state already describes the new
// configuration, although the board never received it.
TEST_F(DisplayConfigTest, FailedMapWriteSendsNoConfigurationButKeepsTheNewState) {
    vboard::Board& b = connect();
    b.failAt(3, Fault::status(0x84));
    EXPECT_EQ(configure(1, 64, 24, 1000, 0, 0, highestCell(1535, false), 9, 2), 0);
    EXPECT_EQ(dz.GetLastError(), -124);
    EXPECT_EQ(b.log.size(), 3u);
    EXPECT_TRUE(b.commands(CMD_SET_DISPLAY_CONFIG).empty());
    EXPECT_EQ(state(), (State{1, 1536, 0, 1536, 1536, 61, 9, 2, 64, 24, 2, 0}));
}

// Here the map has gone out and the board refuses the final command. Status 5 is below 0x80 and
// stays 5. The state still holds the new values, with 100 RGB cells giving pattern size 300.
TEST_F(DisplayConfigTest, RefusedConfigurationCommandKeepsTheNewState) {
    vboard::Board& b = connect();
    b.failCode(CMD_SET_DISPLAY_CONFIG, 1, Fault::status(5));
    EXPECT_EQ(configure(2, 10, 10, 1000, 0, 1, highestCell(99, true)), 0);
    EXPECT_EQ(dz.GetLastError(), 5);
    EXPECT_EQ(state(), (State{2, 100, 1, 100, 300, 255, 0, 0, 10, 10, 2, 0}));
    EXPECT_FALSE(b.config.set);
}

TEST_F(DisplayConfigTest, FailedMapBuildKeepsGeometryZeroesCellsKeepsPatternLimits) {
    const struct {
        const char* name;
        Words src;
        int code;
        // The number of the cell whose entry is at fault, not a word offset: in the first row the
        // bad entry starts at word 5, yet 64 is reported. With 8 x 8 cells the valid numbers are 0
        // to 63.
        int location;
    } cases[] = {
        {"cell range", {0, 1, 0, 0, 0, 64, 1, 0, 0, 0}, RC_CELL_RANGE, 64},
        {"redefined", {3, 1, 0, 0, 0, 3, 1, 0, 0, 1}, RC_CELL_REDEFINED, 3},
        {"bad type", {2, 7, 0, 0, 0}, RC_BAD_MAP_TYPE, 2},
        {"not RGB", {2, 3, 0, 0, 0}, RC_NOT_RGB_MODE, 2},
        {"plane", {5, 1, 2, 0, 0}, RC_PLANE_RANGE, 5},
        {"row", {6, 1, 0, 8, 0}, RC_ROW_RANGE, 6},
        {"column", {7, 1, 0, 0, 8}, RC_COLUMN_RANGE, 7},
        {"truncated", {7, 1, 0, 0}, RC_MAP_TRUNCATED, 7},
    };
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a known configuration that is not the load-time one.
        ASSERT_EQ(configure(3, 10, 10, 1000, 0, 0, highestCell(99, false)), 1);
        // The good configuration above has sent commands, which must not count against the failing
        // one.
        b.log.clear();
        EXPECT_EQ(configure(2, 8, 8, 3000, 1, 0, c.src, 40, 5), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(dz.errorLocation, c.location);
        // New values are 2 planes, 8 x 8 = 64 cells, digits 40 and 5, and 3000 / 500 = 6. The cell
        // count is 0, while size 100 and 255 patterns remain from the configuration before.
        EXPECT_EQ(state(), (State{2, 64, 0, 0, 100, 255, 40, 5, 8, 8, 6, 1}));
        EXPECT_TRUE(b.log.empty());
    }
}

// Unlike a map that fails while being built, a length of 0 or a null source leaves the load-time
// count of 256, even though the new geometry allows just 64 cells. Both calls go past configure(),
// which derives length and pointer from one vector and cannot express these cases.
TEST_F(DisplayConfigTest, EmptyOrMissingMapLeavesTheCellCount) {
    vboard::Board& b = connect();
    const Words src = cells(2);
    EXPECT_EQ(dz.SetDisplayConfig(1, 8, 8, 1000, 0, 0, 0, 1, 0, src.data()), 0);
    EXPECT_EQ(dz.GetLastError(), RC_MAP_TRUNCATED);
    EXPECT_EQ(state(), (State{1, 64, 1, 256, 256, 255, 0, 0, 8, 8, 2, 0}));
    EXPECT_EQ(dz.SetDisplayConfig(2, 8, 8, 1000, 0, 0, 0, 0, 10, nullptr), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    EXPECT_EQ(state(), (State{2, 64, 0, 256, 256, 255, 0, 0, 8, 8, 2, 0}));
    EXPECT_TRUE(b.log.empty());
}

// The length is both the place to write at and the running total, so 3 becomes 7. The nines before
// and 0x77 after show that no neighbouring byte is touched; a count of 0 changes nothing.
TEST_F(DisplayConfigTest, AddLEAppendsLeastSignificantFirst) {
    unsigned char buf[8] = {9, 9, 9, 0, 0, 0, 0, 0x77};
    uint32_t length = 3;
    const int32_t value = 0x0A0B0C0D;
    dz.addLE(buf, &length, reinterpret_cast<const unsigned char*>(&value), 4);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), bytes("09 09 09 0D 0C 0B 0A 77"));
    dz.addLE(buf, &length, reinterpret_cast<const unsigned char*>(&value), 0);
    EXPECT_EQ(length, 7u);
}

// Each configuration on top of the one before: the description is the state
// in force, whichever object made it, read without a board.
TEST_F(DisplayConfigTest, DescriptionIsTheStateInForce) {
    vboard::Board& b = connect();
    // Never connected, so its answers can come from the library-wide state alone.
    TestDazzon reader;
    const struct {
        const char* name;
        // A failed ASSERT_EQ inside one of these lambdas returns from the lambda, not from the
        // test, so the comparisons in the loop still run.
        std::function<void()> configure;
        State want;
    } cases[] = {
        {"at library load", [] {}, kLoadTime},
        {"single colour",
         [&] { ASSERT_EQ(configure(2, 8, 12, 2600, 3, 0, highestCell(95, false), 40, 3), 1); },
         State{2, 96, 0, 96, 96, 255, 40, 3, 8, 12, 5, 1}},
        {"RGB", [&] { ASSERT_EQ(configure(1, 16, 32, 5000, 0, 1, highestCell(299, true)), 1); },
         State{1, 512, 1, 300, 900, 104, 0, 0, 16, 32, 10, 0}},
        // The new geometry with no cells, the pattern limits of the last map.
        {"failed map build",
         [&] { ASSERT_EQ(configure(3, 4, 6, 1000, 2, 0, highestCell(24, false)), 0); },
         State{3, 24, 0, 0, 900, 104, 0, 0, 4, 6, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure();
        // Drops the commands of the configuration itself, so that the check below covers just the
        // two descriptions.
        b.log.clear();
        EXPECT_EQ(described(reader), c.want);
        EXPECT_EQ(described(reader), state());
        EXPECT_TRUE(b.log.empty());
    }
    EXPECT_EQ(reader.GetLastError(), RC_OK);
    EXPECT_EQ(reader.GetDisplayDescription(nullptr), 0);
    EXPECT_EQ(reader.GetLastError(), RC_NULL_ARGUMENT);
}

// At load time plane 1 would be accepted. The second object has no board, so if it missed the new
// limit of one plane, the call would fail in the transport with another code.
TEST_F(DisplayConfigTest, OneObjectsConfigurationHoldsForAnother) {
    connect();
    ASSERT_EQ(configure(1, 8, 8, 1000, 0, 0, cells(4)), 1);
    TestDazzon other;
    EXPECT_EQ(other.DisableDisplay(1), 0);
    EXPECT_EQ(other.GetLastError(), RC_OUT_OF_RANGE);
}

}  // namespace
