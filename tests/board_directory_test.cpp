// SPDX-License-Identifier: MIT
// A board directory shared by processes: two BoardDirectory objects on one
// directory stand for two processes, each with its own copy of the board.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board_directory.h"
#include "board_files.h"
#include "vboard_fixture.h"

namespace {

using vboard::BoardDirectory;

class BoardDirectoryTest : public DriverTest {
protected:
    // A process's view: its directory and its own copy of board 0.
    struct Process {
        BoardDirectory directory;
        Board board;
    };

    void open(Process* p) {
        std::string error;
        ASSERT_TRUE(p->directory.open(dir, driver(), &error)) << error;
    }
    Reply command(Process& p, uint8_t code, const std::vector<uint8_t>& data = {}) {
        IoBlock b = request(code, data);
        const int rc = p.directory.command(0, p.board, &b);
        return decode(rc, b);
    }
    Board saved() const {
        Board b;
        EXPECT_TRUE(b.load(vboard::statePath(dir, 0)));
        return b;
    }
};

TEST_F(BoardDirectoryTest, EveryProcessSeesTheOneBoard) {
    Process first, second;
    open(&first);
    open(&second);
    command(first, 80);
    command(second, 80);
    command(first, 90, writeRequest(0x5000, {1, 2}));
    EXPECT_EQ(command(second, 91, header(0x5000, 2)).data, bytes("01 02"));
    command(second, 72, {1});
    command(first, 80);
    EXPECT_EQ(saved().displayTests, 3);
    EXPECT_TRUE(saved().planes[1].enabled);
    EXPECT_EQ(support::readFile(dir + "/commands.log"),
              "board=0 code=80 length=1 data=\n"
              "board=0 code=80 length=1 data=\n"
              "board=0 code=90 length=8 data=01100000020102\n"
              "board=0 code=91 length=6 data=0110000002\n"
              "board=0 code=72 length=2 data=01\n"
              "board=0 code=80 length=1 data=\n");
}

// The file is the board: taken away, the board is at power-on; of another
// kind, it is said once and the board starts afresh.
TEST_F(BoardDirectoryTest, AMissingOrForeignStateFileIsABoardAtPowerOn) {
    Process p;
    open(&p);
    command(p, 80);
    command(p, 72, {0});
    ASSERT_EQ(std::remove(vboard::statePath(dir, 0).c_str()), 0);
    command(p, 80);
    EXPECT_EQ(saved().displayTests, 1);
    EXPECT_FALSE(saved().planes[0].enabled);

    ASSERT_TRUE(support::writeFile(vboard::statePath(dir, 0), "DZVBSTAT\2\0\0\0"));
    testing::internal::CaptureStderr();
    command(p, 80);
    ASSERT_TRUE(support::writeFile(vboard::statePath(dir, 0), "not a state file"));
    command(p, 80);
    const std::string path = vboard::statePath(dir, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vboard: " + path +
                  " is not a board state file of this version: the board starts afresh\n");
    EXPECT_EQ(saved().displayTests, 1);
}

// A command that leaves the board as it was does not write the file again.
TEST_F(BoardDirectoryTest, QueriesLeaveTheFileAlone) {
    Process p;
    open(&p);
    command(p, 72, {0});
    struct stat before, after;
    ASSERT_EQ(stat(vboard::statePath(dir, 0).c_str(), &before), 0);
    command(p, 74, {0});
    command(p, 91, header(0x5000, 4));
    ASSERT_EQ(stat(vboard::statePath(dir, 0).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A child forked while its parent carries out a command waits for it: the
// lock it inherited would be the parent's own, so it takes one of its own.
TEST_F(BoardDirectoryTest, AForkedChildTakesALockOfItsOwn) {
    Process p;
    open(&p);
    pid_t child = -1;
    bool childWaited = false;
    p.board.onCommand = [&](const vboard::Command&) {
        if (child == 0) return;  // the child's own command
        child = fork();
        if (child == 0) {
            command(p, 80);
            _exit(0);
        }
        usleep(300000);
        int status = 0;
        childWaited = waitpid(child, &status, WNOHANG) == 0;
    };
    command(p, 80);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(childWaited);
    EXPECT_EQ(saved().displayTests, 2);
}

TEST_F(BoardDirectoryTest, DirectoryThatCannotBeUsed) {
    BoardDirectory directory;
    std::string error;
    EXPECT_FALSE(directory.open("/" + std::string(4080, 'd'), driver(), &error));
    EXPECT_EQ(error,
              "its path (4081 bytes) leaves no room for the names of its files below PATH_MAX "
              "(4096 bytes)");
    EXPECT_FALSE(directory.open(dir + "/missing", driver(), &error));
    EXPECT_EQ(error, "cannot open " + dir + "/missing/commands.log: No such file or directory");
    EXPECT_TRUE(driver().boards.empty());
}

}  // namespace
