// SPDX-License-Identifier: MIT
// Board information: the library's constant versions and the board's
// firmware text and DIP switches.
#include <cstring>

#include "board_fixture.h"

namespace {

using vboard::Fault;

using BoardInfoTest = BoardTest;

TEST_F(BoardInfoTest, ConstantVersionsWriteOnlyTheirBytes) {
    // The table holds member function pointers, so both queries run through the same checks.
    struct Case {
        const char* what;
        unsigned char (Dazzon::*query)(unsigned char*);
        const char* text;
    } cases[] = {
        {"product", &Dazzon::GetProductVersion, "2"},
        {"interface", &Dazzon::GetAPIVersion, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char buffer[16];
        // The 0xFF filling makes each written byte visible, the closing zero included.
        std::memset(buffer, 0xFF, sizeof buffer);
        EXPECT_EQ((dz.*c.query)(buffer), 1);
        const size_t n = std::strlen(c.text);
        // Comparing n + 1 bytes takes in the closing zero. For "12" that is three bytes, and the
        // other thirteen must still be 0xFF.
        EXPECT_EQ(std::memcmp(buffer, c.text, n + 1), 0);
        for (size_t i = n + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xFF) << i;
    }
    EXPECT_EQ(dz.GetLastError(), RC_OK);
}

TEST_F(BoardInfoTest, NullPointersAreRefusedBeforeAnyTraffic) {
    vboard::Board& board = connect();
    unsigned char (Dazzon::*queries[])(unsigned char*) = {
        &Dazzon::GetProductVersion, &Dazzon::GetAPIVersion, &Dazzon::GetDIPSwitches,
        &Dazzon::GetFirmwareVersion};
    for (auto query : queries) {
        // The error code stays until it is replaced or cleared, so it is reset here to prove that
        // each query sets it anew.
        dz.setLastError(RC_OK);
        EXPECT_EQ((dz.*query)(nullptr), 0);
        EXPECT_EQ(dz.GetLastError(), RC_NULL_ARGUMENT);
    }
    // Even the two queries that could reach the board refuse a null pointer before they send a
    // command.
    EXPECT_TRUE(board.log.empty());
}

TEST_F(BoardInfoTest, UnconnectedObject) {
    unsigned char text[254] = {};
    // The constant versions come from the library itself and need no connection; the switch and
    // firmware queries below do.
    EXPECT_EQ(dz.GetProductVersion(text), 1);
    EXPECT_EQ(dz.GetAPIVersion(text), 1);
    EXPECT_EQ(dz.GetLastError(), RC_OK);

    unsigned char switches = 0x77;
    EXPECT_EQ(dz.GetDIPSwitches(&switches), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    EXPECT_EQ(switches, 0x77);

    // Without this the failure left by the switch query would satisfy the next check.
    dz.ClearErrors();
    unsigned char firmware[254] = {};
    EXPECT_EQ(dz.GetFirmwareVersion(firmware), 0);
    EXPECT_EQ(dz.GetLastError(), RC_IO_FAILED);
    for (unsigned char b : firmware) ASSERT_EQ(b, 0);
}

TEST_F(BoardInfoTest, FirmwareTextLandsInTheCallersBuffer) {
    vboard::Board& board = connect();
    board.firmware = "DZB-FW 3.14";
    unsigned char text[254] = {};
    ASSERT_EQ(dz.GetFirmwareVersion(text), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "DZB-FW 3.14");
    // The text is 11 bytes long, so everything from index 11 on must be zero. The buffer was
    // zeroed beforehand, which is how a caller gets a terminated string.
    for (size_t i = 11; i < sizeof text; ++i) ASSERT_EQ(text[i], 0) << i;
    ASSERT_EQ(board.log.size(), 1u);
    EXPECT_EQ(board.log[0].code, CMD_GET_FIRMWARE_VERSION);
    // The request consists of the command code alone, without any parameters.
    EXPECT_EQ(board.log[0].requestLength, 1u);
    EXPECT_TRUE(board.log[0].data.empty());
}

TEST_F(BoardInfoTest, FirmwareReplySizes) {
    struct Case {
        uint32_t dataBytes;
        const char* expected;  // bytes at the start of the buffer
        size_t expectedLength;
        unsigned char fill;  // what the rest of the buffer must still hold
    } cases[] = {
        {5, "DZB-F", 5, 0x00},
        {0, "", 0, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        driver().reset();
        vboard::Board& board = connect();
        board.firmware = "DZB-FW 1.0";
        // The reply is cut to the given number of bytes: 5 of the 10 firmware characters arrive in
        // the first case. An empty reply still counts as success and writes nothing, not even a
        // closing zero, so the filling survives from the first byte.
        board.failAt(1, Fault::replyData(c.dataBytes));
        unsigned char text[254];
        std::memset(text, c.fill, sizeof text);
        EXPECT_EQ(dz.GetFirmwareVersion(text), 1);
        EXPECT_EQ(std::memcmp(text, c.expected, c.expectedLength), 0);
        for (size_t i = c.expectedLength; i < sizeof text; ++i) ASSERT_EQ(text[i], c.fill) << i;
    }
}

TEST_F(BoardInfoTest, LongestFirmwareTextFillsAll253Bytes) {
    vboard::Board& board = connect();
    // With 253 characters one byte of the 254-byte buffer is left over, and it keeps the zero the
    // caller put there.
    board.firmware = std::string(253, 'F');
    unsigned char text[254] = {};
    ASSERT_EQ(dz.GetFirmwareVersion(text), 1);
    for (size_t i = 0; i < 253; ++i) ASSERT_EQ(text[i], 'F') << i;
    EXPECT_EQ(text[253], 0);
}

TEST_F(BoardInfoTest, FirmwareFailureLeavesTheBufferAlone) {
    vboard::Board& board = connect();
    board.failAt(1, Fault::status(0x90));
    unsigned char text[254] = {};
    EXPECT_EQ(dz.GetFirmwareVersion(text), 0);
    // A board status is reported as a signed byte, so 0x90 comes back as -112.
    EXPECT_EQ(dz.GetLastError(), int8_t(0x90));
    for (unsigned char b : text) ASSERT_EQ(b, 0);
}

TEST_F(BoardInfoTest, SwitchByteIsReturnedUnmasked) {
    for (uint8_t value : {uint8_t(0xFD), uint8_t(0x00), uint8_t(0x05)}) {
        SCOPED_TRACE(int(value));
        vboard::Board& board = connect();
        board.switches = value;
        unsigned char switches = 0x33;
        EXPECT_EQ(dz.GetDIPSwitches(&switches), 1);
        EXPECT_EQ(switches, value);
        ASSERT_EQ(board.log.size(), 1u);
        EXPECT_EQ(board.log[0].code, CMD_GET_DIP_SWITCHES);
        EXPECT_EQ(board.log[0].requestLength, 1u);
        // Resetting gives the next round a new board with an empty log, which the check for
        // exactly one command relies on.
        driver().reset();
    }
}

TEST_F(BoardInfoTest, SwitchQueryFailures) {
    struct Case {
        const char* what;
        Fault fault;
        // The expected code is kept as a plain integer because a board status such as 0xFF, read
        // as -1, is compared in the same column as the library's own codes.
        int32_t code;
    } cases[] = {
        {"no switch byte", Fault::replyData(0), RC_BAD_LENGTH},
        {"board status", Fault::status(0xFF), -1},
        {"wrong echo", Fault::wrongEcho(CMD_GET_FIRMWARE_VERSION), RC_REPLY_MISMATCH},
        {"driver error", Fault::ioctlError(), RC_IO_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vboard::Board& board = connect();
        board.switches = 0x05;
        board.failAt(1, c.fault);
        // The start value differs from the board's 0x05, so a failed query that stored the
        // switches anyway would be caught.
        unsigned char switches = 0x33;
        EXPECT_EQ(dz.GetDIPSwitches(&switches), 0);
        EXPECT_EQ(int32_t(dz.GetLastError()), c.code);
        EXPECT_EQ(switches, 0x33);
        driver().reset();
    }
}

TEST_F(BoardInfoTest, LongerSwitchReplyUsesTheFirstByte) {
    vboard::Board& board = connect();
    board.switches = 0x06;
    // Extra bytes are tolerated and ignored, whereas a reply with no data byte at all is refused
    // with RC_BAD_LENGTH in the table above.
    board.failAt(1, Fault::replyData(4));
    unsigned char switches = 0;
    EXPECT_EQ(dz.GetDIPSwitches(&switches), 1);
    EXPECT_EQ(switches, 0x06);
}

}  // namespace
