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

Input failed(int fd, const std::string& why) {
    if (fd >= 0) close(fd);
    Input in;
    in.error = why;
    return in;
}

// An unlinked temporary file holding everything `from` gives; -1 with the
// reason in *why.
int copyToTemporary(int from, std::string* why) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/dazzon-preview.XXXXXX";
    const int to = mkostemp(&name[0], O_CLOEXEC);
    if (to < 0) {
        *why = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return -1;
    }
    unlink(name.c_str());
    static char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            close(to);
            return -1;
        }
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
    return to;
}

}  // namespace

Input openInput(const std::string& name) {
    const bool standardInput = name == "-";
    int fd = standardInput ? fcntl(0, F_DUPFD_CLOEXEC, 3)
                           : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(-1, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) return failed(fd, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failed(fd, "is a directory");
    // Standard input is copied even when it is a file: it may have been
    // read from already, and the copy starts where it stands.
    if (standardInput || !S_ISREG(st.st_mode)) {
        std::string why;
        const int copy = copyToTemporary(fd, &why);
        close(fd);
        if (copy < 0) return failed(-1, why);
        fd = copy;
    }
    Input in;
    in.fd = fd;
    in.path = "/proc/self/fd/" + std::to_string(fd);
    return in;
}

}  // namespace dzpreview
