// SPDX-License-Identifier: MIT
// The fuzzer's bytes as a stream of choices. An exhausted input keeps
// answering zeros, so every choice has a value and a run always ends.
#ifndef DAZZON_FUZZ_FUZZ_INPUT_H
#define DAZZON_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return used_ >= size_; }
    // Bytes read so far: where the next choice starts.
    size_t offset() const { return used_ < size_ ? used_ : size_; }

    uint8_t byte() { return empty() ? 0 : data_[used_++]; }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    }

    bool flag() { return byte() & 1; }

    // One of the given values.
    template <typename T, size_t N>
    T pick(const T (&choices)[N]) {
        const uint8_t b = byte();
        return choices[b % N];
    }

    // Up to n bytes of the input (fewer when it runs out).
    size_t take(uint8_t* out, size_t n) {
        const size_t left = size_ - (used_ < size_ ? used_ : size_);
        const size_t got = n < left ? n : left;
        if (got) std::memcpy(out, data_ + used_, got);
        used_ += got;
        return got;
    }

    // A text of at most max bytes, its length chosen by the input.
    std::string text(size_t max) {
        std::string s(byte() % (max + 1), '\0');
        s.resize(take(reinterpret_cast<uint8_t*>(&s[0]), s.size()));
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

#endif
