// SPDX-License-Identifier: MIT
// The driver's side of the model: the ioctl block it carries to a board,
// the faults scripted on it, the log of every block received, and the
// registry of boards 0 to 7.
#include <algorithm>
#include <cerrno>
#include <set>

#include "virtual_board.h"

namespace vboard {

namespace {

constexpr uint32_t kHeader0 = 2;
constexpr uint32_t kHeader1 = 6;
constexpr uint32_t kBlockBytes = sizeof(IoBlock::buffer);

}  // namespace

void Board::failAt(int k, Fault f) { faultsAt_[k] = f; }
void Board::failFrom(int k, Fault f) { faultsFrom_.emplace_back(k, f); }
void Board::failCode(uint8_t code, int n, Fault f) { faultsCode_[{code, n}] = f; }
void Board::clearFaults() {
    faultsAt_.clear();
    faultsFrom_.clear();
    faultsCode_.clear();
}

// A fault for the k-th command, which is the n-th with its code. Faults
// named by position come first, then by code, then open-ended ones.
bool Board::faultFor(int k, uint8_t code, Fault* f) const {
    auto at = faultsAt_.find(k);
    if (at != faultsAt_.end()) { *f = at->second; return true; }
    if (!faultsCode_.empty()) {
        int n = 0;
        for (const Command& c : log)
            if (c.code == code) ++n;
        auto byCode = faultsCode_.find({code, n});
        if (byCode != faultsCode_.end()) { *f = byCode->second; return true; }
    }
    for (const auto& from : faultsFrom_)
        if (k >= from.first) { *f = from.second; return true; }
    return false;
}

std::vector<Command> Board::commands(uint8_t code) const {
    std::vector<Command> out;
    for (const Command& c : log)
        if (c.code == code) out.push_back(c);
    return out;
}

int Board::ioctl(IoBlock* block) {
    if (block == nullptr) { errno = EFAULT; return -1; }
    Command c;
    c.header0 = block->header0;
    c.header1 = block->header1;
    c.requestLength = block->requestLength;
    c.replyLength = block->replyLength;
    c.code = block->buffer[0];
    const uint32_t logged = std::min(block->requestLength, kBlockBytes);
    if (logged > 1) c.data.assign(block->buffer + 1, block->buffer + logged);
    if (onCommand) {
        dropped_ += int(log.size());
        log.clear();
    }
    log.push_back(c);
    if (onCommand) onCommand(log.back());

    Fault f{};
    const bool faulted = faultFor(commandsReceived(), c.code, &f);
    if (faulted && f.kind == Fault::kIoctlError) {
        errno = f.value ? int(f.value) : EIO;
        return -1;
    }
    // A block the driver cannot carry never reaches the board.
    if (block->header0 != kHeader0 || block->header1 != kHeader1 ||
        block->requestLength < 1 || block->requestLength > kBlockBytes) {
        errno = EINVAL;
        return -1;
    }
    if (faulted && f.kind == Fault::kReplyUnchanged) return 0;
    if (faulted && f.kind == Fault::kStatus) {
        block->buffer[1] = uint8_t(f.value);
        block->replyLength = 2;
        return 0;
    }
    answer(block);
    if (!faulted) return 0;
    switch (f.kind) {
    case Fault::kReplyLength:
        block->replyLength = f.value;
        break;
    case Fault::kWrongEcho:
        block->buffer[0] = uint8_t(f.value);
        break;
    case Fault::kReplyData: {
        const uint32_t want = std::min<uint32_t>(f.value, kBlockBytes - 2);
        for (uint32_t i = block->replyLength - 2; i < want; ++i) block->buffer[2 + i] = kPadByte;
        block->replyLength = 2 + want;
        break;
    }
    default:
        break;
    }
    return 0;
}

// Never destroyed: the interposed calls may run during exit, after static
// destructors, and must still find it.
Driver& Driver::instance() {
    static Driver* d = new Driver;
    return *d;
}

Board& Driver::add(unsigned number) {
    Board& b = boards[number];
    b = Board();
    return b;
}

Board* Driver::board(unsigned number) {
    auto it = boards.find(number);
    return it == boards.end() ? nullptr : &it->second;
}

void Driver::remove(unsigned number) { boards.erase(number); }

void Driver::reset() {
    boards.clear();
    // Descriptors still open stay known, so that an ioctl on them fails
    // cleanly instead of reaching whatever file they really are.
    for (const auto& n : openNodes) retired.insert(n.first);
    openNodes.clear();
    opened.clear();
}

std::vector<unsigned> Driver::openBoards() const {
    std::set<unsigned> s;
    for (const auto& n : openNodes) s.insert(n.second);
    return std::vector<unsigned>(s.begin(), s.end());
}

}  // namespace vboard
