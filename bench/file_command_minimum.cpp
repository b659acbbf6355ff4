// SPDX-License-Identifier: MIT
// Which board transfers a pattern file asks for, from the tools' reading of
// its statements and the benchmark's own account of their numbers and of
// where the header of each pattern statement ends (its first number that
// closes a line). Two counts: each record whole, as LoadPatternFile sends
// it; and only what the statements set, as LoadPatternFileFast may send it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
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

// The numbers of a pattern statement's header: up to the first that ends a
// line.
std::size_t headerCount(const dztool::Statement& s) {
    std::size_t header = 0;
    while (header < s.numbers.size() && s.numbers[header].end != dztool::TokenEnd::kLineEnd)
        ++header;
    return header + 1;
}

// A sequence statement's count of numbers made even: its record's length
// less one.
uint32_t sequenceSteps(const dztool::Statement& s) {
    return uint32_t(s.count % 2 == 0 ? s.count : s.count - 1);
}

// A pattern statement whose header's third number is 1 starts from zero.
bool startsFromZero(const dztool::Statement& s) {
    return headerCount(s) == 3 && valueOf(s.numbers[2]) == 1;
}

// The bytes of one piece at addr: what is left, the chunk and the page.
uint32_t pieceAt(uint32_t addr, uint32_t left, uint32_t chunk) {
    const uint32_t room = 0x4000 - (addr & 0x3FFF);
    return std::min(left, std::min(chunk, room));
}

// Writes joined as the rules allow, counted: a write joins the run waiting
// to go out (at most one command) where it meets or overlaps it and either
// reaches its end from within it, or the two go out in one command; every
// command that later bytes can no longer change goes out at once.
class JoinedRuns {
public:
    explicit JoinedRuns(uint32_t chunk) : chunk_(chunk) {}
    void write(uint32_t a, uint32_t b) {
        if (a == b) return;
        if (start_ == end_) {
            start_ = a;
            end_ = b;
        } else {
            const uint32_t s = std::min(a, start_), e = std::max(b, end_);
            const bool touches = a <= end_ && b >= start_;
            const bool atEnd = a >= start_ && b >= end_;
            if (touches && (atEnd || pieceAt(s, e - s, chunk_) == e - s)) {
                start_ = s;
                end_ = e;
            } else {
                flush();
                start_ = a;
                end_ = b;
            }
        }
        while (pieceAt(start_, end_ - start_, chunk_) < end_ - start_) send();
    }
    void flush() {
        while (start_ < end_) send();
    }
    unsigned commands() const { return commands_; }

private:
    void send() {
        start_ += pieceAt(start_, end_ - start_, chunk_);
        ++commands_;
    }
    uint32_t chunk_;
    uint32_t start_ = 0, end_ = 0;
    unsigned commands_ = 0;
};

// The fewest reads that cover the table entries named: from the lowest not
// yet covered, each takes what lies within one command of it.
unsigned tableReads(const std::set<unsigned>& entries, uint32_t chunk) {
    unsigned reads = 0;
    unsigned coveredTo = 0;  // entries below it are read
    for (unsigned e : entries) {
        if (reads > 0 && e < coveredTo) continue;
        ++reads;
        coveredTo = e + chunk / 3;
    }
    return reads;
}

}  // namespace

unsigned changedBytesMinimum(const std::string& path, const vboard::Board& board, const char* speed,
                             std::string* detail) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;

    const unsigned configuration = transferCommands(0x8000, 3072, writeChunk(speed)) + 1;
    const uint32_t size = board.config.patternSize;
    const uint32_t perCell = board.config.rgbMode ? 3 : 1;
    unsigned total = 0, configs = 0, reads = 0, statements = 0;
    bool pending = false;
    JoinedRuns runs(writeChunk(speed));
    std::set<unsigned> entries;  // named since the last configuration
    auto endEpoch = [&] {
        runs.flush();
        reads += tableReads(entries, readChunk(speed));
        entries.clear();
    };
    auto sendPending = [&] {
        if (!pending) return;
        endEpoch();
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
            const uint32_t steps = sequenceSteps(s);
            const uint32_t slot = 0x4000 + 256 * valueOf(s.numbers[0]);
            runs.write(slot, slot + steps + 1);
            ++statements;
        } else if (keyword == "p" && !s.numbers.empty()) {
            sendPending();
            const unsigned pattern = valueOf(s.numbers[0]) & 0xFF;
            const uint32_t addr = board.patternAddress(uint8_t(pattern));
            entries.insert(pattern);
            const std::size_t header = headerCount(s);
            if (startsFromZero(s)) {
                runs.write(addr, addr + size);
            } else {
                // A short last RGB cell is written whole, with zeros.
                const uint32_t data = uint32_t(s.count) - uint32_t(header);
                const uint32_t start = perCell * (header >= 2 ? valueOf(s.numbers[1]) : 0);
                const uint32_t bytes = std::min((data + perCell - 1) / perCell * perCell,
                                                size - std::min(size, start));
                runs.write(addr + start, addr + start + bytes);
            }
            ++statements;
        }
    });
    dztool::readAll(fd, reader);
    close(fd);
    sendPending();
    endEpoch();
    total += reads + runs.commands();
    if (detail != nullptr) {
        *detail = std::to_string(configs) + " config x " + std::to_string(configuration) + ", " +
                  std::to_string(reads) + " table reads, " + std::to_string(runs.commands()) +
                  " writes for " + std::to_string(statements) + " statements";
    }
    return total;
}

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
            const uint32_t steps = sequenceSteps(s);
            total += transferCommands(0x4000 + 256 * valueOf(s.numbers[0]), steps + 1,
                                      writeChunk(speed));
            ++sequences;
        } else if (keyword == "p" && !s.numbers.empty()) {
            sendPending();
            const uint32_t addr = board.patternAddress(uint8_t(valueOf(s.numbers[0])));
            const bool zero = startsFromZero(s);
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
