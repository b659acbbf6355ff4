// SPDX-License-Identifier: MIT
// An independent reading of a pattern file, just deep enough to know which
// board transfers it asks for: statements, their numbers, and where the
// header of each pattern statement ends (its first number that closes a
// line).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "command_audit.h"

namespace bench {
namespace {

struct Token {
    std::string text;   // lower case
    bool closesLine;    // a line end, a comment or the end of the file follows
};

bool isSeparator(int c) { return c != 0 && std::strchr("\r\n\t ,.-*=;:", c) != nullptr; }

int charClass(int c) {
    if (std::isdigit(c)) return 0;
    if (std::isalpha(c)) return 1;
    return 2;
}

std::vector<Token> tokens(const std::string& text) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const int c = static_cast<unsigned char>(text[i]);
        if (c == '#') {
            while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
            if (!out.empty()) out.back().closesLine = true;
            continue;
        }
        if (isSeparator(c)) {
            if ((c == '\n' || c == '\r') && !out.empty()) out.back().closesLine = true;
            ++i;
            continue;
        }
        Token t{"", false};
        const bool hex = c == '0' && i + 1 < n && std::tolower(text[i + 1]) == 'x';
        const int cls = charClass(c);
        while (i < n) {
            const int d = static_cast<unsigned char>(text[i]);
            if (isSeparator(d) || d == '#') break;
            if (!hex && charClass(d) != cls) break;
            t.text += char(std::tolower(d));
            ++i;
        }
        out.push_back(t);
    }
    if (!out.empty()) out.back().closesLine = true;
    return out;
}

long number(const std::string& t) {
    return t.size() > 1 && t[1] == 'x' ? std::strtol(t.c_str(), nullptr, 16)
                                       : std::strtol(t.c_str(), nullptr, 10);
}

struct Statement {
    std::string keyword;
    std::vector<long> numbers;
    int header = 0;   // pattern statements: numbers up to the first closing a line
};

std::vector<Statement> statements(const std::vector<Token>& toks) {
    std::vector<Statement> out;
    for (const Token& t : toks) {
        if (charClass(static_cast<unsigned char>(t.text[0])) == 1) {
            out.push_back({t.text, {}, 0});
            continue;
        }
        if (out.empty() || charClass(static_cast<unsigned char>(t.text[0])) != 0) continue;
        Statement& s = out.back();
        s.numbers.push_back(number(t.text));
        if (s.header == 0 && t.closesLine) s.header = int(s.numbers.size());
    }
    return out;
}

bool isConfigurationOrMap(const std::string& k) {
    static const char* const words[] = {"rows",      "columns",   "displays", "rgbmode", "refresh",
                                        "transpose", "digitbase", "numdigits", "r",      "b",
                                        "m"};
    for (const char* w : words) {
        if (k == w) return true;
    }
    return false;
}

}  // namespace

unsigned patternFileMinimum(const std::string& path, const vboard::Board& board,
                            const char* speed, std::string* detail) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);

    const unsigned configuration = transferCommands(0x8000, 3072, writeChunk(speed)) + 1;
    const uint32_t size = board.config.patternSize;
    unsigned total = 0, configs = 0, sequences = 0, patterns = 0, fromZero = 0;
    bool pending = false;
    auto sendPending = [&] {
        if (!pending) return;
        total += configuration;
        ++configs;
        pending = false;
    };
    for (const Statement& s : statements(tokens(text))) {
        if (isConfigurationOrMap(s.keyword)) {
            pending = true;
        } else if (s.keyword == "s" && !s.numbers.empty()) {
            sendPending();
            const uint32_t steps = uint32_t(s.numbers.size() % 2 == 0 ? s.numbers.size()
                                                                       : s.numbers.size() - 1);
            total += transferCommands(0x4000 + 256 * uint32_t(s.numbers[0]), steps + 1,
                                      writeChunk(speed));
            ++sequences;
        } else if (s.keyword == "p" && !s.numbers.empty()) {
            sendPending();
            const uint32_t addr = board.patternAddress(uint8_t(s.numbers[0]));
            const bool zero = s.header == 3 && s.numbers[2] == 1;
            total += 1 + transferCommands(addr, size, writeChunk(speed));
            if (!zero) total += transferCommands(addr, size, readChunk(speed));
            ++patterns;
            fromZero += zero ? 1 : 0;
        }
    }
    sendPending();
    if (detail != nullptr) {
        *detail = std::to_string(configs) + " config x " + std::to_string(configuration) + ", " +
                  std::to_string(sequences) + " seq, " + std::to_string(patterns) +
                  " patterns of " + std::to_string(size) + " B (" + std::to_string(fromZero) +
                  " from zero)";
    }
    return total;
}

}  // namespace bench
