// SPDX-License-Identifier: MIT
// The inputs on which the library's tokenizer is compared with a reference
// and the tools' reader with the library: one table, so that the two
// comparisons cannot drift apart.
#ifndef DAZZON_TESTS_TOKENIZER_INPUTS_H
#define DAZZON_TESTS_TOKENIZER_INPUTS_H

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "loader/loader_state.h"

namespace tokenizer_inputs {

// A file's bytes as a failure message can show them: odd bytes in hex.
inline std::string printable(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

inline std::string run(char c, size_t n) { return std::string(n, c); }

// Awkward whole files: line ends, comments, hexadecimal near misses, numbers
// at the edges of 32 and 64 bits, odd bytes, tokens around the longest kept.
inline std::vector<std::string> awkward() {
    // clang-format off
    return {
        "", "rows 16\n", "p5 0 1\n10 20 30\n", "12abc\n", "0X1F, 7\n", "M# note\n7\n", "-7\n",
        "+7\n", "1.5\n", "rows=8;cols\n", "x\n\n\n5\n", "r\r\n3\r4\n", "16rows\n",
        // Line ends in every combination, and a carriage return at the end.
        "a\rb", "a\r\nb", "a\n\rb", "a\r\r\nb", "a\n\r\n\rb", "a\r", "\r", "\n", "\r\r", "7\r",
        "7 \r", "#\r", "# c\r", "# c\r\n", "#", "# only", "a#", "a#\n", "a#\rb", "a #x\n#y\r\nb",
        // Leading runs, and files of separators only.
        " \t,.-*=;:\n7", "\n\n  # intro\n\t,rows 1\n", "  # nothing\n,,;\n# more", ",,,",
        // Hexadecimal tokens and near misses.
        "0", "0x", "0X", "0xx", "0x#1", "0x\n", "0x1g+(z.q#c\n", "0Xq7 x0\n", "a0x5\n", "00x5",
        "x0x1", "10x5", "0x0x5", "0x\xE9\x01z", "0X-5", "0xffffffff 0x80000000 0x100000000",
        "0x1ffffffffffffffff", "0x10000000000000000", "0x123456789abcdef01",
        "0xfedcba9876543210", "0x00000000000000000000001",
        // Numbers at the edges of 32 and 64 bits.
        "2147483647 2147483648 4294967295 4294967296 9223372036854775807",
        "9223372036854775808 99999999999999999999999 000000000000000000000007",
        "123456789012345678 1234567890123456789",
        // Other bytes: control bytes, NUL, high bytes, the comment character.
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz @[`{/:", "ROWS Rows rOwS",
        "5\v\f6\xE9\n", "a\0b 1\0 2", std::string("\0", 1), "\x80\xFF 7", "ab+", "+", "((7))",
        "p 3\n10 20 30\n", "m12 0 1 2", "s 0 1 100 2 100",
        // Tokens around the longest kept length.
        run('q', TOKEN_MAX_LENGTH - 1) + " 1", run('q', TOKEN_MAX_LENGTH) + " 1",
        run('q', TOKEN_MAX_LENGTH + 1) + " 1", run('9', TOKEN_MAX_LENGTH + 1) + "q",
        run('9', 300), "0x" + run('f', 300) + "\n7", run('+', 256) + "7",
        run('z', TOKEN_MAX_LENGTH), run(' ', 500) + "a",
    };
    // clang-format on
}

// One random file of the sweep, weighted towards what makes tokens end:
// separators, comments, line ends, class changes, 0x, and the odd long run.
inline std::string random(std::mt19937& rng) {
    static const std::string pieces[] = {" ",    " ",    ",",    "\t",   ".",  "-",
                                         "=",    ";",    ":",    "*",    "#",  "\r",
                                         "\n",   "\r\n", "\n\r", "0",    "0",  "1",
                                         "7",    "9",    "a",    "m",    "P",  "z",
                                         "x",    "X",    "f",    "A",    "F",  "Z",
                                         "0x",   "0X",   "rows", "ROWS", "+",  "(",
                                         "@",    "[",    "`",    "{",    "\v", std::string("\0", 1),
                                         "\x80", "\xE9", "\xFF"};
    std::string text;
    const size_t parts = rng() % 24;
    for (size_t p = 0; p < parts; ++p) {
        if (rng() % 64 == 0) {
            const std::string& piece = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            const size_t length = TOKEN_MAX_LENGTH - 3 + rng() % 8;
            for (size_t k = 0; k < length; ++k) text += piece;
        } else {
            text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        }
    }
    return text;
}

// Awkward stretches moved one byte at a time across the first few refills of
// a reader's buffer of `refill` bytes: a token, the run after it or the
// byte after the run may stand on either side of a refill.
inline std::vector<std::string> acrossRefills(size_t refill) {
    const std::string stretches[] = {"255 0\r\n12 ", "ab7 # c\n0x1F,+9\n", "m12 0 1\r7 ",
                                     "\n\n  ,\t9x ", run('7', TOKEN_MAX_LENGTH + 2) + " 1 "};
    std::vector<std::string> texts;
    for (const std::string& stretch : stretches) {
        for (size_t shift = 0; shift < 24; ++shift) {
            std::string text;
            while (text.size() + stretch.size() < refill - 12 + shift) text += "1 ";
            while (text.size() < 3 * refill + 64) text += stretch;
            texts.push_back(text);
        }
    }
    return texts;
}

}  // namespace tokenizer_inputs

#endif
