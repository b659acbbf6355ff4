// SPDX-License-Identifier: MIT
// The interposed driver calls: the sysfs attributes, the device node and
// its command ioctl, duplicated and closed descriptors; the library
// connecting through them; and the preload library as a program sees it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "vboard_fixture.h"

// ---- The interposed driver calls -------------------------------------------

namespace {

// A failed open comes back in the same string as "<error text>", so one string comparison can
// check either the attribute's content or the reason it was refused. At most 128 bytes are read.
std::string readAttribute(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return "<" + std::string(std::strerror(errno)) + ">";
    char buf[128];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
}

// Command 74 with one zero data byte. A board that is still there answers it with 12 bytes, which
// DuplicatesNameTheSameBoard checks.
IoBlock statusQuery() { return request(74, {0}); }

}  // namespace

TEST_F(DriverTest, SysfsAttributesAnswerForPresentedBoards) {
    addBoard(0, "480");
    addBoard(2, "1.5").product = "Dazzon Boar";
    // This board is added like the others, yet its speed is expected to be missing below: a board
    // number can be too high to be presented.
    addBoard(8, "12");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_0/device/product"), "Dazzon Board\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_0/device/speed"), "480\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_2/device/product"), "Dazzon Boar\n");
    EXPECT_EQ(readAttribute("/sys/class/Kelvo/Kelvo_2/device/speed"), "1.5\n");
    const std::string missing = "<" + std::string(std::strerror(ENOENT)) + ">";
    // In turn: a number with no board, a board whose number is too high, a number with a leading
    // zero, an attribute that is not offered, and a trailing slash. A path has to match exactly to
    // be answered.
    for (const char* p :
         {"/sys/class/Kelvo/Kelvo_1/device/product", "/sys/class/Kelvo/Kelvo_8/device/speed",
          "/sys/class/Kelvo/Kelvo_00/device/speed", "/sys/class/Kelvo/Kelvo_0/device/serial",
          "/sys/class/Kelvo/Kelvo_0/device/product/"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(readAttribute(p), missing);
    }
    // Cleared first, so that EACCES can only come from the open for writing that follows.
    errno = 0;
    EXPECT_EQ(std::fopen("/sys/class/Kelvo/Kelvo_0/device/speed", "w"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(driver().opened.front(), "/sys/class/Kelvo/Kelvo_0/device/product");
    // Four attributes read, five missing paths and one refused write make 10: failed opens are
    // recorded as well as successful ones.
    EXPECT_EQ(driver().opened.size(), 10u);
}

TEST_F(DriverTest, AttributesReadThroughOpenToo) {
    addBoard(1, "12");
    const int fd = ::open("/sys/class/Kelvo/Kelvo_1/device/speed", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Zeroed so that the three bytes read, '1', '2' and the newline, are a terminated string for
    // the comparison.
    char buf[16] = {};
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
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, nullptr), -1);  // a plain file
    EXPECT_EQ(::close(fd), 0);
    // O_CREAT makes open take a third, variadic argument, so this covers the form of the call that
    // carries a mode.
    const int created = ::open((dir + "/new.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(created, 0);
    ::close(created);
    // The paths opened above, through fopen and open alike, leave no entry: only the driver's own
    // paths are recorded.
    EXPECT_TRUE(driver().opened.empty());
}

TEST_F(DriverTest, DeviceNodeCarriesTheCommandIoctl) {
    Board& b = addBoard(4, "480", 0x0B);
    const int fd = ::open("/dev/Kelvo_4", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(driver().openNodes.at(fd), 4u);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{4});

    IoBlock blk = request(12, {});
    ASSERT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), 0);
    EXPECT_EQ(blk.replyLength, 3u);
    // The reply is the echoed code, a status byte and then data, so the 0x0B given to addBoard is
    // the third of its three bytes.
    EXPECT_EQ(blk.buffer[2], 0x0B);
    EXPECT_EQ(b.commandsReceived(), 1);

    errno = 0;
    // Any other request number on a node is refused with ENOTTY before it reaches the board, whose
    // command count therefore stays at 1.
    EXPECT_EQ(::ioctl(fd, 0x5401UL, &blk), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(b.commandsReceived(), 1);

    EXPECT_EQ(::close(fd), 0);
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(DriverTest, NodesThatDoNotOpen) {
    // Board 0 exists but refuses to open, which must read as EACCES. Board 9 is added too, but its
    // number is out of range, so its node does not exist and gives ENOENT.
    addBoard(0).nodeOpens = false;
    addBoard(9);
    struct Case {
        const char* path;
        int err;
    } cases[] = {{"/dev/Kelvo_0", EACCES},
                 {"/dev/Kelvo_1", ENOENT},
                 {"/dev/Kelvo_9", ENOENT},
                 {"/dev/Kelvo_", ENOENT},
                 {"/dev/Kelvo_0x", ENOENT}};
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
    // F_DUPFD takes the lowest free descriptor from 40 up, so only a lower bound can be checked;
    // dup2 and dup3 return exactly the number they are given.
    const int d2 = ::fcntl(fd, F_DUPFD, 40);
    const int d3 = ::fcntl(fd, F_DUPFD_CLOEXEC, 50);
    const int d4 = ::dup2(fd, 60);
    const int d5 = ::dup3(fd, 61, O_CLOEXEC);
    EXPECT_GE(d2, 40);
    EXPECT_GE(d3, 50);
    EXPECT_EQ(d4, 60);
    EXPECT_EQ(d5, 61);
    ::close(fd);
    // The original is already closed here, so each duplicate must lead to the board by itself. One
    // command through each of the five gives the count of 5, and the last close must leave no node
    // behind.
    for (int d : {d1, d2, d3, d4, d5}) {
        SCOPED_TRACE(d);
        IoBlock blk = statusQuery();
        EXPECT_EQ(::ioctl(d, vboard::kIoctlBoardCommand, &blk), 0);
        EXPECT_EQ(blk.replyLength, 12u);
        ::close(d);
    }
    EXPECT_EQ(b.commandsReceived(), 5);
    EXPECT_TRUE(driver().openNodes.empty());
}

TEST_F(DriverTest, Dup2OverANodeForgetsIt) {
    addBoard(0);
    const int node = ::open("/dev/Kelvo_0", O_RDWR);
    const int plain = ::open("/dev/null", O_RDWR);
    ASSERT_GE(node, 0);
    ASSERT_GE(plain, 0);
    // dup2 closes its target without any call to close, so the node's entry has to go at this
    // point. If it stayed, commands on what is now /dev/null would still reach the board.
    ASSERT_EQ(::dup2(plain, node), node);
    EXPECT_TRUE(driver().openNodes.empty());
    ::close(node);
    ::close(plain);
}

TEST_F(DriverTest, ResetLeavesOpenDescriptorsHarmless) {
    addBoard(0);
    const int fd = ::open("/dev/Kelvo_0", O_RDWR);
    ASSERT_GE(fd, 0);
    // The reset empties the table of nodes, but the process still holds the descriptor. Commands
    // on it must fail with ENODEV, and closing it must still work.
    driver().reset();
    EXPECT_TRUE(driver().openNodes.empty());
    IoBlock blk = statusQuery();
    errno = 0;
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(errno, ENODEV);
    // A new board at the same number is not reached through the old one.
    Board& b = addBoard(0);
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(b.commandsReceived(), 0);
    EXPECT_EQ(::close(fd), 0);
}

TEST_F(DriverTest, RemovedBoardFailsWithNoDevice) {
    addBoard(2);
    const int fd = ::open("/dev/Kelvo_2", O_RDWR);
    ASSERT_GE(fd, 0);
    // The board goes while its node is open: the descriptor stays valid, but a command on it finds
    // no device.
    driver().remove(2);
    IoBlock blk = statusQuery();
    errno = 0;
    EXPECT_EQ(::ioctl(fd, vboard::kIoctlBoardCommand, &blk), -1);
    EXPECT_EQ(errno, ENODEV);
    ::close(fd);
}

TEST_F(DriverTest, LibraryConnectsThroughTheStandIn) {
    // The product has one letter more than the "Dazzon Board" of the other tests, and Init must
    // still connect to this board and leave the other two unopened.
    addBoard(0, "480").product = "Dazzon Boards";
    addBoard(1, "5000");
    addBoard(2, "12", 0x0D);
    EXPECT_EQ(dz.Init(), 1);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
    EXPECT_EQ(driver().board(0)->commands(79).size(), 3u);
}

// Other threads of the process open and close files while the library
// drives a board: each of their calls goes through the stand-in too, and
// none may fail or disturb the board's node.
TEST_F(DriverTest, OtherThreadsOpenFilesWhileTheLibraryRuns) {
    addBoard(0, "480");
    ASSERT_EQ(dz.Init(), 1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread holds a FILE and a descriptor at the same time, so that the numbers in use
        // keep changing around the board's node.
        threads.emplace_back([&failures] {
            for (int i = 0; i < 500; ++i) {
                FILE* f = std::fopen("/dev/null", "r");
                const int fd = open("/dev/null", O_RDONLY);
                if (f == nullptr || fd < 0) ++failures;
                if (f != nullptr) std::fclose(f);
                if (fd >= 0) close(fd);
            }
        });
    }
    int refused = 0;
    for (int i = 0; i < 500; ++i) refused += dz.TestDisplays() ? 0 : 1;
    // The joins come before the checks: the failure count is final only then, and leaving the test
    // with a joinable thread would end the process through std::terminate.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(refused, 0);
    // All 500 tests must have arrived at the board, not merely have been reported as successful.
    EXPECT_EQ(driver().board(0)->displayTests, 500);
    EXPECT_EQ(driver().openBoards(), std::vector<unsigned>{0});
}

// ---- The preload library, as a program sees it ------------------------------

TEST_F(DriverTest, PreloadRunsAProgramAgainstTheDirectory) {
    const std::string runner = std::string(DAZZON_BINARY_DIR) + "/sim/vboard-run";
    const std::string probe = std::string(DAZZON_BINARY_DIR) + "/sim/vboard_probe";
    if (access(runner.c_str(), X_OK) != 0 || access(probe.c_str(), X_OK) != 0)
        GTEST_SKIP() << "preload runner or probe not built";
    // The switches return as data 05 of command 12, and FW-X as its character codes 46572D58. The
    // fault hits the third command, the first 91, whose status 0x80 is printed as 128.
    writeConf("board 0 switches=0x05 firmware=\"FW-X\"\nfault 0 at=3 status=0x80\n");
    const support::ChildResult run = support::runProgram(runner, {dir, "--", probe});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "product Dazzon Board\n"
              "speed 480\n"
              "cmd 12 rc 0 len 3 echo 12 status 0 data 05\n"
              "cmd 10 rc 0 len 6 echo 10 status 0 data 46572D58\n"
              "cmd 91 rc 0 len 2 echo 91 status 128 data \n"
              "cmd 90 rc 0 len 2 echo 90 status 0 data \n"
              "cmd 91 rc 0 len 4 echo 91 status 0 data 0102\n");
    // The length counts the code byte too: five data bytes give 6. The command that met the fault
    // is logged like the others.
    EXPECT_EQ(support::readFile(dir + "/commands.log"),
              "board=0 code=12 length=1 data=\n"
              "board=0 code=10 length=1 data=\n"
              "board=0 code=91 length=6 data=0110000002\n"
              "board=0 code=90 length=8 data=01100000020102\n"
              "board=0 code=91 length=6 data=0110000002\n");
    // The second run starts from what the first left, and fault positions
    // count this run's commands.
    const support::ChildResult again = support::runProgram(runner, {dir, "--", probe});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("cmd 91 rc 0 len 4 echo 91 status 0 data 0102\n"), std::string::npos);
    // A new Board loaded from the state file shows that the bytes were saved to disk by the
    // program's run.
    Board saved;
    ASSERT_TRUE(saved.load(dir + "/board0.state"));
    // The logged request 01 10 00 00 02 names this place: 1 << 14 plus 0x10 << 8 is 0x5000, and
    // the count is 2.
    EXPECT_EQ(saved.read(0x5000, 2), bytes("01 02"));
}

TEST_F(DriverTest, VboardRunSaysHowItIsRun) {
    const std::string runner = std::string(DAZZON_BINARY_DIR) + "/sim/vboard-run";
    const std::string usage = "vboard-run DIR -- PROGRAM [ARGS...]\n";
    for (const char* help : {"-h", "--help"}) {
        const support::ChildResult r = support::runProgram(runner, {help});
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(r.out.rfind("Usage: " + usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // No arguments, no separator, another word in place of the separator, and no program after it.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {dir}, {dir, "x", "true"}, {dir, "--"}}) {
        const support::ChildResult r = support::runProgram(runner, wrong);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: " + usage + "Try 'vboard-run --help' for more information.\n");
    }
    // A board directory that is a file is refused before anything runs.
    const std::string file = dir + "/boards.conf";
    writeConf("");
    const support::ChildResult notDir = support::runProgram(runner, {file, "--", "true"});
    EXPECT_EQ(notDir.status, 2);
    EXPECT_EQ(notDir.err, "vboard-run: the board directory " + file + " is not a directory\n");
    // Help that cannot be written is said, as the other tools say it.
    for (const char* option : {"--help", "--version"}) {
        support::ChildSpec full;
        full.program = runner;
        full.args = {option};
        full.output = support::ChildSpec::Output::kFile;
        // Every write to this device fails with ENOSPC.
        full.outputFile = "/dev/full";
        const support::ChildResult r = support::runChild(full);
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, "vboard-run: error writing standard output\n");
    }
}

// A working directory deeper than PATH_MAX: the board directory's path would
// be too long for the files in it, which is said before the program runs.
TEST_F(DriverTest, VboardRunRefusesABoardDirectoryWhosePathIsTooLong) {
    const std::string runner = std::string(DAZZON_BINARY_DIR) + "/sim/vboard-run";
    const std::string probe = std::string(DAZZON_BINARY_DIR) + "/sim/vboard_probe";
    const std::string step(200, 'd');
    // 25 steps of 200 characters, each with its slash, add 5025 bytes to the path, beyond the 4096
    // of PATH_MAX.
    std::vector<std::string> steps(25, step);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& s : steps) {
        // Each level is made relative to the descriptor of the one above, since the whole path is
        // too long to pass to a single call. Only the current level's descriptor is kept open.
        ASSERT_EQ(mkdirat(fd, s.c_str(), 0700), 0);
        const int next = openat(fd, s.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);
    support::ChildSpec spec;
    spec.workDir = dir;
    // The child walks down one step at a time for the same reason. The first step is relative to
    // workDir, and the exit status 126 tells a failed walk from the expected 2.
    spec.inChild = [&steps] {
        for (const std::string& s : steps)
            if (chdir(s.c_str()) != 0) _exit(126);
    };
    // The directory is given as ".", which is short in itself, so the runner has to work out the
    // full path to find it too long.
    const support::ChildResult r = support::runChild(runner, {".", "--", probe}, spec);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vboard-run: the board directory's path is ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("below PATH_MAX (4096 bytes)"), std::string::npos) << r.err;
    // Deeper than the usual removal of the test's directory reaches.
    EXPECT_EQ(support::runProgram("/bin/rm", {"-rf", dir + "/" + step}).status, 0);
}
