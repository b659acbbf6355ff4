// SPDX-License-Identifier: MIT
// The file a target hands each input to, for code that reads pattern files
// by name: made on first use (also where no libFuzzer calls an initialiser,
// as in the plain replay of kept inputs) and removed when the process ends.
#ifndef DAZZON_FUZZ_INPUT_FILE_H
#define DAZZON_FUZZ_INPUT_FILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Writes the input to the file and returns its path; aborts when it cannot,
// since a run on a stale file would mean nothing.
inline const char* inputFile(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/dazzon-fuzz-input-XXXXXX";
    static const bool made = [] {
        const int fd = mkstemp(path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { unlink(path); });
        return true;
    }();
    (void)made;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) std::abort();
    return path;
}

#endif
