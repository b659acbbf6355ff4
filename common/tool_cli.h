// SPDX-License-Identifier: MIT
// What the tools and the virtual board's viewer share on the command line and
// as processes: --help and --version, usage errors as "prog: message" with
// exit status 2, the exit statuses, standard streams that are always open,
// output that is checked to the end, running a piece of work in a child
// process, colour on terminals only, and number options with their range
// said once.
#ifndef DAZZON_COMMON_TOOL_CLI_H
#define DAZZON_COMMON_TOOL_CLI_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct option;  // <getopt.h>

namespace dztool {

// A failed write of the output exits with kExitUsage too: the report is lost.
enum ExitStatus { kExitOk = 0, kExitFinding = 1, kExitUsage = 2, kExitOutput = 2 };

struct ToolInfo {
    const char* name;   // program name in messages
    const char* usage;  // one line: "FILE... [options]"
    const char* help;   // the text after the usage line
};

// First thing in main, before anything opens a file: descriptors 0, 1 and 2
// are made open (on /dev/null) if they were closed, so that no file opened
// later is taken for a standard stream; SIGCHLD goes back to its default so
// that children can be waited for; SIGPIPE is ignored so that a closed pipe
// comes back as a write error (EPIPE) that the tool ends on quietly. A
// standard output that was closed takes no write: what the tool writes
// there is a write error (EBADF), as it would have been.
void prepareProcess();

// "prog: message" on standard error.
void complain(const ToolInfo& tool, const std::string& message);
// complain(), a hint to --help, exit status 2.
[[noreturn]] void usageError(const ToolInfo& tool, const std::string& message);
// --help and --version: the text on standard output, then the exit through
// finishOutput with kExitOk.
[[noreturn]] void exitWithHelp(const ToolInfo& tool);
[[noreturn]] void exitWithVersion(const ToolInfo& tool);

// Whether everything written to `out` so far has reached it (flushes it).
enum class OutputState { kOk, kClosedPipe, kFailed };
OutputState flushOutput(std::FILE* out, int* error);

// Flushes and closes standard output; a failure says why on standard error
// (a closed pipe quietly) and turns the exit status into kExitOutput. Every
// tool returns through here.
int finishOutput(const ToolInfo& tool, int status);

// Exit statuses a child uses to say that its output could not be written.
enum ChildOutputStatus { kChildPipeClosed = 120, kChildOutputFailed = 121 };
inline bool childOutputBroken(int status) {
    return status == kChildPipeClosed || status == kChildOutputFailed;
}

// Runs work in a child process (the library's state is process-wide, so
// every file gets a process of its own) and returns the child's exit
// status, or -1 when it did not exit normally or its status was lost. The
// child dies with the tool; its output is flushed and checked before it
// exits (kChildPipeClosed, kChildOutputFailed after a message).
int runInChild(const ToolInfo& tool, const std::function<int()>& work);

// For messages, from getopt_long's table (ended by a zero entry): the long
// name of the option whose value is `c` ("--plane"), else "-c"; and the
// option getopt_long just refused, as the user wrote it, without "=VALUE".
std::string optionName(const option* options, int c);
std::string refusedOption(const option* options, char** argv);

// Parses a whole decimal number from 0 to max; false otherwise.
bool parseNumber(const std::string& text, long max, long* value);

// A number option from min to max, else a usage error that states the one
// range: "option '--led-size' takes a number from 2 to 64".
long numberOption(const ToolInfo& tool, const std::string& option, const char* text, long min,
                  long max);
std::string rangeText(long min, long max);  // "from 2 to 64"

// A size in bytes: digits, optionally followed by K, M or G (times 1024,
// 1024^2, 1024^3), from 1 to max; else a usage error that says so.
uint64_t sizeOption(const ToolInfo& tool, const std::string& option, const char* text,
                    uint64_t max);
std::string sizeText(uint64_t bytes);  // "64M", "1024G", "1000"

// --color=auto|always|never; auto colours only a terminal, and never when
// NO_COLOR is set to anything but the empty string.
enum class ColorMode { kAuto, kAlways, kNever };
bool parseColorMode(const char* text, ColorMode* mode);
bool useColor(ColorMode mode, int fd);

}  // namespace dztool

#endif
