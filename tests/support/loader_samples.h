// SPDX-License-Identifier: MIT
// The pattern files the loader is held to on every change: its fuzz seeds
// and kept regressions, mutants of them, token soups, and generated
// realistic files in plain, upper-case and CRLF forms, all made from fixed
// seeds, so that the same files come out on every platform and build.
#ifndef DAZZON_TESTS_SUPPORT_LOADER_SAMPLES_H
#define DAZZON_TESTS_SUPPORT_LOADER_SAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

namespace loader_samples {

// splitmix64: a fixed sequence for a seed on every platform.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return unsigned(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
};

struct Sample {
    std::string name;
    std::string text;
};

// Every sample, named as the golden table names them; sourceDir is the
// tree that holds fuzz/corpus and tests/data/loader_regressions.
std::vector<Sample> samples(const std::string& sourceDir);

// The seed files alone (the fuzz corpus, then the kept regressions).
std::vector<Sample> seedFiles(const std::string& sourceDir);

}  // namespace loader_samples

#endif
