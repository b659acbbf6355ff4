// SPDX-License-Identifier: MIT
// The virtual board's files: a board's state file, and the board directory
// of boards.conf and saved states.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "vboard_fixture.h"

// ---- State files -------------------------------------------------------------

TEST_F(VBoardTest, StateFileRoundTrips) {
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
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
    EXPECT_EQ(copy.config.patternSize, 192u);
    EXPECT_EQ(copy.config.transpose, 1);
    EXPECT_EQ(copy.config.refreshScaled, 4);
    EXPECT_EQ(copy.displayTests, 1);
    EXPECT_EQ(copy.planes[0].clears, 1);
    EXPECT_EQ(copy.planes[1].selectedPattern, 9);
    EXPECT_TRUE(copy.planes[2].sequenceRunning);
    EXPECT_EQ(copy.planes[2].sequence, 7);
    EXPECT_EQ(copy.planes[2].sequenceOption, 3);
    EXPECT_EQ(copy.planes[2].selectedPattern, -1);
    EXPECT_TRUE(copy.log.empty());
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(VBoardTest, StateFileOfAnotherKindIsRefused) {
    const std::string dir = tempDir();
    const std::string path = dir + "/bad.state";
    for (const std::string& content : {std::string("not a state file"), std::string("DZVBSTAT\2\0\0\0", 12),
                                       std::string("DZVBSTAT\1\0\0\0", 12)}) {
        std::ofstream(path, std::ios::binary) << content;
        board.switches = 3;
        EXPECT_FALSE(board.load(path));
        EXPECT_EQ(board.switches, 3);
    }
    EXPECT_FALSE(board.load(dir + "/missing.state"));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// ---- boards.conf ------------------------------------------------------------

TEST_F(DriverTest, BoardsConfDefinesBoardsAndFaults) {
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

    EXPECT_EQ(send(*b0, 12).status, 0);
    EXPECT_EQ(send(*b0, 12).status, 0x80);
    EXPECT_EQ(send(*b0, 80).status, 0x81);
    EXPECT_EQ(send(*b0, 80).status, 0);
    EXPECT_EQ(send(*b0, 12).rc, 0);
    EXPECT_EQ(send(*b0, 12).rc, -1);

    EXPECT_EQ(send(*b2, 12).length, 257u);
    EXPECT_EQ(send(*b2, 12).echo, 5);
    EXPECT_EQ(send(*b2, 12).data.size(), 9u);
    EXPECT_EQ(send(*b2, 12).length, 257u);
    Reply r = send(*b2, 12);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, 19);
}

TEST_F(DriverTest, BadConfLinesAreSkipped) {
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
    EXPECT_FALSE(driver().loadDirectory(dir));
    EXPECT_EQ(driver().boards.size(), 1u);
    ASSERT_NE(driver().board(1), nullptr);
    EXPECT_EQ(driver().board(1)->switches, 2);
    EXPECT_EQ(driver().board(1)->firmware, "DZB-FW 1.0");
    EXPECT_EQ(send(*driver().board(1), 12).status, 0);   // no fault took
}

TEST_F(DriverTest, DirectoryWithoutConfHasTheDefaultBoard) {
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

    driver().reset();
    writeConf("board 1 switches=6 firmware=\"new\"\n");
    ASSERT_TRUE(driver().loadDirectory(dir));
    b = driver().board(1);
    EXPECT_EQ(b->read(0x4100, 2), bytes("05 06"));
    EXPECT_TRUE(b->planes[0].enabled);
    EXPECT_EQ(b->switches, 6);
    EXPECT_EQ(b->firmware, "new");
}

