// SPDX-License-Identifier: MIT
// The board's side of every command: reply framing, the commands, board
// memory and the pattern address table, the display planes; and what the
// board holds, read back for tests, tools and the viewer.
#include "virtual_board.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vboard {

namespace {

enum : uint8_t {
    kGetFirmware = 10,
    kGetSwitches = 12,
    kSetConfig = 70,
    kDisable = 71,
    kEnable = 72,
    kFade = 73,
    kStatusQuery = 74,
    kClear = 75,
    kSelectPattern = 76,
    kStartSequence = 77,
    kSetNextSequence = 78,
    kStopSequence = 79,
    kTestDisplays = 80,
    kWriteSram = 90,
    kReadSram = 91
};

constexpr uint32_t kMaxRequest = 256;    // code + 255 data bytes
constexpr uint32_t kMaxReplyData = 253;  // a reply is at most 255 bytes
constexpr uint32_t kBlockBytes = sizeof(IoBlock::buffer);

// The commands the board knows and the request data each takes. The board
// states them on its own, apart from the library's command table, so that a
// wrong code or length on either side shows when a test holds one to the
// other.
struct CommandShape {
    uint8_t code;
    uint32_t minData, maxData;
    bool plane;  // the first request byte names a display plane
};

// clang-format off
constexpr CommandShape kCommandShapes[] = {
    {kGetFirmware,     0,  0,   false},
    {kGetSwitches,     0,  0,   false},
    {kSetConfig,       10, 10,  false},
    {kDisable,         1,  1,   true},
    {kEnable,          1,  1,   true},
    {kFade,            1,  1,   true},
    {kStatusQuery,     1,  1,   true},
    {kClear,           1,  1,   true},
    {kSelectPattern,   2,  2,   true},
    {kStartSequence,   3,  3,   true},
    {kSetNextSequence, 3,  3,   true},
    {kStopSequence,    1,  1,   true},
    {kTestDisplays,    0,  0,   false},
    {kWriteSram,       5,  255, false},  // the header, then the bytes
    {kReadSram,        5,  5,   false},
};
// clang-format on

const CommandShape* shapeOf(uint8_t code) {
    for (const CommandShape& s : kCommandShapes)
        if (s.code == code) return &s;
    return nullptr;
}

// Where a memory transfer header points, checked as the board checks it.
struct Transfer {
    uint32_t address = 0;
    uint32_t count = 0;
};

uint8_t decodeTransfer(const uint8_t* header, Transfer* t) {
    const uint32_t page = header[0];
    const uint32_t offset = (uint32_t(header[1]) << 8) | header[2];
    t->count = (uint32_t(header[3]) << 8) | header[4];
    if (page >= kMemorySize / kPageSize || header[1] > 0x3F) return kStatusBadRange;
    if (t->count > kMaxChunk) return kStatusBadRange;
    if (offset + t->count > kPageSize) return kStatusBadRange;  // crosses a page
    t->address = page * kPageSize + offset;
    return 0;
}

}  // namespace

// The reply under construction, written into the caller's block.
struct Board::Reply {
    IoBlock* block;
    uint8_t status = 0;
    uint32_t dataLength = 0;

    void refuse(uint8_t s) {
        status = s;
        dataLength = 0;
    }
    void append(const uint8_t* p, size_t n) {
        std::memcpy(block->buffer + 2 + dataLength, p, n);
        dataLength += uint32_t(n);
    }
    void append(uint8_t b) { append(&b, 1); }
};

std::array<uint8_t, 10> PlaneState::statusBytes() const {
    return {uint8_t(enabled),
            uint8_t(faded),
            uint8_t(selectedPattern < 0 ? 0xFF : selectedPattern),
            uint8_t(sequenceRunning),
            sequence,
            sequenceOption,
            uint8_t(nextSet),
            nextSequence,
            nextOption,
            uint8_t(std::min(clears, 255))};
}

Board::Board() { powerOn(); }

void Board::powerOn() {
    memory.fill(0);
    for (PlaneState& p : planes) p = PlaneState{};
    config = BoardConfig{};
    displayTests = 0;
    rebuildPatternTable();
}

int Board::maxPatterns() const {
    if (config.patternSize == 0) return 0;
    return int(
        std::min<uint32_t>(255, (kPatternStoreEnd - kPatternStoreAddr) / config.patternSize));
}

// Records are packed from the start of the store. An entry whose record
// would not fit below the end of memory reads 0, an address the host can
// never write, so a stray use of it fails visibly.
void Board::rebuildPatternTable() {
    const uint32_t size = config.patternSize;
    for (uint32_t p = 0; p < 256; ++p) {
        uint32_t addr = kPatternStoreAddr + p * size;
        if (size == 0 || addr + size > kPatternStoreEnd) addr = 0;
        uint8_t* entry = &memory[kPatternTableAddr + 3 * p];
        entry[0] = uint8_t(addr);
        entry[1] = uint8_t(addr >> 8);
        entry[2] = uint8_t(addr >> 16);
    }
}

void Board::answer(IoBlock* block) {
    const uint8_t code = block->buffer[0];
    const uint32_t dataLength = block->requestLength - 1;
    // The request is consumed before the reply overwrites the buffer.
    uint8_t req[kBlockBytes];
    std::memcpy(req, block->buffer + 1, dataLength);
    Reply r{block};

    const CommandShape* shape = shapeOf(code);
    if (shape == nullptr) {
        r.refuse(kStatusUnknownCommand);
    } else if (block->requestLength > kMaxRequest || dataLength < shape->minData ||
               dataLength > shape->maxData || (shape->plane && req[0] >= kNumPlanes)) {
        r.refuse(kStatusBadRequest);
    } else if (shape->plane) {
        if (uint8_t s = planeCommand(code, req, r)) r.refuse(s);
    } else {
        execute(code, req, dataLength, r);
    }
    block->buffer[0] = code;
    block->buffer[1] = r.status;
    block->replyLength = 2 + r.dataLength;
}

void Board::execute(uint8_t code, const uint8_t* req, uint32_t dataLength, Reply& r) {
    switch (code) {
    case kGetFirmware: {
        const size_t n = std::min<size_t>(firmware.size(), kMaxReplyData);
        r.append(reinterpret_cast<const uint8_t*>(firmware.data()), n);
        return;
    }
    case kGetSwitches: r.append(switches); return;
    case kSetConfig:
        if (uint8_t s = configure(req)) r.refuse(s);
        return;
    case kTestDisplays: ++displayTests; return;
    case kWriteSram: {
        Transfer t;
        const uint32_t announced = (uint32_t(req[3]) << 8) | req[4];
        if (announced != dataLength - 5) {
            r.refuse(kStatusBadRequest);
            return;
        }
        if (uint8_t s = decodeTransfer(req, &t)) {
            r.refuse(s);
            return;
        }
        if (t.address < kProtectedEnd) {
            r.refuse(kStatusProtected);
            return;
        }
        std::memcpy(&memory[t.address], req + 5, t.count);
        return;
    }
    case kReadSram: {
        Transfer t;
        if (uint8_t s = decodeTransfer(req, &t)) {
            r.refuse(s);
            return;
        }
        r.append(&memory[t.address], t.count);
        return;
    }
    default: r.refuse(kStatusUnknownCommand); return;  // a shape without an effect
    }
}

uint8_t Board::configure(const uint8_t* req) {
    BoardConfig c;
    c.planes = req[0];
    c.rows = req[1];
    c.columns = req[2];
    c.refreshScaled = req[3];
    c.transpose = req[4];
    c.rgbMode = req[5];
    c.cellsDefined = int32_t(uint32_t(req[6]) | uint32_t(req[7]) << 8 | uint32_t(req[8]) << 16 |
                             uint32_t(req[9]) << 24);
    const int cells = c.rows * c.columns;
    if (c.planes < 1 || c.planes > 3 || c.rows < 1 || c.rows > 64 || c.columns < 1 ||
        c.columns > 64 || cells > 1536 || c.refreshScaled < 2 || c.refreshScaled > 10 ||
        c.rgbMode > 1)
        return kStatusBadRange;
    const int maxCells = c.rgbMode ? std::min(cells, 512) : cells;
    if (c.cellsDefined < 1 || c.cellsDefined > maxCells) return kStatusBadRange;
    c.set = true;
    c.patternSize = uint32_t(c.cellsDefined) * (c.rgbMode ? 3 : 1);
    config = c;
    rebuildPatternTable();
    return 0;
}

uint8_t Board::planeCommand(uint8_t code, const uint8_t* req, Reply& r) {
    PlaneState& p = planes[req[0]];
    switch (code) {
    case kDisable: p.enabled = false; return 0;
    case kEnable:
        p.enabled = true;
        p.faded = false;
        return 0;
    case kFade: p.faded = true; return 0;
    case kClear:
        ++p.clears;
        p.selectedPattern = -1;
        return 0;
    case kSelectPattern:
        if (req[1] >= maxPatterns()) return kStatusBadRange;
        p.selectedPattern = req[1];
        p.sequenceRunning = false;
        return 0;
    case kStartSequence:
        if (req[1] > 15) return kStatusBadRange;
        p.sequenceRunning = true;
        p.sequence = req[1];
        p.sequenceOption = req[2];
        p.selectedPattern = -1;
        return 0;
    case kSetNextSequence:
        if (req[1] > 15) return kStatusBadRange;
        p.nextSet = true;
        p.nextSequence = req[1];
        p.nextOption = req[2];
        return 0;
    case kStopSequence:
        p.sequenceRunning = false;
        p.nextSet = false;
        return 0;
    case kStatusQuery: {
        const std::array<uint8_t, 10> status = p.statusBytes();
        // A test may script the ten bytes to tell every position apart.
        if (statusReply.empty()) {
            r.append(status.data(), status.size());
        } else {
            r.append(statusReply.data(), statusReply.size());
        }
        return 0;
    }
    default: return kStatusUnknownCommand;  // a shape without an effect
    }
}

std::vector<uint8_t> Board::read(uint32_t addr, size_t n) const {
    if (addr > kMemorySize || n > kMemorySize - addr)
        throw std::out_of_range("vboard: read beyond board memory");
    return std::vector<uint8_t>(memory.begin() + addr, memory.begin() + addr + n);
}

void Board::write(uint32_t addr, const std::vector<uint8_t>& bytes) {
    if (addr > kMemorySize || bytes.size() > kMemorySize - addr)
        throw std::out_of_range("vboard: write beyond board memory");
    std::copy(bytes.begin(), bytes.end(), memory.begin() + addr);
}

uint32_t Board::patternAddress(uint8_t p) const {
    const uint8_t* e = &memory[kPatternTableAddr + 3 * p];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

std::vector<uint8_t> Board::pattern(uint8_t p) const {
    return read(patternAddress(p), config.patternSize);
}

std::vector<uint8_t> Board::sequenceRecord(uint8_t s) const {
    if (s > 15) throw std::out_of_range("vboard: sequence number above 15");
    const uint32_t slot = 0x4000 + 256u * s;
    return read(slot, size_t(memory[slot]) + 1);
}

uint16_t Board::ledMapWord(int i) const {
    if (i < 0 || i >= 1536) throw std::out_of_range("vboard: LED map word index");
    return uint16_t(memory[kLedMapAddr + 2 * i] | memory[kLedMapAddr + 2 * i + 1] << 8);
}

Geometry Board::geometry() const {
    Geometry g;
    g.planes = config.planes;
    g.rows = config.rows;
    g.columns = config.columns;
    g.rgb = config.rgbMode != 0;
    g.transposed = (config.transpose & 1) != 0;
    g.cellsDefined = config.cellsDefined;
    g.patternSize = config.patternSize;
    g.maxPatterns = maxPatterns();
    return g;
}

bool Board::ledOfMapWord(int i, MappedLed* led) const {
    return mappedLed(ledMapWord(i), (config.transpose & 1) != 0, led);
}

// An odd length leaves the last pattern without its duration byte.
std::vector<SequenceStep> Board::sequenceSteps(uint8_t s) const {
    const std::vector<uint8_t> record = sequenceRecord(s);
    const int length = record[0];
    std::vector<SequenceStep> steps;
    for (int i = 0; i < length; i += 2) {
        SequenceStep step;
        step.pattern = record[size_t(1 + i)];
        if (i + 1 < length) step.duration = record[size_t(2 + i)];
        steps.push_back(step);
    }
    return steps;
}

long runMillis(const std::vector<SequenceStep>& steps) {
    long ms = 0;
    for (const SequenceStep& step : steps) ms += step.millis();
    return ms;
}

}  // namespace vboard
