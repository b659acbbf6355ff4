// SPDX-License-Identifier: MIT
// Board memory as text: the canonical hex and ASCII lines of hexdump -C,
// with board addresses where hexdump shows file offsets, and plain hex
// digits for the JSON document.
#ifndef DAZZON_TOOL_MEMORY_DUMP_H
#define DAZZON_TOOL_MEMORY_DUMP_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace dzcli {

// What `hexdump -C -s ADDRESS -n COUNT` prints for a file holding board
// memory: 16 bytes a line from `address` on, a '*' line for lines that
// repeat the one before, and the address after the last byte.
void writeHexdump(std::FILE* out, uint32_t address, const unsigned char* bytes, uint32_t count);

// "00ff1a": two lower-case hex digits a byte.
std::string hexText(const unsigned char* bytes, uint32_t count);

}  // namespace dzcli

#endif
