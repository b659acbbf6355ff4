// SPDX-License-Identifier: MIT
#include "preview_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dzpreview {
namespace {

Input failed(int fd, const std::string& why, bool unreadable) {
    if (fd >= 0) close(fd);
    Input in;
    in.error = why;
    in.unreadable = unreadable;
    return in;
}

// An unlinked temporary file holding what `from` gives, at most `limit`
// bytes, open at its start; -1 with the reason in *why (a larger input
// leaves nothing behind).
int copyToTemporary(int from, uint64_t limit, std::string* why, bool* unreadable) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/dazzon-input.XXXXXX";
    const int to = mkostemp(&name[0], O_CLOEXEC);
    if (to < 0) {
        *why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return -1;
    }
    unlink(name.c_str());
    static char buffer[65536];
    for (uint64_t copied = 0;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || copied + uint64_t(n) > limit) {
            *unreadable = n < 0;
            *why = n < 0 ? std::string(std::strerror(errno))
                         : "input larger than " + std::to_string(limit) + " bytes";
            close(to);
            return -1;
        }
        copied += uint64_t(n);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                *why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
                close(to);
                return -1;
            }
            done += w;
        }
    }
    // The copy is read from its start, as the file itself would be.
    if (lseek(to, 0, SEEK_SET) != 0) {
        *why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        close(to);
        return -1;
    }
    return to;
}

Input open(const std::string& name, bool copy, uint64_t limit) {
    const bool standardInput = name == "-";
    int fd = standardInput ? fcntl(0, F_DUPFD_CLOEXEC, 3)
                           : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(-1, std::strerror(errno), true);
    struct stat st;
    if (fstat(fd, &st) != 0) return failed(fd, std::strerror(errno), true);
    if (S_ISDIR(st.st_mode)) return failed(fd, "is a directory", true);
    // Standard input is copied even when it is a file: it may have been
    // read from already, and the copy starts where it stands.
    if (copy && (standardInput || !S_ISREG(st.st_mode))) {
        std::string why;
        bool unreadable = false;
        const int copied = copyToTemporary(fd, limit, &why, &unreadable);
        close(fd);
        if (copied < 0) return failed(-1, why, unreadable);
        fd = copied;
    }
    Input in;
    in.fd = fd;
    in.path = "/proc/self/fd/" + std::to_string(fd);
    return in;
}

}  // namespace

Input openInput(const std::string& name) { return open(name, false, 0); }

Input openCopiedInput(const std::string& name, uint64_t limit) { return open(name, true, limit); }

}  // namespace dzpreview
