// SPDX-License-Identifier: MIT
// What the driver answers to the C library calls that reach it, whichever
// way they are brought to it: interposition of the C library on Linux
// (driver_standin.cpp), link-time wrapping in WebAssembly
// (wrapped_standin.cpp). The names the driver owns and the answers are here
// once; each stand-in only hands out descriptors and passes every other call
// on.
#ifndef DAZZON_SIM_DRIVER_CALLS_H
#define DAZZON_SIM_DRIVER_CALLS_H

#include <cstdio>
#include <string>

#include "virtual_board.h"

namespace vboard {
namespace calls {

// A path under /sys/class/Kelvo/ or /dev/Kelvo_.
bool isDriverPath(const char* path);
// A path under /sys/class/Kelvo/ (else a device node path).
bool isAttributePath(const char* path);

// The text of a sysfs attribute of a presented board ("product" or
// "speed", with its newline); false: no such file.
bool attributeText(const char* path, std::string* text);

// The attribute as a read-only memory stream, as the driver's sysfs file
// reads; null with errno ENOENT (no such file) or EACCES (a mode that
// writes), or fmemopen's own.
FILE* attributeStream(const char* path, const char* mode, std::string* text);

// Whether the device node path opens: 0 with the board's number, else the
// errno of the refusal (ENOENT no such board, EACCES a node that does not
// open).
int nodeToOpen(const char* path, unsigned* board);

// Where a command ioctl on a descriptor goes: 0 with the node's board
// number and its board (null when a test's scripted answers take the
// command), else the errno the ioctl fails with (ENODEV a descriptor whose
// board is gone, ENOTTY another request, EFAULT no block).
int commandTarget(int fd, unsigned long request, const void* arg, unsigned* board, Board** target);

}  // namespace calls
}  // namespace vboard

#endif
