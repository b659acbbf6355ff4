// SPDX-License-Identifier: MIT
// Pattern files for the loader's benchmarks, generated at run time, and the
// bare read loop that is their baseline.
#ifndef DAZZON_BENCH_PATTERN_TEXTS_H
#define DAZZON_BENCH_PATTERN_TEXTS_H

#include <cstddef>
#include <string>

namespace bench {

// Numbers as pattern files hold them (brightness values, durations, some
// hexadecimal) with comments between the blocks, all under one section
// word: the file carries out no statement and needs no board. About
// `bytes` long.
std::string sectionNumbersText(size_t bytes);

// The largest valid set-up: 3 planes of 32 x 48 RGB LEDs (512 cells,
// 1536-byte patterns), every cell given by an "r" statement, 16 sequences,
// then full patterns (from zero and over what is there) and partial ones
// at various first cells, repeated over the 60 patterns that fit until the
// file is about `bytes` long. Loads without failure on a connected board.
std::string realisticPatternText(size_t bytes);

// How the numbers of the realistic file are set apart: the separator
// styles the format allows.
enum class Separators { kSpaces, kCommas, kTabs, kMixed };
const char* separatorsName(Separators s);  // "spaces", "commas", ...

// The realistic file with the numbers of its statements set apart in one
// style (line ends stay where they are).
std::string realisticPatternText(size_t bytes, Separators style);

// A temporary file holding a text, removed again with the object.
struct TempFile {
    std::string path;
    size_t bytes = 0;  // 0 when it could not be written
    explicit TempFile(const std::string& text);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

// Every byte of the file through getc_unlocked: the C library's own fastest
// way of reading a stream one byte at a time, as the tokenizer does.
// Returns a sum of the bytes so the loop cannot be optimised away.
unsigned getcUnlockedLoop(const char* path);

}  // namespace bench

#endif
