// SPDX-License-Identifier: MIT
// Loaded content builders: the default LED map, and the pattern and sequence
// records made from a statement's numbers.
#include <cstring>
#include <vector>

#include "board_fixture.h"
#include "loader/loader_state.h"

namespace {

// Copies the numbers to the front of the shared numerics_array and returns how many there are,
// ready to pass as the builders' count. Entries past the copied ones keep what an earlier call
// left there, and nothing checks the length against the array, so keep the lists within its size.
int32_t setNumbers(const std::vector<int32_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) numerics_array[i] = values[i];
    return int32_t(values.size());
}

std::vector<uint16_t> mapWords(int first, int count) {
    return std::vector<uint16_t>(ledmap_temp + first, ledmap_temp + first + count);
}

// Tests fill the map with 0xFFFF first, so that a word the builder did not write can be told from
// one it set to 0.
void fillWorkingArray(uint16_t value) {
    for (uint16_t& w : ledmap_temp) w = value;
}

}  // namespace

// The map builder takes its dimensions and mode from the LP globals, not from arguments, and
// leaves its result in ledmap_temp. The tests therefore set those globals before each build.
class ContentBuildersTest : public BoardTest {
protected:
    // Library-wide RGB mode with the default map of 16 x 16 LEDs: 86 cells,
    // 258-byte patterns.
    void configureRgb16x16() {
        LPRows = 16;
        LPCols = 16;
        LPMode = 1;
        // Must come before SetDisplayConfig, which is handed the ledmap_temp contents built here.
        // 256 LEDs in threes give 85 full cells and one cell with a single LED, hence 86 entries
        // of 11 words.
        ASSERT_EQ(dz.buildDefaultLedmap(), 1);
        ASSERT_EQ(dz.SetDisplayConfig(1, 16, 16, 1000, 0, 0, 0, 1, 86 * 11, ledmap_temp), 1)
            << "error " << dz.GetLastError();
        ASSERT_EQ(currentPatternSize, 258);
    }

    // Presets a whole record with one byte value, so that a later comparison shows which bytes a
    // build wrote. The length comes from currentPatternSize, so any display configuration has to
    // be done first.
    void fillRecord(vboard::Board& board, uint8_t pattern, uint8_t value) {
        board.write(board.patternAddress(pattern), std::vector<uint8_t>(currentPatternSize, value));
    }
};

// Each entry is five words: cell number, LED count 1, a 0, then row and column. Cells run along
// the rows, so with 3 columns cell 4 is row 1, column 1.
TEST_F(ContentBuildersTest, DefaultMapSingleColour) {
    fillWorkingArray(0xFFFF);
    LPRows = 2;
    LPCols = 3;
    LPMode = 0;
    ASSERT_EQ(dz.buildDefaultLedmap(), 1);
    EXPECT_EQ(mapWords(0, 30),
              (std::vector<uint16_t>{0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 0, 2,
                                     3, 1, 0, 1, 0, 4, 1, 0, 1, 1, 5, 1, 0, 1, 2}));
    EXPECT_EQ(ledmap_temp[30], 0xFFFF);  // exactly the words of the entries
    EXPECT_EQ(LPMaxLogicalCell, 5);
    EXPECT_EQ(LPLogicalCell, 5);
}

// An RGB entry is 11 words: cell number, LED count, then three groups of 0, row and column. Six
// LEDs make two cells, so 22 words are written.
TEST_F(ContentBuildersTest, DefaultMapRgb) {
    fillWorkingArray(0xFFFF);
    LPRows = 2;
    LPCols = 3;
    LPMode = 1;
    ASSERT_EQ(dz.buildDefaultLedmap(), 1);
    EXPECT_EQ(mapWords(0, 22), (std::vector<uint16_t>{0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 2,
                                                      1, 3, 0, 1, 0, 0, 1, 1, 0, 1, 2}));
    EXPECT_EQ(ledmap_temp[22], 0xFFFF);
    EXPECT_EQ(LPMaxLogicalCell, 1);
}

// A last RGB cell short of three LEDs names only the LEDs it has.
TEST_F(ContentBuildersTest, DefaultMapRgbShortLastCell) {
    // clang-format off
    struct Case {
        unsigned char rows, cols;
        int32_t lastCell;
        // Unused LED groups are zero and the second word holds the real LED count. For 1 x 5, cell
        // 0 takes columns 0 to 2 and cell 1 takes columns 3 and 4, giving a count of 2 and one
        // zero group.
        std::vector<uint16_t> lastEntry;
        std::vector<uint16_t> entryBefore;
    } cases[] = {
        {1, 4, 1, {1, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 2}},
        {1, 5, 1, {1, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 2}},
        {2, 2, 1, {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {16, 16, 85, {85, 1, 0, 15, 15, 0, 0, 0, 0, 0, 0},
         {84, 3, 0, 15, 12, 0, 15, 13, 0, 15, 14}},
        {1, 1, 0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.rows) << " x " << int(c.cols));
        fillWorkingArray(0xFFFF);
        LPRows = c.rows;
        LPCols = c.cols;
        LPMode = 1;
        ASSERT_EQ(dz.buildDefaultLedmap(), 1);
        EXPECT_EQ(LPMaxLogicalCell, c.lastCell);
        EXPECT_EQ(mapWords(c.lastCell * 11, 11), c.lastEntry);
        // The 1 x 1 map has only cell 0; an entry before it would start at index -11.
        if (!c.entryBefore.empty()) {
            EXPECT_EQ(mapWords((c.lastCell - 1) * 11, 11), c.entryBefore);
        }
        // The short last cell still takes a full 11 words, and the word after it stays untouched.
        EXPECT_EQ(ledmap_temp[(c.lastCell + 1) * 11], 0xFFFF);
    }
}

TEST_F(ContentBuildersTest, DefaultMapLimits) {
    LPMode = 0;
    LPMaxLogicalCell = 42;
    LPRows = 40;
    LPCols = 40;
    EXPECT_EQ(dz.buildDefaultLedmap(), 0);
    EXPECT_EQ(dz.GetLastError(), RC_FILE_VALUE_RANGE);
    // A refused build leaves the highest cell as it was.
    EXPECT_EQ(LPMaxLogicalCell, 42);

    // 48 x 32 is 1536 LEDs and is accepted, while the 1600 of 40 x 40 are refused. The last LED is
    // 47 * 32 + 31 = 1535, whose entry starts at word 1535 * 5.
    LPRows = 48;
    LPCols = 32;
    ASSERT_EQ(dz.buildDefaultLedmap(), 1);
    EXPECT_EQ(LPMaxLogicalCell, 1535);
    EXPECT_EQ(mapWords(1535 * 5, 5), (std::vector<uint16_t>{1535, 1, 0, 47, 31}));

    // No LEDs: nothing written, the highest cell kept.
    fillWorkingArray(0xFFFF);
    LPMaxLogicalCell = 42;
    LPRows = 0;
    EXPECT_EQ(dz.buildDefaultLedmap(), 1);
    EXPECT_EQ(LPMaxLogicalCell, 42);
    EXPECT_EQ(ledmap_temp[0], 0xFFFF);
}

TEST_F(ContentBuildersTest, DefaultRgbMapMapsNoLedTwice) {
    vboard::Board& board = connect();
    configureRgb16x16();
    EXPECT_EQ(numLogicalCellsDefined, 86);
    // The board's map has three words per cell, so word 254 is the third LED of cell 84 and word
    // 255 the first of cell 85. A mapped LED has the top bit set with the row shifted left by 6,
    // so the zeros in words 256 and 257 cannot be mistaken for row 0, column 0.
    EXPECT_EQ(board.ledMapWord(254), 0x8000 | 15 << 6 | 14);
    EXPECT_EQ(board.ledMapWord(255), 0x8000 | 15 << 6 | 15);
    EXPECT_EQ(board.ledMapWord(256), 0);
    EXPECT_EQ(board.ledMapWord(257), 0);
}

TEST_F(ContentBuildersTest, PatternSingleColour) {
    vboard::Board& board = connect();
    struct Case {
        std::vector<int32_t> numbers;
        // The header is the count of leading numbers that are not data: pattern number, then first
        // cell, then the blanking flag. With a header of 1 the data starts at cell 0, and without
        // a flag the other bytes are kept. Data is halved, so 255 becomes 127; 300 keeps 44 and
        // becomes 22.
        int32_t header;
        uint32_t first;
        std::vector<uint8_t> stored;  // from the first cell on
        bool blanked;                 // the rest of the record zeroed
    } cases[] = {
        {{7, 10, 1, 255, 128, 0}, 3, 10, {127, 64, 0}, true},
        {{7, 10, 0, 255, 128, 0}, 3, 10, {127, 64, 0}, false},
        {{7, 10, 255, 128, 0}, 2, 10, {127, 64, 0}, false},
        {{7, 300, 256, 1}, 1, 0, {22, 0, 0}, false},  // low 8 bits, then halved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "first number " << c.numbers[0] << ", header " << c.header);
        // Refilled for every case, because all of them write pattern 7 and would otherwise see the
        // previous result.
        fillRecord(board, 7, 0xAA);
        const int32_t count = setNumbers(c.numbers);
        ASSERT_EQ(dz.buildAndWriteLoadedPattern(count, c.header), 1)
            << "error " << dz.GetLastError();
        std::vector<uint8_t> expected(256, c.blanked ? 0 : 0xAA);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + c.first);
        EXPECT_EQ(board.read(board.patternAddress(7), 256), expected);
    }
}

TEST_F(ContentBuildersTest, PatternRgb) {
    vboard::Board& board = connect();
    configureRgb16x16();

    // Three values make one cell: cell 10 only.
    fillRecord(board, 7, 0xAA);
    ASSERT_EQ(dz.buildAndWriteLoadedPattern(setNumbers({7, 10, 1, 255, 128, 0}), 3), 1);
    std::vector<uint8_t> expected(258, 0);
    // Cell 10 starts at byte 10 * 3 = 30. The flag of 1 zeroes the rest of the record.
    expected[30] = 127;
    expected[31] = 64;
    expected[32] = 0;
    EXPECT_EQ(board.read(board.patternAddress(7), 258), expected);

    // Four values: cells 0 and 1, the last two bytes of cell 1 zero.
    fillRecord(board, 7, 0xAA);
    ASSERT_EQ(dz.buildAndWriteLoadedPattern(setNumbers({7, 200, 100, 50, 25}), 1), 1);
    expected.assign(258, 0xAA);
    // 200, 100, 50 and 25 halved, then padded with zeros to two whole cells. The bytes after these
    // six keep 0xAA, as no flag was given.
    const uint8_t written[] = {100, 50, 25, 12, 0, 0};
    std::copy(std::begin(written), std::end(written), expected.begin());
    EXPECT_EQ(board.read(board.patternAddress(7), 258), expected);
}

TEST_F(ContentBuildersTest, PatternRefusals) {
    vboard::Board& board = connect();
    // clang-format off
    struct Case {
        std::vector<int32_t> numbers;
        // An explicit count claims more numbers than were stored, which lets the length check be
        // tested without a long list.
        int32_t count;  // -1: all the numbers
        int32_t header;
        int32_t code;
    } cases[] = {
        {{7, 1}, -1, 0, RC_FILE_VALUE_COUNT},
        {{7, 0, 1, 2, 3}, -1, 4, RC_FILE_VALUE_COUNT},
        {{300, 0, 1, 2, 3}, -1, 4, RC_FILE_VALUE_COUNT},  // header count first
        {{7, 0, 1}, -1, 3, RC_PATTERN_LENGTH},            // no data values
        {{300}, -1, 1, RC_PATTERN_LENGTH},                // length before number
        {{7}, 258, 1, RC_PATTERN_LENGTH},                 // 257 values, 256 fit
        {{256, 1}, -1, 1, RC_OUT_OF_RANGE},
        {{7, 0, 2, 1}, -1, 3, RC_OUT_OF_RANGE},
        {{7, 0, -1, 1}, -1, 3, RC_OUT_OF_RANGE},          // the flag taken unsigned
        {{255, 1}, -1, 1, RC_PATTERN_NUMBER},             // WritePattern's own check
        {{7, 256, 1}, -1, 2, RC_OUT_OF_RANGE},            // cell 256 of 256
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "first number " << c.numbers[0] << ", header " << c.header);
        // Connecting and earlier cases may have left entries; clearing them lets the check below
        // prove that a refused build sent nothing to the board.
        board.log.clear();
        const int32_t all = setNumbers(c.numbers);
        EXPECT_EQ(dz.buildAndWriteLoadedPattern(c.count < 0 ? all : c.count, c.header), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(board.log.empty());
    }
    // 256 values fill the record.
    std::vector<int32_t> full(257, 8);
    // The first number is the pattern, leaving 256 data values of 8, each stored as 4.
    full[0] = 2;
    ASSERT_EQ(dz.buildAndWriteLoadedPattern(setNumbers(full), 1), 1);
    EXPECT_EQ(board.read(board.patternAddress(2), 256), std::vector<uint8_t>(256, 4));
}

TEST_F(ContentBuildersTest, Sequence) {
    vboard::Board& board = connect();
    struct Case {
        // After the sequence number come pairs of pattern and duration. The record starts with the
        // number of bytes that follow, and durations are divided by 10 and cut to 8 bits: 2559
        // gives 255, but 2560 gives 256, stored as 0.
        std::vector<int32_t> numbers;
        std::vector<uint8_t> record;
    } cases[] = {
        {{2, 5, 1000, 6, 250}, {4, 5, 100, 6, 25}},
        {{2, 5, 1000, 6}, {4, 5, 100, 6, 0}},  // the last pattern gets duration 0
        {{3, 1, 9}, {2, 1, 0}},
        {{3, 1, 2559}, {2, 1, 255}},
        {{3, 1, 2560}, {2, 1, 0}},
        {{3, 1, 19}, {2, 1, 1}},
        {{3, 256, 100}, {2, 0, 10}},  // pattern number's low 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "sequence " << c.numbers[0] << ", " << c.numbers.size() << " numbers");
        // The second case also shows that the count is respected: the first case left 250 in the
        // next array entry, and using it would give a duration of 25 instead of 0.
        ASSERT_EQ(dz.buildAndWriteLoadedSequence(setNumbers(c.numbers)), 1)
            << "error " << dz.GetLastError();
        EXPECT_EQ(board.sequenceRecord(uint8_t(c.numbers[0])), c.record);
    }

    // 255 numbers: 127 full steps, the longest record.
    std::vector<int32_t> longest(255, 30);
    // The other 254 numbers are pattern 30 with duration 30, so odd bytes of the record hold 30
    // and even ones 30 / 10 = 3, after a length byte of 254.
    longest[0] = 9;
    ASSERT_EQ(dz.buildAndWriteLoadedSequence(setNumbers(longest)), 1);
    std::vector<uint8_t> record = board.read(0x4900, 255);
    EXPECT_EQ(record[0], 254);
    for (int i = 1; i < 255; ++i) ASSERT_EQ(record[i], i % 2 == 1 ? 30 : 3) << "byte " << i;
}

TEST_F(ContentBuildersTest, SequenceRefusals) {
    vboard::Board& board = connect();
    struct Case {
        std::vector<int32_t> numbers;
        // A count of 256 is one more than the longest accepted sequence, and is refused although
        // only three numbers were stored.
        int32_t count;  // -1: all the numbers
        int32_t code;
    } cases[] = {
        {{2, 5}, -1, RC_FILE_VALUE_COUNT},
        {{16, 5}, -1, RC_FILE_VALUE_COUNT},  // count before sequence number
        {{2, 5, 10}, 256, RC_FILE_VALUE_COUNT},
        {{16, 1, 1}, -1, RC_OUT_OF_RANGE},
        {{2, 255, 10}, -1, RC_PATTERN_NUMBER},  // WriteSequenceData's own check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sequence " << c.numbers[0]);
        board.log.clear();
        const int32_t all = setNumbers(c.numbers);
        EXPECT_EQ(dz.buildAndWriteLoadedSequence(c.count < 0 ? all : c.count), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        // Even the pattern number refused by WriteSequenceData is caught before anything reaches
        // the board.
        EXPECT_TRUE(board.log.empty());
    }
}
