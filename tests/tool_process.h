// SPDX-License-Identifier: MIT
// Runs a drawing tool as a process with its surroundings chosen: the
// environment, what standard input reads, where standard output goes (a
// pipe, a pseudo-terminal, a file such as /dev/full, or nowhere), a file
// size limit. For the tests of dazzon-preview and vboard-view.
#ifndef DAZZON_TESTS_TOOL_PROCESS_H
#define DAZZON_TESTS_TOOL_PROCESS_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_runner.h"

struct ProcessSetup {
    std::string workDir;
    std::vector<std::string> setEnv;    // NAME=VALUE
    std::vector<std::string> unsetEnv;  // NAME
    std::string stdinFile;              // read by standard input (default /dev/null)
    enum class Out { kPipe, kTerminal, kFile, kClosed, kPipeClosedEarly } out = Out::kPipe;
    std::string stdoutFile;             // for Out::kFile
    long fileSizeLimit = -1;            // bytes; SIGXFSZ ignored, so writes fail with EFBIG
};

inline ToolRun runProcess(const std::string& program, const std::vector<std::string>& args,
                          const ProcessSetup& setup) {
    ToolRun run;
    char errPath[] = "/tmp/dazzon-tool-err.XXXXXX";
    const int errFd = mkstemp(errPath);
    if (errFd < 0) return run;
    int outFds[2] = {-1, -1};  // read end for the test, write end for the tool
    if (setup.out == ProcessSetup::Out::kTerminal) {
        outFds[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (outFds[0] < 0 || grantpt(outFds[0]) != 0 || unlockpt(outFds[0]) != 0) return run;
        outFds[1] = open(ptsname(outFds[0]), O_RDWR | O_NOCTTY);
    } else if (setup.out == ProcessSetup::Out::kPipe || setup.out == ProcessSetup::Out::kPipeClosedEarly) {
        if (pipe(outFds) != 0) return run;
    }
    if (setup.out == ProcessSetup::Out::kPipeClosedEarly) {
        close(outFds[0]);
        outFds[0] = -1;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!setup.workDir.empty() && chdir(setup.workDir.c_str()) != 0) _exit(126);
        for (const std::string& e : setup.setEnv) putenv(const_cast<char*>(e.c_str()));
        for (const std::string& e : setup.unsetEnv) unsetenv(e.c_str());
        const std::string in = setup.stdinFile.empty() ? "/dev/null" : setup.stdinFile;
        const int inFd = open(in.c_str(), O_RDONLY);
        if (inFd < 0) _exit(125);
        dup2(inFd, 0);
        switch (setup.out) {
            case ProcessSetup::Out::kFile: {
                const int fd = open(setup.stdoutFile.c_str(), O_WRONLY);
                if (fd < 0) _exit(125);
                dup2(fd, 1);
                break;
            }
            case ProcessSetup::Out::kClosed: close(1); break;
            default: dup2(outFds[1], 1); break;
        }
        dup2(errFd, 2);
        if (setup.fileSizeLimit >= 0) {
            const rlimit limit = {rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        // The test's own disposition must not leak into the tool.
        signal(SIGPIPE, SIG_DFL);
        for (int fd = 3; fd < 64; ++fd) close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (outFds[1] >= 0) close(outFds[1]);
    if (outFds[0] >= 0) {
        // A pseudo-terminal's reads end in EIO once the tool has closed it.
        run.out = readAll(outFds[0]);
        close(outFds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    lseek(errFd, 0, SEEK_SET);
    run.err = readAll(errFd);
    close(errFd);
    unlink(errPath);
    return run;
}

#endif
