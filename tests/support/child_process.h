// SPDX-License-Identifier: MIT
// Runs a program as a child process with its surroundings chosen: arguments,
// environment, working directory, what its standard input reads and where
// its standard output goes. Standard error is always collected.
#ifndef DAZZON_TESTS_SUPPORT_CHILD_PROCESS_H
#define DAZZON_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

// A pseudo-terminal: the test's side and the program's.
struct Terminal {
    int master = -1;
    int child = -1;
};

struct ChildSpec {
    std::string program;  // a path: PATH is not searched
    std::vector<std::string> args;
    // The test's own environment less unsetEnv (NAME, or PREFIX* for every
    // name that starts so), then setEnv (NAME=VALUE) on top.
    std::vector<std::string> unsetEnv;
    std::vector<std::string> setEnv;
    std::string workDir;  // empty: the test's own

    enum class Input { kFile, kText, kTerminal };
    Input input = Input::kFile;
    std::string inputFile = "/dev/null";  // Input::kFile
    std::string inputText;                // Input::kText, through a pipe closed after it

    enum class Output {
        kPipe,       // collected to its end
        kTerminal,   // a pseudo-terminal, collected until the child closes it
        kFile,       // outputFile (/dev/full, say), not collected
        kUnread,     // a pipe whose reading end is closed before the child starts
        kFirstLine,  // a pipe closed once its first line has been read
        kClosed,     // none: the program starts with descriptor 1 closed
    };
    Output output = Output::kPipe;
    std::string outputFile;  // Output::kFile

    // For Input::kTerminal and Output::kTerminal: a terminal the test has
    // opened, reads and closes itself. Without it the child gets one of its
    // own, which finishChild reads and closes.
    const Terminal* terminal = nullptr;

    std::vector<int> closed;  // descriptors (0, 1, 2) closed before the program starts
    // The last step before exec: signal dispositions, limits, a session.
    // Runs in the forked child, so only async-signal-safe calls belong here.
    std::function<void()> inChild;
};

struct ChildResult {
    int status = -1;  // exit status, 128 + the signal that ended it, -1 if it never ran
    std::string out;
    std::string err;
};

// A child that has been started; the test may talk to it before finishChild.
struct RunningChild {
    pid_t pid = -1;
    int out = -1;       // reading end of a pipe or the terminal's master side
    int in = -1;        // the terminal's master side when it is standard input
    int terminal = -1;  // the terminal's child side, kept open by the test
    int err = -1;       // the child's standard error, kept in memory
    ChildSpec::Output output = ChildSpec::Output::kPipe;
    bool ended = false;  // reaped by childEnded
    int waitStatus = 0;
};

RunningChild startChild(const ChildSpec& spec);
// Whether the child has ended, without waiting for it.
bool childEnded(RunningChild& child);
// Reads what is left of standard output, waits for the child, closes every
// descriptor of it.
ChildResult finishChild(RunningChild& child);
ChildResult runChild(const ChildSpec& spec);
// The same for this program and these arguments, in the surroundings that
// `spec` describes.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     ChildSpec spec);
// The usual run: standard input at its end at once, output collected.
ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = "");

// An exit status as runChild reports it, from waitpid's word.
int exitStatus(int waitStatus);

// Everything that can still be read from a descriptor.
std::string readAll(int fd);

}  // namespace support

#endif
