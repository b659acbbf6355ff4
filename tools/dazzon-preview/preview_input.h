// SPDX-License-Identifier: MIT
// The pattern file to draw, opened once: standard input ("-") from where
// it stands, or the named file; either is read once, as the library's
// loader takes it.
#ifndef DAZZON_PREVIEW_PREVIEW_INPUT_H
#define DAZZON_PREVIEW_PREVIEW_INPUT_H

#include <string>

namespace dzpreview {

struct Input {
    int fd = -1;        // the open input; -1 on failure
    std::string error;  // why it cannot be read: "is a directory", the system's reason
};

// "-" is standard input.
Input openInput(const std::string& name);

}  // namespace dzpreview

#endif
