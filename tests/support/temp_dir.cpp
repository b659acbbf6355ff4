// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace support {

std::string tempRoot() {
    const char* root = getenv("TMPDIR");
    return root != nullptr && *root != '\0' ? root : "/tmp";
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = tempRoot() + "/" + prefix + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // A test may have taken away the permissions to its files; the removal
    // does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
