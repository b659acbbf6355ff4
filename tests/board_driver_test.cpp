// SPDX-License-Identifier: MIT
// The driver's side of the virtual board: the log of every block, blocks
// the driver cannot carry, scripted faults, and the registry of boards.
#include <gtest/gtest.h>

#include "vboard_fixture.h"

TEST_F(VBoardTest, LogKeepsEveryBlockAsSent) {
    send(board, 12);
    send(board, 90, writeRequest(0x4000, {7, 8}));
    ASSERT_EQ(board.commandsReceived(), 2);
    const vboard::Command& c = board.log[1];
    EXPECT_EQ(c.header0, 2u);
    EXPECT_EQ(c.header1, 6u);
    // The length counts the code byte as well as the data: 1 + 5 header bytes + 2 bytes to write =
    // 8.
    EXPECT_EQ(c.requestLength, 8u);
    // The log holds the block as it was sent, so this is still the 257 the request offered, not
    // the length of the reply.
    EXPECT_EQ(c.replyLength, 257u);
    EXPECT_EQ(c.code, 90);
    EXPECT_EQ(c.data, bytes("01 00 00 00 02 07 08"));
    EXPECT_EQ(board.commands(12).size(), 1u);
}

// A watcher takes the blocks over: the log keeps only the latest, and
// faults by position still count every block.
TEST_F(VBoardTest, WatcherSeesEveryBlockAndTheLogKeepsTheLatest) {
    // The watcher holds this vector by reference while the board outlives the test body, so no
    // command may reach the board once the body ends.
    std::vector<uint8_t> seen;
    board.onCommand = [&seen](const vboard::Command& c) { seen.push_back(c.code); };
    // Position 3 means the third block received, not the third log entry; with a watcher set the
    // log never grows that long. The faulted block is still shown to the watcher and logged.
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
    // have different types and the braced list could not be deduced.
    for (auto mutate : {+[](IoBlock& b) { b.header0 = 3; }, +[](IoBlock& b) { b.header1 = 0; },
                        +[](IoBlock& b) { b.requestLength = 0; },
                        +[](IoBlock& b) { b.requestLength = 513; }}) {
        // Each pass starts from a good block and spoils one field, so a refusal can only come from
        // that field.
        IoBlock b = request(12, {});
        mutate(b);
        errno = 0;
        EXPECT_EQ(board.ioctl(&b), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(board.commandsReceived(), 4);   // logged all the same
}

// ---- Scripted faults ------------------------------------------------------------

struct FaultCase {
    const char* what;
    Fault fault;
    int rc;
    int err;              // errno when rc is -1
    uint32_t length;      // replyLength returned
    uint8_t echo;
    // The reply overwrites the request in the same buffer. Where no reply is written, this byte is
    // still the request's first data byte, which is 0x01 for a write to 0x4000.
    uint8_t status;
    bool executed;        // the write reached memory
};

TEST_F(VBoardTest, EachFaultKindShapesTheReply) {
    // A normal reply to this write is 2 bytes, echo and status, so three data bytes make 5.
    // "unchanged" and "status 1" both end with 0x01 in the status byte; the length, 257 against 2,
    // tells them apart. Faults in the length, echo or reply data let the write run, while errors
    // and bad statuses stop it.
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
        // A new board for each row keeps the fault at position 1 and the memory at zero, so 0xAB
        // can only come from this row's write.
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
        EXPECT_EQ(b.read(0x4000, 1)[0], c.executed ? 0xAB : 0x00);
        // A faulted command still counts as received, while reading memory directly through read()
        // does not.
        EXPECT_EQ(b.commandsReceived(), 1);
    }
}

// The second argument of failCode picks which occurrence of that code is hit, so the three faults
// on 91 apply to its first, second and third reads in turn. Asking for 6 bytes of a 4-byte reply
// adds two pad bytes, 0xEE.
TEST_F(VBoardTest, ReplyDataFaultTruncatesOrPads) {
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
    EXPECT_EQ(eleven.data[10], vboard::kPadByte);
    // With no data left, the reply is just the echo and the status.
    EXPECT_EQ(send(board, 12).length, 2u);
    // Past the scripted ones, replies are whole again.
    EXPECT_EQ(send(board, 91, header(0x5000, 4)).data, bytes("01 02 03 04"));
}

// Positions count from the board's first command, not from when the fault is set. Here 1 and 2
// pass, 3 gets the status, 4 passes, and 5 and 6 fail because failFrom keeps failing. Clearing the
// faults lets 7 through without resetting the count.
TEST_F(VBoardTest, FaultPositionsCountEveryCommandReceived) {
    send(board, 12);
    send(board, 12);
    board.failAt(3, Fault::status(0x80));   // the next one
    board.failFrom(5, Fault::ioctlError());
    EXPECT_EQ(send(board, 12).status, 0x80);
    EXPECT_EQ(send(board, 12).rc, 0);
    EXPECT_EQ(send(board, 12).rc, -1);
    EXPECT_EQ(send(board, 12).rc, -1);
    board.clearFaults();
    EXPECT_EQ(send(board, 12).rc, 0);
    EXPECT_EQ(board.commandsReceived(), 7);
}

// The 12 in between does not advance the count for 80, so the fault lands on the second 80, the
// third command overall.
TEST_F(VBoardTest, CodeFaultsCountOnlyThatCode) {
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
    // Checked before the fourth command, since that one does enable the plane.
    EXPECT_FALSE(board.planes[0].enabled);
    // A wrong echo spoils only the reply: the command itself is carried out.
    board.failAt(4, Fault::wrongEcho(0));
    send(board, 72, {0});
    EXPECT_TRUE(board.planes[0].enabled);
}

// ---- The registry of boards ------------------------------------------------

TEST_F(DriverTest, AddReplacesABoardWithAFreshOne) {
    Board& b = driver().add(3);
    b.switches = 7;
    send(b, 12);
    Board& again = driver().add(3);
    // The board is reset in place, so a reference taken before the second add sees the fresh state
    // too.
    EXPECT_EQ(&again, &b);
    EXPECT_EQ(again.switches, 0);
    EXPECT_TRUE(again.log.empty());
    driver().remove(3);
    // Looking up a removed number gives null and does not create a board.
    EXPECT_EQ(driver().board(3), nullptr);
}

