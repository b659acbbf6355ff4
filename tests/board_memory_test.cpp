// SPDX-License-Identifier: MIT
// Board memory transfers: range rules, chunking by speed and page, reply
// handling and failures part-way through a transfer.
#include <cstring>
#include <vector>

#include "board_fixture.h"

namespace {

using vboard::Command;
using vboard::Fault;

// The 5-byte location headers of the logged commands with one code.
std::vector<std::vector<uint8_t>> headers(const vboard::Board& b, uint8_t code) {
    std::vector<std::vector<uint8_t>> out;
    for (const Command& c : b.commands(code)) {
        // Write commands carry their data after the header, so the copy stops at five bytes; a
        // command with less data is copied whole instead of reading past its end.
        out.emplace_back(c.data.begin(), c.data.begin() + std::min<size_t>(5, c.data.size()));
    }
    return out;
}

// Byte counts of the logged commands with one code, taken from their headers.
std::vector<unsigned> counts(const vboard::Board& b, uint8_t code) {
    std::vector<unsigned> out;
    // The last two header bytes are the count, high byte first: 00 F7 gives 247. This indexing
    // needs all five bytes to be present, which holds for the read and write commands it is used
    // with.
    for (const auto& h : headers(b, code)) out.push_back(unsigned(h[3]) << 8 | h[4]);
    return out;
}

// The step of 7 makes neighbouring bytes differ, and since 7 is odd the values repeat only after
// 256 bytes. A piece stored at a slightly wrong place is therefore noticed.
std::vector<uint8_t> ramp(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

class BoardMemoryTest : public BoardTest {};

// ---- range and pointer checks --------------------------------------------

struct RangeCase {
    const char* name;
    bool write;
    uint32_t addr;
    uint32_t length;
    bool nullBuffer;
    int result;
    int code;         // expected last error when refused
    size_t commands;  // commands sent
};

// A transfer may end exactly at 0x20000 but not beyond it, and writes must also start at 0x4000 or
// above, even with length 0. The wrapping cases matter because 0x10 + 0xFFFFFFF0 is 0 in 32 bits,
// so a plain comparison of the sum would accept them. Where both the range and the pointer are
// bad, the range error is the one reported.
const RangeCase kRangeCases[] = {
    {"read last byte", false, 0x1FFFF, 1, false, 1, 0, 1},
    {"read two past the end", false, 0x1FFFF, 2, false, 0, RC_SRAM_ADDRESS, 0},
    {"read nothing at the end", false, 0x20000, 0, false, 1, 0, 0},
    {"read nothing past the end", false, 0x20001, 0, false, 0, RC_SRAM_ADDRESS, 0},
    {"read protected area", false, 0x0000, 4, false, 1, 0, 1},
    {"read length that would wrap", false, 0x10, 0xFFFFFFF0u, false, 0, RC_SRAM_ADDRESS, 0},
    {"read huge length", false, 0, 0xFFFFFFFFu, false, 0, RC_SRAM_ADDRESS, 0},
    {"read null buffer", false, 0x4000, 1, true, 0, RC_NULL_ARGUMENT, 0},
    {"read null buffer, length 0", false, 0x4000, 0, true, 0, RC_NULL_ARGUMENT, 0},
    {"read range before null", false, 0x1FFFF, 2, true, 0, RC_SRAM_ADDRESS, 0},
    {"write below floor", true, 0x3FFF, 1, false, 0, RC_SRAM_ADDRESS, 0},
    {"write below floor, length 0", true, 0x3FFF, 0, false, 0, RC_SRAM_ADDRESS, 0},
    {"write at floor", true, 0x4000, 1, false, 1, 0, 1},
    {"write nothing at the end", true, 0x20000, 0, false, 1, 0, 0},
    {"write nothing past the end", true, 0x20001, 0, false, 0, RC_SRAM_ADDRESS, 0},
    {"write last byte", true, 0x1FFFF, 1, false, 1, 0, 1},
    {"write two past the end", true, 0x1FFFF, 2, false, 0, RC_SRAM_ADDRESS, 0},
    {"write length that would wrap", true, 0x4000, 0xFFFFC000u, false, 0, RC_SRAM_ADDRESS, 0},
    {"write null data", true, 0x4000, 1, true, 0, RC_NULL_ARGUMENT, 0},
    {"write range before null", true, 0x3FFF, 1, true, 0, RC_SRAM_ADDRESS, 0},
};

TEST_F(BoardMemoryTest, RangeAndPointerChecksComeFirstAndInOrder) {
    vboard::Board& b = connect();
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.name);
        b.log.clear();
        // Errors persist across successful calls, so without clearing, an accepted case would show
        // the code of the refused one before it.
        dz.ClearErrors();
        // Eight bytes are enough because the longest accepted transfer is 4 bytes; the huge
        // lengths must be refused before the buffer is touched.
        unsigned char buf[8] = {};
        unsigned char* p = c.nullBuffer ? nullptr : buf;
        const int r = c.write ? dz.WriteSRAM(c.addr, p, c.length)
                              : dz.ReadSRAM(c.addr, p, c.length);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(dz.GetLastError(), c.code);
        EXPECT_EQ(b.log.size(), c.commands);
    }
}

TEST_F(BoardMemoryTest, UnconnectedObjectFailsInTheTransport) {
    unsigned char buf[4] = {};
    // The address and buffer are valid, so the call passes the argument checks and fails only when
    // it tries to send.
    EXPECT_EQ(dz.ReadSRAM(0x4000, buf, 4), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    dz.ClearErrors();
    EXPECT_EQ(dz.WriteSRAM(0x4000, buf, 4), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
}

// ---- chunking ----------------------------------------------------------------

TEST_F(BoardMemoryTest, HighSpeedWriteSplitsAtChunkAndPage) {
    vboard::Board& b = connect("480");
    const std::vector<uint8_t> data = ramp(300);
    ASSERT_EQ(dz.WriteSRAM(0x7F00, data.data(), 300), 1);

    const std::vector<Command> writes = b.commands(CMD_WRITE_SRAM);
    ASSERT_EQ(writes.size(), 3u);
    // The header holds a page number, a two-byte offset in a page of 0x4000 bytes, and a two-byte
    // count. Address 0x7F00 is page 1, offset 0x3F00, with 256 bytes left on the page: 247 go
    // first, then 9, and the remaining 44 (0x2C) start page 2 at offset 0.
    EXPECT_EQ(headers(b, CMD_WRITE_SRAM),
              (std::vector<std::vector<uint8_t>>{bytes("01 3F 00 00 F7"), bytes("01 3F F7 00 09"),
                                                 bytes("02 00 00 00 2C")}));
    const unsigned sizes[] = {247, 9, 44};
    size_t offset = 0;
    for (size_t i = 0; i < 3; ++i) {
        // One byte of command code and five of header precede the data, so a full piece of 247
        // makes a request of 253 bytes.
        EXPECT_EQ(writes[i].requestLength, 1 + 5 + sizes[i]);
        EXPECT_EQ(std::vector<uint8_t>(writes[i].data.begin() + 5, writes[i].data.end()),
                  std::vector<uint8_t>(data.begin() + offset, data.begin() + offset + sizes[i]));
        offset += sizes[i];
    }
    EXPECT_EQ(b.read(0x7F00, 300), data);
}

struct ChunkCase {
    const char* speed;
    bool write;
    uint32_t addr;
    uint32_t length;
    // The data bytes expected in each command, in the order sent.
    std::vector<unsigned> pieces;
};

// At speed 480 a command carries at most 250 bytes read or 247 written; at speed 12 the limits are
// 58 and 55. A page boundary cuts a piece short and the next one starts at full size again: 100
// bytes read from 0x7FF0 at speed 12 are 16 up to 0x8000, then 58, then 26.
TEST_F(BoardMemoryTest, PiecesFollowSpeedAndPageBoundaries) {
    // clang-format off
    const ChunkCase cases[] = {
        {"480", false, 0x7F80, 600, {128, 250, 222}},
        {"480", false, 0x4000, 250, {250}},
        {"480", false, 0x4000, 251, {250, 1}},
        {"12", false, 0x7FF0, 100, {16, 58, 26}},
        {"12", false, 0x4000, 116, {58, 58}},
        {"480", true, 0x4000, 494, {247, 247}},
        {"12", true, 0x7FE0, 120, {32, 55, 33}},
        {"480", false, 0x1FF00, 256, {250, 6}},
    };
    // clang-format on
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + (c.write ? " write " : " read ") +
                     std::to_string(c.addr) + "+" + std::to_string(c.length));
        // Every round gets its own board and its own library object, since a descriptor from the
        // previous round would belong to a board that the reset has removed.
        driver().reset();
        TestDazzon local;
        vboard::Board& b = connect(local, c.speed);
        std::vector<uint8_t> buf = ramp(c.length, 3);
        // This fills the board's memory directly and leaves no log entry, so the later count of
        // logged commands covers the library's transfers alone.
        if (!c.write) b.write(c.addr, buf);
        std::vector<uint8_t> got(c.length, 0);
        const int r = c.write ? local.WriteSRAM(c.addr, buf.data(), c.length)
                              : local.ReadSRAM(c.addr, got.data(), c.length);
        ASSERT_EQ(r, 1);
        const uint8_t code = c.write ? CMD_WRITE_SRAM : CMD_READ_SRAM;
        EXPECT_EQ(counts(b, code), c.pieces);
        EXPECT_EQ(b.log.size(), c.pieces.size());
        if (c.write) {
            EXPECT_EQ(b.read(c.addr, c.length), buf);
        } else {
            EXPECT_EQ(got, buf);
        }
    }
}

TEST_F(BoardMemoryTest, LedMapImageTakesThirteenOrFiftySixWrites) {
    const struct {
        const char* speed;
        size_t commands;
        unsigned last;
    } cases[] = {{"480", 13, 108}, {"12", 56, 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        driver().reset();
        TestDazzon local;
        vboard::Board& b = connect(local, c.speed);
        // The 3072 bytes from 0x8000 stay within one page, so only the speed limit splits them: 12
        // pieces of 247 leave 108 for the thirteenth, and 55 pieces of 55 leave 47 for the
        // fifty-sixth.
        const std::vector<uint8_t> image = ramp(3072);
        ASSERT_EQ(local.WriteSRAM(0x8000, image.data(), 3072), 1);
        const std::vector<unsigned> n = counts(b, CMD_WRITE_SRAM);
        ASSERT_EQ(n.size(), c.commands);
        EXPECT_EQ(n.back(), c.last);
        EXPECT_EQ(b.read(0x8000, 3072), image);
    }
}

// ---- replies -------------------------------------------------------------------

TEST_F(BoardMemoryTest, ShortReplyIsFollowedByARequestForTheRest) {
    vboard::Board& b = connect("480");
    const std::vector<uint8_t> data = ramp(250);
    b.write(0x5000, data);
    // Only 100 of the 250 bytes arrive, so the second request starts 100 bytes (0x64) further on
    // and asks for the missing 150 (0x96).
    b.failAt(1, Fault::replyData(100));
    std::vector<uint8_t> got(250, 0);
    ASSERT_EQ(dz.ReadSRAM(0x5000, got.data(), 250), 1);
    EXPECT_EQ(headers(b, CMD_READ_SRAM), (std::vector<std::vector<uint8_t>>{
                                             bytes("01 10 00 00 FA"), bytes("01 10 64 00 96")}));
    EXPECT_EQ(got, data);
}

// After a short reply the next piece is worked out from the address actually reached, here 0x7F0A.
// Keeping to the original split of 250, 6 and 44 would lose the bytes that did not come.
TEST_F(BoardMemoryTest, ShortReplyNearAPageEndStillRespectsThePage) {
    vboard::Board& b = connect("480");
    const std::vector<uint8_t> data = ramp(300);
    b.write(0x7F00, data);
    b.failAt(1, Fault::replyData(10));
    std::vector<uint8_t> got(300, 0);
    ASSERT_EQ(dz.ReadSRAM(0x7F00, got.data(), 300), 1);
    // 10 bytes came, then the rest of the page (246), then the new page.
    EXPECT_EQ(counts(b, CMD_READ_SRAM), (std::vector<unsigned>{250, 246, 44}));
    EXPECT_EQ(got, data);
}

TEST_F(BoardMemoryTest, EmptyOrOversizedReplyEndsTheRead) {
    const struct {
        const char* name;
        // The read below asks for 40 bytes. An empty reply makes no progress, so repeating the
        // request might never end, and a longer one than requested must not be copied past the
        // caller's 40 bytes.
        uint32_t replyBytes;
    } cases[] = {{"no data bytes", 0}, {"one byte too many", 41}, {"as much as fits", 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver().reset();
        TestDazzon local;
        vboard::Board& b = connect(local, "480");
        b.failAt(1, Fault::replyData(c.replyBytes));
        unsigned char buf[48];
        memset(buf, 0x5A, sizeof buf);
        EXPECT_EQ(local.ReadSRAM(0x5000, buf, 40), 0);
        EXPECT_EQ(local.GetLastError(), RC_BAD_REPLY_LENGTH);
        EXPECT_EQ(b.log.size(), 1u);
        // The eight bytes behind the requested range act as a guard against an overrun.
        for (int i = 40; i < 48; ++i) EXPECT_EQ(buf[i], 0x5A) << "byte " << i;
    }
}

// ---- failures part-way -----------------------------------------------------------

TEST_F(BoardMemoryTest, WriteFailingPartWayKeepsEarlierPiecesAndStops) {
    vboard::Board& b = connect("480");
    const std::vector<uint8_t> data = ramp(600);
    // The 600 bytes need pieces of 247, 247 and 106. The second is refused with 0x80, reported as
    // -128, and the log shows that the third is not sent.
    b.failAt(2, Fault::status(0x80));
    EXPECT_EQ(dz.WriteSRAM(0x5000, data.data(), 600), 0);
    EXPECT_EQ(dz.GetLastError(), -128);
    EXPECT_EQ(b.log.size(), 2u);
    EXPECT_EQ(b.read(0x5000, 247), std::vector<uint8_t>(data.begin(), data.begin() + 247));
    // The other 353 bytes are still zero: the refused piece was not stored either.
    EXPECT_EQ(b.read(0x5000 + 247, 353), std::vector<uint8_t>(353, 0));
}

TEST_F(BoardMemoryTest, ReadFailingPartWayKeepsEarlierPiecesAndStops) {
    vboard::Board& b = connect("12");
    const std::vector<uint8_t> data = ramp(200);
    b.write(0x6000, data);
    // At speed 12 the 200 bytes are read as 58, 58, 58 and 26. The third command fails, so the
    // first 116 bytes are in the buffer and the other 84 keep their zeros.
    b.failAt(3, Fault::ioctlError());
    std::vector<uint8_t> got(200, 0);
    EXPECT_EQ(dz.ReadSRAM(0x6000, got.data(), 200), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    EXPECT_EQ(b.log.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 116),
              std::vector<uint8_t>(data.begin(), data.begin() + 116));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 116, got.end()), std::vector<uint8_t>(84, 0));
}

// ---- pattern address table ---------------------------------------------------------

TEST_F(BoardMemoryTest, LookupReadsOneTableEntry) {
    vboard::Board& b = connect();
    const struct {
        uint8_t pattern;
        const char* header;
        const char* entry;
        uint32_t address;
    } cases[] = {
        {5, "02 0C 0F 00 03", "00 8F 00", 0x8F00},
        {255, "02 0E FD 00 03", "34 12 01", 0x11234},
        {0, "02 0C 00 00 03", "FF FF FF", 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.pattern));
        b.log.clear();
        // Each table entry takes three bytes from 0x8C00 on, lowest byte first. Pattern 255 is at
        // 0x8C00 + 765 = 0x8EFD, which is page 2, offset 0x0EFD, and its bytes 34 12 01 give
        // 0x11234. The entry is returned as it stands: 0xFFFFFF succeeds although it is beyond the
        // end of memory.
        b.write(0x8C00 + 3 * c.pattern, bytes(c.entry));
        uint32_t address = 0;
        ASSERT_EQ(dz.LookupPatternAddress(c.pattern, &address), 1);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(headers(b, CMD_READ_SRAM), (std::vector<std::vector<uint8_t>>{bytes(c.header)}));
        EXPECT_EQ(b.log.size(), 1u);
    }
}

TEST_F(BoardMemoryTest, LookupFindsTheBoardsOwnTable) {
    connect();
    uint32_t address = 0;
    // Nothing is written to the table first, so the address comes from the table the virtual board
    // starts with.
    ASSERT_EQ(dz.LookupPatternAddress(1, &address), 1);
    EXPECT_EQ(address, 0x8F00u + 256);
}

TEST_F(BoardMemoryTest, FailedLookupLeavesTheResultAndTheReadsCode) {
    vboard::Board& b = connect();
    b.failAt(1, Fault::status(7));
    uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(dz.LookupPatternAddress(3, &address), 0);
    // The code of the failed read is passed on unchanged, so the caller sees the board's status 7.
    EXPECT_EQ(dz.GetLastError(), 7);
    EXPECT_EQ(address, 0xDEADBEEFu);
}

TEST_F(BoardMemoryTest, LookupWithoutAResultPlaceSendsNothing) {
    vboard::Board& b = connect();
    // The missing result place is found before the table is read, so the board gets no command.
    EXPECT_EQ(dz.LookupPatternAddress(3, nullptr), 0);
    EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    EXPECT_TRUE(b.log.empty());
}

}  // namespace
