// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vboard {
namespace viewer {
namespace {

// Replaces a file in one step: the path's links are resolved by hand, the data goes to a temporary
// file beside the target, and a rename puts it in place. writeOutputFile goes this way for a
// regular or not yet existing target, and takes writeInPlace for other kinds, which a rename would
// replace with a regular file. The steps leave their reason in errno or a string, and fail() turns
// it into a message with the path as the caller gave it, not the resolved one.
bool fail(std::string* error, const std::string& path, const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the path's symbolic links lead, also when the last of them names
// nothing yet: that is the file to write. False with errno set for a loop.
bool linkTarget(const std::string& path, std::string* target) {
    std::string at = path;
    // As many as the kernel follows in one lookup.
    for (int links = 0; links <= 40; ++links) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        // Some file systems, /proc among them, report size 0 for a link, so PATH_MAX stands in.
        // readlink adds no terminator; the resize below cuts the string to what was read.
        std::string to(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(at.c_str(), &to[0], to.size());
        if (n < 0) return false;
        to.resize(size_t(n));
        // A relative link counts from the directory holding it: /a/b pointing to c/d gives /a/c/d.
        at = to[0] == '/' ? to : directoryOf(at) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t creationMode() {
    // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Runs the writer on fd and closes fd; false with the reason in *why.
bool writeAndClose(int fd, const std::function<bool(int, std::string*)>& write, std::string* why) {
    bool ok = write(fd, why);
    // close can report a write error held back until then. It counts only after a successful
    // writer, whose own reason would otherwise be overwritten.
    if (close(fd) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool writeInPlace(const std::string& path, const std::string& target,
                  const std::function<bool(int, std::string*)>& write, std::string* error) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, path, std::strerror(errno));
    std::string why;
    return writeAndClose(fd, write, &why) || fail(error, path, why);
}

}  // namespace

bool writeOutputFile(const std::string& path, const std::function<bool(int, std::string*)>& write,
                     std::string* error) {
    std::string target;
    if (!linkTarget(path, &target)) return fail(error, path, std::strerror(errno));
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail(error, path, std::strerror(EISDIR));
    if (exists && !S_ISREG(st.st_mode)) return writeInPlace(path, target, write, error);

    // rename works only within one file system, hence the target's own directory. For /a/p.gif the
    // template is /a/.p.gif.XXXXXX.
    std::string temp = directoryOf(target) + "/." + baseOf(target) + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return fail(error, path, std::strerror(errno));
    std::string why;
    // mkostemp creates the file with mode 0600, so the final mode is set explicitly. fchmod
    // ignores the umask, which is why creationMode() applies it.
    bool ok = fchmod(fd, exists ? st.st_mode & 07777 : creationMode()) == 0;
    if (!ok) why = std::strerror(errno);
    if (!ok)
        close(fd);
    else
        ok = writeAndClose(fd, write, &why);
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok || fail(error, path, why);
}

}  // namespace viewer
}  // namespace vboard
