// SPDX-License-Identifier: MIT
#include "tool_cli.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#ifndef DAZZON_VERSION
// Gives the tools one form for messages, help and exit statuses. Standard output is flushed before
// an error is written, so that the two streams keep their order. A build that sets DAZZON_VERSION
// itself replaces this fallback.
#define DAZZON_VERSION "unknown"
#endif

namespace dztool {

void complain(const ToolInfo& tool, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", tool.name, message.c_str());
}

void usageError(const ToolInfo& tool, const std::string& message) {
    complain(tool, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", tool.name);
    std::exit(kExitUsage);
}

void printHelp(const ToolInfo& tool) {
    std::printf("Usage: %s %s\n%s", tool.name, tool.usage, tool.help);
}

void printVersion(const ToolInfo& tool) {
    std::printf("%s (libdazzon) %s\n", tool.name, DAZZON_VERSION);
}

int runInChild(const std::function<int()>& work) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int status = work();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and stream flushing of a normal exit, hence the flushes
        // just above.
        _exit(status);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Only the low 8 bits of the child's status arrive, so -1 cannot come from work itself: it
    // means a failed fork or a child ended by a signal.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool parseNumber(const std::string& text, long max, long* value) {
    // Nine digits reach at most 999999999, which fits a 32-bit long, so v cannot overflow. Leading
    // zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *value = v;
    return true;
}

}  // namespace dztool
