// SPDX-License-Identifier: MIT
#include "loader_samples.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace loader_samples {
namespace {

// Builds a repeatable list of loader inputs: files from two directories, mutants of them, random
// token soups, and generated set-ups in four forms. A single Random with a fixed seed is passed by
// reference through the functions that draw from it, so adding, dropping or reordering one draw
// changes the samples made after it. Samples are named by source file or loop position, not by
// content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bytes that change how a file tokenizes.
const char kTouchy[] = "0123456789 \t\r\n#,.-*=;:xXpPrRmMsSbB+aZ\x80\xff";

// Applies one to six edits in turn, each to the result of the one before, so the text may grow,
// shrink or become empty on the way.
std::string mutate(std::string text, Random& r) {
    const unsigned edits = 1 + r.below(6);
    for (unsigned e = 0; e < edits; ++e) {
        // Empty text draws no position, since below(0) would divide by zero; 0 is still a valid
        // place to insert.
        const size_t at = text.empty() ? 0 : r.below(unsigned(text.size()));
        // The minus one keeps the string's terminating null out of the draw.
        const char c = kTouchy[r.below(sizeof kTouchy - 1)];
        switch (r.below(6)) {
        case 0:
            if (!text.empty()) text[at] = c;
            break;
        case 1: text.insert(text.begin() + long(at), c); break;
        case 2:
            if (!text.empty()) text.erase(at, 1 + r.below(4));
            break;
        case 3:  // a piece of the file again elsewhere
            if (!text.empty()) {
                const std::string piece = text.substr(at, 1 + r.below(40));
                text.insert(r.below(unsigned(text.size()) + 1), piece);
            }
            break;
        // Cuts the text at the chosen byte; position 0 leaves nothing for the next edit to work
        // on.
        case 4: text.resize(at); break;
        default: {  // a long number, a hex one, or 0x alone
            static const char* const pieces[] = {
                " 4294967296 ",         " 99999999999999999999 ", " 0x1fq ",      " 0X ",
                " 000000000000000012 ", " 2147483648 ",           " 0xFFFFFFFF7 "};
            // The 7 must match the number of pieces above.
            text.insert(at, pieces[r.below(7)]);
            break;
        }
        }
    }
    return text;
}

// Changes only the ASCII letters a to z, so the result does not depend on the locale.
std::string upperCase(std::string t) {
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return t;
}

const char* const kWords[] = {"rows",      "columns",   "displays",  "rgbmode", "refresh",
                              "transpose", "digitbase", "numdigits", "config",  "sequences",
                              "info",      "patterns",  "r",         "b",       "m",
                              "s",         "p",         "q",         "rowsx"};
// soup draws from the first three entries alone about 70 times in 100, so plain blanks must stay
// at the front.
const char* const kRuns[] = {" ", "  ", "\t", ", ", "\n", "\r\n",   "\r",    " # note\n", "-",
                             ".", "*",  "=",  ";",  ":",  " \n\n ", "#\r\n", "\n\r"};

std::string number(Random& r) {
    switch (r.below(10)) {
    // Up to eleven digits, so most draws do not fit in 32 bits.
    case 0: return std::to_string(r.next() % 100000000000ull);
    case 1: {
        char s[24];
        const unsigned value = r.below(70000);
        // The prefix and the digits differ in case: 0x goes with capital digits, 0X with small
        // ones.
        std::snprintf(s, sizeof s, r.chance(50) ? "0x%X" : "0X%x", value);
        return s;
    }
    case 2: {
        // Drawn in its own statement: as two constructor arguments, the digit and the length could
        // be drawn in either order.
        const char digit = char('0' + r.below(10));
        return std::string(1 + r.below(25), digit);
    }
    default: return std::to_string(r.below(r.chance(70) ? 256 : 3000));
    }
}

// Keywords, numbers and separators in any order, some bytes of no class.
std::string soup(Random& r) {
    std::string text;
    const unsigned tokens = 1 + r.below(r.chance(20) ? 4000 : 300);
    for (unsigned i = 0; i < tokens; ++i) {
        const unsigned k = r.below(100);
        // Of 100 draws, 12 give a keyword, 73 a number, 3 a raw byte, 2 the pair below, and the
        // last 10 add only a separator.
        if (k < 12) {
            std::string w = kWords[r.below(sizeof kWords / sizeof *kWords)];
            if (r.chance(20)) w = upperCase(w);
            text += w;
            if (r.chance(30)) text += std::to_string(r.below(600));  // m12 ...
        } else if (k < 85) {
            text += number(r);
        } else if (k < 88) {
            text += char(r.below(256));
        } else if (k < 90) {
            text += "+(";
        }
        text += kRuns[r.below(r.chance(70) ? 3 : sizeof kRuns / sizeof *kRuns)];
    }
    // There is a byte to remove, because at least one token was made and each adds a separator.
    if (r.chance(30)) text.pop_back();  // a last token cut off by the end
    return text;
}

// A valid set-up, sometimes with a fault: settings, an LED map, sequences
// and patterns, at a geometry of its own.
std::string realistic(Random& r) {
    const bool rgb = r.chance(60);
    const unsigned planes = 1 + r.below(3);
    const unsigned rows = rgb && r.chance(30) ? 32 : 1 + r.below(16);
    const unsigned columns = rgb && rows == 32 ? 48 : 3 + r.below(14);
    // An rgb cell takes three LEDs and any remainder is dropped: 32 rows of 48 columns are 1536
    // LEDs, or 512 cells.
    const unsigned cells = rgb ? rows * columns / 3 : rows * columns;
    std::string t = "# generated\nconfig\n";
    // Each draw has a statement of its own, in the order of the gcc build
    // that made the table, so that every compiler makes the same files.
    const unsigned transpose = r.below(4);
    const unsigned refresh = 1000 + 500 * r.below(9);
    t += "displays " + std::to_string(planes) + "\nrows " + std::to_string(rows) + "\ncolumns " +
         std::to_string(columns) + "\nrgbmode " + (rgb ? "1" : "0") + "\nrefresh " +
         std::to_string(refresh) + "\ntranspose " + std::to_string(transpose) + "\n";
    if (r.chance(70)) {
        for (unsigned c = 0; c < cells; ++c) {
            t += rgb ? "r" : "m";
            // Cells 0, 16, 32 and so on carry their number; those between are written without one.
            t += c % 16 == 0 ? std::to_string(c) + " " : " ";
            const unsigned leds = rgb ? 3 : 1;
            for (unsigned l = 0; l < leds; ++l) {
                // LEDs are handed out row by row. With rgb and 5 columns, cell 2 and l = 1 give
                // position 7, which is row 1, column 2.
                const unsigned at = (c * leds + l) % (rows * columns);
                t += std::to_string(c % planes) + " " + std::to_string(at / columns) + " " +
                     std::to_string(at % columns) + (l + 1 == leds ? "\n" : "  ");
            }
        }
    }
    t += "sequences\n";
    for (unsigned s = 0, n = r.below(6); s < n; ++s) {
        t += "s " + std::to_string(s) + "\n";
        for (unsigned i = 0, steps = 2 + r.below(40); i < steps; ++i) {
            // Drawn before the pattern although written after it; swapping the two lines would
            // change the files.
            const unsigned duration = 100 * r.below(30);
            const unsigned pattern = r.below(20);
            t += std::to_string(pattern) + " " + std::to_string(duration) +
                 (i % 8 == 7 ? "\n" : ", ");
        }
        t += "\n";
    }
    t += "patterns\n";
    const unsigned values = rgb ? cells * 3 : cells;
    const size_t size = 2000 + r.below(r.chance(20) ? 150000 : 30000);
    // The size counts the settings, map and sequences already in the text, so a large map leaves
    // less room for patterns.
    for (unsigned n = 0; t.size() < size; ++n) {
        const unsigned first = r.chance(70) || cells < 2 ? 0 : r.below(cells - 1);
        const unsigned room = values - (first + 1) * (rgb ? 3 : 1);
        const unsigned count = first == 0 && r.chance(60) ? values : 1 + r.below(room);
        t += "p " + std::to_string(n % 20);
        if (first != 0 || r.chance(50)) t += " " + std::to_string(first);
        if (r.chance(40)) t += std::string(" ") + (r.chance(50) ? "1" : "0");
        t += r.chance(10) ? " # header\n" : "\n";
        for (unsigned i = 0; i < count; ++i) {
            const unsigned v = r.below(4);
            // A quarter of the values are 0 and a quarter 255 by choice; the rest are spread over
            // the whole byte range.
            t += std::to_string(v == 0 ? 0 : v == 1 ? 255 : unsigned(r.below(256)));
            t += (i + 1) % 24 == 0 || i + 1 == count ? "\n" : r.chance(5) ? "  " : " ";
        }
    }
    if (r.chance(10)) t.insert(r.below(unsigned(t.size())), " 77x ");
    return t;
}

// Adds a CR before every LF without looking for one already there, which suits the text from
// realistic, where line ends are bare LFs.
std::string crlf(const std::string& t) {
    std::string out;
    out.reserve(t.size() + t.size() / 8);
    for (char c : t) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<Sample> seedFiles(const std::string& sourceDir) {
    std::vector<Sample> out;
    for (const char* dir : {"/fuzz/corpus", "/tests/data/loader_regressions"}) {
        const std::string path = sourceDir + dir;
        std::vector<std::string> names;
        // A directory that cannot be opened adds no samples and raises no error.
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            }
            closedir(d);
        }
        // readdir promises no order. Sorting ties each file to the same random draws in samples,
        // whatever the file system.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) out.push_back({n, readFile(path + "/" + n)});
    }
    return out;
}

std::vector<Sample> samples(const std::string& sourceDir) {
    std::vector<Sample> out = seedFiles(sourceDir);
    // Taken before the loop appends to the same vector, so that mutants are not mutated again.
    const size_t seeds = out.size();
    Random r{16};
    for (size_t s = 0; s < seeds; ++s) {
        for (int m = 0; m < 40; ++m) {
            // mutate works on its own copy of the text, and the new sample is complete before
            // push_back may move the vector's storage.
            out.push_back(
                {"mutant:" + out[s].name + ":" + std::to_string(m), mutate(out[s].text, r)});
        }
    }
    for (int i = 0; i < 300; ++i) out.push_back({"soup:" + std::to_string(i), soup(r)});
    for (int i = 0; i < 80; ++i) {
        const std::string t = realistic(r);
        const std::string n = "realistic:" + std::to_string(i);
        out.push_back({n, t});
        out.push_back({n + ":upper", upperCase(t)});
        out.push_back({n + ":crlf", crlf(t)});
        // Takes its draws after the set-up is built, so it also shifts the set-ups that follow.
        out.push_back({n + ":mutant", mutate(t, r)});
    }
    return out;
}

}  // namespace loader_samples
