// SPDX-License-Identifier: MIT
// Runs a program as a process and collects its exit status and output, for
// the tests of the command-line tools.
#ifndef DAZZON_TESTS_TOOL_RUNNER_H
#define DAZZON_TESTS_TOOL_RUNNER_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // exit status, -1 if it did not exit normally
    std::string out;
    std::string err;
};

inline std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// Standard error goes to a file so that neither pipe can fill up unread.
inline ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = "") {
    ToolRun run;
    char errPath[] = "/tmp/dazzon-tool-err.XXXXXX";
    const int errFd = mkstemp(errPath);
    int outPipe[2];
    if (errFd < 0 || pipe(outPipe) != 0) return run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errFd, 2);
        close(outPipe[0]);
        close(outPipe[1]);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    run.out = readAll(outPipe[0]);
    close(outPipe[0]);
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
