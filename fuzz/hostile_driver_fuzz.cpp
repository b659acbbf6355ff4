// SPDX-License-Identifier: MIT
// libFuzzer target: the library against a hostile driver. The input chooses
// every sysfs attribute (absent, cut short, over-long, made up), whether a
// device node opens, and every answer to a command: the ioctl's result, the
// echo, the status, the reply data and the reply length (0 to 0xFFFFFFFF),
// between random public calls with extreme arguments (public_calls.h).
// Beside those calls' checks: every block the library hands the driver is
// well formed; a connection goes to the lowest-numbered suitable board at
// the speed its attribute names (or to the board asked for), and connecting
// without a stop sends only switch queries; a probe gives the attributes as
// they were read, cut and terminated, and opens only the node connecting
// would; and what a successful call returns is exactly what the accepted
// replies carried.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/board_commands.h"
#include "library_reset.h"
#include "public_calls.h"

namespace {

using fz::Call;
using vboard::IoBlock;

constexpr size_t kBufferBytes = sizeof(IoBlock::buffer);
constexpr uint8_t kPad = 0xEE;

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

struct Exchange {
    unsigned board = 0;
    uint8_t code = 0;
    bool accepted = false;           // passes every check the transport makes
    bool usable = false;             // and carries what its caller needs
    std::vector<uint8_t> replyData;  // what an accepted reply carries
    std::vector<uint8_t> request;    // the request data bytes
};

// The memory a call moved, piece by piece: reads as their replies carried
// them, writes as their requests did.
struct Run {
    uint32_t addr = 0;
    std::vector<uint8_t> bytes;
};

// Consecutive pieces of one kind that continue each other from `from` on,
// up to `want` bytes; false if they do not.
bool gather(const std::vector<Exchange>& xs, size_t* from, uint8_t code, size_t want, Run* run) {
    run->bytes.clear();
    bool first = true;
    while (run->bytes.size() < want && *from < xs.size() && xs[*from].code == code) {
        const Exchange& x = xs[*from];
        const uint32_t addr = uint32_t(x.request[0]) << 14 | uint32_t(x.request[1]) << 8 |
                              x.request[2];
        if (first)
            run->addr = addr;
        else if (addr != run->addr + run->bytes.size())
            return false;
        first = false;
        if (code == CMD_READ_SRAM)
            run->bytes.insert(run->bytes.end(), x.replyData.begin(), x.replyData.end());
        else
            run->bytes.insert(run->bytes.end(), x.request.begin() + 5, x.request.end());
        ++*from;
    }
    return run->bytes.size() == want;
}

class HostileDriver : public vboard::DriverAnswers, public fz::Oracle {
public:
    FuzzInput* in = nullptr;
    std::vector<Exchange> exchanges;
    std::set<int> statuses;
    // What the boards looked like during the current call.
    bool productOk[8] = {}, speedSeen[8] = {}, opened[8] = {};
    USBBoardSpeed speedOf[8] = {};
    bool productSeen[8] = {}, nodeTried[8] = {};
    std::string productText[8], speedText[8];
    int nodeErrno[8] = {};

    // ---- The driver ----

    bool attribute(unsigned n, const char* name, std::string* text) override {
        const bool product = std::strcmp(name, "product") == 0;
        const uint8_t k = in->byte() % 8;
        if (k == 0) return false;
        if (product) {
            static const char* const fixed[] = {"Dazzon Board\n", "Dazzon Board\n",
                                                "Dazzon Board\n", "Dazzon Board"};
            *text = k <= 4 ? fixed[k - 1] : k == 5 ? "Dazzon Board" + in->text(200) : in->text(255);
            productOk[n] = startsWith(*text, "Dazzon Board");
            productSeen[n] = true;
            productText[n] = *text;
        } else {
            static const char* const fixed[] = {"480\n", "480\n", "12\n", "1.5\n"};
            *text = k <= 4 ? fixed[k - 1] : k == 5 ? "480" + in->text(200) : in->text(255);
            speedSeen[n] = true;
            speedText[n] = *text;
            speedOf[n] = startsWith(*text, "12")  ? USB_FULL_SPEED
                       : startsWith(*text, "480") ? USB_HIGH_SPEED
                                                  : USB_SPEED_UNKNOWN;
        }
        return true;
    }

    bool nodeOpens(unsigned n) override {
        const uint8_t k = in->byte();
        nodeTried[n] = true;
        opened[n] = (k & 7) != 0;
        nodeErrno[n] = opened[n] ? 0 : k & 8 ? EACCES : ENODEV;
        if (!opened[n]) errno = nodeErrno[n];
        return opened[n];
    }

    int command(unsigned n, IoBlock* block) override {
        checkRequest(*block);
        Exchange x;
        x.board = n;
        x.code = block->buffer[0];
        x.request.assign(block->buffer + 1, block->buffer + block->requestLength);
        const uint32_t asked = block->buffer[4] << 8 | block->buffer[5];
        if (in->empty()) {
            exchanges.push_back(x);
            errno = EIO;
            return -1;
        }
        const uint8_t r = in->byte();
        const int rc = r < 224 ? 0 : r < 240 ? -1 : r < 248 ? 1 : int(in->u32() | 1);
        if (rc == -1) errno = in->byte();

        // The whole buffer is written, so that every byte the library may
        // take from it is known.
        const uint8_t echo = in->byte() % 8 ? x.code : in->byte();
        const uint8_t status = in->byte() % 8 ? 0 : in->byte();
        static const uint32_t counts[] = {0,   1,   2,   9,   10,  11,  249,
                                          250, 251, 252, 253, 254, 255, 510};
        // checkRequest has found the command in the table.
        const BoardCommand& command = *findBoardCommand(x.code);
        const bool read = command.replyAsAsked;
        const uint8_t how = in->byte();
        // Mostly the reply the library takes: what was asked, or as much as
        // the command must carry; else any.
        uint32_t count = how % 4 == 0          ? in->pick(counts)
                       : read                  ? asked
                       : command.replyMin != 0 ? command.replyMin
                       : how % 4 == 1          ? 0
                                               : in->byte();
        if (how % 8 == 7 && read && asked > 1) count = 1 + in->byte() % (asked - 1);
        if (count > kBufferBytes - 2) count = kBufferBytes - 2;
        std::memset(block->buffer, kPad, kBufferBytes);
        block->buffer[0] = echo;
        block->buffer[1] = status;
        fz::fillBytes(*in, block->buffer + 2, count);
        static const uint32_t lengths[] = {0,   1,   2,   3,           12,         255,
                                           256, 257, 512, 0x80000000u, 0xFFFFFFFFu};
        const uint32_t length = in->byte() % 8 ? 2 + count
                              : in->byte() % 2 ? in->pick(lengths)
                                               : in->u32();
        block->replyLength = length;

        x.accepted = rc == 0 && length >= 2 && length <= 255 && echo == x.code && status == 0;
        if (x.accepted) x.replyData.assign(block->buffer + 2, block->buffer + length);
        const size_t got = x.replyData.size();
        x.usable = x.accepted && got >= command.replyMin &&
                   got <= (read ? asked : command.replyMax);
        if (std::getenv("DAZZON_FUZZ_TRACE"))
            std::fprintf(stderr,
                         "  command %u (%u bytes asked): result %d, echo %u, status %u, "
                         "%u data bytes, reply length %u\n",
                         unsigned(x.code), read ? unsigned(asked) : 0u, rc, unsigned(echo),
                         unsigned(status), unsigned(count), unsigned(length));
        if (rc == 0 && length >= 2 && length <= 255 && echo == x.code && status != 0)
            statuses.insert(int(int8_t(status)));
        exchanges.push_back(x);
        return rc;
    }

    // ---- The oracle ----

    long commandsSent() override { return long(exchanges.size()); }
    bool boardStatus(int code) override { return statuses.count(code) != 0; }

    void before(Call& c) override {
        first_ = exchanges.size();
        speed_ = c.speed;
        for (int i = 0; i < 8; ++i) {
            productOk[i] = speedSeen[i] = opened[i] = productSeen[i] = nodeTried[i] = false;
            speedOf[i] = USB_SPEED_UNKNOWN;
            productText[i].clear();
            speedText[i].clear();
            nodeErrno[i] = 0;
        }
    }

    void after(const Call& c) override {
        // A call stops at the first reply it cannot use: every earlier one
        // was usable, and when a call fails for a reply, its last one was
        // not (a call may also refuse what a good reply said, such as a
        // pattern address outside board memory). Connecting by switch
        // address goes on past a board that fails.
        const bool search = c.op == fz::kInitUSBBoard || c.op == fz::kOpenUSBBoard;
        if (!search) {
            for (size_t i = first_; i + 1 < exchanges.size(); ++i)
                FZ_REQUIRE(exchanges[i].usable, c.name);
            const bool forAReply =
                c.code < 0 ||
                fz::oneOf(c.code, {RC_IO_FAILED, RC_BAD_LENGTH, RC_REPLY_MISMATCH,
                                   RC_BAD_REPLY_LENGTH, RC_SEQUENCE_WRITE, RC_PATTERN_LOOKUP});
            if (c.result == 1 || forAReply)
                FZ_REQUIRE(exchanges.size() == first_ || exchanges.back().usable == (c.result == 1),
                           c.name);
        }
        if (c.op == fz::kOpenUSBBoard)
            for (size_t i = first_; i < exchanges.size(); ++i)
                FZ_REQUIRE(exchanges[i].code == CMD_GET_DIP_SWITCHES, c.name);
        if (c.op == fz::kProbeBoard && c.result == 1) checkProbe(c);
        if (c.op == fz::kOpenBoard) checkOpen(c);
        if (c.result != 1) return;
        const unsigned char* out = c.out ? c.out->data() : nullptr;
        std::vector<uint8_t> all;
        for (size_t i = first_; i < exchanges.size(); ++i) {
            // Connecting by switch address passes over boards that fail.
            if (!search) FZ_REQUIRE(exchanges[i].accepted, c.name);
            all.insert(all.end(), exchanges[i].replyData.begin(), exchanges[i].replyData.end());
        }
        const Exchange* last = exchanges.size() > first_ ? &exchanges.back() : nullptr;
        switch (c.op) {
        case fz::kInit:
        case fz::kInitUSBBoard:
        case fz::kOpenBoard:
        case fz::kOpenUSBBoard: checkConnection(c); break;
        case fz::kReadSRAM:
            FZ_REQUIRE(all.size() == c.count32, c.name);
            FZ_REQUIRE(all.empty() || std::memcmp(out, all.data(), all.size()) == 0, c.name);
            break;
        case fz::kLookupPatternAddress: {
            FZ_REQUIRE(all.size() == 3, c.name);
            uint32_t got;
            std::memcpy(&got, out, sizeof got);
            FZ_REQUIRE(got == (uint32_t(all[0]) | uint32_t(all[1]) << 8 | uint32_t(all[2]) << 16),
                       c.name);
            break;
        }
        case fz::kGetDIPSwitches:
            FZ_REQUIRE(last && !last->replyData.empty() && out[0] == last->replyData[0], c.name);
            break;
        case fz::kGetFirmwareVersion:
            FZ_REQUIRE(last && last->replyData.size() <= 253, c.name);
            for (size_t i = 0; i < 254; ++i)
                FZ_REQUIRE(out[i] == (i < last->replyData.size() ? last->replyData[i] : 0), c.name);
            break;
        case fz::kGetDisplayStatus: {
            FZ_REQUIRE(last && last->replyData.size() == 10, c.name);
            _DisplayStatusStruct s;
            std::memcpy(&s, out, sizeof s);
            const uint8_t got[10] = {s.statusByte0, s.statusByte1, s.statusByte2, s.statusByte3,
                                     s.statusByte4, s.statusByte5, s.statusByte6, s.statusByte7,
                                     s.statusByte8, s.statusByte9};
            FZ_REQUIRE(std::memcmp(got, last->replyData.data(), 10) == 0, c.name);
            break;
        }
        case fz::kWriteSRAM: {
            size_t i = first_;
            Run w;
            FZ_REQUIRE(gather(exchanges, &i, CMD_WRITE_SRAM, c.count32, &w) &&
                           i == exchanges.size(),
                       c.name);
            FZ_REQUIRE(c.count32 == 0 || (w.addr == c.addr &&
                                          std::equal(w.bytes.begin(), w.bytes.end(), c.in.begin())),
                       c.name);
            break;
        }
        case fz::kWritePattern:
        case fz::kClearPattern:
        case fz::kUpdatePattern: checkRecordWrite(c); break;
        case fz::kWriteSequenceData: {
            size_t i = first_;
            Run w;
            FZ_REQUIRE(gather(exchanges, &i, CMD_WRITE_SRAM, c.count + 1u, &w), c.name);
            FZ_REQUIRE(w.addr == 0x4000u + 256u * c.sequence && w.bytes[0] == c.count &&
                           std::equal(w.bytes.begin() + 1, w.bytes.end(), c.in.begin()),
                       c.name);
            break;
        }
        case fz::kSetDisplayConfig: {
            size_t i = first_;
            Run w;
            FZ_REQUIRE(gather(exchanges, &i, CMD_WRITE_SRAM, 3072, &w) && w.addr == 0x8000, c.name);
            FZ_REQUIRE(i + 1 == exchanges.size() && exchanges[i].code == CMD_SET_DISPLAY_CONFIG,
                       c.name);
            const int32_t cells = numLogicalCellsDefined;
            const uint8_t want[10] = {c.planes,
                                      c.rows,
                                      c.columns,
                                      uint8_t(c.refresh / 500),
                                      c.transpose,
                                      c.rgbMode,
                                      uint8_t(cells),
                                      uint8_t(cells >> 8),
                                      uint8_t(cells >> 16),
                                      uint8_t(cells >> 24)};
            FZ_REQUIRE(std::equal(want, want + 10, exchanges[i].request.begin()), c.name);
            break;
        }
        default: break;
        }
    }

private:
    // A pattern record goes back whole to the address the table entry gave
    // (an update: only the changed cells), holding what was read with the
    // new values halved in it, or a blank record.
    void checkRecordWrite(const Call& c) const {
        size_t i = first_;
        Run entry;
        FZ_REQUIRE(gather(exchanges, &i, CMD_READ_SRAM, 3, &entry) &&
                       entry.addr == 0x8C00u + 3u * c.pattern,
                   c.name);
        const uint32_t at = uint32_t(entry.bytes[0]) | uint32_t(entry.bytes[1]) << 8 |
                            uint32_t(entry.bytes[2]) << 16;
        const uint32_t size = c.recordBytes;
        const uint32_t per = RGBMode ? 3 : 1;
        const uint64_t start = uint64_t(per) * c.first;
        std::vector<uint8_t> want(size, 0);
        if (c.op == fz::kWritePattern && !c.fromZero) {
            Run r;
            FZ_REQUIRE(gather(exchanges, &i, CMD_READ_SRAM, size, &r) && r.addr == at, c.name);
            want = r.bytes;
        }
        if (c.op != fz::kClearPattern)
            for (size_t k = 0; k < c.in.size() && start + k < size; ++k)
                want[start + k] = uint8_t(c.in[k] >> 1);
        Run w;
        if (c.op == fz::kUpdatePattern) {
            const size_t n = start < size ? std::min<size_t>(c.in.size(), size - start) : 0;
            FZ_REQUIRE(gather(exchanges, &i, CMD_WRITE_SRAM, n, &w), c.name);
            FZ_REQUIRE(n == 0 || (w.addr == at + start &&
                                  std::equal(w.bytes.begin(), w.bytes.end(), want.begin() + start)),
                       c.name);
        } else {
            FZ_REQUIRE(gather(exchanges, &i, CMD_WRITE_SRAM, size, &w) && w.addr == at &&
                           w.bytes == want,
                       c.name);
        }
        FZ_REQUIRE(i == exchanges.size(), c.name);
    }

    // The block as the library must hand it over, and requests the board
    // could carry: a code of the command table with its number of data
    // bytes, planes and sequences in range, memory pieces within a page and
    // the chunk, no write below 0x4000, a configuration within the board's
    // limits.
    void checkRequest(const IoBlock& b) const {
        const char* what = "request block";
        FZ_REQUIRE(b.header0 == 2 && b.header1 == 6 && b.replyLength == 257, what);
        FZ_REQUIRE(b.requestLength >= 1 && b.requestLength <= 256, what);
        const uint8_t code = b.buffer[0];
        const uint8_t* d = b.buffer + 1;
        const uint32_t n = b.requestLength - 1;
        const BoardCommand* command = findBoardCommand(code);
        FZ_REQUIRE(command != nullptr, what);
        FZ_REQUIRE(n >= command->requestMin && n <= command->requestMax, what);
        if (command->planeFirst) FZ_REQUIRE(d[0] < numAPIDisplayPlanes, what);
        if (code == CMD_START_SEQUENCE || code == CMD_SET_NEXT_SEQUENCE)
            FZ_REQUIRE(d[1] <= 15, what);
        if (code == CMD_SET_DISPLAY_CONFIG) {
            FZ_REQUIRE(d[0] >= 1 && d[0] <= 3 && d[1] >= 1 && d[1] <= 64 && d[2] >= 1 &&
                           d[2] <= 64 && d[1] * d[2] <= 1536 && d[3] >= 2 && d[3] <= 10 &&
                           d[5] <= 1,
                       what);
        }
        if (code == CMD_READ_SRAM || code == CMD_WRITE_SRAM) {
            const uint32_t addr = uint32_t(d[0]) << 14 | uint32_t(d[1]) << 8 | d[2];
            const uint32_t count = uint32_t(d[3]) << 8 | d[4];
            const bool write = code == CMD_WRITE_SRAM;
            FZ_REQUIRE(d[0] < 8 && d[1] <= 0x3F, what);
            FZ_REQUIRE(count >= 1 &&
                           count <= (write ? fz::writeChunk(speed_) : fz::readChunk(speed_)),
                       what);
            FZ_REQUIRE((addr & 0x3FFF) + count <= 0x4000, what);
            if (write) FZ_REQUIRE(addr >= 0x4000 && n == 5 + count, what);
        }
    }

    bool usable(unsigned n) const {
        return productOk[n] && speedOf[n] != USB_SPEED_UNKNOWN && opened[n];
    }

    // The probe's fields are what the driver said: the texts as read, cut at
    // a line end or NUL; the node tried only where connecting would open
    // it, with the errno its open left.
    void checkProbe(const Call& c) const {
        BoardProbe p;
        std::memcpy(&p, c.out->data(), sizeof p);
        const unsigned n = c.board;
        FZ_REQUIRE(p.present == productSeen[n], c.name);
        FZ_REQUIRE(p.product == fz::probedText(productText[n]), c.name);
        if (!p.present) {
            FZ_REQUIRE(!p.isDazzon && p.speed == USB_SPEED_UNKNOWN && !p.speedText[0], c.name);
        } else {
            FZ_REQUIRE(p.isDazzon == productOk[n] && p.speed == speedOf[n], c.name);
            FZ_REQUIRE(p.speedText == fz::probedText(speedText[n]), c.name);
        }
        const bool tryNode = productOk[n] && speedOf[n] != USB_SPEED_UNKNOWN;
        FZ_REQUIRE(nodeTried[n] == tryNode, c.name);
        for (unsigned other = 0; other < 8; ++other)
            FZ_REQUIRE(other == n || (!productSeen[other] && !nodeTried[other]), c.name);
        FZ_REQUIRE(p.nodeOpens == (tryNode && opened[n]), c.name);
        FZ_REQUIRE(p.openErrno == (tryNode ? nodeErrno[n] : 0), c.name);
    }

    // Board n alone, or the lowest-numbered usable one, is taken; a failure
    // gives up the descriptor once a node was tried.
    void checkOpen(const Call& c) const {
        const bool any = c.board == DAZZON_ANY_BOARD;
        if (!any && c.board >= 8) return;
        bool found = false, tried = false;
        for (unsigned n = 0; n < 8; ++n) {
            FZ_REQUIRE(any || n == c.board || !productSeen[n], c.name);
            found = found || usable(n);
            tried = tried || nodeTried[n];
        }
        FZ_REQUIRE(c.result == found, c.name);
        if (c.result == 0) FZ_REQUIRE(c.dz->handle() == (tried ? -1 : c.handleBefore), c.name);
    }

    // Connected: to the lowest-numbered board whose product and speed fit
    // and whose node opened (or the one asked for), at that board's speed;
    // by switch address without a stop, to the board whose switch reply,
    // the last one, names the address.
    void checkConnection(const Call& c) const {
        const int n = fz::boardOf(*c.dz);
        FZ_REQUIRE(n >= 0 && n < 8, c.name);
        FZ_REQUIRE(speedSeen[n] && usable(unsigned(n)), c.name);
        if (c.op == fz::kInit || (c.op == fz::kOpenBoard && c.board == DAZZON_ANY_BOARD))
            for (int lower = 0; lower < n; ++lower) FZ_REQUIRE(!usable(unsigned(lower)), c.name);
        if (c.op == fz::kOpenBoard && c.board != DAZZON_ANY_BOARD)
            FZ_REQUIRE(unsigned(n) == c.board, c.name);
        if (c.op == fz::kOpenUSBBoard) {
            FZ_REQUIRE(exchanges.size() > first_, c.name);
            const Exchange& last = exchanges.back();
            FZ_REQUIRE(last.board == unsigned(n) && last.usable &&
                           (last.replyData[0] & fz::kSwitchAddressBits) == c.switchAddress,
                       c.name);
        }
        USBBoardSpeed speed = USB_SPEED_UNKNOWN;
        c.dz->GetBoardSpeed(&speed);
        FZ_REQUIRE(speed == speedOf[n], c.name);
    }

    size_t first_ = 0;
    USBBoardSpeed speed_ = USB_SPEED_UNKNOWN;
};

HostileDriver g_driver;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    vboard::Driver& d = vboard::Driver::instance();
    d.reset();
    d.retired.clear();
    d.answers = &g_driver;
    resetLibraryState();
    g_driver.in = &in;
    g_driver.exchanges.clear();
    g_driver.statuses.clear();
    g_driver.described = fz::Described();

    fz::Objects objs;
    // Every run starts by connecting, so that the calls reach the driver.
    fz::runCall(in, objs, g_driver, in.flag() ? fz::kInit : fz::kInitUSBBoard);
    for (int calls = 0; calls < 48 && !in.empty();)
        if (fz::runCall(in, objs, g_driver)) ++calls;
    fz::dropObjects(objs);
    g_driver.in = nullptr;
    return 0;
}
