// SPDX-License-Identifier: MIT
// What every pattern file tool shares on its command line: --help and
// --version, usage errors as "prog: message" with exit status 2, the
// exit statuses, running a piece of work in a child process, and JSON text.
#ifndef DAZZON_TOOLS_TOOL_CLI_H
#define DAZZON_TOOLS_TOOL_CLI_H

#include <functional>
#include <string>

namespace dztool {

enum ExitStatus { kExitOk = 0, kExitFinding = 1, kExitUsage = 2 };

struct ToolInfo {
    const char* name;   // program name in messages
    const char* usage;  // one line: "FILE... [options]"
    const char* help;   // the text after the usage line
};

// "prog: message" on standard error.
void complain(const ToolInfo& tool, const std::string& message);
// complain(), a hint to --help, exit status 2.
[[noreturn]] void usageError(const ToolInfo& tool, const std::string& message);
void printHelp(const ToolInfo& tool);
void printVersion(const ToolInfo& tool);

// Runs work in a child process (the library's state is process-wide, so
// every file gets a process of its own) and returns the child's exit
// status; standard output is flushed around it so output stays in order.
int runInChild(const std::function<int()>& work);

// A JSON string literal with quotes.
std::string jsonString(const std::string& text);

// Parses a whole decimal number from 0 to max; false otherwise.
bool parseNumber(const std::string& text, long max, long* value);

}  // namespace dztool

#endif
