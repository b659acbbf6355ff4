// SPDX-License-Identifier: MIT
#include "preview_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dzpreview {
namespace {

Input failed(int fd, const std::string& why) {
    if (fd >= 0) close(fd);
    Input in;
    in.error = why;
    return in;
}

}  // namespace

Input openInput(const std::string& name) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? fcntl(0, F_DUPFD_CLOEXEC, 3)
                                 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(-1, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) return failed(fd, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failed(fd, "is a directory");
    Input in;
    in.fd = fd;
    return in;
}

}  // namespace dzpreview
