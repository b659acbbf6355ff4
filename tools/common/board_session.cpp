// SPDX-License-Identifier: MIT
#include "board_session.h"

#include "dazzon.h"

namespace dztool {
namespace {

constexpr uint32_t kSequenceTable = 0x4000;
constexpr uint32_t kSequenceTableEnd = 0x5000;

// Like the board programs' object, it lives as long as the process; held
// here so that it stays reachable.
Dazzon* g_board = nullptr;

// What the load's commands told, gathered as they arrive: the board keeps
// no log of them, so that memory does not grow with the file.
struct CommandTally {
    int configurations = 0;
    std::set<int> patternsWritten;
    std::set<int> sequencesWritten;
};
CommandTally g_tally;

uint32_t chunkAddress(const vboard::Command& c) {
    return (uint32_t(c.data[0]) << 14) | (uint32_t(c.data[1] & 0x3F) << 8) | c.data[2];
}
uint32_t chunkCount(const vboard::Command& c) { return (uint32_t(c.data[3]) << 8) | c.data[4]; }

void tally(const vboard::Command& cmd) {
    if (cmd.code == CMD_SET_DISPLAY_CONFIG) ++g_tally.configurations;
    if (cmd.data.size() < 5) return;
    const uint32_t addr = chunkAddress(cmd);
    if (cmd.code == CMD_READ_SRAM && chunkCount(cmd) == 3 && addr >= 0x8C00 && addr < 0x8F00 &&
        (addr - 0x8C00) % 3 == 0) {
        // Every pattern write begins by looking up the record's address.
        g_tally.patternsWritten.insert(int((addr - 0x8C00) / 3));
    }
    if (cmd.code == CMD_WRITE_SRAM && addr >= kSequenceTable && addr < kSequenceTableEnd &&
        addr % 256 == 0) {
        g_tally.sequencesWritten.insert(int((addr - kSequenceTable) / 256));
    }
}

}  // namespace

ConnectedBoard connectVirtualBoard() {
    vboard::Driver& driver = vboard::Driver::instance();
    driver.reset();
    vboard::Board& board = driver.add(0);
    board.speed = "480";
    board.powerOn();

    ConnectedBoard out;
    out.board = &board;
    if (!g_board) g_board = new Dazzon();
    if (g_board->Init() != 1) {
        out.code = g_board->GetLastError();
        return out;
    }
    board.log.clear();
    g_tally = CommandTally();
    board.onCommand = tally;
    g_board->ClearErrors();
    out.client = g_board;
    return out;
}

BoardFacts readBoardFacts(const vboard::Board& board) {
    BoardFacts f;
    static_cast<vboard::Geometry&>(f) = board.geometry();
    f.configurations = g_tally.configurations;
    f.patternsWritten = g_tally.patternsWritten;
    f.sequencesWritten = g_tally.sequencesWritten;
    f.configured = board.config.set;
    return f;
}

MemoryUse memoryUse(const vboard::Board& board, const BoardFacts& f) {
    MemoryUse m;
    if (f.configurations > 0) m.ledMap = 3072;
    m.patterns = long(f.patternsWritten.size()) * f.patternSize;
    for (int s : f.sequencesWritten) {
        const std::vector<uint8_t> rec = board.sequenceRecord(uint8_t(s));
        if (!rec.empty()) m.sequences += 1 + rec[0];
    }
    return m;
}

}  // namespace dztool
