// SPDX-License-Identifier: MIT
// Stands in for the board's kernel driver by interposing the C library
// calls that reach it: the sysfs attributes, the device node, the command
// ioctl, and the calls that close or duplicate a node descriptor. Every
// other use of these calls goes on to the next definition unchanged.
//
// Built twice: linked into test executables (boards set up by the tests),
// and as a preload library (boards described by $DAZZON_VBOARD, see
// README.md), where each board is kept in its directory, one board for
// every process run on it.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board_directory.h"
#include "driver_calls.h"
#include "virtual_board.h"

namespace {

using vboard::Board;
using vboard::Driver;

// ---- The next definitions --------------------------------------------------

// Resolved on first use. While dlsym itself runs (it may come back here),
// or before it can answer, the raw system call serves instead. Counted per
// thread: another thread's first call must not be refused meanwhile.
thread_local int g_resolving = 0;

template <typename F>
F nextFunction(F* cache, const char* name) {
    if (*cache) return *cache;
    if (g_resolving) return nullptr;
    ++g_resolving;
    void* p = dlsym(RTLD_NEXT, name);
    --g_resolving;
    *cache = reinterpret_cast<F>(p);
    return *cache;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using FopenFn = FILE* (*)(const char*, const char*);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);
using DupFn = int (*)(int);
using Dup2Fn = int (*)(int, int);
using Dup3Fn = int (*)(int, int, int);
using FcntlFn = int (*)(int, int, ...);

OpenFn g_open, g_open64;
OpenAtFn g_openat, g_openat64;
Open2Fn g_open_2, g_open64_2;
FopenFn g_fopen, g_fopen64;
IoctlFn g_ioctl;
CloseFn g_close;
DupFn g_dup;
Dup2Fn g_dup2;
Dup3Fn g_dup3;
FcntlFn g_fcntl, g_fcntl64;

// ---- What the stand-in has handed out ---------------------------------------

// The library runs in one thread at a time, but any thread of the process
// opens and closes files, and each of those calls looks the descriptor up
// among the nodes handed out. Recursive: a board command opens and closes
// its board directory's files. A fork waits for it to be free; the child
// then takes a fresh one, since a recursive lock can be let go only by the
// thread that took it, which the child does not have.
// Made on first use (a call may come before this file's initialisers have
// run) and never destroyed, as calls may come after exit's destructors.
std::recursive_mutex*& standInLockSlot() {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return lock;
}
std::recursive_mutex& standInLock() { return *standInLockSlot(); }
using Held = std::lock_guard<std::recursive_mutex>;

__attribute__((constructor)) void holdTheLockOverFork() {
    pthread_atfork([] { standInLock().lock(); }, [] { standInLock().unlock(); },
                   [] { standInLockSlot() = new std::recursive_mutex; });
}

// Set once a node descriptor has been handed out; until then no descriptor
// needs a look-up and the driver model is not touched at all.
bool g_handedOut = false;

// Read once: a getenv on every call would cost as much as the round trip
// it reports, and would make that cost depend on the environment's size.
bool debugEnabled() {
    static const bool enabled = [] {
        const char* v = getenv("DAZZON_VBOARD_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

#define VB_DEBUG(...)                                     \
    do {                                                  \
        if (debugEnabled()) {                             \
            std::fprintf(stderr, "vboard: " __VA_ARGS__); \
            std::fputc('\n', stderr);                     \
        }                                                 \
    } while (0)

// A descriptor number that now names something else is no node any more.
void forget(int fd) {
    if (!g_handedOut || fd < 0) return;
    Held held(standInLock());
    Driver& d = Driver::instance();
    d.openNodes.erase(fd);
    d.retired.erase(fd);
}

// The duplicate names the same board as the original.
void duplicated(int from, int to) {
    if (!g_handedOut || to < 0 || from == to) return;
    Held held(standInLock());
    forget(to);
    Driver& d = Driver::instance();
    auto it = d.openNodes.find(from);
    if (it != d.openNodes.end())
        d.openNodes[to] = it->second;
    else if (d.retired.count(from))
        d.retired.insert(to);
}

// ---- The process's board directory (preload build) ---------------------------

#ifdef DAZZON_VBOARD_PRELOAD
bool g_loaded = false;
// Set once the board directory is in use: commands then go through it.
vboard::BoardDirectory* g_directory = nullptr;

void ensureLoaded() {
    if (g_loaded) return;
    g_loaded = true;
    Driver& d = Driver::instance();
    const char* dir = getenv("DAZZON_VBOARD");
    if (!dir || !*dir) {
        d.add(0);
        return;
    }
    // Never destroyed, as the driver is not.
    auto* directory = new vboard::BoardDirectory;
    std::string error;
    if (!directory->open(dir, d, &error)) {
        std::fprintf(stderr,
                     "vboard: cannot use the board directory DAZZON_VBOARD names: %s; no board is "
                     "presented\n",
                     error.c_str());
        d.boards.clear();
        return;
    }
    g_directory = directory;
}

int boardCommand(unsigned n, Board& b, vboard::IoBlock* block) {
    return g_directory ? g_directory->command(n, b, block) : b.ioctl(block);
}
#else
void ensureLoaded() {}
int boardCommand(unsigned, Board& b, vboard::IoBlock* block) { return b.ioctl(block); }
#endif

void noteOpened(const char* path) { Driver::instance().opened.push_back(path); }

FILE* openAttributeStream(const char* path, const char* mode) {
    Held held(standInLock());
    ensureLoaded();
    noteOpened(path);
    std::string text;
    FILE* f = vboard::calls::attributeStream(path, mode, &text);
    if (!f) {
        const int refusal = errno;
        VB_DEBUG("fopen %s mode %s -> %s", path, mode, std::strerror(refusal));
        errno = refusal;
        return nullptr;
    }
    VB_DEBUG("fopen %s -> \"%s\"", path, text.substr(0, text.size() - 1).c_str());
    return f;
}

int rawOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    return int(syscall(SYS_openat, dirfd, path, flags, mode));
}

int openDevNull(int flags) {
    const int keep = flags & (O_CLOEXEC | O_NONBLOCK);
    OpenFn f = nextFunction(&g_open, "open");
    const int fd = f ? f("/dev/null", O_RDWR | keep)
                     : rawOpenAt(AT_FDCWD, "/dev/null", O_RDWR | keep, 0);
    forget(fd);
    return fd;
}

// open() of a driver path: an attribute as a memory file, or a node.
int openDriverPath(const char* path, int flags) {
    Held held(standInLock());
    ensureLoaded();
    noteOpened(path);
    std::string text;
    if (vboard::calls::isAttributePath(path)) {
        if (!vboard::calls::attributeText(path, &text)) {
            errno = ENOENT;
            return -1;
        }
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        const int fd =
            int(syscall(SYS_memfd_create, "vboard-attribute", unsigned(flags & O_CLOEXEC ? 1 : 0)));
        if (fd < 0) return -1;
        forget(fd);
        if (write(fd, text.data(), text.size()) != ssize_t(text.size()) ||
            lseek(fd, 0, SEEK_SET) != 0) {
            syscall(SYS_close, fd);
            errno = EIO;
            return -1;
        }
        VB_DEBUG("open %s -> fd %d", path, fd);
        return fd;
    }
    unsigned n = 0;
    const int refused = vboard::calls::nodeToOpen(path, &n);
    if (refused) {
        VB_DEBUG("open %s -> %s", path, refused == ENOENT ? "ENOENT" : "EACCES");
        errno = refused;
        return -1;
    }
    const int fd = openDevNull(flags);
    if (fd < 0) return -1;
    g_handedOut = true;
    Driver::instance().openNodes[fd] = n;
    VB_DEBUG("open %s -> fd %d", path, fd);
    return fd;
}

// The mode argument exists only for flags that create a file.
mode_t modeArgument(int flags, va_list ap) {
    const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? mode_t(va_arg(ap, int)) : 0;
}

// The next definition of each kind of open, called with what it takes.
int callOpen(OpenFn f, int, const char* path, int flags, mode_t mode) {
    return f(path, flags, mode);
}
int callOpen(OpenAtFn f, int dirfd, const char* path, int flags, mode_t mode) {
    return f(dirfd, path, flags, mode);
}
int callOpen(Open2Fn f, int, const char* path, int flags, mode_t) { return f(path, flags); }

// Every open: a driver path is the stand-in's, anything else goes on to
// the next definition (the raw system call until dlsym can answer).
template <typename F>
int openCommon(F* cache, const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    if (vboard::calls::isDriverPath(path)) return openDriverPath(path, flags);
    F f = nextFunction(cache, name);
    const int fd = f ? callOpen(f, dirfd, path, flags, mode) : rawOpenAt(dirfd, path, flags, mode);
    forget(fd);
    return fd;
}

FILE* fopenCommon(FopenFn* cache, const char* name, const char* path, const char* mode) {
    if (vboard::calls::isDriverPath(path)) return openAttributeStream(path, mode ? mode : "r");
    FopenFn f = nextFunction(cache, name);
    if (!f) {
        errno = ENOSYS;
        return nullptr;
    }
    FILE* s = f(path, mode);
    if (s) forget(fileno(s));
    return s;
}

int nodeIoctl(int fd, unsigned long request, void* arg) {
    Held held(standInLock());
    unsigned n = 0;
    Board* b = nullptr;
    const int refused = vboard::calls::commandTarget(fd, request, arg, &n, &b);
    if (refused) {
        errno = refused;
        return -1;
    }
    auto* block = static_cast<vboard::IoBlock*>(arg);
    if (!b) return Driver::instance().answers->command(n, block);
    const int rc = boardCommand(n, *b, block);
    const int saved = errno;
    VB_DEBUG("ioctl fd %d board %u code %u length %u -> %d, reply length %u status %u", fd, n,
             unsigned(b->log.back().code), unsigned(b->log.back().requestLength), rc,
             unsigned(block->replyLength), unsigned(block->buffer[1]));
    errno = saved;
    return rc;
}

bool isNode(int fd) {
    if (!g_handedOut) return false;
    Held held(standInLock());
    Driver& d = Driver::instance();
    return d.openNodes.count(fd) || d.retired.count(fd);
}

// What dup, dup2, dup3 and fcntl's F_DUPFD return: on success the new
// descriptor names what the old one does.
int afterDuplicate(int from, int rc) {
    if (rc >= 0) duplicated(from, rc);
    return rc;
}

int fcntlCommon(FcntlFn* cache, const char* name, int fd, int cmd, void* arg) {
    FcntlFn f = nextFunction(cache, name);
    const int rc = f ? f(fd, cmd, arg) : int(syscall(SYS_fcntl, fd, cmd, arg));
    return cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC ? afterDuplicate(fd, rc) : rc;
}

}  // namespace

// ---- The interposed calls ------------------------------------------------------

extern "C" {

FILE* fopen(const char* path, const char* mode) {
    return fopenCommon(&g_fopen, "fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return fopenCommon(&g_fopen64, "fopen64", path, mode);
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCommon(&g_open, "open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCommon(&g_open64, "open64", AT_FDCWD, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return openCommon(&g_open_2, "__open_2", AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return openCommon(&g_open64_2, "__open64_2", AT_FDCWD, path, flags, 0);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCommon(&g_openat, "openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openCommon(&g_openat64, "openat64", dirfd, path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (isNode(fd)) return nodeIoctl(fd, request, arg);
    IoctlFn f = nextFunction(&g_ioctl, "ioctl");
    return f ? f(fd, request, arg) : int(syscall(SYS_ioctl, fd, request, arg));
}

int close(int fd) {
    if (isNode(fd)) VB_DEBUG("close fd %d", fd);
    forget(fd);
    CloseFn f = nextFunction(&g_close, "close");
    return f ? f(fd) : int(syscall(SYS_close, fd));
}

int dup(int fd) noexcept {
    DupFn f = nextFunction(&g_dup, "dup");
    return afterDuplicate(fd, f ? f(fd) : int(syscall(SYS_dup, fd)));
}

int dup2(int fd, int to) noexcept {
    Dup2Fn f = nextFunction(&g_dup2, "dup2");
    return afterDuplicate(fd, f ? f(fd, to) : int(syscall(SYS_dup2, fd, to)));
}

int dup3(int fd, int to, int flags) noexcept {
    Dup3Fn f = nextFunction(&g_dup3, "dup3");
    return afterDuplicate(fd, f ? f(fd, to, flags) : int(syscall(SYS_dup3, fd, to, flags)));
}

int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return fcntlCommon(&g_fcntl, "fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return fcntlCommon(&g_fcntl64, "fcntl64", fd, cmd, arg);
}

// Keeps this object in a test executable even when nothing else refers to
// it (the linker takes archive members only for symbols it still needs).
int vboard_standin_anchor = 0;

}  // extern "C"
