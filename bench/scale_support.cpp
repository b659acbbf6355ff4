// SPDX-License-Identifier: MIT
#include "scale_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

ScaleFiles::~ScaleFiles() {
    for (const auto& p : paths_) unlink(p.second.c_str());
}

const std::string& ScaleFiles::get(int kind, int mib) {
    // Creates an empty entry on first use. Map entries do not move, so the returned reference
    // outlasts later calls; after a failure the entry stays empty and the next call tries again.
    std::string& path = paths_[{kind, mib}];
    if (!path.empty()) return path;
    std::vector<char> name(nameTemplate_.begin(), nameTemplate_.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return path;
    const std::string text = text_(kind, size_t(mib) << 20);
    // A short write counts as failure: the file is removed at once and no path is recorded.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (written)
        path = name.data();
    else
        unlink(name.data());
    return path;
}

namespace {

// In the child: standard input becomes a pipe that cat fills from file.
void feedThroughCat(const char* file) {
    int p[2];
    if (pipe(p) != 0) _exit(127);
    if (fork() == 0) {
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
        execl("/bin/cat", "cat", file, static_cast<char*>(nullptr));
        _exit(127);
    }
    dup2(p[0], 0);
    close(p[0]);
    // The reader must not hold the writing end itself, or it would never see the end of input
    // after cat exits.
    close(p[1]);
}

}  // namespace

long childPeakKiB(const char* program, const char* const argv[], int expectedStatus,
                  const char* stdinFile) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        if (stdinFile) feedThroughCat(stdinFile);
        execv(program, const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the resource usage of this child, where getrusage would mix in the earlier
    // children.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) return -1;
    // Linux gives ru_maxrss in KiB.
    return usage.ru_maxrss;
}

}  // namespace bench
