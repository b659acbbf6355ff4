// SPDX-License-Identifier: MIT
// The command transport: request framing, argument checks and the fixed
// order of reply checks, seen on the wire of the virtual board.
#include <cstring>
#include <ostream>

#include "board_fixture.h"
#include "param_name.h"

namespace {

using vboard::Fault;

class TransportTest : public BoardTest {
protected:
    // Sends through the transport into a reply buffer pre-filled with 0xAA
    // and a reply count of 0xDEAD, so unwritten output is visible.
    unsigned char send(unsigned char code, const unsigned char* data, unsigned count) {
        std::memset(reply, 0xAA, sizeof reply);
        replyCount = 0xDEAD;
        return dz.performUSBIO(code, data, count, reply, &replyCount);
    }
    void expectOutputUntouched() {
        EXPECT_EQ(replyCount, 0xDEADu);
        for (unsigned char b : reply) ASSERT_EQ(b, 0xAA);
    }

    unsigned char reply[256];
    unsigned int replyCount = 0;
};

TEST_F(TransportTest, FramesTheBlockWithFixedHeadersAndTheRequestData) {
    vboard::Board& board = connect();
    const std::vector<uint8_t> request = bytes("01 3F 00 00 02 11 22");
    ASSERT_EQ(send(CMD_WRITE_SRAM, request.data(), unsigned(request.size())), 1);
    ASSERT_EQ(board.log.size(), 1u);
    const vboard::Command& c = board.log[0];
    EXPECT_EQ(c.header0, 2u);
    EXPECT_EQ(c.header1, 6u);
    EXPECT_EQ(c.requestLength, 8u);
    EXPECT_EQ(c.replyLength, 257u);
    EXPECT_EQ(c.code, CMD_WRITE_SRAM);
    EXPECT_EQ(c.data, request);
    EXPECT_EQ(replyCount, 0u);
}

TEST_F(TransportTest, CarriesUpTo255RequestBytes) {
    vboard::Board& board = connect();
    // A full 250-byte memory write: 5 header bytes and 250 data bytes.
    std::vector<uint8_t> request = bytes("01 00 00 00 FA");
    for (int i = 0; i < 250; ++i) request.push_back(uint8_t(i));
    ASSERT_EQ(request.size(), 255u);
    EXPECT_EQ(send(CMD_WRITE_SRAM, request.data(), 255), 1);
    ASSERT_EQ(board.log.size(), 1u);
    EXPECT_EQ(board.log[0].requestLength, 256u);
    EXPECT_EQ(board.log[0].data, request);
}

TEST_F(TransportTest, EmptyRequestMayHaveNullData) {
    vboard::Board& board = connect();
    EXPECT_EQ(send(CMD_TEST_DISPLAYS, nullptr, 0), 1);
    ASSERT_EQ(board.log.size(), 1u);
    EXPECT_EQ(board.log[0].code, CMD_TEST_DISPLAYS);
    EXPECT_EQ(board.log[0].requestLength, 1u);
    EXPECT_TRUE(board.log[0].data.empty());
}

// Argument checks come before the board is contacted, in this order.
TEST_F(TransportTest, ArgumentChecksInOrderAndNothingSent) {
    vboard::Board& board = connect();
    unsigned char data[256] = {};
    unsigned int count = 0;
    struct Case {
        const char* what;
        const unsigned char* data;
        unsigned dataCount;
        unsigned char* reply;
        unsigned int* replyCount;
        _RetCode code;
    } cases[] = {
        {"256 bytes", data, 256, reply, &count, RC_BAD_LENGTH},
        {"256 bytes, null everything", nullptr, 256, nullptr, nullptr, RC_BAD_LENGTH},
        {"huge count", data, 0xFFFFFFFFu, reply, &count, RC_BAD_LENGTH},
        {"null reply", data, 1, nullptr, &count, RC_NULL_ARGUMENT},
        {"null reply count", data, 1, reply, nullptr, RC_NULL_ARGUMENT},
        {"null reply before null data", nullptr, 1, nullptr, &count, RC_NULL_ARGUMENT},
        {"one byte, null data", nullptr, 1, reply, &count, RC_NULL_ARGUMENT},
        {"255 bytes, null data", nullptr, 255, reply, &count, RC_NULL_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dz.setLastError(RC_OK);
        EXPECT_EQ(dz.performUSBIO(CMD_TEST_DISPLAYS, c.data, c.dataCount, c.reply, c.replyCount),
                  0);
        EXPECT_EQ(dz.GetLastError(), c.code);
    }
    EXPECT_TRUE(board.log.empty());
}

TEST_F(TransportTest, UnconnectedObjectFailsWithIoFailed) {
    addBoard(0);
    EXPECT_EQ(send(CMD_TEST_DISPLAYS, nullptr, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    expectOutputUntouched();
    EXPECT_TRUE(driver().board(0)->log.empty());
}

// Every way a reply can be refused, and the code it leaves. Each command is
// still seen by the board; reply and count stay unwritten.
struct ReplyCase {
    const char* name;
    Fault fault;
    int32_t code;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyCheckTest : public TransportTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCheckTest, RefusesTheReply) {
    vboard::Board& board = connect();
    board.failAt(1, GetParam().fault);
    const unsigned char plane = 0;
    EXPECT_EQ(send(CMD_ENABLE_DISPLAY, &plane, 1), 0);
    EXPECT_EQ(int32_t(dz.GetLastError()), GetParam().code);
    expectOutputUntouched();
    EXPECT_EQ(board.log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, ReplyCheckTest,
    ::testing::Values(
        ReplyCase{"IoctlFails", Fault::ioctlError(), RC_IO_FAILED},
        ReplyCase{"IoctlFailsNoDevice", Fault::ioctlError(19), RC_IO_FAILED},
        ReplyCase{"ReplyLength0", Fault::replyLength(0), RC_BAD_REPLY_LENGTH},
        ReplyCase{"ReplyLength1", Fault::replyLength(1), RC_BAD_REPLY_LENGTH},
        ReplyCase{"ReplyLength256", Fault::replyLength(256), RC_BAD_REPLY_LENGTH},
        ReplyCase{"ReplyLength257", Fault::replyLength(257), RC_BAD_REPLY_LENGTH},
        ReplyCase{"ReplyLengthUnchanged", Fault::replyUnchanged(), RC_BAD_REPLY_LENGTH},
        ReplyCase{"WrongEcho", Fault::wrongEcho(CMD_DISABLE_DISPLAY), RC_REPLY_MISMATCH},
        ReplyCase{"Status0x80", Fault::status(0x80), -128},
        ReplyCase{"Status0xFF", Fault::status(0xFF), -1},
        ReplyCase{"Status0x7F", Fault::status(0x7F), 127},
        ReplyCase{"Status5", Fault::status(5), 5}, ReplyCase{"Status1", Fault::status(1), 1}),
    support::CaseName());

TEST_F(TransportTest, EchoIsCheckedBeforeStatus) {
    vboard::Board& board = connect();
    // An unknown command draws a nonzero status from the board; the wrong
    // echo on top of it must decide the code.
    board.failAt(1, Fault::wrongEcho(0x42));
    EXPECT_EQ(send(0xC8, nullptr, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_REPLY_MISMATCH);
    // Without the fault the same command reports the board's status.
    EXPECT_EQ(send(0xC8, nullptr, 0), 0);
    EXPECT_EQ(dz.GetLastError(), int8_t(vboard::kStatusUnknownCommand));
}

TEST_F(TransportTest, LengthIsCheckedBeforeEcho) {
    vboard::Board& board = connect();
    board.failAt(1, Fault::replyLength(1));
    EXPECT_EQ(send(0xC8, nullptr, 0), 0);
    EXPECT_EQ(dz.GetLastError(), RC_BAD_REPLY_LENGTH);
}

TEST_F(TransportTest, TwoByteReplySucceedsWithNoData) {
    vboard::Board& board = connect();
    board.failAt(1, Fault::replyData(0));
    EXPECT_EQ(send(CMD_GET_FIRMWARE_VERSION, nullptr, 0), 1);
    EXPECT_EQ(replyCount, 0u);
    for (unsigned char b : reply) ASSERT_EQ(b, 0xAA);
}

TEST_F(TransportTest, CopiesExactlyTheReplyDataBytes) {
    vboard::Board& board = connect();
    board.firmware = "ABCDEFG";
    ASSERT_EQ(send(CMD_GET_FIRMWARE_VERSION, nullptr, 0), 1);
    ASSERT_EQ(replyCount, 7u);
    EXPECT_EQ(std::memcmp(reply, "ABCDEFG", 7), 0);
    EXPECT_EQ(reply[7], 0xAA);

    // The longest valid reply: 255 bytes, 253 of them data.
    board.failAt(2, Fault::replyData(253));
    ASSERT_EQ(send(CMD_GET_FIRMWARE_VERSION, nullptr, 0), 1);
    ASSERT_EQ(replyCount, 253u);
    EXPECT_EQ(std::memcmp(reply, "ABCDEFG", 7), 0);
    for (unsigned i = 7; i < 253; ++i) ASSERT_EQ(reply[i], vboard::kPadByte) << i;
    EXPECT_EQ(reply[253], 0xAA);
}

TEST_F(TransportTest, SuccessKeepsTheEarlierCode) {
    vboard::Board& board = connect();
    board.failAt(1, Fault::status(0x80));
    EXPECT_EQ(send(CMD_TEST_DISPLAYS, nullptr, 0), 0);
    EXPECT_EQ(send(CMD_TEST_DISPLAYS, nullptr, 0), 1);
    EXPECT_EQ(dz.GetLastError(), -128);
}

}  // namespace

// A driver that sees each whole block: it notes whether any byte after the
// request is nonzero, then answers as the step says.
struct BlockWatcher : vboard::DriverAnswers {
    bool attribute(unsigned, const char*, std::string*) override { return false; }
    bool nodeOpens(unsigned) override { return false; }
    int command(unsigned, vboard::IoBlock* block) override {
        for (uint32_t i = block->requestLength; i < sizeof block->buffer; ++i) {
            if (block->buffer[i] != 0) {
                staleAt = int(i);
                break;
            }
        }
        if (fail) return -1;
        // The reply fills the buffer as far as `written`, reports `reported`.
        std::memset(block->buffer + 2, 0xEE, written - 2);
        block->buffer[1] = status;
        block->replyLength = reported;
        return 0;
    }
    int staleAt = -1;
    bool fail = false;
    uint8_t status = 0;
    uint32_t written = 2;
    uint32_t reported = 2;
};

// Nothing of an earlier request or reply reaches the driver with a later
// command, whichever way the earlier one ended.
TEST_F(TransportTest, BytesAfterTheRequestAreZeroOnEveryCommand) {
    connect();
    BlockWatcher watcher;
    driver().answers = &watcher;
    struct Step {
        const char* what;
        unsigned request;  // data bytes after the command byte
        bool fail;
        uint8_t status;
        uint32_t written, reported;
        unsigned char expected;
    } steps[] = {
        {"longest reply", 255, false, 0, 255, 255, 1},
        {"failed call", 255, true, 0, 2, 2, 0},
        {"refused by status", 255, false, 0x81, 255, 255, 0},
        {"reply length beyond the buffer", 255, false, 0, 512, 1000, 0},
        {"reply length 257 left as sent", 255, false, 0, 257, 257, 0},
        // Short requests, and replies longer than their request, on both
        // sides of the first 16 bytes.
        {"bare request, reply of 16", 0, false, 0, 16, 16, 1},
        {"bare request, reply of 17", 0, false, 0, 17, 17, 1},
        {"bare request, long reply", 0, false, 0, 200, 200, 1},
        {"request of 16", 15, false, 0, 2, 2, 1},
        {"request of 17", 16, false, 0, 2, 2, 1},
        {"request of 17 refused by status", 16, false, 0x81, 2, 2, 0},
        {"failed call after a request of 41", 40, true, 0, 2, 2, 0},
    };
    std::vector<uint8_t> longest(255, 0x5A);
    for (const Step& s : steps) {
        watcher.fail = s.fail;
        watcher.status = s.status;
        watcher.written = s.written;
        watcher.reported = s.reported;
        watcher.staleAt = -1;
        EXPECT_EQ(send(CMD_WRITE_SRAM, longest.data(), s.request), s.expected) << s.what;
        EXPECT_EQ(watcher.staleAt, -1) << s.what;
        // A bare command after it.
        watcher.fail = false;
        watcher.status = 0;
        watcher.written = watcher.reported = 2;
        EXPECT_EQ(send(CMD_TEST_DISPLAYS, nullptr, 0), 1) << s.what;
        EXPECT_EQ(watcher.staleAt, -1) << s.what;
    }
    driver().answers = nullptr;
}
