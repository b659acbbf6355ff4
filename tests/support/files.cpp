// SPDX-License-Identifier: MIT
#include "files.h"

#include <fstream>
#include <iterator>

namespace support {

// Moves whole files through binary streams; a file that fails to open reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error still reaches fail().
    out.close();
    return !out.fail();
}

}  // namespace support
