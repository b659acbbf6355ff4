// SPDX-License-Identifier: MIT
// A directory of the test's own under $TMPDIR (/tmp without it), removed
// with everything in it when the object goes.
#ifndef DAZZON_TESTS_SUPPORT_TEMP_DIR_H
#define DAZZON_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace support {

class TempDir {
public:
    // PREFIX.XXXXXX; path() is empty when it could not be made.
    explicit TempDir(const std::string& prefix = "dazzon-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // A name inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// $TMPDIR, or /tmp when it is unset or empty.
std::string tempRoot();

}  // namespace support

#endif
