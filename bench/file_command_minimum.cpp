// SPDX-License-Identifier: MIT
// Which board transfers a pattern file asks for, from the tools' reading of
// its statements and the benchmark's own account of their numbers and of
// where the header of each pattern statement ends (its first number that
// closes a line).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "command_audit.h"
#include "pattern_reader.h"

namespace bench {
namespace {

bool isConfigurationOrMap(const std::string& k) {
    static const char* const words[] = {"rows",    "columns",   "displays",  "rgbmode",
                                        "refresh", "transpose", "digitbase", "numdigits",
                                        "r",       "b",         "m"};
    for (const char* w : words) {
        if (k == w) return true;
    }
    return false;
}

// The benchmark's own expectation of a number's value (decimal or 0x...),
// independent of the library it measures.
uint32_t valueOf(const dztool::Token& t) {
    return uint32_t(std::strtoul(t.raw.c_str(), nullptr,
                                 t.raw.size() > 1 && (t.raw[1] | 0x20) == 'x' ? 16 : 10));
}

}  // namespace

unsigned patternFileMinimum(const std::string& path, const vboard::Board& board, const char* speed,
                            std::string* detail) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;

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
    dztool::StatementReader reader([&](dztool::Statement& s) {
        if (s.ordinal == 0) return;
        const std::string& keyword = s.word.text;
        if (isConfigurationOrMap(keyword)) {
            pending = true;
        } else if (keyword == "s" && !s.numbers.empty()) {
            sendPending();
            const uint32_t steps = uint32_t(s.count % 2 == 0 ? s.count : s.count - 1);
            total += transferCommands(0x4000 + 256 * valueOf(s.numbers[0]), steps + 1,
                                      writeChunk(speed));
            ++sequences;
        } else if (keyword == "p" && !s.numbers.empty()) {
            sendPending();
            // The header: the numbers up to the first that ends a line.
            std::size_t header = 0;
            while (header < s.numbers.size() && s.numbers[header].end != dztool::TokenEnd::kLineEnd)
                ++header;
            const uint32_t addr = board.patternAddress(uint8_t(valueOf(s.numbers[0])));
            const bool zero = header == 2 && valueOf(s.numbers[2]) == 1;
            total += 1 + transferCommands(addr, size, writeChunk(speed));
            if (!zero) total += transferCommands(addr, size, readChunk(speed));
            ++patterns;
            fromZero += zero ? 1 : 0;
        }
    });
    dztool::readAll(fd, reader);
    close(fd);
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
