// SPDX-License-Identifier: MIT
// libFuzzer target: random sequences of public calls with extreme arguments,
// on up to three virtual boards with faults scripted by the input. Beside
// the checks every call gets (public_calls.h), the boards' state tells what
// a successful call must have read or left: memory read is what the board
// holds, memory written is what was given, a query answers the board's own
// values, a plane command changed the plane; a probe says what the board
// is, and connecting takes the board the search must find and changes no
// plane.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_reset.h"
#include "public_calls.h"

namespace {

using fz::Call;
using vboard::Board;
using vboard::Driver;
using vboard::Fault;

// A scripted fault as the board matches it, to tell whether a command was
// spoiled.
struct Script {
    unsigned board;
    int when;  // 0: at=k, 1: from=k, 2: code=C n=M
    int k;
    uint8_t code;
    bool lies;  // status 0 with no data: success for a command not carried out
};

class BoardOracle : public fz::Oracle {
public:
    std::set<int> statuses;
    std::vector<Script> scripts;

    long commandsSent() override {
        long n = 0;
        for (const auto& b : Driver::instance().boards) n += long(b.second.log.size());
        return n;
    }
    bool boardStatus(int code) override { return statuses.count(code) != 0; }

    void before(Call& c) override {
        if (fz::oneOf(c.op, {fz::kProbeBoard, fz::kOpenBoard, fz::kOpenUSBBoard})) {
            shown_.clear();
            logSizes_.clear();
            for (const auto& e : Driver::instance().boards) {
                shown_[e.first] = shownPlanes(e.second);
                logSizes_[e.first] = e.second.log.size();
            }
            openedBefore_ = Driver::instance().opened.size();
        }
        board_ = boardOf(c);
        if (!board_) return;
        planes_[0] = board_->planes[0];
        planes_[1] = board_->planes[1];
        planes_[2] = board_->planes[2];
        tests_ = board_->displayTests;
        logBefore_ = board_->log.size();
        if (c.op == fz::kWritePattern || c.op == fz::kClearPattern || c.op == fz::kUpdatePattern) {
            recordAt_ = tableEntry(c.pattern);
            record_.clear();
            if (fz::inMemory(recordAt_, c.recordBytes))
                record_.assign(&board_->memory[recordAt_],
                               &board_->memory[recordAt_] + c.recordBytes);
        }
    }

    void after(const Call& c) override {
        switch (c.op) {
        case fz::kProbeBoard: checkProbe(c); return;
        case fz::kOpenBoard: checkOpen(c); return;
        case fz::kOpenUSBBoard: checkOpenBySwitches(c); return;
        default: break;
        }
        if (c.result != 1 || !board_) return;
        Board& b = *board_;
        for (size_t i = logBefore_; i < b.log.size(); ++i)
            if (spoiled(b, i, true)) return;
        const unsigned char* out = c.out ? c.out->data() : nullptr;
        switch (c.op) {
        case fz::kReadSRAM:
            FZ_REQUIRE(c.count32 == 0 || std::memcmp(out, &b.memory[c.addr], c.count32) == 0,
                       c.name);
            break;
        case fz::kWriteSRAM:
            FZ_REQUIRE(c.count32 == 0 ||
                           std::memcmp(&b.memory[c.addr], c.in.data(), c.count32) == 0,
                       c.name);
            break;
        case fz::kLookupPatternAddress: {
            uint32_t got;
            std::memcpy(&got, out, sizeof got);
            FZ_REQUIRE(got == tableEntry(c.pattern), c.name);
            break;
        }
        case fz::kGetDIPSwitches: FZ_REQUIRE(out[0] == b.switches, c.name); break;
        case fz::kGetFirmwareVersion: checkFirmware(c, b); break;
        case fz::kGetDisplayStatus: checkStatus(c); break;
        case fz::kSetDisplayConfig:
            FZ_REQUIRE(b.config.set && b.config.planes == c.planes && b.config.rows == c.rows &&
                           b.config.columns == c.columns && b.config.rgbMode == c.rgbMode &&
                           b.config.cellsDefined == numLogicalCellsDefined,
                       c.name);
            break;
        case fz::kWritePattern:
        case fz::kClearPattern:
        case fz::kUpdatePattern: checkRecord(c, b); break;
        case fz::kWriteSequenceData: {
            const uint8_t* slot = &b.memory[0x4000 + 256 * c.sequence];
            FZ_REQUIRE(slot[0] == c.count && std::memcmp(slot + 1, c.in.data(), c.count) == 0,
                       c.name);
            break;
        }
        default: checkPlane(c, b); break;
        }
    }

private:
    using Shown = std::array<std::array<uint8_t, 10>, vboard::kNumPlanes>;

    static Shown shownPlanes(const Board& b) {
        Shown s;
        for (int p = 0; p < vboard::kNumPlanes; ++p) s[p] = b.planes[p].statusBytes();
        return s;
    }

    // Board n as the driver presents it; null where it has none.
    static const Board* presented(unsigned n) {
        return n < unsigned(vboard::kNumBoards) ? Driver::instance().board(n) : nullptr;
    }
    static bool namesThisKind(const Board& b) {
        return (b.product + "\n").compare(0, 12, "Dazzon Board") == 0;
    }
    static USBBoardSpeed speedOf(const Board& b) {
        const std::string text = b.speed + "\n";
        return text.compare(0, 2, "12") == 0  ? USB_FULL_SPEED
             : text.compare(0, 3, "480") == 0 ? USB_HIGH_SPEED
                                              : USB_SPEED_UNKNOWN;
    }
    // Whether connecting opens board n's node, and whether it takes it.
    static bool tried(unsigned n) {
        const Board* b = presented(n);
        return b && namesThisKind(*b) && speedOf(*b) != USB_SPEED_UNKNOWN;
    }
    static bool usable(unsigned n) { return tried(n) && presented(n)->nodeOpens; }

    bool planesAsBefore() const {
        for (const auto& e : Driver::instance().boards) {
            auto it = shown_.find(e.first);
            if (it == shown_.end() || it->second != shownPlanes(e.second)) return false;
        }
        return true;
    }

    // Device nodes opened during the call: this one, and all (*all).
    size_t nodesOpened(const std::string& node, size_t* all) const {
        const std::vector<std::string>& opened = Driver::instance().opened;
        size_t these = 0;
        *all = 0;
        for (size_t i = openedBefore_; i < opened.size(); ++i) {
            if (opened[i].compare(0, 5, "/dev/") == 0) ++*all;
            if (opened[i] == node) ++these;
        }
        return these;
    }

    // The probe says what the driver presents, opening (and closing) the
    // node only of a board that connecting would take.
    void checkProbe(const Call& c) const {
        FZ_REQUIRE(planesAsBefore(), c.name);
        if (c.result != 1) return;
        BoardProbe p;
        std::memcpy(&p, c.out->data(), sizeof p);
        const Board* b = presented(c.board);
        FZ_REQUIRE(p.present == (b != nullptr), c.name);
        if (b) {
            FZ_REQUIRE(p.isDazzon == namesThisKind(*b) && p.speed == speedOf(*b), c.name);
            FZ_REQUIRE(p.product == fz::probedText(b->product + "\n") &&
                           p.speedText == fz::probedText(b->speed + "\n"),
                       c.name);
        } else {
            FZ_REQUIRE(!p.isDazzon && p.speed == USB_SPEED_UNKNOWN && !p.product[0] &&
                           !p.speedText[0],
                       c.name);
        }
        const bool open = tried(c.board);
        FZ_REQUIRE(p.nodeOpens == (open && b->nodeOpens), c.name);
        FZ_REQUIRE(p.openErrno == (open && !b->nodeOpens ? EACCES : 0), c.name);
        size_t all = 0;
        FZ_REQUIRE(nodesOpened(p.node, &all) == (open ? 1u : 0u) && all == (open ? 1u : 0u),
                   c.name);
    }

    // Connected to the board asked for, or to the lowest-numbered usable
    // one; else the descriptor given up once a node was tried.
    void checkOpen(const Call& c) const {
        if (c.board != DAZZON_ANY_BOARD && c.board >= unsigned(vboard::kNumBoards)) return;
        FZ_REQUIRE(planesAsBefore(), c.name);
        int chosen = -1;
        bool nodeTried = false;
        for (unsigned n = 0; n < unsigned(vboard::kNumBoards) && chosen < 0; ++n) {
            if ((c.board != DAZZON_ANY_BOARD && n != c.board) || !tried(n)) continue;
            nodeTried = true;
            if (usable(n)) chosen = int(n);
        }
        FZ_REQUIRE(c.result == (chosen >= 0), c.name);
        if (c.result == 1) {
            USBBoardSpeed speed = USB_SPEED_UNKNOWN;
            c.dz->GetBoardSpeed(&speed);
            FZ_REQUIRE(fz::boardOf(*c.dz) == chosen &&
                           speed == speedOf(*presented(unsigned(chosen))),
                       c.name);
        } else {
            FZ_REQUIRE(c.dz->handle() == (nodeTried ? -1 : c.handleBefore), c.name);
        }
    }

    // Each usable board up to the one taken is asked for its switch byte,
    // once, and for nothing else; the board taken is the first whose
    // unspoiled answer matches the address.
    void checkOpenBySwitches(const Call& c) const {
        if (c.switchAddress > fz::kSwitchAddressBits) return;
        FZ_REQUIRE(planesAsBefore(), c.name);
        const int taken = c.result == 1 ? fz::boardOf(*c.dz) : -1;
        if (c.result == 1) {
            USBBoardSpeed speed = USB_SPEED_UNKNOWN;
            c.dz->GetBoardSpeed(&speed);
            FZ_REQUIRE(taken >= 0 && usable(unsigned(taken)) &&
                           speed == speedOf(*presented(unsigned(taken))),
                       c.name);
        }
        for (const auto& e : Driver::instance().boards) {
            const unsigned n = e.first;
            const Board& b = e.second;
            const size_t from = logSizes_.at(n);
            const bool asked = usable(n) && (taken < 0 || int(n) <= taken);
            FZ_REQUIRE(b.log.size() - from == (asked ? 1u : 0u), c.name);
            if (!asked) continue;
            FZ_REQUIRE(b.log[from].code == CMD_GET_DIP_SWITCHES, c.name);
            if (spoiled(b, from)) continue;
            const bool matches = (b.switches & fz::kSwitchAddressBits) == c.switchAddress;
            FZ_REQUIRE(matches == (int(n) == taken), c.name);
        }
    }

    Board* boardOf(const Call& c) {
        const int n = fz::boardOf(*c.dz);
        return n < 0 ? nullptr : Driver::instance().board(unsigned(n));
    }

    uint32_t tableEntry(uint8_t p) const {
        const uint8_t* e = &board_->memory[0x8C00 + 3 * p];
        return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    }

    // Whether a scripted fault matched the command at log index i (from 0);
    // with lies, only a fault that answers success untruthfully.
    bool spoiled(const Board& b, size_t i, bool lies = false) const {
        unsigned number = 0;
        for (const auto& e : Driver::instance().boards)
            if (&e.second == &b) number = e.first;
        const int k = int(i) + 1;
        int nth = 0;
        for (size_t j = 0; j <= i; ++j)
            if (b.log[j].code == b.log[i].code) ++nth;
        for (const Script& s : scripts) {
            if (s.board != number || (lies && !s.lies)) continue;
            if ((s.when == 0 && s.k == k) || (s.when == 1 && k >= s.k) ||
                (s.when == 2 && s.code == b.log[i].code && s.k == nth))
                return true;
        }
        return false;
    }

    // An unspoiled reply is the firmware text, and the zero fill after it.
    void checkFirmware(const Call& c, const Board& b) const {
        if (b.log.size() != logBefore_ + 1 || spoiled(b, logBefore_)) return;
        const size_t n = std::min<size_t>(b.firmware.size(), 253);
        for (size_t i = 0; i < 254; ++i)
            FZ_REQUIRE(c.out->data()[i] == (i < n ? uint8_t(b.firmware[i]) : 0), c.name);
    }

    // Only a reply of exactly ten bytes is taken, and that is the board's.
    void checkStatus(const Call& c) const {
        _DisplayStatusStruct s;
        std::memcpy(&s, c.out->data(), sizeof s);
        const std::array<uint8_t, 10> want = planes_[c.plane].statusBytes();
        const uint8_t got[10] = {s.statusByte0, s.statusByte1, s.statusByte2, s.statusByte3,
                                 s.statusByte4, s.statusByte5, s.statusByte6, s.statusByte7,
                                 s.statusByte8, s.statusByte9};
        FZ_REQUIRE(std::memcmp(want.data(), got, 10) == 0, c.name);
        FZ_REQUIRE(s.numLogicalCellsDefined == numLogicalCellsDefined, c.name);
        FZ_REQUIRE(s.maxNumPatterns == uint8_t(maxNumPatterns & 0xFF), c.name);
    }

    // The whole record is back at its address: the new values halved where
    // they fall in it, the rest blank or as read.
    void checkRecord(const Call& c, const Board& b) const {
        if (c.op == fz::kUpdatePattern) {
            checkUpdate(c, b);
            return;
        }
        FZ_REQUIRE(record_.size() == c.recordBytes, c.name);
        std::vector<uint8_t> want = record_;
        const bool clear = c.op == fz::kClearPattern;
        if (clear || (c.fromZero && c.op == fz::kWritePattern))
            std::fill(want.begin(), want.end(), 0);
        if (!clear) {
            const uint32_t per = RGBMode ? 3 : 1;
            const uint64_t start = uint64_t(per) * c.first;
            for (size_t i = 0; i < c.in.size() && start + i < want.size(); ++i)
                want[start + i] = uint8_t(c.in[i] >> 1);
        }
        FZ_REQUIRE(want.empty() || std::memcmp(&b.memory[recordAt_], want.data(), want.size()) == 0,
                   c.name);
    }

    // An update writes the changed cells alone, halved, where they fall in
    // the record; the rest of a record in board memory stays as it was.
    void checkUpdate(const Call& c, const Board& b) const {
        const uint64_t start = uint64_t(RGBMode ? 3 : 1) * c.first;
        for (size_t i = 0; i < c.in.size() && start + i < c.recordBytes; ++i)
            FZ_REQUIRE(b.memory[recordAt_ + start + i] == uint8_t(c.in[i] >> 1), c.name);
        for (size_t i = 0; i < record_.size(); ++i) {
            if (i >= start && i < start + c.in.size()) continue;
            FZ_REQUIRE(b.memory[recordAt_ + i] == record_[i], c.name);
        }
    }

    void checkPlane(const Call& c, const Board& b) const {
        const vboard::PlaneState& now = b.planes[c.plane % 3];
        const vboard::PlaneState& was = planes_[c.plane % 3];
        switch (c.op) {
        case fz::kTestDisplays: FZ_REQUIRE(b.displayTests == tests_ + 1, c.name); break;
        case fz::kEnableDisplay: FZ_REQUIRE(now.enabled && !now.faded, c.name); break;
        case fz::kDisableDisplay: FZ_REQUIRE(!now.enabled, c.name); break;
        case fz::kFadeDisplay: FZ_REQUIRE(now.faded, c.name); break;
        case fz::kClearDisplay: FZ_REQUIRE(now.clears == was.clears + 1, c.name); break;
        case fz::kStopSequence: FZ_REQUIRE(!now.sequenceRunning && !now.nextSet, c.name); break;
        case fz::kSelectPattern: FZ_REQUIRE(now.selectedPattern == c.pattern, c.name); break;
        case fz::kStartSequence:
            FZ_REQUIRE(now.sequenceRunning && now.sequence == c.sequence &&
                           now.sequenceOption == c.option,
                       c.name);
            break;
        case fz::kSetNextSequence:
            FZ_REQUIRE(now.nextSet && now.nextSequence == c.sequence && now.nextOption == c.option,
                       c.name);
            break;
        default: break;
        }
    }

    Board* board_ = nullptr;
    vboard::PlaneState planes_[3];
    int tests_ = 0;
    size_t logBefore_ = 0;
    uint32_t recordAt_ = 0;
    std::vector<uint8_t> record_;
    // Before a connection call: every board's planes and log, and the paths
    // opened so far.
    std::map<unsigned, Shown> shown_;
    std::map<unsigned, size_t> logSizes_;
    size_t openedBefore_ = 0;
};

// A board of the input's choosing: identity, speed, switches, whether its
// node opens.
void addBoard(FuzzInput& in, unsigned number) {
    static const char* const products[] = {"Dazzon Board", "Dazzon Board", "Dazzon Board rev B",
                                           "dazzon board", "Dazzon Boar",  ""};
    static const char* const speeds[] = {"480", "480", "12", "12", "1.5", "5000", "", "4800"};
    Board& b = Driver::instance().add(number);
    b.product = in.pick(products);
    b.speed = in.pick(speeds);
    b.switches = in.byte();
    b.nodeOpens = (in.byte() & 7) != 0;
    if (in.flag()) b.firmware = in.text(300);
}

// A fault on a board. Faults on every command from some point on are only
// those that end a call: a read answered one byte at a time for ever after
// would only make the run slow, and the hostile driver target covers it.
void addFault(FuzzInput& in, unsigned number, BoardOracle& o) {
    Board& b = *Driver::instance().board(number);
    static const uint32_t lengths[] = {0,   1,   2,   3,   12,          253,
                                       254, 255, 256, 257, 0x80000000u, 0xFFFFFFFFu};
    static const uint32_t dataCounts[] = {0, 1, 2, 9, 10, 11, 100, 249, 250, 251, 253, 254, 510};
    const int when = in.byte() % 3;
    const int kind = in.byte() % (when == 1 ? 4 : 6);
    Fault f = Fault::ioctlError();
    bool lies = false;
    switch (kind) {
    case 0: f = Fault::ioctlError(in.flag() ? 0 : int(in.byte())); break;
    case 1: {
        const uint8_t s = in.byte();
        f = Fault::status(s);
        if (s) o.statuses.insert(int(int8_t(s)));
        lies = s == 0;
        break;
    }
    case 2: f = Fault::replyUnchanged(); break;
    case 3: f = Fault::wrongEcho(in.byte()); break;
    case 4: f = Fault::replyLength(in.flag() ? in.pick(lengths) : in.u32()); break;
    default: f = Fault::replyData(in.pick(dataCounts)); break;
    }
    const int k = 1 + in.byte() % 64;
    Script s{number, when, k, 0, lies};
    if (when == 0)
        b.failAt(k, f);
    else if (when == 1)
        b.failFrom(k, f);
    else {
        // The code itself, so that a command added to the table leaves kept
        // inputs as they were (a code no command has is never matched).
        s.code = in.byte();
        s.k = 1 + in.byte() % 8;
        b.failCode(s.code, s.k, f);
    }
    o.scripts.push_back(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Driver& d = Driver::instance();
    d.reset();
    d.retired.clear();
    resetLibraryState();

    BoardOracle oracle;
    for (int s : {0x81, 0x82, 0x83, 0x84}) oracle.statuses.insert(int(int8_t(s)));
    std::vector<unsigned> numbers;
    const int boards = 1 + in.byte() % 3;
    for (int i = 0; i < boards; ++i) {
        const unsigned n = i == 0 ? (in.byte() & 0xF0 ? 0 : in.byte() % 8) : in.byte() % 8;
        addBoard(in, n);
        numbers.push_back(n);
    }
    const int faults = in.byte() % 5;
    for (int i = 0; i < faults; ++i) addFault(in, numbers[in.byte() % numbers.size()], oracle);

    fz::Objects objs;
    // Most runs start connected, so that the calls reach a board.
    if (in.byte() % 4) fz::runCall(in, objs, oracle, in.flag() ? fz::kInit : fz::kInitUSBBoard);
    for (int calls = 0; calls < 48 && !in.empty() && oracle.commandsSent() < 20000;)
        if (fz::runCall(in, objs, oracle)) ++calls;
    fz::dropObjects(objs);
    return 0;
}
