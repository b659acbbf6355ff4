// SPDX-License-Identifier: MIT
#include "tool_cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef DAZZON_VERSION
#define DAZZON_VERSION "unknown"
#endif

namespace dztool {
namespace {

// The reason the first failed flush of standard output gave: a later flush
// of the same stream fails from its error flag alone, without one.
int g_stdoutError = 0;

// Succeeds only when the flush works and no earlier write set the error flag. errno is cleared
// first, so a failure known from the flag alone gives 0 and does not pass off an old errno as its
// reason.
bool flushStdout() {
    errno = 0;
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok && g_stdoutError == 0) g_stdoutError = errno;
    return ok;
}

}  // namespace

// Must run before the tool opens any file: with descriptor 1 closed, the next file opened could
// get that number and receive the tool's output. Going upwards from 0 makes each missing
// descriptor the lowest free one.
void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one. Standard output opens
        // read-only, so that what the tool writes to it fails (EBADF), as
        // it would have; a tool that writes nothing there does not fail.
        const int got = open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
        if (got != fd) {
            if (got >= 0) close(got);
            _exit(kExitUsage);
        }
    }
    // An ignored SIGCHLD is inherited through exec, and would let the kernel discard the exit
    // status that runInChild waits for.
    signal(SIGCHLD, SIG_DFL);
    // Writing to a closed pipe then fails with EPIPE, which flushOutput can report, and does not
    // kill the process.
    signal(SIGPIPE, SIG_IGN);
}

void complain(const ToolInfo& tool, const std::string& message) {
    // Output written so far comes before the message when both streams go to the same place. A
    // failure here is remembered for finishOutput.
    flushStdout();
    std::fprintf(stderr, "%s: %s\n", tool.name, message.c_str());
}

// Does not return; numberOption and sizeOption rely on that after a bad value. The exit status is
// kExitUsage unless standard output failed too.
void usageError(const ToolInfo& tool, const std::string& message) {
    complain(tool, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", tool.name);
    std::exit(finishOutput(tool, kExitUsage));
}

void exitWithHelp(const ToolInfo& tool) {
    // A text longer than the buffer is written (and may fail) right here.
    if (std::printf("Usage: %s%s%s\n%s", tool.name, *tool.usage ? " " : "", tool.usage, tool.help) <
            0 &&
        g_stdoutError == 0)
        g_stdoutError = errno;
    std::exit(finishOutput(tool, kExitOk));
}

void exitWithVersion(const ToolInfo& tool) {
    std::printf("%s (libdazzon) %s\n", tool.name, DAZZON_VERSION);
    std::exit(finishOutput(tool, kExitOk));
}

// For standard output the reason is the first one remembered, perhaps from an earlier flush; for
// other streams it is that of this flush. A failure with no known reason, error 0, counts as
// kFailed.
OutputState flushOutput(std::FILE* out, int* error) {
    bool ok;
    if (out == stdout) {
        ok = flushStdout();
        *error = g_stdoutError;
    } else {
        errno = 0;
        ok = std::fflush(out) == 0 && !std::ferror(out);
        *error = errno;
    }
    if (ok) return OutputState::kOk;
    return *error == EPIPE ? OutputState::kClosedPipe : OutputState::kFailed;
}

namespace {

std::string writeError(int error) {
    // strerror(0) would describe success, so an unknown reason gets its own words.
    return std::string("error writing standard output: ") +
           (error != 0 ? std::strerror(error) : "write failed");
}

}  // namespace

// To be called last, since it closes standard output. The given status survives only if all output
// got out; otherwise the result is kExitOutput, without a message when the reader merely closed
// the pipe.
int finishOutput(const ToolInfo& tool, int status) {
    int error = 0;
    OutputState state = flushOutput(stdout, &error);
    if (state == OutputState::kOk) {
        errno = 0;
        // Some file systems report a failed write only on close, so a good flush is not enough.
        if (std::fclose(stdout) != 0) {
            error = errno;
            state = error == EPIPE ? OutputState::kClosedPipe : OutputState::kFailed;
        }
    }
    if (state == OutputState::kFailed)
        std::fprintf(stderr, "%s: %s\n", tool.name, writeError(error).c_str());
    return state == OutputState::kOk ? status : kExitOutput;
}

int runInChild(const ToolInfo& tool, const std::function<int()>& work) {
    // Text still in the buffers would be copied by fork and written by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Killing the tool must not leave a worker running on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal will come; a changed parent
        // process shows that case.
        if (getppid() != parent) _exit(kChildOutputFailed);
        const int status = work();
        int error = 0;
        switch (flushOutput(stdout, &error)) {
        case OutputState::kOk: break;
        case OutputState::kClosedPipe: _exit(kChildPipeClosed);
        case OutputState::kFailed:
            std::fprintf(stderr, "%s: %s\n", tool.name, writeError(error).c_str());
            std::fflush(stderr);
            _exit(kChildOutputFailed);
        }
        std::fflush(stderr);
        // _exit skips the exit handlers and stream flushing inherited from the parent, which is
        // why both streams are flushed by hand before it.
        _exit(status);
    }
    int status = 0;
    // A signal handled during the wait interrupts waitpid, and the wait is simply taken up again.
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) break;
        // ECHILD: someone reaped it (SIGCHLD ignored after all): its status is lost.
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal gives -1, the same as a failed fork or wait.
    return -1;
}

std::string optionName(const option* options, int c) {
    for (const option* o = options; o->name != nullptr; ++o)
        if (o->val == c) return std::string("--") + o->name;
    return "-" + std::string(1, char(c));
}

// For use right after getopt_long has refused an option. optopt holds the value of a known option
// used wrongly, or an unknown short letter; it is 0 for an unknown long option, which is then
// named from the argument: "--colour=red" gives "--colour".
std::string refusedOption(const option* options, char** argv) {
    const std::string text = argv[optind - 1];
    if (optopt != 0) {
        for (const option* o = options; o->name != nullptr; ++o)
            if (o->val == optopt && text.compare(0, 2, "--") == 0)
                return std::string("--") + o->name;
        return "-" + std::string(1, char(optopt));
    }
    return text.substr(0, text.find('='));
}

bool parseNumber(const std::string& text, long max, long* value) {
    // Nine digits stay below 10^9 and fit even a 32-bit long, so the sum cannot overflow. Leading
    // zeros count towards the nine. On failure *value is left alone.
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

std::string rangeText(long min, long max) {
    return "from " + std::to_string(min) + " to " + std::to_string(max);
}

long numberOption(const ToolInfo& tool, const std::string& option, const char* text, long min,
                  long max) {
    long v = 0;
    // parseNumber checks only the upper bound, so the lower one is tested here.
    if (text == nullptr || !parseNumber(text, max, &v) || v < min) {
        usageError(tool, "option '" + option + "' takes a number " + rangeText(min, max));
    }
    return v;
}

uint64_t sizeOption(const ToolInfo& tool, const std::string& option, const char* text,
                    uint64_t max) {
    const std::string t = text != nullptr ? text : "";
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    const std::string suffix = t.substr(digits);
    const int shift = suffix.empty() ? 0
                    : suffix == "K"  ? 10
                    : suffix == "M"  ? 20
                    : suffix == "G"  ? 30
                                     : -1;
    uint64_t value = 0;
    // Twelve digits fit easily in 64 bits. The shift is tested here because shifting by -1 below
    // would be undefined.
    bool ok = digits > 0 && digits <= 12 && shift >= 0;
    if (ok) {
        value = std::strtoull(t.substr(0, digits).c_str(), nullptr, 10);
        // The limit is shifted down before the value is shifted up, so nothing can overflow. With
        // a max of 1048576, "1M" passes as 1 <= 1 and "2M" is refused.
        ok = value >= 1 && value <= (max >> shift);
        value <<= shift;
    }
    if (!ok) {
        usageError(tool, "option '" + option + "' takes a size in bytes from 1 to " +
                             sizeText(max) + " (K, M, G: times 1024, 1024^2, 1024^3)");
    }
    return value;
}

std::string sizeText(uint64_t bytes) {
    const char* const units[] = {"G", "M", "K"};
    for (int i = 0; i < 3; ++i) {
        const int shift = 30 - 10 * i;
        // Takes the largest unit that divides exactly, so nothing is rounded: 1572864 gives
        // "1536K" and 1536 stays "1536". Zero divides by every unit and is kept out to give "0".
        if (bytes != 0 && bytes % (uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + units[i];
    }
    return std::to_string(bytes);
}

bool parseColorMode(const char* text, ColorMode* mode) {
    // A null text is treated as an empty one and refused; *mode changes only on success.
    const std::string t = text != nullptr ? text : "";
    if (t == "auto")
        *mode = ColorMode::kAuto;
    else if (t == "always")
        *mode = ColorMode::kAlways;
    else if (t == "never")
        *mode = ColorMode::kNever;
    else
        return false;
    return true;
}

bool useColor(ColorMode mode, int fd) {
    // An explicit choice wins over both NO_COLOR and the terminal test. In automatic mode an empty
    // NO_COLOR counts as not set.
    if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && noColor[0] != '\0') return false;
    return isatty(fd) == 1;
}

}  // namespace dztool
