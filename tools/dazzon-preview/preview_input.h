// SPDX-License-Identifier: MIT
// The pattern file to draw, opened once: standard input ("-") from where
// it stands, or the named file. The preview reads it once, as the
// library's loader takes it; a tool that reads it more than once (a
// second time by file offset) takes a copy of what cannot be read again.
#ifndef DAZZON_PREVIEW_PREVIEW_INPUT_H
#define DAZZON_PREVIEW_PREVIEW_INPUT_H

#include <cstdint>
#include <string>

namespace dzpreview {

struct Input {
    int fd = -1;              // the open input (or its copy); -1 on failure
    std::string path;         // a name of it for LoadPatternFile (a copy's or a regular file's)
    std::string error;        // why it cannot be read: "is a directory", the system's reason
    bool unreadable = false;  // error is what LoadPatternFile would not open (RC_FILE_OPEN)
};

// "-" is standard input; the input itself, to be read once.
Input openInput(const std::string& name);

// The same, with standard input, a FIFO or a device first copied to an
// unlinked temporary file, at most `limit` bytes of it ("input larger than
// N bytes" past them), so that it can be read again.
Input openCopiedInput(const std::string& name, uint64_t limit);

}  // namespace dzpreview

#endif
