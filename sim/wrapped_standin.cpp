// SPDX-License-Identifier: MIT
// The driver stand-in where the C library cannot be interposed
// (WebAssembly): the program is linked with --wrap for fopen, open, ioctl
// and close, so that every call of them comes here first. Driver paths and
// node descriptors are answered as driver_calls.h says; every other call
// goes on to the C library (__real_...).
//
// It also stands in for the one thing of Linux's /proc the tools rely on:
// /proc/self/fd/N opens the file that descriptor N names, which the
// browser's C library does not follow.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver_calls.h"
#include "virtual_board.h"

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
int __real_open(const char* path, int flags, ...);
int __real_ioctl(int fd, int request, ...);
int __real_close(int fd);
}

namespace {

using vboard::Driver;

const char kSelfFd[] = "/proc/self/fd/";

// The file a /proc/self/fd/N path names, else the path itself.
std::string followSelfFd(const char* path) {
    if (std::strncmp(path, kSelfFd, sizeof kSelfFd - 1) != 0) return path;
    char target[4096];
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) return path;
    return std::string(target, size_t(n));
}

// A node: a real descriptor (of /dev/null), remembered as its board's.
int openNode(const char* path, int flags) {
    unsigned board = 0;
    const int refused = vboard::calls::nodeToOpen(path, &board);
    if (refused) {
        errno = refused;
        return -1;
    }
    const int fd = __real_open("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd >= 0) Driver::instance().openNodes[fd] = board;
    return fd;
}

bool isNode(int fd) {
    const Driver& d = Driver::instance();
    return d.openNodes.count(fd) || d.retired.count(fd);
}

}  // namespace

extern "C" {

FILE* __wrap_fopen(const char* path, const char* mode) {
    if (vboard::calls::isDriverPath(path)) {
        std::string text;
        return vboard::calls::attributeStream(path, mode ? mode : "r", &text);
    }
    return __real_fopen(followSelfFd(path).c_str(), mode);
}

int __wrap_open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = flags & O_CREAT ? va_arg(ap, int) : 0;
    va_end(ap);
    if (vboard::calls::isDriverPath(path)) {
        if (!vboard::calls::isAttributePath(path)) return openNode(path, flags);
        // Nothing here reads an attribute through a descriptor.
        errno = EACCES;
        return -1;
    }
    return __real_open(followSelfFd(path).c_str(), flags, mode);
}

int __wrap_ioctl(int fd, int request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!isNode(fd)) return __real_ioctl(fd, request, arg);
    unsigned board = 0;
    vboard::Board* target = nullptr;
    const int refused =
        vboard::calls::commandTarget(fd, static_cast<unsigned int>(request), arg, &board, &target);
    if (refused) {
        errno = refused;
        return -1;
    }
    auto* block = static_cast<vboard::IoBlock*>(arg);
    return target ? target->ioctl(block) : Driver::instance().answers->command(board, block);
}

int __wrap_close(int fd) {
    Driver& d = Driver::instance();
    d.openNodes.erase(fd);
    d.retired.erase(fd);
    return __real_close(fd);
}

}  // extern "C"
