// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Runs a program as a child process and collects its output, error text and exit status.
// startChild prepares descriptors, forks and feeds the input text; finishChild drains the output,
// reaps the child and reads back the error text. RunningChild carries the open descriptors and the
// wait state between them, so childEnded may poll in the meantime. The runChild and runProgram
// forms do both steps in one call.
extern char** environ;

namespace support {

namespace {

// A pattern ending in '*' matches by prefix: "LC_*" compares three characters, so "LC_ALL=C" is
// dropped but "LC=x" stays. A lone "*" matches every entry.
bool unsetByName(const std::string& entry, const std::vector<std::string>& names) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const std::string& n : names) {
        if (!n.empty() && n.back() == '*') {
            if (name.compare(0, n.size() - 1, n, 0, n.size() - 1) == 0) return true;
        } else if (name == n) {
            return true;
        }
    }
    return false;
}

// argv and envp built before the fork, so that the child only calls
// async-signal-safe functions.
struct ExecStrings {
    // Owns the text that argv and envp point into, so it must not change or move once they are
    // filled.
    std::vector<std::string> strings;
    std::vector<char*> argv, envp;

    explicit ExecStrings(const ChildSpec& spec) {
        strings.push_back(spec.program);
        strings.insert(strings.end(), spec.args.begin(), spec.args.end());
        const size_t argc = strings.size();
        for (char** e = environ; *e != nullptr; ++e) {
            if (!unsetByName(*e, spec.unsetEnv)) strings.push_back(*e);
        }
        strings.insert(strings.end(), spec.setEnv.begin(), spec.setEnv.end());
        // Pointers are taken only after the last push_back, since growing the vector would move
        // the strings. The first argc entries are arguments, the rest environment.
        for (size_t i = 0; i < argc; ++i) argv.push_back(&strings[i][0]);
        argv.push_back(nullptr);
        for (size_t i = argc; i < strings.size(); ++i) envp.push_back(&strings[i][0]);
        envp.push_back(nullptr);
    }
};

void closeIfOpen(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// On failure either descriptor may be left open; the caller closes both.
bool openTerminal(int* master, int* slave) {
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return false;
    *slave = open(ptsname(*master), O_RDWR | O_NOCTTY);
    return *slave >= 0;
}

[[noreturn]] void execChild(const ChildSpec& spec, const ExecStrings& exec, int inFd, int outFd,
                            int errFd) {
    using Output = ChildSpec::Output;
    // Done before the opens and execve, so relative paths resolve against workDir. Exit codes tell
    // set-up failures apart: 126 for the directory, 125 for a missing descriptor, 127 for a failed
    // execve.
    if (!spec.workDir.empty() && chdir(spec.workDir.c_str()) != 0) _exit(126);
    if (spec.input == ChildSpec::Input::kFile) inFd = open(spec.inputFile.c_str(), O_RDONLY);
    // Without O_CREAT or O_TRUNC, the output file must already exist and keeps its old length.
    if (spec.output == Output::kFile) outFd = open(spec.outputFile.c_str(), O_WRONLY);
    if (inFd < 0 || (outFd < 0 && spec.output != Output::kClosed)) _exit(125);
    dup2(inFd, 0);
    if (spec.output == Output::kClosed) {
        close(1);
    } else {
        dup2(outFd, 1);
    }
    dup2(errFd, 2);
    // Drops inherited pipe ends too: a leftover write end of the input pipe would keep the program
    // from ever seeing end of input.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    for (int fd : spec.closed) close(fd);
    // The test's own disposition must not reach the program.
    signal(SIGPIPE, SIG_DFL);
    if (spec.inChild) spec.inChild();
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
}

}  // namespace

// A read error ends the text just as end of file does.
std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    return text;
}

// Death by signal follows the shell convention: SIGKILL (9) gives 137.
int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

RunningChild startChild(const ChildSpec& spec) {
    using Output = ChildSpec::Output;
    RunningChild child;
    child.output = spec.output;
    const ExecStrings exec(spec);
    // In memory, so that neither it nor the output pipe can fill up unread.
    child.err = memfd_create("child-stderr", MFD_CLOEXEC);
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    Terminal own;
    const bool onTerminal = spec.input == ChildSpec::Input::kTerminal ||
                            spec.output == Output::kTerminal;
    bool ready = child.err >= 0;
    if (ready && onTerminal && spec.terminal == nullptr)
        ready = openTerminal(&own.master, &own.child);
    if (ready && spec.input == ChildSpec::Input::kText) ready = pipe(inPipe) == 0;
    if (ready && (spec.output == Output::kPipe || spec.output == Output::kUnread ||
                  spec.output == Output::kFirstLine))
        ready = pipe(outPipe) == 0;
    if (!ready) {
        for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &own.master, &own.child})
            closeIfOpen(fd);
        closeIfOpen(&child.err);
        return child;
    }
    // With no reader left, the child's first write to the pipe raises SIGPIPE.
    if (spec.output == Output::kUnread) closeIfOpen(&outPipe[0]);
    const Terminal& terminal = spec.terminal != nullptr ? *spec.terminal : own;
    const int inFd = spec.input == ChildSpec::Input::kTerminal ? terminal.child : inPipe[0];
    const int outFd = spec.output == Output::kTerminal ? terminal.child : outPipe[1];

    std::fflush(nullptr);
    child.pid = fork();
    if (child.pid == 0) execChild(spec, exec, inFd, outFd, child.err);
    closeIfOpen(&inPipe[0]);
    // The parent's copy must go, or reading the output would never reach end of file.
    closeIfOpen(&outPipe[1]);
    if (inPipe[1] >= 0) {
        const std::string& text = spec.inputText;
        size_t done = 0;
        // write may accept only part of the text, so each round resumes at done.
        while (done < text.size()) {
            const ssize_t n = write(inPipe[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        closeIfOpen(&inPipe[1]);
    }
    child.out = outPipe[0];
    // Only a terminal opened here is handed over; one supplied in spec.terminal stays with the
    // caller.
    if (own.master >= 0) {
        if (spec.output == Output::kTerminal) child.out = own.master;
        if (spec.input == ChildSpec::Input::kTerminal) child.in = own.master;
        child.terminal = own.child;
    }
    return child;
}

bool childEnded(RunningChild& child) {
    // A reaped child can't be waited for again, so ended and waitStatus keep the result for later
    // calls.
    if (!child.ended && child.pid > 0)
        child.ended = waitpid(child.pid, &child.waitStatus, WNOHANG) == child.pid;
    return child.ended;
}

ChildResult finishChild(RunningChild& child) {
    ChildResult result;
    if (child.pid < 0) return result;
    // The terminal's reads end (in EIO) once nobody holds its child side.
    closeIfOpen(&child.terminal);
    if (child.out >= 0) {
        // Reads single bytes to stop right after the newline; closing the descriptor below then
        // breaks the pipe for a child still writing.
        if (child.output == ChildSpec::Output::kFirstLine) {
            char c;
            while (read(child.out, &c, 1) == 1) {
                result.out += c;
                if (c == '\n') break;
            }
        } else {
            result.out = readAll(child.out);
        }
    }
    // Both may be the same terminal master, which must be closed only once.
    if (child.in == child.out) child.in = -1;
    closeIfOpen(&child.out);
    closeIfOpen(&child.in);
    // Waits only after draining the output, since a child blocked on a full pipe would never exit.
    if (!child.ended) child.ended = waitpid(child.pid, &child.waitStatus, 0) == child.pid;
    if (child.ended) result.status = exitStatus(child.waitStatus);
    // Makes a second finishChild return an empty result.
    child.pid = -1;
    // The child wrote through the same file offset, which now stands at the end.
    lseek(child.err, 0, SEEK_SET);
    result.err = readAll(child.err);
    closeIfOpen(&child.err);
    return result;
}

ChildResult runChild(const ChildSpec& spec) {
    RunningChild child = startChild(spec);
    return finishChild(child);
}

// Overwrites program and args in its own copy of spec; other settings are kept.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     ChildSpec spec) {
    spec.program = program;
    spec.args = args;
    return runChild(spec);
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir) {
    ChildSpec spec;
    spec.workDir = workDir;
    return runChild(program, args, spec);
}

}  // namespace support
