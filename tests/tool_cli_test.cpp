// SPDX-License-Identifier: MIT
// The command-line and process helpers the tools and the viewer share: the
// colour choice and waiting for a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tool_cli.h"

namespace {

// Colour by --color, and on auto only for a terminal without NO_COLOR.
TEST(ToolColour, AutoMeansATerminalWithoutNoColor) {
    dztool::ColorMode choice;
    EXPECT_FALSE(dztool::parseColorMode("yes", &choice));
    ASSERT_TRUE(dztool::parseColorMode("auto", &choice));
    EXPECT_EQ(choice, dztool::ColorMode::kAuto);

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int tty = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const char* saved = std::getenv("NO_COLOR");
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* choice;
        const char* noColor;  // nullptr: unset
        bool onTerminal, onPipe;
    } cases[] = {
        {"auto", nullptr, true, false}, {"auto", "1", false, false},      {"auto", "", true, false},
        {"always", "1", true, true},    {"never", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.choice << " NO_COLOR=" << (c.noColor ? c.noColor : "(unset)"));
        ASSERT_TRUE(dztool::parseColorMode(c.choice, &choice));
        if (c.noColor)
            setenv("NO_COLOR", c.noColor, 1);
        else
            unsetenv("NO_COLOR");
        EXPECT_EQ(dztool::useColor(choice, tty), c.onTerminal);
        EXPECT_EQ(dztool::useColor(choice, pipeFds[1]), c.onPipe);
    }
    if (saved)
        setenv("NO_COLOR", keep.c_str(), 1);
    else
        unsetenv("NO_COLOR");
    close(tty);
    close(terminal);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// With SIGCHLD ignored the kernel reaps the child itself and waitpid ends in
// ECHILD: the wait must end there (the status is lost), not spin.
TEST(ToolProcess, WaitEndsWhenTheStatusIsLost) {
    const dztool::ToolInfo tool = {"test", "", ""};
    signal(SIGCHLD, SIG_IGN);
    alarm(20);  // a wait that spins fails the test instead of hanging it
    EXPECT_EQ(dztool::runInChild(tool, [] { return 3; }), -1);
    signal(SIGCHLD, SIG_DFL);
    EXPECT_EQ(dztool::runInChild(tool, [] { return 3; }), 3);
    alarm(0);
}

}  // namespace
