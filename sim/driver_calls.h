// SPDX-License-Identifier: MIT
// What the driver answers to the C library calls that reach it, whichever
// way they are brought to it: interposition of the C library on Linux
// (driver_standin.cpp), link-time wrapping in WebAssembly
// (wrapped_standin.cpp). The names the driver owns and the answers are here
// once; each stand-in only hands out descriptors and passes every other call
// on.
#ifndef DAZZON_SIM_DRIVER_CALLS_H
#define DAZZON_SIM_DRIVER_CALLS_H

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

// Whether the device node path opens: 0 with the board's number, else the
// errno of the refusal (ENOENT no such board, EACCES a node that does not
// open).
int nodeToOpen(const char* path, unsigned* board);

// The command ioctl on a descriptor that Driver::openNodes (or retired)
// knows: the result, with errno set when it is -1. `board` receives the
// node's board number; `received` the block as the board logged it, or
// null when no board took it (a refusal, or scripted answers).
int nodeCommand(int fd, unsigned long request, void* arg, unsigned* board,
                const Command** received);

}  // namespace calls
}  // namespace vboard

#endif
