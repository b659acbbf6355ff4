// SPDX-License-Identifier: MIT
// Partial pattern and digit updates: board memory ends as the whole-record
// writers leave it, while only the changed bytes travel, in the fewest
// commands the transfer limits allow; the writers' checks and codes hold.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "board_fixture.h"
#include "pattern_check_cases.h"

namespace {

using vboard::Fault;

// One read or write command as (code, first address, byte count).
using Transfer = std::tuple<int, uint32_t, uint32_t>;

Transfer transferOf(const vboard::Command& c) {
    if (c.data.size() < 5) return Transfer{c.code, 0, 0};
    const uint32_t addr = uint32_t(c.data[0]) << 14 | uint32_t(c.data[1]) << 8 | c.data[2];
    return Transfer{c.code, addr, uint32_t(c.data[3]) << 8 | c.data[4]};
}

// The fewest commands that move len bytes from addr: pieces of at most
// `chunk` bytes, none crossing a 16 KiB page.
void addPieces(std::vector<Transfer>* out, int code, uint32_t addr, uint32_t len, uint32_t chunk) {
    while (len > 0) {
        const uint32_t n = std::min({len, chunk, 0x4000 - (addr & 0x3FFF)});
        out->emplace_back(code, addr, n);
        addr += n;
        len -= n;
    }
}

// A byte for every address of the pattern store that neither a halved value
// (at most 127) nor a digit cell value (0 or 255) can equal, so that every
// byte an update sets is a changed byte.
void seedStore(vboard::Board& b) {
    for (uint32_t a = 0x8F00; a < vboard::kMemorySize; ++a) b.memory[a] = uint8_t(0x80 | (a % 97));
}

// First address where two memories differ, or -1.
long firstDifference(const vboard::Board& b, const std::array<uint8_t, vboard::kMemorySize>& m) {
    for (uint32_t a = 0; a < vboard::kMemorySize; ++a) {
        if (b.memory[a] != m[a]) return long(a);
    }
    return -1;
}

std::vector<uint8_t> valueRamp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(5 + 17 * i);
    return v;
}

const unsigned char* text(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

class PartialUpdatesTest : public BoardTest {
protected:
    // Points the pattern's table entry at addr.
    static void placeRecord(vboard::Board& b, uint8_t pattern, uint32_t addr) {
        b.write(0x8C00 + 3 * pattern, {uint8_t(addr), uint8_t(addr >> 8), uint8_t(addr >> 16)});
    }

    // Runs the whole-record writer and the update on the same seeded memory:
    // memory must end the same, and the update must send the lookup and then
    // the changed run alone (read first when readsRun) in the fewest pieces.
    void expectSameAsWhole(vboard::Board& b, uint8_t pattern, const std::function<int()>& whole,
                           const std::function<int()>& update, bool readsRun) {
        seedStore(b);
        const std::array<uint8_t, vboard::kMemorySize> before = b.memory;
        ASSERT_EQ(whole(), 1);
        const std::array<uint8_t, vboard::kMemorySize> after = b.memory;
        long low = -1, high = -1;
        for (uint32_t a = 0; a < vboard::kMemorySize; ++a) {
            if (before[a] == after[a]) continue;
            if (low < 0) low = long(a);
            high = long(a);
        }
        ASSERT_GE(low, 0) << "the whole-record writer changed nothing";

        b.memory = before;
        b.log.clear();
        ASSERT_EQ(update(), 1);
        EXPECT_EQ(firstDifference(b, after), -1);

        const bool highSpeed = dz.boardSpeed == USB_HIGH_SPEED;
        const uint32_t run = uint32_t(high - low + 1);
        std::vector<Transfer> expected = {Transfer{CMD_READ_SRAM, 0x8C00 + 3 * pattern, 3}};
        if (readsRun) addPieces(&expected, CMD_READ_SRAM, uint32_t(low), run, highSpeed ? 250 : 58);
        addPieces(&expected, CMD_WRITE_SRAM, uint32_t(low), run, highSpeed ? 247 : 55);
        std::vector<Transfer> sent;
        for (const vboard::Command& c : b.log) sent.push_back(transferOf(c));
        EXPECT_EQ(sent, expected);
    }
};

TEST_F(PartialUpdatesTest, PatternUpdateEndsAsTheWholeRecordWrite) {
    const struct {
        const char* name;
        int cells;
        bool rgb;
        USBBoardSpeed speed;
        uint8_t pattern;
        uint32_t recordAt;  // 0: where the board's table puts it
        uint32_t first, last;
    } cases[] = {
        {"first cell", 256, false, USB_HIGH_SPEED, 0, 0, 0, 0},
        {"last cell of the last pattern", 256, false, USB_HIGH_SPEED, 254, 0, 255, 255},
        {"run over the full-speed piece size", 256, false, USB_FULL_SPEED, 7, 0, 10, 70},
        {"whole record", 256, false, USB_HIGH_SPEED, 1, 0, 0, 255},
        {"run over a page edge", 256, false, USB_HIGH_SPEED, 3, 0xBFF0, 8, 40},
        {"largest record, last cell", 1536, false, USB_FULL_SPEED, 60, 0, 1535, 1535},
        {"largest record, all of it", 1536, false, USB_HIGH_SPEED, 8, 0, 0, 1535},
        {"RGB, first cell", 512, true, USB_HIGH_SPEED, 0, 0, 0, 0},
        {"RGB, last cells", 512, true, USB_FULL_SPEED, 60, 0, 500, 511},
        {"RGB, over a page edge", 100, true, USB_HIGH_SPEED, 2, 0xBFF0, 3, 9},
    };
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configureCells(b, c.cells, c.rgb);
        dz.boardSpeed = c.speed;
        if (c.recordAt) placeRecord(b, c.pattern, c.recordAt);
        const std::vector<uint8_t> values = valueRamp((c.rgb ? 3 : 1) * (c.last - c.first + 1));
        expectSameAsWhole(
            b, c.pattern,
            [&] { return dz.WritePattern(c.pattern, c.first, c.last, values.data(), false); },
            [&] { return dz.UpdatePattern(c.pattern, c.first, c.last, values.data()); }, false);
    }
}

TEST_F(PartialUpdatesTest, DigitUpdateEndsAsTheWholeRecordWrite) {
    // clang-format off
    const struct {
        const char* name;
        int cells;
        bool rgb;
        int32_t base;
        uint8_t digits;
        USBBoardSpeed speed;
        uint8_t pattern;
        uint32_t recordAt;
        uint8_t firstDigit;
        std::string text;
        uint8_t count;
    } cases[] = {
        {"one digit at the record's start", 256, false, 0, 4, USB_HIGH_SPEED, 0, 0, 0, "8", 1},
        {"digits at the record's end", 256, false, 224, 4, USB_HIGH_SPEED, 254, 0, 2, "1.", 2},
        {"text longer than the digits left", 256, false, 0, 4, USB_HIGH_SPEED, 5, 0, 2, "1234", 4},
        {"stops at a NUL", 256, false, 16, 4, USB_HIGH_SPEED, 5, 0, 0, std::string("1\0" "23", 4), 4},
        {"over a page edge", 256, false, 0, 4, USB_HIGH_SPEED, 3, 0xBFF0, 0, "8888", 4},
        {"cells past the record's end", 20, false, 8, 4, USB_HIGH_SPEED, 1, 0, 0, "8888", 4},
        {"cells before the record's start", 256, false, -4, 2, USB_HIGH_SPEED, 1, 0, 0, "8b", 2},
        {"largest record, 8 digits", 1536, false, 0, 8, USB_FULL_SPEED, 8, 0, 0, "12345678", 8},
        {"RGB, 8 digits", 512, true, 0, 8, USB_HIGH_SPEED, 8, 0, 0, "12345678", 8},
        {"RGB, 8 digits at full speed", 512, true, 100, 8, USB_FULL_SPEED, 60, 0, 0, "ABCDEF. ", 8},
        {"RGB, over a page edge", 100, true, 0, 4, USB_HIGH_SPEED, 2, 0xBFF0, 0, "8.8.", 4},
        {"RGB, cells past the record's end", 20, true, 16, 2, USB_HIGH_SPEED, 1, 0, 0, "88", 2},
    };
    // clang-format on
    vboard::Board& b = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configureCells(b, c.cells, c.rgb, c.base, c.digits);
        dz.boardSpeed = c.speed;
        if (c.recordAt) placeRecord(b, c.pattern, c.recordAt);
        expectSameAsWhole(
            b, c.pattern,
            [&] {
                return dz.WriteDigitString(c.pattern, c.firstDigit, c.count, text(c.text), 255);
            },
            [&] {
                return dz.UpdateDigitString(c.pattern, c.firstDigit, c.count, text(c.text), 255);
            },
            c.rgb);
    }
}

// The counts a user pays on the largest single-colour configuration (1536
// cells, digits from cell 0) and its RGB counterpart, record at 0x8F00.
TEST_F(PartialUpdatesTest, CommandCountsOnTheLargestConfigurations) {
    vboard::Board& b = connect();
    const unsigned char value = 77;
    const struct {
        const char* name;
        bool rgb;
        USBBoardSpeed speed;
        bool digits;
        size_t commands;
    } cases[] = {
        {"one cell, high speed", false, USB_HIGH_SPEED, false, 2},
        {"one cell, full speed", false, USB_FULL_SPEED, false, 2},
        {"8 digits, high speed", false, USB_HIGH_SPEED, true, 2},
        {"8 digits, full speed", false, USB_FULL_SPEED, true, 3},
        {"8 RGB digits, high speed", true, USB_HIGH_SPEED, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configureCells(b, c.rgb ? 512 : 1536, c.rgb, 0, 8);
        dz.boardSpeed = c.speed;
        ASSERT_EQ(b.patternAddress(0), 0x8F00u);
        const int ok = c.digits ? dz.UpdateDigitString(0, 0, 8, text("12345678"), 200)
                                : dz.UpdatePattern(0, 700, 700, &value);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(b.log.size(), c.commands);
    }
}

TEST_F(PartialUpdatesTest, PatternChecksGiveTheWritersCodesAndSendNothing) {
    vboard::Board& b = connect();
    const unsigned char values[4] = {};
    for (const PatternCheckCase& c : patternCheckCases()) {
        SCOPED_TRACE(c.name);
        const unsigned char* v = c.nullValues ? nullptr : values;
        dz.ClearErrors();
        EXPECT_EQ(dz.WritePattern(c.pattern, c.first, c.last, v, false), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        dz.ClearErrors();
        EXPECT_EQ(dz.UpdatePattern(c.pattern, c.first, c.last, v), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(b.log.empty());
    }
}

TEST_F(PartialUpdatesTest, DigitChecksGiveTheWritersCodesAndSendNothing) {
    const struct {
        const char* name;
        uint8_t pattern;
        uint8_t firstDigit;
        const char* text;  // nullptr: a null pointer
        uint8_t count;
        int code;
    } cases[] = {
        {"pattern 255", 255, 0, "1", 1, RC_OUT_OF_RANGE},
        {"pattern before the digit", 255, 4, nullptr, 1, RC_OUT_OF_RANGE},
        {"first digit at the number of digits", 0, 4, "1", 1, RC_OUT_OF_RANGE},
        {"digit before the text", 0, 4, nullptr, 1, RC_OUT_OF_RANGE},
        {"no text", 0, 0, nullptr, 1, RC_NULL_ARGUMENT},
        {"no seven-segment form", 0, 0, "G", 1, RC_BAD_DIGIT_CHAR},
        {"a bad character after a good one", 0, 1, "1G", 2, RC_BAD_DIGIT_CHAR},
    };
    vboard::Board& b = connect();
    configureCells(b, 256, false, 0, 4);
    seedStore(b);
    const std::array<uint8_t, vboard::kMemorySize> before = b.memory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char* t = reinterpret_cast<const unsigned char*>(c.text);
        dz.ClearErrors();
        EXPECT_EQ(dz.WriteDigitString(c.pattern, c.firstDigit, c.count, t, 9), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        b.log.clear();
        dz.ClearErrors();
        EXPECT_EQ(dz.UpdateDigitString(c.pattern, c.firstDigit, c.count, t, 9), 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_TRUE(b.log.empty());
    }
    EXPECT_EQ(firstDifference(b, before), -1);
}

// Every writer holds the whole record to where the host may write, however
// few of its bytes it changes: a table entry that puts any part of the record
// below 0x4000 or past the end of memory is refused after the lookup, before
// a byte of the record is read or written. The changed cell lies inside
// writable memory in every case, so a check of the changed run alone passes.
TEST_F(PartialUpdatesTest, EveryWriterKeepsTheWholeRecordInWritableMemory) {
    const struct {
        const char* name;
        bool rgb;
        int cells;
        uint32_t cell;  // the cell changed, also the digits' base
    } modes[] = {{"single colour", false, 256, 128}, {"RGB", true, 100, 50}};
    const struct {
        const char* name;
        int64_t offset;
        bool fromEnd;  // offset from the record's last place before the end
        int code;
    } places[] = {
        {"starts below the floor", 0x3F80, false, RC_SRAM_ADDRESS},
        {"starts one byte below the floor", 0x3FFF, false, RC_SRAM_ADDRESS},
        {"starts at the floor", 0x4000, false, RC_OK},
        {"ends at the end of memory", 0, true, RC_OK},
        {"ends one byte past the end", 1, true, RC_SRAM_ADDRESS},
        {"starts past the end", 0xFFFFFF, false, RC_SRAM_ADDRESS},
    };
    vboard::Board& b = connect();
    for (const auto& m : modes) {
        configureCells(b, m.cells, m.rgb, int32_t(m.cell), 4);
        const uint32_t size = uint32_t(m.cells) * (m.rgb ? 3 : 1);
        const std::vector<uint8_t> values(m.rgb ? 3 : 1, 200);
        const struct {
            const char* name;
            std::function<int()> write;
        } writers[] = {
            {"WritePattern",
             [&] { return dz.WritePattern(0, m.cell, m.cell, values.data(), false); }},
            {"WritePattern from zero",
             [&] { return dz.WritePattern(0, m.cell, m.cell, values.data(), true); }},
            {"UpdatePattern", [&] { return dz.UpdatePattern(0, m.cell, m.cell, values.data()); }},
            {"WriteDigitString", [&] { return dz.WriteDigitString(0, 0, 1, text("8"), 255); }},
            {"UpdateDigitString", [&] { return dz.UpdateDigitString(0, 0, 1, text("8"), 255); }},
        };
        for (const auto& p : places) {
            const uint32_t at =
                uint32_t(p.fromEnd ? vboard::kMemorySize - size + p.offset : p.offset);
            for (const auto& w : writers) {
                SCOPED_TRACE(std::string(m.name) + ", record " + p.name + ", " + w.name);
                placeRecord(b, 0, at);
                const std::array<uint8_t, vboard::kMemorySize> before = b.memory;
                b.log.clear();
                dz.ClearErrors();
                const int ok = w.write();
                EXPECT_EQ(dz.GetLastError(), p.code);
                if (p.code == RC_OK) {
                    EXPECT_EQ(ok, 1);
                    continue;
                }
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(firstDifference(b, before), -1);
                std::vector<Transfer> sent;
                for (const vboard::Command& c : b.log) sent.push_back(transferOf(c));
                EXPECT_EQ(sent, (std::vector<Transfer>{Transfer{CMD_READ_SRAM, 0x8C00, 3}}));
            }
        }
    }
}

TEST_F(PartialUpdatesTest, DigitUpdateWithoutDigitsConfiguredIsRefused) {
    vboard::Board& b = connect();
    EXPECT_EQ(dz.UpdateDigitString(0, 0, 1, text("1"), 9), 0);
    EXPECT_EQ(dz.GetLastError(), RC_OUT_OF_RANGE);
    EXPECT_TRUE(b.log.empty());
}

// Nothing to change costs nothing: an empty text, or digits wholly outside
// the record.
TEST_F(PartialUpdatesTest, DigitUpdateThatChangesNoByteSendsNothing) {
    vboard::Board& b = connect();
    configureCells(b, 16, false, 16, 2);
    seedStore(b);
    const std::array<uint8_t, vboard::kMemorySize> before = b.memory;
    EXPECT_EQ(dz.UpdateDigitString(0, 0, 0, nullptr, 9), 1);
    EXPECT_EQ(dz.UpdateDigitString(0, 0, 2, text(""), 9), 1);
    EXPECT_EQ(dz.UpdateDigitString(0, 0, 2, text("88"), 9), 1);
    EXPECT_TRUE(b.log.empty());
    EXPECT_EQ(firstDifference(b, before), -1);
}

// A failing command ends the update; what was written before it stays.
TEST_F(PartialUpdatesTest, BoardFailuresStopTheUpdateWithTheirCode) {
    const struct {
        const char* name;
        bool digits;
        int failAt;
        Fault fault;
        int code;
        uint32_t writtenBytes;  // of the update's run, from its start
    } cases[] = {
        {"pattern lookup", false, 1, Fault::ioctlError(), RC_IO_FAILED, 0},
        {"pattern, second write piece", false, 3, Fault::status(0x80), -128, 247},
        {"digit lookup", true, 1, Fault::status(9), RC_PATTERN_LOOKUP, 0},
        {"RGB digit read", true, 2, Fault::wrongEcho(1), RC_REPLY_MISMATCH, 0},
        {"RGB digit write", true, 3, Fault::status(9), 9, 0},
    };
    vboard::Board& b = connect();
    configureCells(b, 256, true, 0, 8);
    const std::vector<uint8_t> values = valueRamp(3 * 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seedStore(b);
        std::array<uint8_t, vboard::kMemorySize> expected = b.memory;
        const uint32_t addr = b.patternAddress(4);
        for (uint32_t i = 0; i < c.writtenBytes; ++i) expected[addr + i] = uint8_t(values[i] >> 1);
        b.log.clear();
        b.clearFaults();
        b.failAt(c.failAt, c.fault);
        dz.ClearErrors();
        const int ok = c.digits ? dz.UpdateDigitString(4, 0, 8, text("12345678"), 255)
                                : dz.UpdatePattern(4, 0, 99, values.data());
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(b.log.size(), size_t(c.failAt));
        EXPECT_EQ(firstDifference(b, expected), -1);
    }
}

}  // namespace
