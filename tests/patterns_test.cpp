// SPDX-License-Identifier: MIT
// Pattern records: checks and their order, halving, RGB placement and the
// exact traffic of blank-start and read-modify-write updates.
#include <vector>

#include "board_fixture.h"
#include "pattern_check_cases.h"

namespace {

using vboard::Fault;

// Drives the pattern-writing calls of the library against a simulated board and compares the
// board's memory and command log with hand-computed results. A test connects, optionally
// configures a display and seeds a record, makes the call, then checks the stored bytes, the last
// error code, the commands sent, or several of these. Seeding writes straight into board memory
// and leaves no trace in the log, so the log holds the library's own traffic. The ramp steps by 3
// modulo 256, so 256 consecutive bytes all differ and a shifted or misplaced byte shows up.
std::vector<uint8_t> ramp(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + 3 * i);
    return v;
}

class PatternsTest : public BoardTest {
protected:
    // Fills a pattern's record on the board with a known ramp.
    std::vector<uint8_t> seed(vboard::Board& b, uint8_t pattern, size_t size, uint8_t first = 40) {
        const std::vector<uint8_t> v = ramp(size, first);
        b.write(b.patternAddress(pattern), v);
        return v;
    }

    // Read and write commands as (code, byte count) pairs, in order.
    static std::vector<std::pair<int, unsigned>> traffic(const vboard::Board& b) {
        // Comparing the whole list pins the number and order of commands as well as their sizes.
        std::vector<std::pair<int, unsigned>> out;
        for (const vboard::Command& c : b.log) {
            // The count sits in bytes 3 and 4, high byte first: 00 F7 gives 247. A command shorter
            // than five bytes is listed with count 0 rather than read past its end.
            out.emplace_back(c.code,
                             c.data.size() >= 5 ? (unsigned(c.data[3]) << 8 | c.data[4]) : 0);
        }
        return out;
    }
};

using Traffic = std::vector<std::pair<int, unsigned>>;

TEST_F(PatternsTest, ValuesAreHalved) {
    vboard::Board& b = connect();
    const unsigned char values[] = {255, 254, 1, 0, 128, 3};
    ASSERT_EQ(dz.WritePattern(0, 0, 5, values, true), 1);
    std::vector<uint8_t> expected(256, 0);
    // Halving is integer division, so 255 and 254 both become 127 and a value of 1 goes dark.
    const uint8_t halved[] = {127, 127, 0, 0, 64, 1};
    std::copy(halved, halved + 6, expected.begin());
    EXPECT_EQ(b.pattern(0), expected);
}

TEST_F(PatternsTest, ChecksRunInOrderAndSendNothing) {
    vboard::Board& b = connect();
    const unsigned char values[4] = {};
    for (const PatternCheckCase& c : patternCheckCases()) {
        SCOPED_TRACE(c.name);
        // Without this, a code left by the previous case could pass for the one expected here.
        dz.ClearErrors();
        EXPECT_EQ(
            dz.WritePattern(c.pattern, c.first, c.last, c.nullValues ? nullptr : values, true), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(b.log.empty());
    }
}

TEST_F(PatternsTest, LastCellIsAccepted) {
    vboard::Board& b = connect();
    const unsigned char value = 90;
    // The values array starts at the first named cell, not at cell 0, so a single byte is enough
    // to write cell 255.
    ASSERT_EQ(dz.WritePattern(254, 255, 255, &value, true), 1);
    EXPECT_EQ(b.pattern(254)[255], 45);
}

TEST_F(PatternsTest, StartFromZeroSkipsTheRecordRead) {
    vboard::Board& b = connect();
    // The old contents are not blank, so the zeros expected below must come from the update.
    seed(b, 7, 256);
    const unsigned char value = 200;
    ASSERT_EQ(dz.WritePattern(7, 0, 0, &value, true), 1);
    // One lookup read, then the 256-byte record in two writes.
    EXPECT_EQ(traffic(b),
              (Traffic{{CMD_READ_SRAM, 3}, {CMD_WRITE_SRAM, 247}, {CMD_WRITE_SRAM, 9}}));
    // Pattern 7's table entry is at 0x8C00 + 3 * 7 = 0x8C15. It is sent as 02, then 0C 15, which
    // fits 2 * 0x4000 + 0x0C15; the last two bytes ask for 3 bytes.
    EXPECT_EQ(b.log[0].data, bytes("02 0C 15 00 03"));
    std::vector<uint8_t> expected(256, 0);
    expected[0] = 100;
    EXPECT_EQ(b.pattern(7), expected);
}

TEST_F(PatternsTest, ReadModifyWriteChangesOnlyTheNamedCells) {
    vboard::Board& b = connect();
    std::vector<uint8_t> expected = seed(b, 7, 256);
    const unsigned char values[] = {2, 4, 6};
    ASSERT_EQ(dz.WritePattern(7, 10, 12, values, false), 1);
    // Reads carry at most 250 bytes here and writes 247, so the same 256 bytes split as 250 + 6
    // and as 247 + 9. The whole record goes back even though three cells changed.
    EXPECT_EQ(traffic(b), (Traffic{{CMD_READ_SRAM, 3},
                                   {CMD_READ_SRAM, 250},
                                   {CMD_READ_SRAM, 6},
                                   {CMD_WRITE_SRAM, 247},
                                   {CMD_WRITE_SRAM, 9}}));
    expected[10] = 1;
    expected[11] = 2;
    expected[12] = 3;
    EXPECT_EQ(b.pattern(7), expected);
}

TEST_F(PatternsTest, RecordGoesWhereTheTableSays) {
    vboard::Board& b = connect();
    // Table entries are three bytes, low byte first: 00 20 01 sends pattern 4 to 0x12000.
    b.write(0x8C00 + 3 * 4, bytes("00 20 01"));
    const unsigned char value = 10;
    ASSERT_EQ(dz.WritePattern(4, 1, 1, &value, true), 1);
    std::vector<uint8_t> expected(256, 0);
    expected[1] = 5;
    EXPECT_EQ(b.read(0x12000, 256), expected);
}

TEST_F(PatternsTest, RgbCellsTakeThreeBytesEach) {
    vboard::Board& b = connect();
    configureCells(b, 4, true, 0, 0, 4, 4);
    ASSERT_EQ(currentPatternSize, 12);
    std::vector<uint8_t> expected = seed(b, 1, 12);
    const unsigned char values[] = {10, 20, 30, 40, 50, 60};
    ASSERT_EQ(dz.WritePattern(1, 2, 3, values, false), 1);
    // Cells 2 and 3 begin at byte 2 * 3 = 6, so bytes 6 to 11 become 5, 10, 15, 20, 25, 30 and the
    // first two cells keep their ramp.
    for (int i = 0; i < 6; ++i) expected[6 + i] = uint8_t(values[i] / 2);
    EXPECT_EQ(b.pattern(1), expected);
    EXPECT_EQ(traffic(b), (Traffic{{CMD_READ_SRAM, 3}, {CMD_READ_SRAM, 12}, {CMD_WRITE_SRAM, 12}}));
}

TEST_F(PatternsTest, RecordSizeFollowsTheConfiguration) {
    vboard::Board& b = connect();
    configureCells(b, 371, false, 0, 0, 20, 20);
    std::vector<uint8_t> expected = seed(b, 253, 371);
    const unsigned char value = 255;
    ASSERT_EQ(dz.WritePattern(253, 370, 370, &value, false), 1);
    // 371 bytes split as 250 + 121 when read and 247 + 124 when written.
    EXPECT_EQ(traffic(b), (Traffic{{CMD_READ_SRAM, 3},
                                   {CMD_READ_SRAM, 250},
                                   {CMD_READ_SRAM, 121},
                                   {CMD_WRITE_SRAM, 247},
                                   {CMD_WRITE_SRAM, 124}}));
    expected[370] = 127;
    EXPECT_EQ(b.pattern(253), expected);
    // 254 records fit; 254 itself is out.
    EXPECT_EQ(dz.WritePattern(254, 0, 0, &value, true), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
}

TEST_F(PatternsTest, ClearPatternBlanksTheRecordWithoutReadingIt) {
    vboard::Board& b = connect();
    seed(b, 9, 256);
    ASSERT_EQ(dz.ClearPattern(9), 1);
    EXPECT_EQ(b.pattern(9), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(traffic(b),
              (Traffic{{CMD_READ_SRAM, 3}, {CMD_WRITE_SRAM, 247}, {CMD_WRITE_SRAM, 9}}));
}

TEST_F(PatternsTest, PatternLimitCodesDifferBetweenWriteAndClear) {
    vboard::Board& b = connect();
    configureCells(b, 1536);
    ASSERT_EQ(maxNumPatterns, 61);
    const unsigned char value = 1;
    EXPECT_EQ(dz.WritePattern(61, 0, 0, &value, true), 0);
    EXPECT_EQ(dz.GetLastError(), RC_PATTERN_NUMBER);
    // The same bad number gives a different code here, and it replaces the one left by the failed
    // write.
    EXPECT_EQ(dz.ClearPattern(61), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(b.log.empty());
    // With 61 records the last valid number is 60, and clearing covers all 1536 bytes of it.
    ASSERT_EQ(dz.ClearPattern(60), 1);
    EXPECT_EQ(b.pattern(60), std::vector<uint8_t>(1536, 0));
}

TEST_F(PatternsTest, FailedMapBuildRefusesEveryCellRange) {
    vboard::Board& b = connect();
    const uint16_t bad[] = {300, 1, 0, 0, 0};
    ASSERT_EQ(dz.SetDisplayConfig(1, 16, 16, 1000, 0, 0, 0, 0, 5, bad), 0);
    // A refused configuration leaves no cells defined, so even cell 0 is out of range for both
    // calls below.
    ASSERT_EQ(numLogicalCellsDefined, 0);
    const unsigned char value = 1;
    EXPECT_EQ(dz.WritePattern(0, 0, 0, &value, true), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    // Both calls expect the same code, so the first one's must be cleared for the second check to
    // mean anything.
    dz.ClearErrors();
    EXPECT_EQ(dz.ClearPattern(0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(b.log.empty());
}

TEST_F(PatternsTest, BoardFailuresStopTheUpdateWithTheirCode) {
    const struct {
        const char* name;
        bool fromZero;
        // Counts commands from 1. When starting from zero there is no record read, so command 3 is
        // already the second write.
        int failAt;
        Fault fault;
        int code;
        size_t commands;
        bool firstChunkWritten;
    } cases[] = {
        {"lookup", false, 1, Fault::status(9), 9, 1, false},
        {"record read", false, 2, Fault::ioctlError(), RC_IO_FAILED, 2, false},
        {"record read, second piece", false, 3, Fault::wrongEcho(1), RC_REPLY_MISMATCH, 3, false},
        {"record write, second piece", true, 3, Fault::status(0x80), -128, 3, true},
    };
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = seed(b, 2, 256);
        // Drops the previous case's commands and fault, so that both counts start afresh.
        b.log.clear();
        b.clearFaults();
        b.failAt(c.failAt, c.fault);
        dz.ClearErrors();
        const std::vector<uint8_t> values(256, 0);
        EXPECT_EQ(dz.WritePattern(2, 0, 255, values.data(), c.fromZero), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(b.log.size(), c.commands);
        std::vector<uint8_t> expected = before;
        // An update is not undone on failure: the first 247 bytes are already zero, while bytes
        // 247 to 255 keep the ramp.
        if (c.firstChunkWritten) std::fill(expected.begin(), expected.begin() + 247, 0);
        EXPECT_EQ(b.pattern(2), expected);
    }
}

}  // namespace
