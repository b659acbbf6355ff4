// SPDX-License-Identifier: MIT
// Whole files read and written as bytes.
#ifndef DAZZON_TESTS_SUPPORT_FILES_H
#define DAZZON_TESTS_SUPPORT_FILES_H

#include <string>

namespace support {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file's bytes; false when it cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace support

#endif
