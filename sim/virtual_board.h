// SPDX-License-Identifier: MIT
// The virtual board: a stand-in for the board's kernel driver and for the
// board itself, so that the library, its tests and its programs run on a
// machine without hardware. Not part of libdazzon.
//
// Pieces:
//  - Board: one board's side of every command (reply framing, 128 KiB of
//    memory, pattern address table, plane state) and what it holds, read
//    back (virtual_board.cpp); the driver's side of it: the ioctl block,
//    scripted faults, a log of every block received (board_driver.cpp); its
//    state file (board_files.cpp).
//  - Driver: boards 0 to 7 as the driver presents them (sysfs product and
//    speed attributes, device node /dev/Kelvo_N, the command ioctl)
//    (board_driver.cpp), and the board directory of a preloaded process
//    (board_files.cpp). The interposed C library calls in driver_standin.cpp
//    ask it what to answer.
#ifndef DAZZON_SIM_VIRTUAL_BOARD_H
#define DAZZON_SIM_VIRTUAL_BOARD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vboard {

constexpr unsigned long kIoctlBoardCommand = 0xC2108100UL;
constexpr uint32_t kMemorySize = 0x20000;
constexpr uint32_t kPageSize = 0x4000;
constexpr uint32_t kProtectedEnd = 0x4000;
constexpr uint32_t kMaxChunk = 250;
constexpr uint32_t kLedMapAddr = 0x8000;
constexpr uint32_t kPatternTableAddr = 0x8C00;
constexpr uint32_t kPatternStoreAddr = 0x8F00;
constexpr uint32_t kPatternStoreEnd = 0x20000;
constexpr int kNumBoards = 8;
constexpr int kNumPlanes = 3;

// Status bytes the board answers with when it refuses a command (sim/README.md
// lists when each is given).
constexpr uint8_t kStatusUnknownCommand = 0x81;
constexpr uint8_t kStatusBadRequest = 0x82;
constexpr uint8_t kStatusProtected = 0x83;
constexpr uint8_t kStatusBadRange = 0x84;

// The ioctl argument, 528 bytes, host byte order.
struct IoBlock {
    uint32_t header0;
    uint32_t header1;
    uint32_t requestLength;
    uint32_t replyLength;
    uint8_t buffer[512];
};
static_assert(sizeof(IoBlock) == 528, "ioctl block is 528 bytes");

// One block as the board received it.
struct Command {
    uint32_t header0 = 0;
    uint32_t header1 = 0;
    uint32_t requestLength = 0;  // as sent: 1 + data bytes
    uint32_t replyLength = 0;    // as sent (the library sends 257)
    uint8_t code = 0;
    std::vector<uint8_t> data;  // request data bytes after the code
};

// A scripted fault for one command.
struct Fault {
    enum Kind {
        kIoctlError,      // ioctl returns -1 with errno = value (EIO if 0)
        kReplyLength,     // the board answers, then replyLength is set to value
        kReplyUnchanged,  // the driver leaves replyLength as sent (257)
        kWrongEcho,       // reply byte 0 is value instead of the command code
        kStatus,          // reply status byte is value; no reply data
        kReplyData        // the reply carries exactly value data bytes
                          // (truncated, or padded with kPadByte)
    };
    Kind kind;
    uint32_t value;
    static Fault ioctlError(int err = 0) { return {kIoctlError, uint32_t(err)}; }
    static Fault replyLength(uint32_t n) { return {kReplyLength, n}; }
    static Fault replyUnchanged() { return {kReplyUnchanged, 0}; }
    static Fault wrongEcho(uint8_t code) { return {kWrongEcho, code}; }
    static Fault status(uint8_t s) { return {kStatus, s}; }
    static Fault replyData(uint32_t n) { return {kReplyData, n}; }
};
constexpr uint8_t kPadByte = 0xEE;

// One display plane. Command 74 answers with ten bytes: enabled, faded,
// selected pattern (0xFF for none), sequence running, sequence, its option,
// next sequence named, next sequence, its option, clears (up to 255).
struct PlaneState {
    bool enabled = false;
    bool faded = false;
    int clears = 0;            // ClearDisplay commands received
    int selectedPattern = -1;  // -1: none selected
    bool sequenceRunning = false;
    uint8_t sequence = 0;  // running sequence
    uint8_t sequenceOption = 0;
    bool nextSet = false;  // a next sequence has been named
    uint8_t nextSequence = 0;
    uint8_t nextOption = 0;
    // The ten bytes the status query answers with.
    std::array<uint8_t, 10> statusBytes() const;
};

// The configuration the board last accepted (command 70).
struct BoardConfig {
    bool set = false;
    uint8_t planes = 3;
    uint8_t rows = 16;
    uint8_t columns = 16;
    uint8_t refreshScaled = 2;
    uint8_t transpose = 1;
    uint8_t rgbMode = 0;
    int32_t cellsDefined = 256;
    uint32_t patternSize = 256;  // bytes of one pattern record
};

// The LED a board LED map word names: bit 15 set when it names one, the
// plane in bits 12-13, the row in bits 6-11 and the column in bits 0-5, row
// and column exchanged when the configuration's transpose bit 0 is set.
struct MappedLed {
    int plane = 0;
    int row = 0;
    int column = 0;
};
inline bool mappedLed(uint16_t word, bool transposed, MappedLed* led) {
    if (!(word & 0x8000)) return false;
    const int high = (word >> 6) & 63;
    const int low = word & 63;
    led->plane = (word >> 12) & 3;
    led->row = transposed ? low : high;
    led->column = transposed ? high : low;
    return true;
}

// The geometry a board was last configured with; before any configuration,
// the power-on values.
struct Geometry {
    int planes = 3;
    int rows = 16;
    int columns = 16;
    bool rgb = false;
    bool transposed = true;  // transpose bit 0 (1 at power-on): row and column exchanged
    int cellsDefined = 256;
    uint32_t patternSize = 256;                       // bytes of one pattern record
    int maxPatterns = 255;                            // records that fit the store, at most 255
    int slotsPerCell() const { return rgb ? 3 : 1; }  // LED map words per cell
};

// One step of a sequence record: a pattern number and its duration byte,
// which the board shows for 10 ms each (the loader stores a tenth of the
// file's value, so file durations read as milliseconds).
struct SequenceStep {
    int pattern = 0;
    int duration = -1;  // -1 when the record ends without a duration byte
    long millis() const { return duration > 0 ? 10L * duration : 0; }
};
// Run time of a sequence's steps.
long runMillis(const std::vector<SequenceStep>& steps);

class Board {
public:
    Board();

    // How the driver presents the board.
    std::string product = "Dazzon Board";
    std::string speed = "480";  // "12", "480", "1.5", ...
    uint8_t switches = 0;       // DIP switch byte
    std::string firmware = "DZB-FW 1.0";
    bool nodeOpens = true;

    // Back to power-on: memory zeroed, pattern table packed at 256 bytes a
    // record, planes idle, no configuration, log and faults kept.
    void powerOn();

    // The driver's side of the ioctl: logs the block, applies a scripted
    // fault, lets the board answer. Returns the ioctl result (0 or -1).
    // With kIoctlError, kStatus and kReplyUnchanged the board does not carry
    // the command out; with kReplyLength, kWrongEcho and kReplyData it does
    // and only the reply is spoiled. A block with headers other than 2 and 6
    // or a request length of 0 or above 512 fails with EINVAL.
    int ioctl(IoBlock* block);

    // Scripted faults. k counts the commands this board receives, from 1
    // (commands already received count too).
    void failAt(int k, Fault f);
    // Fault every command from k on.
    void failFrom(int k, Fault f);
    // Fault the n-th command with this code (n from 1), counted over the
    // commands with this code only.
    void failCode(uint8_t code, int n, Fault f);
    void clearFaults();
    // When several match one command: failAt wins over failCode, which wins
    // over failFrom (the earliest added first).

    // Every block received, faulted ones included.
    std::vector<Command> log;
    int commandsReceived() const { return dropped_ + int(log.size()); }
    // When set, every block received is handed to it as it is logged and
    // only the latest block stays in the log, so that a long run (a large
    // pattern file) needs no memory per command. failAt and failFrom still
    // count every block; failCode counts the blocks in the log only.
    std::function<void(const Command&)> onCommand;
    // Log entries with one code.
    std::vector<Command> commands(uint8_t code) const;

    // Board state.
    std::array<uint8_t, kMemorySize> memory{};
    PlaneState planes[kNumPlanes];
    BoardConfig config;
    int displayTests = 0;
    // When not empty, the data bytes of every display status reply in place
    // of the ones built from the plane state.
    std::vector<uint8_t> statusReply;

    // Memory inspection.
    std::vector<uint8_t> read(uint32_t addr, size_t n) const;
    void write(uint32_t addr, const std::vector<uint8_t>& bytes);
    uint32_t patternAddress(uint8_t pattern) const;        // from the table
    std::vector<uint8_t> pattern(uint8_t p) const;         // config.patternSize bytes
    std::vector<uint8_t> sequenceRecord(uint8_t s) const;  // length byte + steps
    uint16_t ledMapWord(int i) const;                      // word i at 0x8000
    // Patterns that fit the store at the current record size (at most 255).
    int maxPatterns() const;
    Geometry geometry() const;
    // The LED that LED map word i names, row and column as the configured
    // transpose places them; false when the word names none.
    bool ledOfMapWord(int i, MappedLed* led) const;
    // The steps of sequence record s (0 to 15), in order.
    std::vector<SequenceStep> sequenceSteps(uint8_t s) const;

    // State file: identity, memory, configuration and planes, so that a
    // board keeps what one program left on it for the next.
    bool save(const std::string& path) const;
    bool load(const std::string& path);

private:
    struct Reply;                 // the reply being built in the block
    void answer(IoBlock* block);  // the board's side of one command
    void rebuildPatternTable();   // packs records from 0x8F00 at patternSize
    void execute(uint8_t code, const uint8_t* req, uint32_t dataLength, Reply& reply);
    uint8_t configure(const uint8_t* req);  // returns the status byte
    uint8_t planeCommand(uint8_t code, const uint8_t* req, Reply& reply);
    bool faultFor(int k, uint8_t code, Fault* f) const;
    std::map<int, Fault> faultsAt_;
    std::vector<std::pair<int, Fault>> faultsFrom_;
    std::map<std::pair<uint8_t, int>, Fault> faultsCode_;
    int dropped_ = 0;  // blocks no longer in the log because onCommand took them
};

// A driver that answers in place of the boards, for tests that play a
// hostile one: every sysfs attribute, node open and command ioctl of boards
// 0 to 7 is asked of it, and the boards in Driver::boards are not used.
class DriverAnswers {
public:
    virtual ~DriverAnswers() = default;
    // The text of board n's attribute ("product" or "speed"); false: the
    // attribute does not exist.
    virtual bool attribute(unsigned n, const char* name, std::string* text) = 0;
    // Whether /dev/Kelvo_n opens; false: it fails with errno as left.
    virtual bool nodeOpens(unsigned n) = 0;
    // The command ioctl on a descriptor of board n: its result, errno as
    // left when it is not 0. The block is the library's, to fill at will.
    virtual int command(unsigned n, IoBlock* block) = 0;
};

// Boards 0 to 7 as the driver presents them.
class Driver {
public:
    static Driver& instance();

    // Puts a fresh board at a number (0 to 7; other numbers are kept too,
    // but the driver never presents them) and returns it. A board already
    // there is replaced in place: references to it see the fresh one.
    Board& add(unsigned number);
    Board* board(unsigned number);
    void remove(unsigned number);
    void reset();  // no boards, no open descriptors

    // Descriptors handed out for /dev/Kelvo_N: descriptor -> board number.
    std::map<int, unsigned> openNodes;
    // Every path the library tried to open through the stand-in, in order.
    std::vector<std::string> opened;
    // Descriptors that were open when reset() ran: still the caller's, but
    // their board is gone (an ioctl on one fails with ENODEV).
    std::set<int> retired;
    // Board numbers whose device node is open now.
    std::vector<unsigned> openBoards() const;

    // Environment set-up for a process running under the preload library:
    // DAZZON_VBOARD names a directory with boards.conf (and board<N>.state
    // files, loaded at start and saved at exit). loadDirectory adds the
    // boards and faults of boards.conf (the default board 0 when there is
    // no boards.conf) and loads their states; false when a line was
    // skipped. saveDirectory writes every board's state. The preload
    // library appends commands.log itself, one line per command.
    bool loadDirectory(const std::string& dir);
    bool saveDirectory(const std::string& dir) const;

    std::map<unsigned, Board> boards;

    // When set, it answers for every board (see DriverAnswers); the caller
    // owns it. reset() leaves it in place.
    DriverAnswers* answers = nullptr;
};

}  // namespace vboard

#endif
