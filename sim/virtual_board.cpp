// SPDX-License-Identifier: MIT
// The board's side of every command, and the driver's registry of boards.
#include "virtual_board.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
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

constexpr uint32_t kHeader0 = 2;
constexpr uint32_t kHeader1 = 6;
constexpr uint32_t kMaxRequest = 256;      // code + 255 data bytes
constexpr uint32_t kMaxReplyData = 253;    // a reply is at most 255 bytes
constexpr uint32_t kBlockBytes = sizeof(IoBlock::buffer);

// Request data bytes each fixed-size command must carry; -1: variable.
int expectedDataLength(uint8_t code) {
    switch (code) {
    case kGetFirmware:
    case kGetSwitches:
    case kTestDisplays:
        return 0;
    case kSetConfig:
        return 10;
    case kDisable:
    case kEnable:
    case kFade:
    case kStatusQuery:
    case kClear:
    case kStopSequence:
        return 1;
    case kSelectPattern:
        return 2;
    case kStartSequence:
    case kSetNextSequence:
        return 3;
    case kReadSram:
        return 5;
    case kWriteSram:
        return -1;
    default:
        return -2;   // unknown
    }
}

// The reply under construction, written into the caller's block.
struct Reply {
    IoBlock* block;
    uint8_t status = 0;
    uint32_t dataLength = 0;

    void refuse(uint8_t s) { status = s; dataLength = 0; }
    void append(const uint8_t* p, size_t n) {
        std::memcpy(block->buffer + 2 + dataLength, p, n);
        dataLength += uint32_t(n);
    }
    void append(uint8_t b) { append(&b, 1); }
};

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
    if (offset + t->count > kPageSize) return kStatusBadRange;   // crosses a page
    t->address = page * kPageSize + offset;
    return 0;
}

// Little-endian helpers for the state file.
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void putString(std::string& out, const std::string& s) {
    putU32(out, uint32_t(s.size()));
    out += s;
}

struct Reader {
    const std::string& in;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t n) {
        if (!ok || in.size() - pos < n) ok = false;
        return ok;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return uint8_t(in[pos++]);
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    std::string str() {
        const uint32_t n = u32();
        if (n > 4096 || !need(n)) { ok = false; return {}; }
        std::string s = in.substr(pos, n);
        pos += n;
        return s;
    }
};

const char kStateMagic[8] = {'D', 'Z', 'V', 'B', 'S', 'T', 'A', 'T'};
constexpr uint32_t kStateVersion = 1;

}  // namespace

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
    return int(std::min<uint32_t>(255, (kPatternStoreEnd - kPatternStoreAddr) / config.patternSize));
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

void Board::answer(IoBlock* block) {
    const uint8_t code = block->buffer[0];
    const uint32_t dataLength = block->requestLength - 1;
    // The request is consumed before the reply overwrites the buffer.
    uint8_t req[kBlockBytes];
    std::memcpy(req, block->buffer + 1, dataLength);
    Reply r{block};

    const int expected = expectedDataLength(code);
    if (expected == -2) {
        r.refuse(kStatusUnknownCommand);
    } else if (block->requestLength > kMaxRequest ||
               (expected >= 0 && dataLength != uint32_t(expected))) {
        r.refuse(kStatusBadRequest);
    } else {
        execute(code, req, dataLength, &r);
    }
    block->buffer[0] = code;
    block->buffer[1] = r.status;
    block->replyLength = 2 + r.dataLength;
}

void Board::execute(uint8_t code, const uint8_t* req, uint32_t dataLength, void* replyPtr) {
    Reply& r = *static_cast<Reply*>(replyPtr);
    switch (code) {
    case kGetFirmware: {
        const size_t n = std::min<size_t>(firmware.size(), kMaxReplyData);
        r.append(reinterpret_cast<const uint8_t*>(firmware.data()), n);
        return;
    }
    case kGetSwitches:
        r.append(switches);
        return;
    case kSetConfig:
        if (uint8_t s = configure(req)) r.refuse(s);
        return;
    case kTestDisplays:
        ++displayTests;
        return;
    case kWriteSram: {
        if (dataLength < 5) { r.refuse(kStatusBadRequest); return; }
        Transfer t;
        const uint32_t announced = (uint32_t(req[3]) << 8) | req[4];
        if (announced != dataLength - 5) { r.refuse(kStatusBadRequest); return; }
        if (uint8_t s = decodeTransfer(req, &t)) { r.refuse(s); return; }
        if (t.address < kProtectedEnd) { r.refuse(kStatusProtected); return; }
        std::memcpy(&memory[t.address], req + 5, t.count);
        return;
    }
    case kReadSram: {
        Transfer t;
        if (uint8_t s = decodeTransfer(req, &t)) { r.refuse(s); return; }
        r.append(&memory[t.address], t.count);
        return;
    }
    default:
        if (uint8_t s = planeCommand(code, req, &r)) r.refuse(s);
        return;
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
    c.cellsDefined = int32_t(uint32_t(req[6]) | uint32_t(req[7]) << 8 |
                             uint32_t(req[8]) << 16 | uint32_t(req[9]) << 24);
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

uint8_t Board::planeCommand(uint8_t code, const uint8_t* req, void* replyPtr) {
    Reply& r = *static_cast<Reply*>(replyPtr);
    if (req[0] >= kNumPlanes) return kStatusBadRequest;
    PlaneState& p = planes[req[0]];
    switch (code) {
    case kDisable:
        p.enabled = false;
        return 0;
    case kEnable:
        p.enabled = true;
        p.faded = false;
        return 0;
    case kFade:
        p.faded = true;
        return 0;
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
        const uint8_t status[10] = {
            uint8_t(p.enabled),
            uint8_t(p.faded),
            uint8_t(p.selectedPattern < 0 ? 0xFF : p.selectedPattern),
            uint8_t(p.sequenceRunning),
            p.sequence,
            p.sequenceOption,
            uint8_t(p.nextSet),
            p.nextSequence,
            p.nextOption,
            uint8_t(std::min(p.clears, 255)),
        };
        // A test may script the ten bytes to tell every position apart.
        if (statusReply.empty()) {
            r.append(status, sizeof status);
        } else {
            r.append(statusReply.data(), statusReply.size());
        }
        return 0;
    }
    default:
        return kStatusUnknownCommand;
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

// State file: magic, version, then identity, configuration, planes, display
// test count and the whole memory, integers little-endian.
bool Board::save(const std::string& path) const {
    std::string out(kStateMagic, sizeof kStateMagic);
    putU32(out, kStateVersion);
    putString(out, product);
    putString(out, speed);
    putString(out, firmware);
    out.push_back(char(switches));
    out.push_back(char(nodeOpens));
    const BoardConfig& c = config;
    for (uint8_t b : {uint8_t(c.set), c.planes, c.rows, c.columns, c.refreshScaled,
                      c.transpose, c.rgbMode})
        out.push_back(char(b));
    putU32(out, uint32_t(c.cellsDefined));
    putU32(out, c.patternSize);
    for (const PlaneState& p : planes) {
        for (uint8_t b : {uint8_t(p.enabled), uint8_t(p.faded), uint8_t(p.sequenceRunning),
                          p.sequence, p.sequenceOption, uint8_t(p.nextSet), p.nextSequence,
                          p.nextOption})
            out.push_back(char(b));
        putU32(out, uint32_t(p.clears));
        putU32(out, uint32_t(p.selectedPattern));
    }
    putU32(out, uint32_t(displayTests));
    out.append(reinterpret_cast<const char*>(memory.data()), memory.size());

    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(out.data(), std::streamsize(out.size()));
    return bool(f.flush());
}

bool Board::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (in.size() < sizeof kStateMagic || in.compare(0, sizeof kStateMagic, kStateMagic, sizeof kStateMagic) != 0)
        return false;
    Reader r{in, sizeof kStateMagic};
    if (r.u32() != kStateVersion) return false;
    Board b;
    b.product = r.str();
    b.speed = r.str();
    b.firmware = r.str();
    b.switches = r.u8();
    b.nodeOpens = r.u8() != 0;
    BoardConfig& c = b.config;
    c.set = r.u8() != 0;
    c.planes = r.u8();
    c.rows = r.u8();
    c.columns = r.u8();
    c.refreshScaled = r.u8();
    c.transpose = r.u8();
    c.rgbMode = r.u8();
    c.cellsDefined = int32_t(r.u32());
    c.patternSize = r.u32();
    for (PlaneState& p : b.planes) {
        p.enabled = r.u8() != 0;
        p.faded = r.u8() != 0;
        p.sequenceRunning = r.u8() != 0;
        p.sequence = r.u8();
        p.sequenceOption = r.u8();
        p.nextSet = r.u8() != 0;
        p.nextSequence = r.u8();
        p.nextOption = r.u8();
        p.clears = int(r.u32());
        p.selectedPattern = int(int32_t(r.u32()));
    }
    b.displayTests = int(r.u32());
    if (!r.need(kMemorySize) || in.size() - r.pos != kMemorySize) return false;
    std::memcpy(b.memory.data(), in.data() + r.pos, kMemorySize);

    product = b.product;
    speed = b.speed;
    firmware = b.firmware;
    switches = b.switches;
    nodeOpens = b.nodeOpens;
    config = b.config;
    for (int i = 0; i < kNumPlanes; ++i) planes[i] = b.planes[i];
    displayTests = b.displayTests;
    memory = b.memory;
    return true;
}

// ---- Driver --------------------------------------------------------------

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
