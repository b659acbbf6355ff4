// SPDX-License-Identifier: MIT
#include "inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dazzon.h"
#include "retcode_names.h"

namespace dzcli {
namespace {

const std::size_t kPiece = 65536;

std::string tooLarge(uint64_t limit) {
    return "input larger than " + std::to_string(limit) + " bytes";
}

int openInput(const std::string& name, std::string* error) {
    const int fd = name == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 3)
                               : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) *error = std::strerror(errno);
    return fd;
}

// Reads at most `room` bytes (fewer only at the end of the input); -1 on a
// read error.
ssize_t readSome(int fd, unsigned char* buffer, std::size_t room) {
    std::size_t got = 0;
    while (got < room) {
        const ssize_t n = read(fd, buffer + got, room - got);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes += n;
        count -= std::size_t(n);
    }
    return true;
}

// Copies `from` into a deleted temporary file; -1 with the reason when it
// cannot, or when `from` holds more than `limit` bytes (what was copied
// goes with the file). `unreadable` says whether `from` itself failed.
int copyToTemporary(int from, uint64_t limit, std::string* error, bool* unreadable) {
    const char* dir = std::getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/dazzon.XXXXXX";
    const int to = mkostemp(&name[0], O_CLOEXEC);
    if (to < 0) {
        *error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return -1;
    }
    unlink(name.c_str());
    static unsigned char buffer[kPiece];
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = readSome(from, buffer, kPiece);
        if (n < 0) {
            *error = std::strerror(errno);
            *unreadable = true;
            break;
        }
        if (n == 0) return to;
        total += uint64_t(n);
        if (total > limit) {
            *error = tooLarge(limit);
            break;
        }
        if (!writeAll(to, buffer, std::size_t(n))) {
            *error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
            break;
        }
    }
    close(to);
    return -1;
}

// The LED map builder's codes; any other at a cell came while the map was
// uploaded or the configuration command sent.
bool mapBuildCode(int32_t code) {
    switch (code) {
    case RC_BAD_MAP_TYPE:
    case RC_MAP_TRUNCATED:
    case RC_CELL_REDEFINED:
    case RC_CELL_RANGE:
    case RC_PLANE_RANGE:
    case RC_ROW_RANGE:
    case RC_COLUMN_RANGE: return true;
    default: return false;
    }
}

}  // namespace

std::string inputLabel(const std::string& name) { return name == "-" ? "<stdin>" : name; }

LoaderInput::LoaderInput(const std::string& name, uint64_t limit) {
    // Until it is read: a bound or the temporary copy is the tool's own.
    unreadable_ = true;
    int fd = openInput(name, &error_);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error_ = std::strerror(errno);
        close(fd);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        error_ = "is a directory";
        close(fd);
        return;
    }
    // Standard input is copied even when it is a file: it may have been
    // read from already, and the copy starts where it stands.
    if (name == "-" || !S_ISREG(st.st_mode)) {
        unreadable_ = false;
        const int copy = copyToTemporary(fd, limit, &error_, &unreadable_);
        close(fd);
        if (copy < 0) return;
        fd = copy;
        copied_ = true;
    }
    fd_ = fd;
    unreadable_ = false;
    path_ = "/proc/self/fd/" + std::to_string(fd);
}

LoaderInput::~LoaderInput() {
    if (fd_ >= 0) close(fd_);
}

bool readBytes(const std::string& name, std::size_t limit, std::vector<unsigned char>* bytes,
               std::string* error) {
    const int fd = openInput(name, error);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "is a directory";
        close(fd);
        return false;
    }
    // One byte more than the bound tells a full input from a larger one.
    bytes->assign(limit + 1, 0);
    const ssize_t n = readSome(fd, bytes->data(), limit + 1);
    const int readError = errno;
    close(fd);
    if (n < 0) {
        *error = std::strerror(readError);
        return false;
    }
    if (std::size_t(n) > limit) {
        *error = tooLarge(limit);
        return false;
    }
    bytes->resize(std::size_t(n));
    return true;
}

LoadFailure placeLoadFailure(const PatternFileFailure& failure) {
    LoadFailure f;
    f.code = failure.code;
    f.cell = failure.cell;
    f.sending = failure.cell >= 0 && !mapBuildCode(failure.code) && failure.code != RC_NOT_RGB_MODE;
    if (failure.cell < 0) f.line = failure.line;
    return f;
}

std::string loadFailureText(const std::string& label, const LoadFailure& f) {
    std::string where = label;
    if (f.line > 0) where += ":" + std::to_string(f.line);
    std::string text =
        where + ": error: " + dztool::retCodeSentence(f.code) + " " + dztool::retCodeLabel(f.code);
    if (f.sending) text += " while the configuration was sent";
    if (f.cell >= 0) text += "; at the LED map's logical cell " + std::to_string(f.cell);
    return text + "\n";
}

std::string inputFailureText(const std::string& label, const std::string& reason) {
    return label + ": error: " + reason + "\n";
}

}  // namespace dzcli
