// SPDX-License-Identifier: MIT
// board_info's console routines on a pseudo-terminal that stands in for
// standard input; the test types into its other end.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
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

// While in single-key mode every signal whose default action ends or stops
// the program is caught (to restore the terminal first), and SIGCONT (to
// put single-key mode back); one the program was started to ignore stays
// ignored, the others are left alone, and closing puts every earlier
// action back.
TEST_F(Console, EndingAndStoppingSignalsAreCaughtOnlyWhileInSingleKeyMode) {
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &saved);
    // clang-format off
    const int caughtSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGSYS, SIGRTMIN,
                                 SIGRTMAX, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
    const int leftAlone[] = {SIGCHLD, SIGURG, SIGWINCH};
    // clang-format on
    auto handler = [](int sig) {
        struct sigaction now = {};
        sigaction(sig, nullptr, &now);
        return now.sa_handler;
    };
    InitialiseConsole();
    for (int sig : caughtSignals) {
        EXPECT_NE(handler(sig), SIG_DFL) << strsignal(sig);
        EXPECT_NE(handler(sig), SIG_IGN) << strsignal(sig);
    }
    for (int sig : leftAlone) EXPECT_EQ(handler(sig), SIG_DFL) << strsignal(sig);
    EXPECT_EQ(handler(SIGHUP), SIG_IGN);
    CloseConsole();
    for (int sig : caughtSignals) EXPECT_EQ(handler(sig), SIG_DFL) << strsignal(sig);
    EXPECT_EQ(handler(SIGHUP), SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

// Whoever had the terminal while the program was stopped left it in line
// mode: going on, the program puts single-key mode back.
TEST_F(Console, ContinuingPutsSingleKeyModeBack) {
    InitialiseConsole();
    tcsetattr(0, TCSANOW, &original);
    raise(SIGCONT);
    // In line mode the key below would never come through.
    ASSERT_EQ(now().c_lflag & (ICANON | ECHO | ISIG), 0u);
    type("q");
    EXPECT_EQ(getch(), 'q');
    CloseConsole();
    EXPECT_EQ(now().c_lflag, original.c_lflag);
    tcsetattr(0, TCSANOW, &original);
    raise(SIGCONT);  // no longer in single-key mode: nothing changes
    EXPECT_EQ(now().c_lflag, original.c_lflag);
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
