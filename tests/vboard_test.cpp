// SPDX-License-Identifier: MIT
// The virtual board on its own: reply framing, each command, the memory
// rules, the pattern address table, scripted faults, state files, the
// boards.conf reader and the interposed driver calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "virtual_board.h"

using vboard::Board;
using vboard::Driver;
using vboard::Fault;
using vboard::IoBlock;

namespace {

// Checks the virtual board at three levels. The VBoardTest cases pass hand-built blocks straight
// to Board::ioctl and look at the reply, the memory and the planes. The DriverTest cases go
// through the registry returned by driver(), first with boards.conf and state files, then with
// ordinary fopen, open, ioctl, dup and close calls. The last case runs a separate program and
// compares its output and command log. Scripted faults are placed by counting the commands a board
// has received, so the order of the sends in a test matters.
struct Reply {
    int rc = 0;
    int err = 0;
    uint32_t length = 0;          // replyLength as returned
    uint8_t echo = 0;
    uint8_t status = 0;
    std::vector<uint8_t> data;    // bytes 2 .. length-1 (when length is sane)
};

IoBlock request(uint8_t code, const std::vector<uint8_t>& data) {
    IoBlock b;
    std::memset(&b, 0, sizeof b);
    b.header0 = 2;
    b.header1 = 6;
    // The code byte is included: a two-byte write has seven payload bytes with its header, and so
    // a length of 8.
    b.requestLength = uint32_t(1 + data.size());
    // An ioctl error or an unchanged-reply fault leaves this value in the block, which is how the
    // fault cases see that no reply length was written.
    b.replyLength = 257;
    b.buffer[0] = code;
    std::copy(data.begin(), data.end(), b.buffer + 1);
    return b;
}

Reply decode(int rc, const IoBlock& b) {
    Reply r;
    r.rc = rc;
    // After a successful call errno may hold something older, so it is recorded only for a
    // failure, and before any other call can change it.
    r.err = rc ? errno : 0;
    r.length = b.replyLength;
    r.echo = b.buffer[0];
    r.status = b.buffer[1];
    // A length below 2 has no data part and one past the buffer cannot be copied. Both leave data
    // empty, and the test reads the odd value from length.
    if (b.replyLength >= 2 && b.replyLength <= sizeof b.buffer)
        r.data.assign(b.buffer + 2, b.buffer + b.replyLength);
    return r;
}

Reply send(Board& board, uint8_t code, const std::vector<uint8_t>& data = {}) {
    IoBlock b = request(code, data);
    const int rc = board.ioctl(&b);
    return decode(rc, b);
}

// The 5-byte transfer header for an address and a count.
std::vector<uint8_t> header(uint32_t addr, uint32_t count) {
    // For 0x8F05 this gives 02 0F 05: page 2, then offset 0x0F05 in two bytes. No range is
    // enforced, so tests can also build headers that the board must refuse.
    return {uint8_t(addr >> 14), uint8_t((addr >> 8) & 0x3F), uint8_t(addr), uint8_t(count >> 8),
            uint8_t(count)};
}

std::vector<uint8_t> writeRequest(uint32_t addr, const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> h = header(addr, uint32_t(bytes.size()));
    std::vector<uint8_t> r(h.size() + bytes.size());
    // The header fills the first five places, so index 5 takes bytes[0]. An empty bytes gives a
    // header alone, with a count of 0.
    for (size_t i = 0; i < r.size(); ++i) r[i] = i < h.size() ? h[i] : bytes[i - h.size()];
    return r;
}

std::vector<uint8_t> configPayload(uint8_t planes, uint8_t rows, uint8_t columns, uint8_t rgb,
                                   int32_t cells, uint8_t refresh = 2, uint8_t transpose = 0) {
    const uint32_t c = uint32_t(cells);
    // The payload has refresh and transpose ahead of rgb, unlike the parameter list, where the two
    // defaulted values have to come last.
    return {planes, rows, columns, refresh, transpose, rgb,
            uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

std::vector<uint8_t> filled(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    // Consecutive values make a shifted or dropped byte visible. The cast wraps after 255 back to
    // 0.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

std::string tempDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to the literal.
    char tmpl[] = "/tmp/vboard_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class VBoardTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so each one starts with a board in its
    // power-on state and a command count of 0.
    Board board;
};

}  // namespace

// ---- Framing and board information ------------------------------------------

TEST_F(VBoardTest, FirmwareReplyFramesTheTextWithoutTerminator) {
    board.firmware = "FW 2.5";
    Reply r = send(board, 10);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.echo, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 2u + 6u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "FW 2.5");
}

TEST_F(VBoardTest, FirmwareReplyIsCutTo253Bytes) {
    board.firmware = std::string(300, 'x');
    // Echo and status take two bytes, so 253 characters of text make 255, and an empty text still
    // leaves those two.
    EXPECT_EQ(send(board, 10).length, 255u);
    board.firmware.clear();
    EXPECT_EQ(send(board, 10).length, 2u);
}

TEST_F(VBoardTest, DipSwitchReplyIsOneByte) {
    board.switches = 0xFD;
    Reply r = send(board, 12);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, bytes("FD"));
}

TEST_F(VBoardTest, LogKeepsEveryBlockAsSent) {
    send(board, 12);
    send(board, 90, writeRequest(0x4000, {7, 8}));
    ASSERT_EQ(board.commandsReceived(), 2);
    const vboard::Command& c = board.log[1];
    EXPECT_EQ(c.header0, 2u);
    EXPECT_EQ(c.header1, 6u);
    EXPECT_EQ(c.requestLength, 8u);
    EXPECT_EQ(c.replyLength, 257u);
    EXPECT_EQ(c.code, 90);
    // 0x4000 is page 1 at offset 0, hence 01 00 00; then comes the count 00 02 and the two bytes.
    // The code is logged apart and is not repeated in data.
    EXPECT_EQ(c.data, bytes("01 00 00 00 02 07 08"));
    EXPECT_EQ(board.commands(12).size(), 1u);
}

// A watcher takes the blocks over: the log keeps only the latest, and
// faults by position still count every block.
TEST_F(VBoardTest, WatcherSeesEveryBlockAndTheLogKeepsTheLatest) {
    std::vector<uint8_t> seen;
    // The watcher holds a reference to a local vector while the board belongs to the fixture, so
    // no command may be sent once the test body has ended.
    board.onCommand = [&seen](const vboard::Command& c) { seen.push_back(c.code); };
    // Positions start at 1. The log never holds more than one block here, so the position cannot
    // be taken from its size.
    board.failAt(3, Fault::status(0x80));
    EXPECT_EQ(send(board, 12).status, 0);
    EXPECT_EQ(send(board, 10).status, 0);
    EXPECT_EQ(send(board, 12).status, 0x80);
    EXPECT_EQ(seen, (std::vector<uint8_t>{12, 10, 12}));
    EXPECT_EQ(board.commandsReceived(), 3);
    ASSERT_EQ(board.log.size(), 1u);
    EXPECT_EQ(board.log[0].code, 12);
}

TEST_F(VBoardTest, BlocksTheDriverCannotCarryFailTheCall) {
    // The unary plus turns each lambda into a plain function pointer. Without it the four would
    // have different types and could not share one initializer list.
    for (auto mutate : {+[](IoBlock& b) { b.header0 = 3; }, +[](IoBlock& b) { b.header1 = 0; },
                        +[](IoBlock& b) { b.requestLength = 0; },
                        +[](IoBlock& b) { b.requestLength = 513; }}) {
        IoBlock b = request(12, {});
        mutate(b);
        // Cleared so that the EINVAL below must come from this call and not from the case before.
        errno = 0;
        EXPECT_EQ(board.ioctl(&b), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(board.commandsReceived(), 4);   // logged all the same
}

// ---- Requests the board refuses -------------------------------------------

// A request the board refuses, with the status it answers.
struct RefusalCase {
    // Named by SCOPED_TRACE when a check in the loop fails.
    const char* what;
    uint8_t code;
    std::vector<uint8_t> data;
    uint8_t status;
};

// A refusal travels in the reply, not in the call: ioctl returns 0, the code is echoed, the status
// gives the reason and the length of 2 means no data. A wrong request length or plane number gives
// kStatusBadRequest, while a sequence, pattern or configuration value outside its limits gives
// kStatusBadRange.
TEST_F(VBoardTest, RefusesMalformedRequestsWithTheirStatus) {
    // Several values sit one step outside a limit. 64 x 25 is 1600 positions and is refused, while
    // 64 x 24, or 1536, is accepted further down. 513 RGB cells need 1539 bytes at three per cell,
    // while 512 need 1536 and pass. Refresh 1 and 11 lie just outside the accepted 2 and 10.
    const std::vector<RefusalCase> cases = {
        {"unknown code 0", 0, {}, vboard::kStatusUnknownCommand},
        {"unknown code 11", 11, {}, vboard::kStatusUnknownCommand},
        {"unknown code 92", 92, {0}, vboard::kStatusUnknownCommand},
        {"firmware with data", 10, {0}, vboard::kStatusBadRequest},
        {"switches with data", 12, {1, 2}, vboard::kStatusBadRequest},
        {"test with data", 80, {0}, vboard::kStatusBadRequest},
        {"config of 9 bytes", 70, filled(9), vboard::kStatusBadRequest},
        {"config of 11 bytes", 70, filled(11), vboard::kStatusBadRequest},
        {"enable without plane", 72, {}, vboard::kStatusBadRequest},
        {"disable with 2 bytes", 71, {0, 0}, vboard::kStatusBadRequest},
        {"status with 2 bytes", 74, {0, 0}, vboard::kStatusBadRequest},
        {"select with 1 byte", 76, {0}, vboard::kStatusBadRequest},
        {"start with 2 bytes", 77, {0, 1}, vboard::kStatusBadRequest},
        {"next with 4 bytes", 78, {0, 1, 2, 3}, vboard::kStatusBadRequest},
        {"read with 4 bytes", 91, {1, 0, 0, 0}, vboard::kStatusBadRequest},
        {"read with 6 bytes", 91, {1, 0, 0, 0, 1, 0}, vboard::kStatusBadRequest},
        {"write without header", 90, {1, 0, 0, 0}, vboard::kStatusBadRequest},
        {"plane 3", 72, {3}, vboard::kStatusBadRequest},
        {"plane 255 status", 74, {255}, vboard::kStatusBadRequest},
        {"plane 3 stop", 79, {3}, vboard::kStatusBadRequest},
        {"sequence 16", 77, {0, 16, 0}, vboard::kStatusBadRange},
        {"next sequence 16", 78, {0, 16, 0}, vboard::kStatusBadRange},
        {"pattern 255 at power-on", 76, {0, 255}, vboard::kStatusBadRange},
        {"config planes 0", 70, configPayload(0, 16, 16, 0, 256), vboard::kStatusBadRange},
        {"config planes 4", 70, configPayload(4, 16, 16, 0, 256), vboard::kStatusBadRange},
        {"config rows 65", 70, configPayload(1, 65, 16, 0, 256), vboard::kStatusBadRange},
        {"config columns 0", 70, configPayload(1, 16, 0, 0, 256), vboard::kStatusBadRange},
        {"config 64x25", 70, configPayload(1, 64, 25, 0, 1536), vboard::kStatusBadRange},
        {"config refresh 1", 70, configPayload(1, 16, 16, 0, 256, 1), vboard::kStatusBadRange},
        {"config refresh 11", 70, configPayload(1, 16, 16, 0, 256, 11), vboard::kStatusBadRange},
        {"config rgb 2", 70, configPayload(1, 16, 16, 2, 100), vboard::kStatusBadRange},
        {"config 0 cells", 70, configPayload(1, 16, 16, 0, 0), vboard::kStatusBadRange},
        {"config cells past rows x columns", 70, configPayload(1, 16, 16, 0, 257),
         vboard::kStatusBadRange},
        {"config 513 RGB cells", 70, configPayload(1, 32, 32, 1, 513), vboard::kStatusBadRange},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(board, c.code, c.data);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.echo, c.code);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.length, 2u);
    }
    // None of them changed anything.
    Board fresh;
    // Memory does not start as all zeros, because the pattern address table is already there at
    // power-on, so a fresh board serves as the reference.
    EXPECT_EQ(board.memory, fresh.memory);
    EXPECT_FALSE(board.config.set);
    for (const auto& p : board.planes) EXPECT_FALSE(p.enabled);
}

// ---- Configuration and the pattern address table ---------------------------

TEST_F(VBoardTest, PowerOnTablePacks256ByteRecords) {
    EXPECT_EQ(board.patternAddress(0), 0x8F00u);
    EXPECT_EQ(board.patternAddress(1), 0x9000u);
    // The last record starts at 0x18E00 and ends at 0x18F00, well before the end of memory at
    // 0x20000.
    EXPECT_EQ(board.patternAddress(255), 0x8F00u + 255u * 256u);
    // A table entry is a plain three-byte address, highest byte first, so 0x8F00 is 00 8F 00. This
    // is not the page and offset form of the transfer header.
    EXPECT_EQ(board.read(0x8C00, 6), bytes("00 8F 00 00 90 00"));
    // All 256 entries have an address at this size, yet the limit stays at 255, so 254 is the
    // highest pattern that can be selected.
    EXPECT_EQ(board.maxPatterns(), 255);
    EXPECT_EQ(board.pattern(0).size(), 256u);
}

struct TableCase {
    const char* what;
    uint8_t rgb;
    int32_t cells;
    uint8_t rows, columns;
    // Bytes per pattern: one for each cell, or three with RGB, so 100 RGB cells take 300.
    uint32_t size;
    // Whole patterns that fit between 0x8F00 and 0x20000, with a ceiling of 255. Those 94464 bytes
    // hold 61 patterns of 1536 or 254 of 371; 300 bytes would allow 314, which is cut to 255.
    int maxPatterns;
};

TEST_F(VBoardTest, ConfigurationRepacksTheTable) {
    const std::vector<TableCase> cases = {
        {"256 cells", 0, 256, 16, 16, 256, 255},
        {"1536 cells", 0, 1536, 64, 24, 1536, 61},
        {"371 cells", 0, 371, 32, 32, 371, 254},
        {"10 cells", 0, 10, 16, 16, 10, 255},
        {"RGB 100 cells", 1, 100, 16, 16, 300, 255},
        {"RGB 512 cells", 1, 512, 32, 32, 1536, 61},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        ASSERT_EQ(send(b, 70, configPayload(2, c.rows, c.columns, c.rgb, c.cells)).status, 0);
        EXPECT_TRUE(b.config.set);
        EXPECT_EQ(b.config.cellsDefined, c.cells);
        EXPECT_EQ(b.config.patternSize, c.size);
        EXPECT_EQ(b.maxPatterns(), c.maxPatterns);
        // An int, because a uint8_t would wrap from 255 to 0 and the loop would not end.
        for (int p = 0; p < 256; ++p) {
            const uint32_t packed = 0x8F00u + uint32_t(p) * c.size;
            // A record that would run past the end of memory gets address 0. With 1536 bytes,
            // pattern 60 ends at 0x1FD00 and fits, while pattern 61 would end at 0x20300. One
            // ending exactly at 0x20000 would still count as fitting.
            const uint32_t want = packed + c.size <= 0x20000 ? packed : 0;
            ASSERT_EQ(b.patternAddress(uint8_t(p)), want) << "pattern " << p;
        }
    }
}

TEST_F(VBoardTest, ConfigurationIsStoredWhole) {
    ASSERT_EQ(send(board, 70, configPayload(3, 8, 12, 1, 96, 10, 3)).status, 0);
    const vboard::BoardConfig& c = board.config;
    EXPECT_EQ(c.planes, 3);
    EXPECT_EQ(c.rows, 8);
    EXPECT_EQ(c.columns, 12);
    EXPECT_EQ(c.refreshScaled, 10);
    EXPECT_EQ(c.transpose, 3);
    EXPECT_EQ(c.rgbMode, 1);
    EXPECT_EQ(c.cellsDefined, 96);
    // Only the table changes; the rest of memory is the host's.
    board.write(0x9000, {1, 2, 3});
    ASSERT_EQ(send(board, 70, configPayload(1, 16, 16, 0, 256)).status, 0);
    // 0x9000 is where pattern 1 lies with 256-byte records, so this shows that a configuration
    // rewrites the addresses without clearing the pattern data.
    EXPECT_EQ(board.read(0x9000, 3), bytes("01 02 03"));
}

TEST_F(VBoardTest, PowerOnForgetsEverythingButLogAndFaults) {
    send(board, 70, configPayload(1, 16, 16, 1, 100));
    send(board, 72, {0});
    send(board, 90, writeRequest(0x5000, {9}));
    // The position counts from the board's first command, not from this line or from the power-on.
    // Three blocks are already in, so the loop sends numbers 4 to 9 and the send after it is the
    // tenth.
    board.failAt(10, Fault::status(1));
    board.powerOn();
    EXPECT_FALSE(board.config.set);
    EXPECT_FALSE(board.planes[0].enabled);
    EXPECT_EQ(board.read(0x5000, 1), bytes("00"));
    // The 300-byte records set up above had pattern 2 at 0x9158. 0x9100 shows that the table is
    // back to 256-byte records.
    EXPECT_EQ(board.patternAddress(2), 0x9100u);
    EXPECT_EQ(board.commandsReceived(), 3);
    for (int i = 4; i < 10; ++i) send(board, 12);
    EXPECT_EQ(send(board, 12).status, 1);
}

// ---- Plane commands and the status reply -----------------------------------

TEST_F(VBoardTest, PlaneCommandsShowInTheStatusBytes) {
    EXPECT_EQ(send(board, 74, {1}).data, bytes("00 00 FF 00 00 00 00 00 00 00"));
    ASSERT_EQ(send(board, 72, {1}).status, 0);
    ASSERT_EQ(send(board, 73, {1}).status, 0);
    ASSERT_EQ(send(board, 77, {1, 15, 255}).status, 0);
    ASSERT_EQ(send(board, 78, {1, 4, 0}).status, 0);
    ASSERT_EQ(send(board, 75, {1}).status, 0);
    ASSERT_EQ(send(board, 75, {1}).status, 0);
    Reply r = send(board, 74, {1});
    EXPECT_EQ(r.length, 12u);
    // In order: enabled, faded, selected pattern with FF for none, sequence running with its
    // number and option, next sequence set with its number and option, and the count of clears.
    // The 0F FF and 04 00 are the values sent with commands 77 and 78.
    EXPECT_EQ(r.data, bytes("01 01 FF 01 0F FF 01 04 00 02"));
    EXPECT_EQ(board.planes[1].clears, 2);

    ASSERT_EQ(send(board, 79, {1}).status, 0);
    ASSERT_EQ(send(board, 76, {1, 254}).status, 0);
    ASSERT_EQ(send(board, 71, {1}).status, 0);
    // After the stop and the select both sequence flags are 0, but the numbers and options last
    // given remain. The faded flag stays at 1 through the disable, and only the enable below takes
    // it back.
    EXPECT_EQ(send(board, 74, {1}).data, bytes("00 01 FE 00 0F FF 00 04 00 02"));
    ASSERT_EQ(send(board, 72, {1}).status, 0);
    EXPECT_FALSE(board.planes[1].faded);   // enabling undoes a fade
    // The other planes saw nothing.
    EXPECT_EQ(send(board, 74, {0}).data, bytes("00 00 FF 00 00 00 00 00 00 00"));
}

TEST_F(VBoardTest, SelectingAPatternFollowsTheConfiguredLimit) {
    send(board, 70, configPayload(1, 64, 24, 0, 1536));
    // With 1536-byte records 61 patterns fit, numbered 0 to 60, so 61 is the first one refused.
    EXPECT_EQ(send(board, 76, {0, 60}).status, 0);
    EXPECT_EQ(send(board, 76, {0, 61}).status, vboard::kStatusBadRange);
    // The refused select must leave the earlier choice in place.
    EXPECT_EQ(board.planes[0].selectedPattern, 60);
}

TEST_F(VBoardTest, DisplayTestIsCounted) {
    send(board, 80);
    EXPECT_EQ(send(board, 80).status, 0);
    EXPECT_EQ(board.displayTests, 2);
}

// ---- Board memory --------------------------------------------------------------

TEST_F(VBoardTest, WriteThenReadRoundTrips) {
    // 250 is the largest count a read accepts, as 251 is refused in the memory rules below. From
    // 0x7F00 it ends before 0x7FFA, so the transfer stays inside page 1.
    const std::vector<uint8_t> data = filled(250, 3);
    ASSERT_EQ(send(board, 90, writeRequest(0x7F00, data)).status, 0);
    // Looks at memory directly, so that a wrong address used by both the write and the read
    // command could not cancel out.
    EXPECT_EQ(board.read(0x7F00, 250), data);
    Reply r = send(board, 91, header(0x7F00, 250));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 252u);
    EXPECT_EQ(r.data, data);
}

TEST_F(VBoardTest, TransferHeaderAddressesPageAndOffset) {
    // 01 3F F7 is 0x7FF7; 02 00 00 is 0x8000.
    ASSERT_EQ(send(board, 90, bytes("01 3F F7 00 09 01 02 03 04 05 06 07 08 09")).status, 0);
    EXPECT_EQ(board.read(0x7FF7, 9), filled(9));
    ASSERT_EQ(send(board, 90, bytes("02 00 00 00 01 AA")).status, 0);
    // LED map words are stored low byte first, so AA written at 0x8000 with 00 after it reads as
    // 0x00AA.
    EXPECT_EQ(board.ledMapWord(0), 0x00AA);
    // 07 3F FF is 0x1FFFF, the last byte of memory.
    EXPECT_EQ(send(board, 91, bytes("07 3F FF 00 01")).data, bytes("00"));
}

TEST_F(VBoardTest, EmptyTransfersAreAccepted) {
    // An empty write still needs its five-byte header; four bytes are refused as malformed. With
    // the header complete, a count of 0 is a valid transfer in both directions.
    EXPECT_EQ(send(board, 90, header(0x4000, 0)).status, 0);
    Reply r = send(board, 91, header(0x0000, 0));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 2u);
}

TEST_F(VBoardTest, MemoryRulesRefuseBadTransfers) {
    // Each transfer breaks one rule. 17 bytes from 0x3FF0 would end on 0x4000, one byte into the
    // next page, where 16 would fit. A count of 0x100 has a low byte of 0, so a board that ignored
    // the high byte would take it for an empty read and accept it. A count that disagrees with the
    // data sent is kStatusBadRequest, not kStatusBadRange.
    const std::vector<RefusalCase> cases = {
        {"write at 0x3FFF", 90, writeRequest(0x3FFF, {1}), vboard::kStatusProtected},
        {"write at 0", 90, writeRequest(0x0000, {1}), vboard::kStatusProtected},
        {"write crossing into page 2", 90, writeRequest(0x7FFF, {1, 2}), vboard::kStatusBadRange},
        {"read crossing into page 1", 91, header(0x3FF0, 17), vboard::kStatusBadRange},
        {"read of 251", 91, header(0x4000, 251), vboard::kStatusBadRange},
        {"read of 0x100 (high count byte)", 91, header(0x4000, 0x100), vboard::kStatusBadRange},
        {"page 8", 91, bytes("08 00 00 00 01"), vboard::kStatusBadRange},
        {"offset bits past 13", 91, bytes("01 40 00 00 01"), vboard::kStatusBadRange},
        {"write count above its data", 90, bytes("01 00 00 00 03 01 02"), vboard::kStatusBadRequest},
        {"write count below its data", 90, bytes("01 00 00 00 01 01 02"), vboard::kStatusBadRequest},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = send(board, c.code, c.data);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.length, 2u);
    }
    Board fresh;
    EXPECT_EQ(board.memory, fresh.memory);
}

TEST_F(VBoardTest, ProtectedFloorIsReadable) {
    // Board::write is not held to the protection that command 90 meets below 0x4000, so a test can
    // place a byte there and read it back by command.
    board.write(0x0010, {0x5A});
    EXPECT_EQ(send(board, 91, header(0x0010, 1)).data, bytes("5A"));
    EXPECT_EQ(send(board, 91, header(0x1FFFF, 1)).status, 0);
}

TEST_F(VBoardTest, InspectionHelpersReadRecords) {
    // Sequence 3 is read from 0x4300, and the 99 after the record must not be returned.
    board.write(0x4300, {3, 1, 200, 2, 99});
    EXPECT_EQ(board.sequenceRecord(3), bytes("03 01 C8 02"));
    // Word 5 lies at 0x8000 plus 2 times 5, low byte first: 83 80 gives 0x8083.
    board.write(0x8000 + 2 * 5, {0x83, 0x80});
    EXPECT_EQ(board.ledMapWord(5), 0x8083);
    // Entry 7 lies at 0x8C00 plus 3 times 7, with its highest byte first, the reverse of the map
    // words.
    board.write(0x8C00 + 3 * 7, {0x00, 0x8F, 0x00});
    EXPECT_EQ(board.patternAddress(7), 0x8F00u);
    EXPECT_THROW(board.sequenceRecord(16), std::out_of_range);
    // Unlike the commands, which answer with a status, the helpers throw. Two bytes from 0x1FFFF
    // pass the end of memory by one.
    EXPECT_THROW(board.read(0x1FFFF, 2), std::out_of_range);
    EXPECT_THROW(board.write(0x20000, {1}), std::out_of_range);
}

// ---- Scripted faults ------------------------------------------------------------

struct FaultCase {
    const char* what;
    Fault fault;
    int rc;
    int err;              // errno when rc is -1
    uint32_t length;      // replyLength returned
    uint8_t echo;
    uint8_t status;
    bool executed;        // the write reached memory
};

TEST_F(VBoardTest, EachFaultKindShapesTheReply) {
    // Where the block comes back untouched, the 0x01 in the status column is no status: it is the
    // first header byte for 0x4000, still in buffer[1]. The echo of 90 and the length of 257 are
    // then left from the request too.
    const std::vector<FaultCase> cases = {
        {"ioctl error", Fault::ioctlError(), -1, EIO, 257, 90, 0x01, false},
        {"ioctl error ENODEV", Fault::ioctlError(ENODEV), -1, ENODEV, 257, 90, 0x01, false},
        {"reply length 0", Fault::replyLength(0), 0, 0, 0, 90, 0, true},
        {"reply length 1", Fault::replyLength(1), 0, 0, 1, 90, 0, true},
        {"reply length 256", Fault::replyLength(256), 0, 0, 256, 90, 0, true},
        {"reply length 257", Fault::replyLength(257), 0, 0, 257, 90, 0, true},
        {"unchanged", Fault::replyUnchanged(), 0, 0, 257, 90, 0x01, false},
        {"wrong echo", Fault::wrongEcho(91), 0, 0, 2, 91, 0, true},
        {"status 0x80", Fault::status(0x80), 0, 0, 2, 90, 0x80, false},
        {"status 1", Fault::status(1), 0, 0, 2, 90, 0x01, false},
        {"three reply bytes", Fault::replyData(3), 0, 0, 5, 90, 0, true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each case keeps the fault at position 1 and the target byte at 0
        // beforehand.
        Board b;
        b.failAt(1, c.fault);
        IoBlock blk = request(90, writeRequest(0x4000, {0xAB}));
        errno = 0;
        const int rc = b.ioctl(&blk);
        EXPECT_EQ(rc, c.rc);
        if (rc) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(blk.replyLength, c.length);
        EXPECT_EQ(blk.buffer[0], c.echo);
        EXPECT_EQ(blk.buffer[1], c.status);
        // Faults on length, echo or data spoil only the reply, so the write has happened. An ioctl
        // error, an unchanged reply or a forced status means that the command did not run.
        EXPECT_EQ(b.read(0x4000, 1)[0], c.executed ? 0xAB : 0x00);
        EXPECT_EQ(b.commandsReceived(), 1);
    }
}

TEST_F(VBoardTest, ReplyDataFaultTruncatesOrPads) {
    // The second argument counts commands with that code alone, so the reads, the status queries
    // and the switch query each have their own numbering.
    board.failCode(91, 1, Fault::replyData(2));
    board.failCode(91, 2, Fault::replyData(0));
    board.failCode(91, 3, Fault::replyData(6));
    board.failCode(74, 1, Fault::replyData(9));
    board.failCode(74, 2, Fault::replyData(11));
    board.failCode(12, 1, Fault::replyData(0));
    board.write(0x5000, {1, 2, 3, 4});
    EXPECT_EQ(send(board, 91, header(0x5000, 4)).data, bytes("01 02"));
    EXPECT_EQ(send(board, 91, header(0x5000, 4)).data, bytes(""));
    EXPECT_EQ(send(board, 91, header(0x5000, 4)).data, bytes("01 02 03 04 EE EE"));
    EXPECT_EQ(send(board, 74, {0}).data.size(), 9u);
    Reply eleven = send(board, 74, {0});
    EXPECT_EQ(eleven.data.size(), 11u);
    // A status reply has ten data bytes, so index 10 is the first one added by the fault.
    EXPECT_EQ(eleven.data[10], vboard::kPadByte);
    // The single switch byte is cut away, leaving just echo and status.
    EXPECT_EQ(send(board, 12).length, 2u);
    // Past the scripted ones, replies are whole again.
    EXPECT_EQ(send(board, 91, header(0x5000, 4)).data, bytes("01 02 03 04"));
}

TEST_F(VBoardTest, FaultPositionsCountEveryCommandReceived) {
    send(board, 12);
    send(board, 12);
    board.failAt(3, Fault::status(0x80));   // the next one
    // Applies to the fifth command and to those after it, until the faults are cleared; failAt
    // hits a single position.
    board.failFrom(5, Fault::ioctlError());
    EXPECT_EQ(send(board, 12).status, 0x80);
    EXPECT_EQ(send(board, 12).rc, 0);
    EXPECT_EQ(send(board, 12).rc, -1);
    EXPECT_EQ(send(board, 12).rc, -1);
    board.clearFaults();
    EXPECT_EQ(send(board, 12).rc, 0);
    // Clearing the faults does not restart the count: two sends, four more under faults and one
    // after make seven.
    EXPECT_EQ(board.commandsReceived(), 7);
}

TEST_F(VBoardTest, CodeFaultsCountOnlyThatCode) {
    // The switch query sent between the tests does not move the count, so the second command 80 is
    // hit even though it is the third command overall.
    board.failCode(80, 2, Fault::status(0x7F));
    EXPECT_EQ(send(board, 80).status, 0);
    EXPECT_EQ(send(board, 12).status, 0);
    EXPECT_EQ(send(board, 80).status, 0x7F);
    EXPECT_EQ(send(board, 80).status, 0);
    EXPECT_EQ(board.displayTests, 2);   // the faulted one did not run
}

TEST_F(VBoardTest, FaultedPlaneCommandLeavesPlaneAlone) {
    board.failAt(1, Fault::status(0x80));
    board.failAt(2, Fault::ioctlError());
    board.failAt(3, Fault::replyUnchanged());
    send(board, 72, {0});
    send(board, 72, {0});
    send(board, 72, {0});
    EXPECT_FALSE(board.planes[0].enabled);
    // Position 4 is the next command. Only the reply is altered this time, so the plane does get
    // enabled.
    board.failAt(4, Fault::wrongEcho(0));
    send(board, 72, {0});
    EXPECT_TRUE(board.planes[0].enabled);
}

// ---- State files -------------------------------------------------------------

TEST_F(VBoardTest, StateFileRoundTrips) {
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    // The identity values differ from a new board's defaults, so one that was not saved or loaded
    // would show up in the copy.
    board.product = "Dazzon Board rev B";
    board.speed = "12";
    board.firmware = "DZB-FW 9";
    board.switches = 0x0D;
    board.nodeOpens = false;
    send(board, 70, configPayload(2, 8, 8, 1, 64, 4, 1));
    send(board, 90, writeRequest(0x6000, filled(40)));
    send(board, 72, {2});
    send(board, 77, {2, 7, 3});
    send(board, 76, {1, 9});
    send(board, 75, {0});
    send(board, 80);
    const std::string path = dir + "/b.state";
    ASSERT_TRUE(board.save(path));

    Board copy;
    ASSERT_TRUE(copy.load(path));
    EXPECT_EQ(copy.product, board.product);
    EXPECT_EQ(copy.speed, "12");
    EXPECT_EQ(copy.firmware, "DZB-FW 9");
    EXPECT_EQ(copy.switches, 0x0D);
    EXPECT_FALSE(copy.nodeOpens);
    EXPECT_EQ(copy.memory, board.memory);
    // 64 RGB cells at three bytes each.
    EXPECT_EQ(copy.config.patternSize, 192u);
    EXPECT_EQ(copy.config.transpose, 1);
    EXPECT_EQ(copy.config.refreshScaled, 4);
    EXPECT_EQ(copy.displayTests, 1);
    EXPECT_EQ(copy.planes[0].clears, 1);
    EXPECT_EQ(copy.planes[1].selectedPattern, 9);
    EXPECT_TRUE(copy.planes[2].sequenceRunning);
    EXPECT_EQ(copy.planes[2].sequence, 7);
    EXPECT_EQ(copy.planes[2].sequenceOption, 3);
    // No pattern was selected on plane 2, and -1 stands for that; it must survive the file as
    // well.
    EXPECT_EQ(copy.planes[2].selectedPattern, -1);
    // The log belongs to the running board and is not part of the saved state.
    EXPECT_TRUE(copy.log.empty());
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(VBoardTest, StateFileOfAnotherKindIsRefused) {
    const std::string dir = tempDir();
    const std::string path = dir + "/bad.state";
    // The length is given because the literals hold zero bytes, at which a plain conversion would
    // stop. The last two share the same first eight characters; one goes on with 2, the other with
    // 1 but has nothing after its twelve bytes.
    for (const std::string& content : {std::string("not a state file"), std::string("DZVBSTAT\2\0\0\0", 12),
                                       std::string("DZVBSTAT\1\0\0\0", 12)}) {
        // The temporary stream is closed at the end of the statement, so the content is on file
        // before load opens it.
        std::ofstream(path, std::ios::binary) << content;
        board.switches = 3;
        EXPECT_FALSE(board.load(path));
        // A failed load must leave the board as it was.
        EXPECT_EQ(board.switches, 3);
    }
    EXPECT_FALSE(board.load(dir + "/missing.state"));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// ---- The driver registry and boards.conf ------------------------------------

class DriverTest : public BoardTest {
protected:
    // The temporary stream closes at the end of the statement, so loadDirectory sees the whole
    // text. A second call replaces the earlier content.
    void writeConf(const std::string& text) { std::ofstream(dir + "/boards.conf") << text; }
    void SetUp() override {
        BoardTest::SetUp();
        dir = tempDir();
        // Ends the test before its body if no directory was made, since paths built from an empty
        // dir would start at the root.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        BoardTest::TearDown();
    }
    std::string dir;
};

TEST_F(DriverTest, AddReplacesABoardWithAFreshOne) {
    Board& b = driver().add(3);
    b.switches = 7;
    send(b, 12);
    Board& again = driver().add(3);
    // A number already in use is reset in place: the reference taken before stays valid, while the
    // settings and the log are those of a new board.
    EXPECT_EQ(&again, &b);
    EXPECT_EQ(again.switches, 0);
    EXPECT_TRUE(again.log.empty());
    driver().remove(3);
    EXPECT_EQ(driver().board(3), nullptr);
}

TEST_F(DriverTest, BoardsConfDefinesBoardsAndFaults) {
    // Values follow as key=value, in decimal or with 0x, with quotes around text that has spaces,
    // and # starts a comment even behind them. A fault line names the board, then the place (at,
    // from, or code with n), then the kind.
    writeConf(
        "# two boards\n"
        "board 0 product=\"Dazzon Board\" speed=480 switches=0x05 firmware=\"DZB-FW 1.0\" opens=1\n"
        "board 2 speed=12 switches=3 opens=0   # full speed, locked\n"
        "\n"
        "fault 0 at=2 status=0x80\n"
        "fault 0 code=80 n=1 status=0x81\n"
        "fault 0 from=6 ioctl\n"
        "fault 2 at=1 replylength=257\n"
        "fault 2 at=2 echo=5\n"
        "fault 2 at=3 replydata=9\n"
        "fault 2 at=4 unchanged\n"
        "fault 2 at=5 ioctl=19\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    Board* b0 = driver().board(0);
    Board* b2 = driver().board(2);
    ASSERT_TRUE(b0 && b2);
    EXPECT_EQ(driver().boards.size(), 2u);
    EXPECT_EQ(b0->product, "Dazzon Board");
    EXPECT_EQ(b0->switches, 5);
    EXPECT_EQ(b0->firmware, "DZB-FW 1.0");
    EXPECT_EQ(b2->product, "Dazzon Board");   // default
    EXPECT_EQ(b2->speed, "12");
    EXPECT_FALSE(b2->nodeOpens);

    // Board 0 gets six commands. The second meets at=2, the third is the first command 80 and gets
    // 0x81, and the sixth is where from=6 begins, so its call fails.
    EXPECT_EQ(send(*b0, 12).status, 0);
    EXPECT_EQ(send(*b0, 12).status, 0x80);
    EXPECT_EQ(send(*b0, 80).status, 0x81);
    EXPECT_EQ(send(*b0, 80).status, 0);
    EXPECT_EQ(send(*b0, 12).rc, 0);
    EXPECT_EQ(send(*b0, 12).rc, -1);

    EXPECT_EQ(send(*b2, 12).length, 257u);
    EXPECT_EQ(send(*b2, 12).echo, 5);
    EXPECT_EQ(send(*b2, 12).data.size(), 9u);
    // The unchanged fault leaves the request's own 257. The same number in the first reply was put
    // there by replylength=257.
    EXPECT_EQ(send(*b2, 12).length, 257u);
    Reply r = send(*b2, 12);
    EXPECT_EQ(r.rc, -1);
    // The number behind ioctl= is the errno of the failed call.
    EXPECT_EQ(r.err, 19);
}

TEST_F(DriverTest, BadConfLinesAreSkipped) {
    // Only the first line is good. The others have a value over one byte, an unknown key or word,
    // a missing number, a board that is not defined, no fault kind or two, no position or two, a
    // position of 0, or an open quote.
    writeConf(
        "board 1 switches=2\n"
        "board 3 switches=0x1FF\n"
        "board 3 colour=red\n"
        "board\n"
        "fault 4 at=1 status=1\n"
        "fault 1 at=1\n"
        "fault 1 at=1 code=3 status=1\n"
        "fault 1 status=1\n"
        "fault 1 at=0 status=1\n"
        "fault 1 at=1 status=256\n"
        "fault 1 at=1 status=1 echo=2\n"
        "bored 1\n"
        "board 1 firmware=\"unterminated\n");
    // One bad line makes the result false, but the good lines still take effect.
    EXPECT_FALSE(driver().loadDirectory(dir));
    // Both lines for board 3 are bad, so that board is not created at all.
    EXPECT_EQ(driver().boards.size(), 1u);
    ASSERT_NE(driver().board(1), nullptr);
    EXPECT_EQ(driver().board(1)->switches, 2);
    EXPECT_EQ(driver().board(1)->firmware, "DZB-FW 1.0");
    EXPECT_EQ(send(*driver().board(1), 12).status, 0);   // no fault took
}

TEST_F(DriverTest, DirectoryWithoutConfHasTheDefaultBoard) {
    // A directory without boards.conf is no error; it gives a single board, number 0.
    EXPECT_TRUE(driver().loadDirectory(dir));
    ASSERT_EQ(driver().boards.size(), 1u);
    EXPECT_EQ(driver().board(0)->speed, "480");
}

TEST_F(DriverTest, SavedStateComesBackButConfIdentityWins) {
    writeConf("board 1 switches=4 firmware=\"old\"\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    Board* b = driver().board(1);
    send(*b, 90, writeRequest(0x4100, {5, 6}));
    send(*b, 72, {0});
    ASSERT_TRUE(driver().saveDirectory(dir));
    EXPECT_FALSE(slurp(dir + "/board1.state").empty());

    // Drops the boards, so what is found after the next load can only come from the files.
    driver().reset();
    writeConf("board 1 switches=6 firmware=\"new\"\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    // Looked up again, because the pointer from before the reset must not be used.
    b = driver().board(1);
    EXPECT_EQ(b->read(0x4100, 2), bytes("05 06"));
    EXPECT_TRUE(b->planes[0].enabled);
    // The saved state has 4 and the old firmware text. The values from boards.conf go over it,
    // while memory and planes come from the state.
    EXPECT_EQ(b->switches, 6);
    EXPECT_EQ(b->firmware, "new");
}

// ---- The interposed driver calls -------------------------------------------

namespace {

std::string readAttribute(const char* path) {
    FILE* f = std::fopen(path, "r");
    // Returns the error text in angle brackets, so one string comparison covers both the content
    // and the reason for a failure.
    if (!f) return "<" + std::string(std::strerror(errno)) + ">";
    char buf[128];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // Built from the count read, as buf has no terminator.
    return std::string(buf, n);
}

// Makes a new block for each query, since the reply overwrites the one that was sent.
IoBlock statusQuery() { return request(74, {0}); }

}  // namespace

TEST_F(DriverTest, SysfsAttributesAnswerForPresentedBoards) {
    addBoard(0, "480");
    addBoard(2, "1.5").product = "Dazzon Boar";
    // Board 8 is in the registry but is not presented, so its path below must answer as missing.
    addBoard(8, "12");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_0/device/product"), "Dazzon Board\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_0/device/speed"), "480\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_2/device/product"), "Dazzon Boar\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_2/device/speed"), "1.5\n");
    const std::string missing = "<" + std::string(std::strerror(ENOENT)) + ">";
    // Each path misses in one way: no such board, a number that is not presented, a leading zero,
    // an unknown attribute and a trailing slash.
    for (const char* p : {"/sys/class/Kelvo/Kelvo_1/device/product",
                          "/sys/class/Kelvo/Kelvo_8/device/speed",
                          "/sys/class/Kelvo/Kelvo_00/device/speed",
                          "/sys/class/Kelvo/Kelvo_0/device/serial",
                          "/sys/class/Kelvo/Kelvo_0/device/product/"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(readAttribute(p), missing);
    }
    errno = 0;
    // The attribute exists but is read-only, so the error is EACCES and not ENOENT.
    EXPECT_EQ(std::fopen("/sys/class/Kelvo/Kelvo_0/device/speed", "w"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(driver().opened.front(), "/sys/class/Kelvo/Kelvo_0/device/product");
    // Four reads that worked, five that failed and the refused write: attempts are recorded
    // whether or not they succeed.
    EXPECT_EQ(driver().opened.size(), 10u);
}

TEST_F(DriverTest, AttributesReadThroughOpenToo) {
    addBoard(1, "12");
    const int fd = ::open("/sys/class/Kelvo/Kelvo_1/device/speed", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    // Two digits and the newline. The zeroed buffer ends the string for the comparison below.
    EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "12\n");
    ::close(fd);
}

TEST_F(DriverTest, OtherPathsPassThrough) {
    const std::string path = dir + "/plain.txt";
    FILE* w = std::fopen(path.c_str(), "w");
    ASSERT_NE(w, nullptr);
    std::fputs("hello", w);
    std::fclose(w);
    EXPECT_EQ(readAttribute(path.c_str()), "hello");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The board request number alone is not enough: on a descriptor that is no board node the call
    // must still fail.
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, nullptr), -1);   // a plain file
    EXPECT_EQ(::close(fd), 0);
    // With O_CREAT, open takes a third argument, so this also exercises the form with a mode.
    const int created = ::open((dir + "/new.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(created, 0);
    ::close(created);
    // Ordinary paths leave no trace in the list of opened paths.
    EXPECT_TRUE(driver().opened.empty());
}

TEST_F(DriverTest, DeviceNodeCarriesTheCommandIoctl) {
    Board& b = addBoard(4, "480", 0x0B);
    const int fd = ::open("/dev/Kelvo_4", O_RDWR);
    ASSERT_GE(fd, 0);
    // Maps the descriptor to the board number; the ioctl below finds its board by the descriptor
    // alone.
    EXPECT_EQ(driver().openNodes.at(fd), 4u);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{4});

    IoBlock blk = request(12, {});
    ASSERT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), 0);
    // Echo, status and one data byte, which is why the switches are in buffer[2].
    EXPECT_EQ(blk.replyLength, 3u);
    EXPECT_EQ(blk.buffer[2], 0x0B);
    EXPECT_EQ(b.commandsReceived(), 1);

    errno = 0;
    // Another request number on a board node fails with ENOTTY and does not count as a command.
    EXPECT_EQ(::ioctl(fd, 0x5401UL, &blk), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(b.commandsReceived(), 1);

    EXPECT_EQ(::close(fd), 0);
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(DriverTest, NodesThatDoNotOpen) {
    // A board that is present but will not open gives EACCES, while a name that matches no
    // presented board gives ENOENT.
    addBoard(0).nodeOpens = false;
    addBoard(9);
    struct Case {
        const char* path;
        int err;
    } cases[] = {{"/dev/Kelvo_0", EACCES}, {"/dev/Kelvo_1", ENOENT}, {"/dev/Kelvo_9", ENOENT},
                 {"/dev/Kelvo_", ENOENT}, {"/dev/Kelvo_0x", ENOENT}};
    // Board 9 was added but its number is not presented. The last two names have no digits, or a
    // letter after them, which must not be read as board 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(::open(c.path, O_RDWR), -1);
        EXPECT_EQ(errno, c.err);
    }
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(DriverTest, DuplicatesNameTheSameBoard) {
    Board& b = addBoard(1);
    const int fd = ::open("/dev/Kelvo_1", O_RDWR);
    ASSERT_GE(fd, 0);
    const int d1 = ::dup(fd);
    const int d2 = ::fcntl(fd, F_DUPFD, 40);
    const int d3 = ::fcntl(fd, F_DUPFD_CLOEXEC, 50);
    const int d4 = ::dup2(fd, 60);
    const int d5 = ::dup3(fd, 61, O_CLOEXEC);
    // F_DUPFD and F_DUPFD_CLOEXEC take the lowest free descriptor from the given number up, so
    // only the lower bound is certain. dup2 and dup3 give exactly the one asked for.
    EXPECT_GE(d2, 40);
    EXPECT_GE(d3, 50);
    EXPECT_EQ(d4, 60);
    EXPECT_EQ(d5, 61);
    ::close(fd);
    // The first descriptor is closed by now, so each duplicate must reach the board without it.
    for (int d : {d1, d2, d3, d4, d5}) {
        SCOPED_TRACE(d);
        IoBlock blk = statusQuery();
        EXPECT_EQ(::ioctl(d, vboard::kIoctlBoardCommand, &blk), 0);
        EXPECT_EQ(blk.replyLength, 12u);
        ::close(d);
    }
    // One query through each duplicate, all counted by the same board.
    EXPECT_EQ(b.commandsReceived(), 5);
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(DriverTest, Dup2OverANodeForgetsIt) {
    addBoard(0);
    const int node = ::open("/dev/Kelvo_0", O_RDWR);
    const int plain = ::open("/dev/null", O_RDWR);
    ASSERT_GE(node, 0);
    ASSERT_GE(plain, 0);
    // dup2 closes the node without a call to close. Its entry must go at this point, or commands
    // on the number, now /dev/null, would still reach the board.
    ASSERT_EQ(::dup2(plain, node), node);
    EXPECT_TRUE(driver().openNodes.empty());
    ::close(node);
    ::close(plain);
}

TEST_F(DriverTest, ResetLeavesOpenDescriptorsHarmless) {
    addBoard(0);
    const int fd = ::open("/dev/Kelvo_0", O_RDWR);
    ASSERT_GE(fd, 0);
    driver().reset();
    EXPECT_TRUE(driver().openNodes.empty());
    IoBlock blk = statusQuery();
    errno = 0;
    // The descriptor is still open, but its board is gone, so the command fails with ENODEV.
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(errno, ENODEV);
    // A new board at the same number is not reached through the old one.
    Board& b = addBoard(0);
    // The number matches again, yet the old descriptor stays cut off, and the count of 0 below
    // shows that nothing got through.
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(b.commandsReceived(), 0);
    EXPECT_EQ(::close(fd), 0);
}

TEST_F(DriverTest, RemovedBoardFailsWithNoDevice) {
    addBoard(2);
    const int fd = ::open("/dev/Kelvo_2", O_RDWR);
    ASSERT_GE(fd, 0);
    // Removing a single board while its node is open has the same effect on the descriptor as a
    // reset of them all.
    driver().remove(2);
    IoBlock blk = statusQuery();
    errno = 0;
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(errno, ENODEV);
    ::close(fd);
}

TEST_F(DriverTest, LibraryConnectsThroughTheStandIn) {
    addBoard(0, "480").product = "Dazzon Boards";
    addBoard(1, "5000");
    addBoard(2, "12", 0x0D);
    EXPECT_EQ(dz.Init(), 1);
    // Board 0 is the one opened, although its product name has an extra letter at the end.
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
    // Command 79 stops a plane, and three of them fit the board's planes 0 to 2.
    EXPECT_EQ(driver().board(0)->commands(79).size(), 3u);
}

// ---- The preload library, as a program sees it ------------------------------

TEST_F(DriverTest, PreloadRunsAProgramAgainstTheDirectory) {
    const std::string runner = std::string(DAZZON_BINARY_DIR) + "/sim/vboard-run";
    const std::string probe = std::string(DAZZON_BINARY_DIR) + "/sim/vboard_probe";
    if (access(runner.c_str(), X_OK) != 0 || access(probe.c_str(), X_OK) != 0)
        GTEST_SKIP() << "preload runner or probe not built";
    // The third command the probe sends is its first read, so that one is answered with 0x80,
    // printed as 128 below.
    writeConf("board 0 switches=0x05 firmware=\"FW-X\"\nfault 0 at=3 status=0x80\n");
    const std::string out = dir + "/out.txt";
    // Error output goes to the same file, so a failed run shows its messages through slurp(out).
    const std::string cmd = runner + " " + dir + " -- " + probe + " > " + out + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(out);
    // The firmware reply is 6 long: echo, status and the four characters 46 57 2D 58. The read
    // after the write returns the two bytes just stored.
    EXPECT_EQ(slurp(out),
              "product Dazzon Board\n"
              "speed 480\n"
              "cmd 12 rc 0 len 3 echo 12 status 0 data 05\n"
              "cmd 10 rc 0 len 6 echo 10 status 0 data 46572D58\n"
              "cmd 91 rc 0 len 2 echo 91 status 128 data \n"
              "cmd 90 rc 0 len 2 echo 90 status 0 data \n"
              "cmd 91 rc 0 len 4 echo 91 status 0 data 0102\n");
    // length includes the code byte, so five header bytes give 6 and a two-byte write gives 8. The
    // faulted read is logged like the others.
    EXPECT_EQ(slurp(dir + "/commands.log"),
              "board=0 code=12 length=1 data=\n"
              "board=0 code=10 length=1 data=\n"
              "board=0 code=91 length=6 data=0110000002\n"
              "board=0 code=90 length=8 data=01100000020102\n"
              "board=0 code=91 length=6 data=0110000002\n");
    // The second run starts from what the first left, and fault positions
    // count this run's commands.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(slurp(out).find("cmd 91 rc 0 len 4 echo 91 status 0 data 0102\n"), std::string::npos);
    Board saved;
    ASSERT_TRUE(saved.load(dir + "/board0.state"));
    // The probe's header 01 10 00 is page 1 at offset 0x1000, which is address 0x5000.
    EXPECT_EQ(saved.read(0x5000, 2), bytes("01 02"));
}
