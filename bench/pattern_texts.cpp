// SPDX-License-Identifier: MIT
#include "pattern_texts.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

// A small fixed generator, so every run reads the same text.
struct Random {
    uint32_t seed;
    // The multiplication wraps modulo 2^32, which unsigned arithmetic defines. Bits 16 to 30 are
    // returned, 0 to 32767, because the low bits of such a generator repeat after very few steps.
    unsigned next() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    }
};

void appendNumber(std::string& text, unsigned value, const char* after) {
    // Ten digits of a 32-bit value leave room for 13 more characters and the terminator; snprintf
    // would cut off a longer tail.
    char piece[24];
    std::snprintf(piece, sizeof piece, "%u%s", value, after);
    text += piece;
}

constexpr unsigned kPlanes = 3;
constexpr unsigned kRows = 32;
constexpr unsigned kColumns = 48;
constexpr unsigned kCells = kRows * kColumns / 3;  // three LEDs a cell
constexpr unsigned kPatternValues = kCells * 3;
constexpr unsigned kPatterns = 60;  // 94464 / 1536 fit
constexpr unsigned kValuesPerLine = 48;

// Cell c's LEDs lie on plane c mod 3, three in a row in reading order.
void appendLedMap(std::string& text) {
    text += "# led map: every cell on its own three LEDs\n";
    for (unsigned cell = 0; cell < kCells; ++cell) {
        // Now and then the cell number is written against the keyword.
        text += cell % 64 == 0 ? "r" + std::to_string(cell) + " " : std::string("r ");
        // Cells 0, 1 and 2 take the same place on planes 0, 1 and 2, then the place moves on by
        // three LEDs. Cell 50 lies on plane 2 with first = 48, so row 1, columns 0 to 2. As 48
        // divides by 3, no cell runs over a row's end.
        const unsigned plane = cell % kPlanes;
        const unsigned first = (cell / kPlanes) * 3;
        for (unsigned led = 0; led < 3; ++led) {
            const unsigned at = first + led;
            appendNumber(text, plane, " ");
            appendNumber(text, at / kColumns, " ");
            appendNumber(text, at % kColumns, led == 2 ? "\n" : "  ");
        }
    }
}

// The generator comes in by reference and goes on to the pattern values, so one draw more or less
// here changes all the text after it.
void appendSequences(std::string& text, Random& random) {
    text += "sequences\n";
    for (unsigned s = 0; s < 16; ++s) {
        text += "s ";
        appendNumber(text, s, "\n");
        const unsigned steps = 8 + random.next() % 100;  // up to 127 pairs fit
        for (unsigned i = 0; i < steps; ++i) {
            appendNumber(text, random.next() % kPatterns, " ");
            // Durations run from 100 to 2050 in steps of 50. A line holds eight pairs.
            appendNumber(text, 100 + 50 * (random.next() % 40), i % 8 == 7 ? "\n" : ", ");
        }
        // Ends a line that is not full; when steps is a multiple of 8 it leaves an empty line
        // instead.
        text += "\n";
    }
}

void appendValues(std::string& text, unsigned count, Random& random) {
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = random.next();
        // Mostly full and dark values, as pictures have them, some between.
        const unsigned value = v % 4 == 0 ? 0 : v % 4 == 1 ? 255 : v & 0xFF;
        // The last value also ends its line, so the next statement starts on a fresh one even when
        // count is no multiple of 48.
        appendNumber(text, value, (i + 1) % kValuesPerLine == 0 || i + 1 == count ? "\n" : " ");
    }
}

}  // namespace

std::string sectionNumbersText(size_t bytes) {
    std::string text = "info\n";
    text.reserve(bytes + 256);
    Random random{12345};
    char piece[32];
    // The size is tested only before a line, so the text passes `bytes` by less than a line and
    // its block heading, which the 256 spare bytes hold.
    for (unsigned line = 0; text.size() < bytes; ++line) {
        if (line % 32 == 0) text += "# block " + std::to_string(line / 32) + "\n";
        for (unsigned i = 0; i < 24; ++i) {
            const unsigned v = random.next();
            // This test must come first: i = 15 also satisfies i % 8 == 7. In each line, values 7
            // and 23 are the four-digit ones with a comma and value 15 is the hexadecimal one.
            if (i % 16 == 15) {
                std::snprintf(piece, sizeof piece, "0x%02X ", v & 0xFF);
            } else if (i % 8 == 7) {
                std::snprintf(piece, sizeof piece, "%u, ", 1000 + v % 9000);
            } else {
                std::snprintf(piece, sizeof piece, "%u ", v & 0xFF);
            }
            text += piece;
        }
        text += '\n';
    }
    return text;
}

std::string realisticPatternText(size_t bytes) {
    std::string text;
    // The last pattern may start just below `bytes` and add 1536 values of up to four characters,
    // 6144 in all, besides its heading.
    text.reserve(bytes + 16384);
    Random random{2024};
    text +=
        "# 3 planes of 32 x 48 RGB LEDs\n"
        "config\n"
        "displays 3\nrows 32\ncolumns 48\nrgbmode 1\nrefresh 2000\ntranspose 0\n"
        "digitbase 0\nnumdigits 0\n";
    appendLedMap(text);
    appendSequences(text, random);
    text += "patterns\n";
    // The LED map and the sequences are written whatever `bytes` is. As 60 is a multiple of 4, a
    // pattern number meets the same case on every round: pattern 5 is always written whole without
    // a first cell, pattern 6 always in part.
    for (unsigned n = 0; text.size() < bytes; ++n) {
        const unsigned pattern = n % kPatterns;
        switch (n % 4) {
        case 0:  // whole, from zero
            text += "p ";
            appendNumber(text, pattern, " 0 1\n");
            appendValues(text, kPatternValues, random);
            break;
        case 1:  // whole, over what the record holds
            text += "p ";
            appendNumber(text, pattern, "\n");
            appendValues(text, kPatternValues, random);
            break;
        default: {  // a part, at some first cell
            // First is at most 447 and cells at most 63, so a part ends by cell 509 and stays
            // within the 512.
            const unsigned first = random.next() % (kCells - 64);
            const unsigned cells = 16 + random.next() % 48;
            text += "# part of pattern " + std::to_string(pattern) + "\np ";
            appendNumber(text, pattern, " ");
            appendNumber(text, first, "\n");
            appendValues(text, cells * 3, random);
            break;
        }
        }
    }
    return text;
}

const char* separatorsName(Separators s) {
    switch (s) {
    case Separators::kSpaces: return "spaces";
    case Separators::kCommas: return "commas";
    case Separators::kTabs: return "tabs";
    default: return "mixed";
    }
}

// Works on the finished text in a second pass with its own generator, so each style holds the same
// numbers in the same order and timings differ by separators alone.
std::string realisticPatternText(size_t bytes, Separators style) {
    const std::string spaced = realisticPatternText(bytes);
    if (style == Separators::kSpaces) return spaced;
    // Every run of blanks and commas between two tokens of a line becomes
    // the style's separator; comments and line ends stay.
    static const char* const kMixed[] = {" ", ",", "\t", ", ", "\t\t", " ,"};
    Random random{77};
    std::string text;
    // Only the mixed style can lengthen the text, where a single blank becomes two characters; the
    // string grows by itself if the eighth is not enough.
    text.reserve(spaced.size() + spaced.size() / 8);
    bool comment = false;
    for (size_t i = 0; i < spaced.size(); ++i) {
        const char c = spaced[i];
        if (c == '#') comment = true;
        // The line end itself already counts as outside the comment, and is copied below because
        // it is no blank.
        if (c == '\n') comment = false;
        const bool blank = c == ' ' || c == ',';
        if (comment || !blank) {
            text += c;
            continue;
        }
        size_t end = i;
        while (end < spaced.size() && (spaced[end] == ' ' || spaced[end] == ',')) ++end;
        // A run before a line end or a comment separates nothing and is copied as it is, such as
        // the ", " that closes a short line of sequence steps.
        const bool between = end < spaced.size() && spaced[end] != '\n' && spaced[end] != '#';
        if (!between) {
            text.append(spaced, i, end - i);
        } else if (style == Separators::kCommas) {
            text += ',';
        } else if (style == Separators::kTabs) {
            text += '\t';
        } else {
            text += kMixed[random.next() % (sizeof kMixed / sizeof *kMixed)];
        }
        // The loop's own increment then lands on end. The run holds at least the character at i,
        // so end - 1 is never below i.
        i = end - 1;
    }
    return text;
}

TempFile::TempFile(const std::string& text) {
    // An array and not a literal pointer, because mkstemp writes the chosen name over the X's.
    char name[] = "/tmp/dazzon_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again until all is out or a
    // call gives nothing.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    // The path is kept even after a failed write, so that the destructor removes the partial file;
    // callers see the failure by bytes being 0.
    path = name;
    bytes = done == text.size() ? text.size() : 0;
}

TempFile::~TempFile() {
    if (!path.empty()) unlink(path.c_str());
}

unsigned getcUnlockedLoop(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    unsigned sum = 0;
    // c is an int so that byte 255 stays distinct from EOF. Leaving out the lock is sound because
    // the stream never leaves this function. The sum may wrap.
    for (int c; (c = getc_unlocked(f)) != EOF;) sum += unsigned(c);
    std::fclose(f);
    return sum;
}

}  // namespace bench
