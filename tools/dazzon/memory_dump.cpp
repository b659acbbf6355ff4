// SPDX-License-Identifier: MIT
#include "memory_dump.h"

#include <cstring>

namespace dzcli {
namespace {

const uint32_t kLineBytes = 16;

// Needs count from 1 to kLineBytes. A full line takes 79 characters (9 for the address, 50 for the
// hex columns, 20 for the text part), which fits the buffer.
void writeLine(std::FILE* out, uint32_t address, const unsigned char* bytes, uint32_t count) {
    char line[96];
    int at = std::snprintf(line, sizeof line, "%08x ", address);
    for (uint32_t i = 0; i < kLineBytes; ++i) {
        if (i % 8 == 0) line[at++] = ' ';
        if (i < count) {
            at += std::snprintf(line + at, sizeof line - std::size_t(at), "%02x ", bytes[i]);
        } else {
            // Blanks as wide as one hex byte keep the text column aligned on a short last line.
            std::memcpy(line + at, "   ", 3);
            at += 3;
        }
    }
    line[at++] = ' ';
    line[at++] = '|';
    for (uint32_t i = 0; i < count; ++i) {
        line[at++] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
    }
    line[at++] = '|';
    line[at++] = '\n';
    std::fwrite(line, 1, std::size_t(at), out);
}

}  // namespace

void writeHexdump(std::FILE* out, uint32_t address, const unsigned char* bytes, uint32_t count) {
    // An empty range prints nothing, not even the closing address.
    if (count == 0) return;
    bool squeezing = false;
    for (uint32_t done = 0; done < count; done += kLineBytes) {
        const uint32_t n = count - done < kLineBytes ? count - done : kLineBytes;
        // Only full lines can be squeezed, and done > 0 keeps the comparison from reading before
        // the buffer. Forty zero bytes from 0 print one line, a '*', the 8-byte line at 00000020
        // and the closing 00000028.
        const bool repeats = done > 0 && n == kLineBytes &&
                             std::memcmp(bytes + done, bytes + done - kLineBytes, kLineBytes) == 0;
        if (repeats) {
            if (!squeezing) std::fputs("*\n", out);
            squeezing = true;
            continue;
        }
        squeezing = false;
        writeLine(out, address + done, bytes + done, n);
    }
    std::fprintf(out, "%08x\n", address + count);
}

std::string hexText(const unsigned char* bytes, uint32_t count) {
    static const char kDigits[] = "0123456789abcdef";
    // Widened before doubling, so a large count cannot wrap in 32 bits.
    std::string text(std::size_t(count) * 2, '0');
    for (uint32_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace dzcli
