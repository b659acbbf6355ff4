// SPDX-License-Identifier: MIT
// Seven-segment digits: the character forms, digit placement in both colour
// modes, the order of checks and the record traffic.
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace {

using vboard::Fault;

// The table as the board's digits show it: bit 7 segment a ... bit 0 point.
const struct {
    char c;
    // Upper and lower case share an index, and the point and the blank follow the sixteen hex
    // digits.
    uint8_t index;
    // For example '0' is 0xFC, which lights segments a to f and leaves g and the point dark.
    uint8_t segments;
} kForms[] = {
    {'0', 0, 0xFC},  {'1', 1, 0x60},  {'2', 2, 0xDA},  {'3', 3, 0xF2},  {'4', 4, 0x66},
    {'5', 5, 0xB6},  {'6', 6, 0xBE},  {'7', 7, 0xE0},  {'8', 8, 0xFE},  {'9', 9, 0xF6},
    {'A', 10, 0xEE}, {'a', 10, 0xEE}, {'B', 11, 0x3E}, {'b', 11, 0x3E}, {'C', 12, 0x9C},
    {'c', 12, 0x9C}, {'D', 13, 0x7A}, {'d', 13, 0x7A}, {'E', 14, 0x9E}, {'e', 14, 0x9E},
    {'F', 15, 0x8E}, {'f', 15, 0x8E}, {'.', 16, 0x01}, {' ', 17, 0x00},
};
// '/' and ':' stand just outside '0' to '9' in ASCII, '@' and '`' just before the letters, 'G' and
// 'g' just after 'F' and 'f'. char(0xB0) is '0' with its top bit set, which is negative where char
// is signed.
const char kNoForm[] = {'G', 'g', '-', '\0', '/', ':', '@', '`', 'x', '\t', char(0xB0)};

// Gives 0 for a character missing from the table, the same as for a blank, so callers must pass
// only characters that have a form.
uint8_t segmentsOf(char c) {
    for (const auto& f : kForms) {
        if (f.c == c) return f.segments;
    }
    return 0;
}

std::vector<uint8_t> cellsOf(uint8_t segments, uint8_t brightness) {
    std::vector<uint8_t> v(8);
    // Cell k takes bit 7 - k, so '1' (0x60) at brightness 9 gives 0 9 9 0 0 0 0 0.
    for (int k = 0; k < 8; ++k) v[k] = (segments & (0x80 >> k)) ? brightness : 0;
    return v;
}

// The tests seed a pattern's record on the virtual board, set the digit's cells in a copy of it
// and compare the whole record, so a stray write anywhere in it shows.
class SevenSegmentTest : public BoardTest {
protected:
    // Fills a pattern's record with nonzero bytes that no digit writes.
    std::vector<uint8_t> seed(vboard::Board& b, uint8_t pattern) {
        std::vector<uint8_t> v(b.config.patternSize);
        // Values run from 0x80 to 0xE0 and repeat only after 97 bytes, so bytes moved by a digit's
        // width would not match.
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(0x80 | (i % 97));
        b.write(b.patternAddress(pattern), v);
        return v;
    }

    // A negative count stands for the text's full size, embedded NULs included. A count given by
    // the caller is passed on as it is, whatever the size.
    int writeText(uint8_t pattern, uint8_t first, const std::string& text, uint8_t brightness,
                  int count = -1) {
        return dz.WriteDigitString(pattern, first, uint8_t(count < 0 ? int(text.size()) : count),
                                   reinterpret_cast<const unsigned char*>(text.data()), brightness);
    }

    // Suits one byte per cell only, and all the cells must lie inside the record. RGB digits and
    // digits cut off at the record's ends are set byte by byte in their own tests.
    static void place(std::vector<uint8_t>& record, int firstCell,
                      const std::vector<uint8_t>& cells) {
        std::copy(cells.begin(), cells.end(), record.begin() + firstCell);
    }
};

TEST_F(SevenSegmentTest, HexCharIndex) {
    for (const auto& f : kForms) {
        SCOPED_TRACE(f.c);
        unsigned char index = 0x77;
        EXPECT_EQ(dz.ConvertHexCharToIndex(f.c, &index), 1);
        EXPECT_EQ(index, f.index);
    }
    for (char c : kNoForm) {
        SCOPED_TRACE(int(c));
        // The preset value shows that a refused character leaves the output alone.
        unsigned char index = 0x77;
        EXPECT_EQ(dz.ConvertHexCharToIndex(c, &index), 0);
        EXPECT_EQ(index, 0x77);
    }
}

TEST_F(SevenSegmentTest, CharacterForms) {
    for (const auto& f : kForms) {
        SCOPED_TRACE(f.c);
        std::vector<uint8_t> cells(8, 0x55);
        EXPECT_EQ(dz.ConvertCharTo7SegData(f.c, cells.data(), 9), 1);
        EXPECT_EQ(cells, cellsOf(f.segments, 9));
    }
    for (char c : kNoForm) {
        SCOPED_TRACE(int(c));
        std::vector<uint8_t> cells(8, 0x55);
        EXPECT_EQ(dz.ConvertCharTo7SegData(c, cells.data(), 9), 0);
        EXPECT_EQ(cells, std::vector<uint8_t>(8, 0x55));
    }
    // The converter reports a refusal only by returning 0; RC_BAD_DIGIT_CHAR is seen when a digit
    // is written to the board.
    EXPECT_EQ(dz.GetLastError(), RC_OK);
}

TEST_F(SevenSegmentTest, DigitSitsEightCellsFromTheBase) {
    vboard::Board& b = connect();
    configureCells(b, 256, false, 100, 4);
    std::vector<uint8_t> expected = seed(b, 0);
    ASSERT_EQ(dz.WriteDigit(0, 2, '8', 200), 1);
    // Base 100 plus 8 cells for each of the two digits before it puts digit 2 at cell 116. The
    // eighth value is the point, which '8' leaves dark.
    place(expected, 116, {200, 200, 200, 200, 200, 200, 200, 0});
    EXPECT_EQ(b.pattern(0), expected);
    // One lookup, the record read (250 + 6) and the record write (247 + 9).
    ASSERT_EQ(b.log.size(), 5u);
    EXPECT_EQ(b.commands(CMD_READ_SRAM).size(), 3u);
    EXPECT_EQ(b.commands(CMD_WRITE_SRAM).size(), 2u);
}

TEST_F(SevenSegmentTest, FormsAndBrightnessOnTheBoard) {
    const struct {
        const char* name;
        char c;
        uint8_t brightness;
        std::vector<uint8_t> cells;
    } cases[] = {
        {"point", '.', 50, {0, 0, 0, 0, 0, 0, 0, 50}},
        {"blank", ' ', 50, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"lower-case a", 'a', 7, cellsOf(0xEE, 7)},
        {"upper-case A", 'A', 7, cellsOf(0xEE, 7)},
        {"upper-case B shows b", 'B', 7, {0, 0, 7, 7, 7, 7, 7, 0}},
        {"full brightness is not halved", '8', 255, {255, 255, 255, 255, 255, 255, 255, 0}},
        {"brightness 0 blanks", '8', 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    vboard::Board& b = connect();
    configureCells(b, 64, false, 8, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> expected = seed(b, 5);
        ASSERT_EQ(dz.WriteDigit(5, 1, c.c, c.brightness), 1);
        // Digit 1 begins at cell 8 + 8 * 1 = 16.
        place(expected, 16, c.cells);
        EXPECT_EQ(b.pattern(5), expected);
    }
}

TEST_F(SevenSegmentTest, StringFillsConsecutiveDigits) {
    // clang-format off
    const struct {
        const char* name;
        uint8_t first;
        // The cases with a NUL pass an explicit size, as a plain literal would end at the first
        // NUL. They also split the literal so that \0 is not read together with the digits after
        // it as one octal escape.
        std::string text;
        int count;
        const char* shown;   // per digit, '?' where it keeps the board's bytes
    } cases[] = {
        {"whole string", 0, "1234", 4, "1234"},
        {"stops at the last digit", 2, "1234", 4, "??12"},
        {"stops at a NUL", 0, std::string("12\0" "34", 5), 5, "12??"},
        {"stops at the count", 1, "ABCD", 2, "?AB?"},
        {"count 0", 0, "1234", 0, "????"},
        {"empty text", 0, std::string("\0" "1", 2), 2, "????"},
    };
    // clang-format on
    vboard::Board& b = connect();
    configureCells(b, 40, false, 0, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> expected = seed(b, 3);
        b.log.clear();
        ASSERT_EQ(writeText(3, c.first, c.text, 90, c.count), 1);
        for (int d = 0; d < 4; ++d) {
            // Digits marked '?' keep their seeded bytes. From digit 2 on, "1234" reaches only
            // digits 2 and 3, as '1' and '2', and the rest is dropped without an error.
            if (c.shown[d] != '?') place(expected, 8 * d, cellsOf(segmentsOf(c.shown[d]), 90));
        }
        EXPECT_EQ(b.pattern(3), expected);
        // The record is written back even when no digit changed.
        EXPECT_EQ(b.commands(CMD_WRITE_SRAM).size(), 1u);
        // One read finds the record's address and one fetches its 40 bytes.
        EXPECT_EQ(b.commands(CMD_READ_SRAM).size(), 2u);
    }
}

TEST_F(SevenSegmentTest, NulCharacterRewritesTheRecordUnchanged) {
    vboard::Board& b = connect();
    configureCells(b, 16, false, 0, 2);
    const std::vector<uint8_t> expected = seed(b, 1);
    // A NUL ends the text here instead of being refused, although ConvertCharTo7SegData has no
    // form for it.
    ASSERT_EQ(dz.WriteDigit(1, 0, '\0', 9), 1);
    EXPECT_EQ(b.pattern(1), expected);
    EXPECT_EQ(b.commands(CMD_WRITE_SRAM).size(), 1u);
}

TEST_F(SevenSegmentTest, CharacterWithoutAFormWritesNothing) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"G", "G"}, {"minus", "-"}, {"good digit before a bad one", "1G"}};
    vboard::Board& b = connect();
    configureCells(b, 32, false, 0, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = seed(b, 2);
        b.log.clear();
        dz.ClearErrors();
        EXPECT_EQ(writeText(2, 0, c.text, 9), 0);
        EXPECT_EQ(dz.GetLastError(), RC_BAD_DIGIT_CHAR);
        // One bad character stops the whole write, so the good '1' of "1G" does not reach the
        // board either.
        EXPECT_TRUE(b.commands(CMD_WRITE_SRAM).empty());
        EXPECT_EQ(b.pattern(2), before);
    }
}

TEST_F(SevenSegmentTest, RgbDigitSetsTheFirstByteOfEachCell) {
    vboard::Board& b = connect();
    configureCells(b, 16, true, 0, 2);
    ASSERT_EQ(currentPatternSize, 48);
    std::vector<uint8_t> expected = seed(b, 4);
    ASSERT_EQ(dz.WriteDigit(4, 0, '8', 60), 1);
    const std::vector<uint8_t> cells = cellsOf(0xFE, 60);
    // Cell k starts at byte 3 * k. Its other two bytes keep what the board held.
    for (int k = 0; k < 8; ++k) expected[3 * k] = cells[k];
    EXPECT_EQ(b.pattern(4), expected);
}

TEST_F(SevenSegmentTest, CellsOutsideTheRecordAreSkipped) {
    const struct {
        const char* name;
        bool rgb;
        int cells;
        int32_t base;
        // Base -4 drops segments a to d, so e, f and g land in cells 0 to 2 and the dark point in
        // cell 3. For RGB, base -6 leaves g in cell 0 and the point in cell 1, which are bytes 0
        // and 3.
        std::vector<std::pair<int, uint8_t>> written;  // record byte -> value
    } cases[] = {
        // '8': segments a-g lit, point dark.
        {"negative cells", false, 16, -4, {{0, 9}, {1, 9}, {2, 9}, {3, 0}}},
        {"past the end", false, 16, 12, {{12, 9}, {13, 9}, {14, 9}, {15, 9}}},
        {"RGB past the end", true, 6, 2, {{6, 9}, {9, 9}, {12, 9}, {15, 9}}},
        {"RGB negative", true, 8, -6, {{0, 9}, {3, 0}}},
    };
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configureCells(b, c.cells, c.rgb, c.base, 1);
        std::vector<uint8_t> expected = seed(b, 0);
        ASSERT_EQ(dz.WriteDigit(0, 0, '8', 9), 1);
        for (const auto& w : c.written) expected[w.first] = w.second;
        EXPECT_EQ(b.pattern(0), expected);
    }
}

TEST_F(SevenSegmentTest, ChecksRunInOrderAndSendNothing) {
    const std::string text = "12";
    const struct {
        const char* name;
        uint8_t pattern;
        uint8_t first;
        bool nullText;
        uint8_t count;
        // Cases with two faults at once fix the order by the code that wins. As the pattern and
        // the digit share one code, what shows is that both are checked before the text pointer.
        int code;
    } cases[] = {
        {"pattern 255", 255, 0, false, 2, RC_OUT_OF_RANGE},
        {"pattern 255 before the digit", 255, 9, false, 2, RC_OUT_OF_RANGE},
        {"pattern 255 before the text", 255, 0, true, 2, RC_OUT_OF_RANGE},
        {"digit at the count", 0, 4, false, 2, RC_OUT_OF_RANGE},
        {"digit before the text", 0, 4, true, 2, RC_OUT_OF_RANGE},
        {"no text", 0, 0, true, 2, RC_NULL_ARGUMENT},
    };
    vboard::Board& b = connect();
    configureCells(b, 64, false, 0, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dz.ClearErrors();
        const unsigned char* t = c.nullText ? nullptr
                                            : reinterpret_cast<const unsigned char*>(text.data());
        EXPECT_EQ(dz.WriteDigitString(c.pattern, c.first, c.count, t, 9), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(b.log.empty());
    }
}

TEST_F(SevenSegmentTest, NoTextIsFineWhenNothingIsToBeRead) {
    vboard::Board& b = connect();
    configureCells(b, 64, false, 0, 4);
    const std::vector<uint8_t> before = seed(b, 0);
    // A null text is refused only when characters are to be read from it; with count 0 the call
    // succeeds.
    ASSERT_EQ(dz.WriteDigitString(0, 0, 0, nullptr, 9), 1);
    EXPECT_EQ(b.pattern(0), before);
}

TEST_F(SevenSegmentTest, NoDigitsBeforeAnyConfiguration) {
    vboard::Board& b = connect();
    // Until a configuration sets some digits, even digit 0 is beyond their count.
    EXPECT_EQ(dz.WriteDigit(0, 0, '1', 9), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(b.log.empty());
}

TEST_F(SevenSegmentTest, AnyPatternBelow255IsLookedUp) {
    vboard::Board& b = connect();
    configureCells(b, 1536, false, 0, 1);
    ASSERT_EQ(maxNumPatterns, 61);
    // The lookup table has 3 bytes for each pattern from 0x8C00 on, low byte first, so 00 F0 01
    // puts pattern 254 at 0x1F000. Digit writes accept a number above maxNumPatterns, while
    // WriteSequenceData refuses it.
    b.write(0x8C00 + 3 * 254, bytes("00 F0 01"));
    std::vector<uint8_t> expected = b.read(0x1F000, 1536);
    ASSERT_EQ(dz.WriteDigit(254, 0, '1', 33), 1);
    place(expected, 0, cellsOf(segmentsOf('1'), 33));
    EXPECT_EQ(b.read(0x1F000, 1536), expected);
}

TEST_F(SevenSegmentTest, BoardFailures) {
    const struct {
        const char* name;
        // Command 1 is the table lookup, 2 the record read and 3 the record write; a 64-byte
        // record needs just one command for each.
        int failAt;
        Fault fault;
        // A board status is taken as a signed byte: 0x82 is 130 - 256 = -126.
        int code;
    } cases[] = {
        {"lookup: own code replaces the read's", 1, Fault::status(7), RC_PATTERN_LOOKUP},
        {"lookup: driver failure replaced too", 1, Fault::ioctlError(), RC_PATTERN_LOOKUP},
        {"record read keeps its code", 2, Fault::status(7), 7},
        {"record write keeps its code", 3, Fault::status(0x82), -126},
    };
    vboard::Board& b = connect();
    configureCells(b, 64, false, 0, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = seed(b, 6);
        b.log.clear();
        b.clearFaults();
        b.failAt(c.failAt, c.fault);
        dz.ClearErrors();
        EXPECT_EQ(dz.WriteDigit(6, 0, '3', 9), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        // The failed command is the last one sent, so a failed lookup or read never leads to a
        // write.
        EXPECT_EQ(b.log.size(), size_t(c.failAt));
        EXPECT_EQ(b.pattern(6), before);
    }
}

}  // namespace
