// SPDX-License-Identifier: MIT
// The pattern file to draw, opened once: a regular file is read where it
// is; standard input ("-"), a FIFO or a device is first copied whole to a
// temporary file, since the library's loader seeks in what it reads.
#ifndef DAZZON_PREVIEW_PREVIEW_INPUT_H
#define DAZZON_PREVIEW_PREVIEW_INPUT_H

#include <string>

namespace dzpreview {

struct Input {
    int fd = -1;        // the open input (or its copy); -1 on failure
    std::string path;   // a name of it for LoadPatternFile
    std::string error;  // why it cannot be read: "is a directory", the system's reason
};

// "-" is standard input.
Input openInput(const std::string& name);

}  // namespace dzpreview

#endif
