// SPDX-License-Identifier: MIT
// board_info's console routines on a pseudo-terminal that stands in for
// standard input; the test types into its other end.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "console.h"

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        savedStdin = dup(0);
        ASSERT_EQ(dup2(slave, 0), 0);
        tcgetattr(0, &original);
    }
    void TearDown() override {
        CloseConsole();
        dup2(savedStdin, 0);
        close(savedStdin);
        close(slave);
        close(master);
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
        tcdrain(master);
        usleep(20000);  // let the terminal pass the bytes on
    }
    termios now() {
        termios t;
        tcgetattr(0, &t);
        return t;
    }

    int master = -1, slave = -1, savedStdin = -1;
    termios original{};
};

TEST_F(Console, SingleKeyModeUntilClosed) {
    InitialiseConsole();
    termios t = now();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_lflag & ~(ICANON | ECHO | ISIG), original.c_lflag & ~(ICANON | ECHO | ISIG));

    // The interrupt key is read as a byte, without a line end after it.
    type("\x03");
    EXPECT_EQ(getch(), 3);

    CloseConsole();
    EXPECT_EQ(now().c_lflag, original.c_lflag);
    // Closed once, it does not apply the saved attributes again.
    termios changed = original;
    changed.c_lflag &= ~ECHO;
    tcsetattr(0, TCSANOW, &changed);
    CloseConsole();
    EXPECT_EQ(now().c_lflag, changed.c_lflag);
}

TEST_F(Console, KbhitKeepsTheKeyForGetch) {
    InitialiseConsole();
    EXPECT_EQ(_kbhit(), 0);
    type("ab");
    EXPECT_EQ(_kbhit(), 1);
    EXPECT_EQ(_kbhit(), 1);  // the same key, still waiting
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 'b');
    EXPECT_EQ(_kbhit(), 0);
    // Reading ahead switched VMIN back: getch blocks for a key again.
    EXPECT_EQ(now().c_cc[VMIN], 1);
}

TEST_F(Console, ByteFFReadAheadLooksLikeNoKey) {
    InitialiseConsole();
    type("\xff");
    EXPECT_EQ(_kbhit(), 1);
    EXPECT_EQ(_kbhit(), 0);  // the 0xFF was kept as -1, which means none
    type("z");
    EXPECT_EQ(getch(), 'z');
}

TEST_F(Console, EchoSwitchesOnTheWorkingAttributes) {
    InitialiseConsole();
    EnableEcho();
    EXPECT_NE(now().c_lflag & ECHO, 0u);
    EXPECT_EQ(now().c_lflag & ICANON, 0u);
    DisableEcho();
    EXPECT_EQ(now().c_lflag & ECHO, 0u);
}

TEST_F(Console, GetchNewlineIsPrintedBeforeTheRead) {
    InitialiseConsole();
    type("kl");
    testing::internal::CaptureStdout();
    EnableGetchNewline();
    int first = getch();
    DisableGetchNewline();
    int second = getch();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(first, 'k');
    EXPECT_EQ(second, 'l');
}

// While in single-key mode the ending signals are caught (to restore the
// terminal first); one the program was started to ignore stays ignored, and
// closing puts every earlier action back.
TEST_F(Console, EndingSignalsAreCaughtOnlyWhileInSingleKeyMode) {
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &saved);
    InitialiseConsole();
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
        struct sigaction now = {};
        sigaction(sig, nullptr, &now);
        EXPECT_NE(now.sa_handler, SIG_DFL) << sig;
        EXPECT_NE(now.sa_handler, SIG_IGN) << sig;
    }
    struct sigaction hup = {};
    sigaction(SIGHUP, nullptr, &hup);
    EXPECT_EQ(hup.sa_handler, SIG_IGN);
    CloseConsole();
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
        struct sigaction now = {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
    sigaction(SIGHUP, nullptr, &hup);
    EXPECT_EQ(hup.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

TEST(ConsoleAtEndOfInput, GetchReturnsAtOnce) {
    int saved = dup(0);
    FILE* empty = std::fopen("/dev/null", "r");
    ASSERT_NE(empty, nullptr);
    dup2(fileno(empty), 0);
    InitialiseConsole();  // not a terminal: the attribute calls change nothing
    EXPECT_EQ(getch(), 0);
    CloseConsole();
    dup2(saved, 0);
    close(saved);
    std::fclose(empty);
}

}  // namespace
