// SPDX-License-Identifier: MIT
// Writing a picture file so that a failed write leaves whatever the path
// named as it was.
#ifndef DAZZON_SIM_VIEWER_OUTPUT_FILE_H
#define DAZZON_SIM_VIEWER_OUTPUT_FILE_H

#include <functional>
#include <string>

namespace vboard {
namespace viewer {

// Writes through `write`, which gets an open descriptor (the caller keeps
// it; it closes it) and returns false with a reason in *why.
//  - A regular file, or nothing yet: the data goes to a temporary file in
//    the same directory, which is renamed into place once complete; on any
//    failure only the temporary file is removed. The new file keeps the
//    mode of the one it replaces (else 0666 less the umask).
//  - A symbolic link is followed: the file it names is replaced (or made,
//    when it names nothing yet), the link stays.
//  - A device, FIFO or socket is written in place and never removed.
// False with "cannot write PATH: reason" in *error on failure.
bool writeOutputFile(const std::string& path,
                     const std::function<bool(int fd, std::string* why)>& write,
                     std::string* error);

}  // namespace viewer
}  // namespace vboard

#endif
