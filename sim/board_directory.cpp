// SPDX-License-Identifier: MIT
#include "board_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "board_files.h"

namespace vboard {

namespace {

// Room for the longest name the directory holds beside its path: a state
// file's temporary copy, "/.board7.state.<pid>.<serial>", and the end.
constexpr size_t kNameRoom = VBOARD_NAME_ROOM;

// The bytes of a line are written in one piece; the lock keeps pieces of
// other processes' lines from coming between them if it takes more.
bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

bool BoardDirectory::open(const std::string& dir, Driver& driver, std::string* error) {
    dir_ = dir;
    if (dir.size() + kNameRoom >= PATH_MAX) {
        *error = "its path (" + std::to_string(dir.size()) +
                 " bytes) leaves no room for the names of its files below PATH_MAX (" +
                 std::to_string(PATH_MAX) + " bytes)";
        return false;
    }
    const std::string logPath = dir + "/" + kLogName;
    logFd_ = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (logFd_ < 0) {
        *error = "cannot open " + logPath + ": " + std::strerror(errno);
        return false;
    }
    if (!openLock(error)) return false;
    driver.loadDirectory(dir);
    return true;
}

int BoardDirectory::command(unsigned n, Board& board, IoBlock* block) {
    const bool locked = lock();
    refresh(n, board);
    const int rc = board.ioctl(block);
    const int error = errno;
    log(n, board.log.back());
    store(n, board);
    if (locked) unlock();
    errno = error;
    return rc;
}

// A descriptor of this process's own: one inherited through fork shares
// its lock with the parent.
bool BoardDirectory::openLock(std::string* error) {
    if (lockFd_ >= 0) close(lockFd_);
    const std::string path = dir_ + "/" + kLockName;
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    lockOwner_ = getpid();
    if (lockFd_ >= 0) return true;
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
}

bool BoardDirectory::lock() {
    std::string error;
    if ((lockFd_ < 0 || lockOwner_ != getpid()) && !openLock(&error)) {
        warnOnce(error);
        return false;
    }
    while (flock(lockFd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        warnOnce("cannot lock " + dir_ + "/" + kLockName + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void BoardDirectory::unlock() { flock(lockFd_, LOCK_UN); }

// The file is the board: whatever another process left there is taken up,
// a missing file is a board at power-on.
void BoardDirectory::refresh(unsigned n, Board& board) {
    const std::string path = statePath(dir_, n);
    std::string bytes;
    if (!readWholeFile(path, kMaxStateFile, &bytes)) {
        if (errno != ENOENT) warnOnce("cannot read " + path + ": " + std::strerror(errno));
        bytes.clear();
    }
    auto known = known_.find(n);
    if (known != known_.end() && known->second == bytes) return;
    known_[n] = bytes;
    Board saved;
    if (!bytes.empty() && boardFromStateFile(bytes, &saved)) {
        copyBoardState(saved, &board);
        return;
    }
    if (!bytes.empty())
        warnOnce(path + " is not a board state file of this version: the board starts afresh");
    board.powerOn();
}

void BoardDirectory::store(unsigned n, const Board& board) {
    std::string bytes = stateFileBytes(board);
    auto known = known_.find(n);
    if (known != known_.end() && known->second == bytes) return;
    const std::string path = statePath(dir_, n);
    std::string why;
    if (!replaceFile(path, bytes, &why)) {
        warnOnce("cannot write " + path + ": " + why);
        return;
    }
    known_[n] = std::move(bytes);
}

void BoardDirectory::log(unsigned n, const Command& c) {
    static const char kHex[] = "0123456789ABCDEF";
    char head[96];
    std::snprintf(head, sizeof head, "board=%u code=%u length=%u data=", n, unsigned(c.code),
                  unsigned(c.requestLength));
    std::string line = head;
    for (uint8_t b : c.data) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    line += '\n';
    if (!writeAll(logFd_, line)) warnOnce("cannot append to " + dir_ + "/" + kLogName);
}

void BoardDirectory::warnOnce(const std::string& message) {
    if (!warned_.insert(message).second) return;
    std::fprintf(stderr, "vboard: %s\n", message.c_str());
}

}  // namespace vboard
