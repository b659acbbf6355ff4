// SPDX-License-Identifier: MIT
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace bench {

// The speed is set before Init so that the board is connected at that speed, and the log is
// emptied after it so that what connecting sends is not charged to the operation.
vboard::Board& connectBoard(BenchDazzon& dz, const char* speed) {
    vboard::Driver& driver = vboard::Driver::instance();
    driver.reset();
    vboard::Board& board = driver.add(0);
    board.speed = speed;
    dz.Init();
    board.log.clear();
    return board;
}

std::vector<uint16_t> readingOrderMap(unsigned rows, unsigned columns) {
    std::vector<uint16_t> map;
    map.reserve(size_t(rows) * columns * 5);
    for (unsigned cell = 0; cell < rows * columns; ++cell) {
        // In a 24-column grid cell 30 gets row 30 / 24 = 1 and column 30 % 24 = 6.
        const uint16_t entry[5] = {uint16_t(cell), LEDMAP_ONE_LED, 0, uint16_t(cell / columns),
                                   uint16_t(cell % columns)};
        map.insert(map.end(), entry, entry + 5);
    }
    return map;
}

bool configureLargest(Dazzon& dz) {
    // Built once, 1536 x 5 = 7680 words, so that repeated timed calls do not pay for it.
    static const std::vector<uint16_t> map = readingOrderMap(64, 24);
    return dz.SetDisplayConfig(1, 64, 24, 1000, 0, 0, 8, 0, int32_t(map.size()), map.data()) == 1;
}

// 1536 bytes from 0x3F00 in pieces of 247: the 256 bytes up to the page end take 2 commands and
// the other 1280 take 6, so 8 in all, where an uncut run would take 7. chunk must not be 0; a len
// of 0 needs no command.
unsigned transferCommands(uint32_t addr, uint32_t len, uint32_t chunk) {
    unsigned commands = 0;
    while (len > 0) {
        const uint32_t room = 0x4000 - (addr & 0x3FFF);
        const uint32_t piece = std::min(len, room);
        commands += (piece + chunk - 1) / chunk;
        addr += piece;
        len -= piece;
    }
    return commands;
}

// Compares the text, not the pointer; anything but "480" counts as full speed.
static bool isHigh(const char* speed) { return std::string(speed) == kHighSpeed; }
uint32_t readChunk(const char* speed) { return isHigh(speed) ? 250 : 58; }
uint32_t writeChunk(const char* speed) { return isHigh(speed) ? 247 : 55; }
const char* speedName(const char* speed) { return isHigh(speed) ? "high" : "full"; }

static std::vector<GoalRow>& goalRows() {
    static std::vector<GoalRow> rows;
    return rows;
}

void addGoal(const std::string& measure, const std::string& value, const std::string& goal,
             bool pass, bool timed) {
    goalRows().push_back({measure, value, goal, pass, timed});
}

const std::vector<GoalRow>& goals() { return goalRows(); }

static std::set<std::string>& audited() {
    static std::set<std::string> names;
    return names;
}

bool alreadyAudited(const std::string& name) { return audited().count(name) != 0; }

void recordAudit(const std::string& name, bool streamAllowed, const alloc_counter::Tally& t) {
    audited().insert(name);
    std::string value = std::to_string(t.library());
    bool pass = t.library() == 0;
    std::string goal = "0";
    if (streamAllowed) {
        goal = "0 (+ the fopen stream)";
        // The stream is the FILE and its buffer, both released by fclose
        // before the call returns; anything else counts.
        pass = t.direct == 0 && t.throughLibc <= 2 && t.freedInCall == t.throughLibc;
        // Two allocations in libc, both released, read "0 + stream 2 (freed 2)" and pass.
        value = std::to_string(t.direct) + " + stream " + std::to_string(t.throughLibc) +
                " (freed " + std::to_string(t.freedInCall) + ")";
    } else if (t.throughLibc != 0) {
        value += " (" + std::to_string(t.throughLibc) + " in libc)";
    }
    // The leading 5 places the row: printGoals sorts by the first character of the measure.
    addGoal("5 allocations: " + name, value, goal, pass);
}

std::string fixed(double v, int decimals) {
    // A text longer than 63 characters would be cut short.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace bench
