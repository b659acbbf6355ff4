// SPDX-License-Identifier: MIT
// Random public calls with extreme arguments, shared by the fuzz targets that
// drive the library against a virtual board with scripted faults and
// against a hostile driver. Each call is checked for what must hold whatever
// the board or driver answers: a boolean result; on failure a code the call
// documents (or a status byte the board really sent); success leaving the
// cleared code alone; nothing written outside the caller's buffers and
// nothing written into its inputs; no more commands than the call can need,
// so that no answer can make it ask again and again; an output that a
// failed query does not touch; no descriptor open but the objects' own; and
// the display description as the configurations so far have left it. The
// target's oracle adds what the answers make checkable (the data).
#ifndef DAZZON_FUZZ_PUBLIC_CALLS_H
#define DAZZON_FUZZ_PUBLIC_CALLS_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "dazzon.h"
#include "fuzz_input.h"
#include "loader/loader_state.h"
#include "virtual_board.h"

namespace fz {

[[noreturn]] inline void failed(const char* what, const char* call, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed in %s: %s\n", file, line, call, what);
    std::abort();
}
#define FZ_REQUIRE(cond, call)                                      \
    do {                                                            \
        if (!(cond)) fz::failed(#cond, (call), __FILE__, __LINE__); \
    } while (0)

// The library's object with its descriptor readable, so that a check can
// tell which board it is connected to.
struct Probe : Dazzon {
    int32_t handle() const { return portHandle; }
};

// The operations, each named in an input by its code, one byte. A code is
// an operation's for good, so that a kept input goes on doing what it was
// kept for when operations are added: a new one takes the next free code
// (kOpCount) and a row at the end of kOps. A byte that is no operation's
// code is skipped, and only that byte.
// clang-format off
enum Op : int {
    kInit = 0,
    kInitUSBBoard = 1,
    kClose = 2,
    kGetBoardSpeed = 3,
    kGetFirmwareVersion = 4,
    kGetDIPSwitches = 5,
    kGetAPIVersion = 6,
    kGetProductVersion = 7,
    kReadSRAM = 8,
    kWriteSRAM = 9,
    kLookupPatternAddress = 10,
    kSetDisplayConfig = 11,
    kBuildLedMap = 12,
    kTestDisplays = 13,
    kEnableDisplay = 14,
    kDisableDisplay = 15,
    kFadeDisplay = 16,
    kClearDisplay = 17,
    kStopSequence = 18,
    kSelectPattern = 19,
    kStartSequence = 20,
    kSetNextSequence = 21,
    kGetDisplayStatus = 22,
    kWritePattern = 23,
    kClearPattern = 24,
    kWriteSequenceData = 25,
    kWriteDigit = 26,
    kWriteDigitString = 27,
    kConvertCharTo7SegData = 28,
    kConvertHexCharToIndex = 29,
    kUpdatePattern = 30,
    kUpdateDigitString = 31,
    kErrorWords = 32,
    kNewObject = 33,
    kCopyObject = 34,
    kAssignObject = 35,
    kDropObject = 36,
    kProbeBoard = 37,
    kOpenBoard = 38,
    kOpenUSBBoard = 39,
    kGetDisplayDescription = 40,
    kLoadDisplayDescription = 41,
    kOpCount = 42  // the next free code
};

struct OpInfo {
    Op op;
    const char* name;
};

// Indexed by code.
inline constexpr OpInfo kOps[kOpCount] = {
    {kInit, "Init"},
    {kInitUSBBoard, "InitUSBBoard"},
    {kClose, "Close"},
    {kGetBoardSpeed, "GetBoardSpeed"},
    {kGetFirmwareVersion, "GetFirmwareVersion"},
    {kGetDIPSwitches, "GetDIPSwitches"},
    {kGetAPIVersion, "GetAPIVersion"},
    {kGetProductVersion, "GetProductVersion"},
    {kReadSRAM, "ReadSRAM"},
    {kWriteSRAM, "WriteSRAM"},
    {kLookupPatternAddress, "LookupPatternAddress"},
    {kSetDisplayConfig, "SetDisplayConfig"},
    {kBuildLedMap, "BuildLedMap"},
    {kTestDisplays, "TestDisplays"},
    {kEnableDisplay, "EnableDisplay"},
    {kDisableDisplay, "DisableDisplay"},
    {kFadeDisplay, "FadeDisplay"},
    {kClearDisplay, "ClearDisplay"},
    {kStopSequence, "StopSequence"},
    {kSelectPattern, "SelectPattern"},
    {kStartSequence, "StartSequence"},
    {kSetNextSequence, "SetNextSequence"},
    {kGetDisplayStatus, "GetDisplayStatus"},
    {kWritePattern, "WritePattern"},
    {kClearPattern, "ClearPattern"},
    {kWriteSequenceData, "WriteSequenceData"},
    {kWriteDigit, "WriteDigit"},
    {kWriteDigitString, "WriteDigitString"},
    {kConvertCharTo7SegData, "ConvertCharTo7SegData"},
    {kConvertHexCharToIndex, "ConvertHexCharToIndex"},
    {kUpdatePattern, "UpdatePattern"},
    {kUpdateDigitString, "UpdateDigitString"},
    {kErrorWords, "ErrorName, ErrorText, LibraryVersion"},
    {kNewObject, "new object"},
    {kCopyObject, "copy construction"},
    {kAssignObject, "assignment"},
    {kDropObject, "destruction"},
    {kProbeBoard, "ProbeBoard"},
    {kOpenBoard, "OpenBoard"},
    {kOpenUSBBoard, "OpenUSBBoard"},
    {kGetDisplayDescription, "GetDisplayDescription"},
    {kLoadDisplayDescription, "LoadDisplayDescription"},
};
// clang-format on

constexpr bool opsInCodeOrder() {
    for (int i = 0; i < kOpCount; ++i)
        if (kOps[i].op != i) return false;
    return true;
}
static_assert(opsInCodeOrder(), "kOps has one row per code, in code order");

inline bool knownOp(int code) { return code >= 0 && code < kOpCount; }

inline const char* opName(int op) { return knownOp(op) ? kOps[op].name : "?"; }

// Calls that make, copy or drop the objects rather than call them.
inline bool objectOp(int op) {
    return op == kNewObject || op == kCopyObject || op == kAssignObject || op == kDropObject;
}

// A caller's buffer with guard bytes on both sides; the allocation is
// exactly that big, so AddressSanitizer sees anything further out.
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

class Guarded {
public:
    Guarded(size_t n, uint8_t fill) : bytes_(n + 2 * kGuard, kGuardByte), n_(n) {
        std::memset(data(), fill, n);
        std::memcpy(initial_, data(), n < sizeof initial_ ? n : sizeof initial_);
    }
    unsigned char* data() { return bytes_.data() + kGuard; }
    const unsigned char* data() const { return bytes_.data() + kGuard; }
    size_t size() const { return n_; }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[kGuard + n_ + i] != kGuardByte) return false;
        return true;
    }
    // For outputs of at most 512 bytes: still as filled.
    bool untouched() const {
        return n_ <= sizeof initial_ && std::memcmp(data(), initial_, n_) == 0;
    }

private:
    std::vector<unsigned char> bytes_;
    size_t n_;
    unsigned char initial_[512];
};

// ---- Extreme arguments -------------------------------------------------------

inline uint32_t address(FuzzInput& in) {
    static const uint32_t values[] = {0,       1,          0x3FFF,     0x4000,     0x4001,
                                      0x7F00,  0x7FFF,     0x8000,     0x8C00,     0x8EFD,
                                      0x8F00,  0xBFFF,     0x1FF00,    0x1FFFF,    0x20000,
                                      0x20001, 0x7FFFFFFF, 0x80000000, 0xFFFFFF00, 0xFFFFFFFF};
    const uint8_t b = in.byte();
    if (b < 200) return values[b % (sizeof values / sizeof values[0])];
    if (b < 240) return in.u32() % 0x20001;
    return in.u32();
}

inline uint32_t length(FuzzInput& in) {
    static const uint32_t values[] = {
        0,      1,       2,       3,       55,      56,         58,        59,     247,
        248,    250,     251,     252,     255,     256,        3072,      0x3FFF, 0x4000,
        0x4001, 0x17100, 0x1C000, 0x20000, 0x20001, 0x80000000, 0xFFFFFFFF};
    const uint8_t b = in.byte();
    if (b < 160) return values[b % (sizeof values / sizeof values[0])];
    if (b < 230) return in.byte();
    if (b < 245) return in.u32() % 0x20001;
    return in.u32();
}

inline uint8_t smallByte(FuzzInput& in) {
    static const uint8_t values[] = {0, 1, 2, 3, 7, 8, 15, 16, 63, 64, 65, 127, 128, 254, 255};
    const uint8_t b = in.byte();
    if (b < 128) return values[b % sizeof values];
    return in.byte();
}

// A small byte kept below `narrow` unless the next flag says otherwise. The
// byte is read first: in one expression the order of the two reads would be
// the compiler's (gcc with the sanitizers reads the flag first), and an input
// would mean one thing in one build and another in the next.
inline uint8_t smallByteMostlyBelow(FuzzInput& in, unsigned narrow) {
    const uint8_t value = smallByte(in);
    return uint8_t(value % (in.flag() ? 256 : narrow));
}

inline uint32_t cell(FuzzInput& in) {
    const uint32_t defined = uint32_t(numLogicalCellsDefined);
    const uint32_t values[] = {0,    1,           255,     256,         511,        512,       1535,
                               1536, defined - 1, defined, defined / 2, 0x80000000, 0xFFFFFFFF};
    const uint8_t b = in.byte();
    if (b < 200) return values[b % (sizeof values / sizeof values[0])];
    if (b < 240) return in.u32() % 1537;
    return in.u32();
}

inline int32_t signedValue(FuzzInput& in, std::initializer_list<int32_t> usual) {
    const uint8_t b = in.byte();
    if (b < 200 && usual.size()) return *(usual.begin() + b % usual.size());
    return int32_t(in.u32());
}

// Bytes a call can be given: from the input, or a repeating pattern when the
// input is too short for a long transfer.
inline void fillBytes(FuzzInput& in, unsigned char* out, size_t n) {
    const size_t got = in.take(out, n < 64 ? n : 64);
    const uint8_t seed = in.byte();
    for (size_t i = got; i < n; ++i) out[i] = uint8_t(seed + i * 7);
}

// An LED map source the caller owns: none, words from the input, or a map
// of rows x columns cells (RGB entries when asked); length is what the
// caller passes, never more words than the array holds.
struct MapSource {
    std::vector<uint16_t> words;
    bool null = false;
    int32_t length = 0;
};

inline MapSource mapSource(FuzzInput& in, uint8_t rows, uint8_t columns, bool rgb) {
    MapSource m;
    const uint8_t how = in.byte() % 8;
    if (how == 0) {
        m.null = true;
        m.length = signedValue(in, {0, 1, 5, 11, -1});
        return m;
    }
    if (how <= 2) {
        m.words.resize(in.byte() + 1u);
        for (uint16_t& w : m.words) {
            const uint8_t low = in.byte();  // first, as for smallByteMostlyBelow
            w = uint16_t(low | (in.flag() ? in.byte() << 8 : 0));
        }
    } else {
        const uint32_t cells = uint32_t(rows ? rows : 1) * (columns ? columns : 1);
        const uint32_t used = std::min<uint32_t>(cells, rgb ? 512 : 1536);
        const uint32_t per = rgb ? 11 : 5;
        m.words.assign(size_t(used) * per, 0);
        for (uint32_t c = 0; c < used; ++c) {
            uint16_t* e = &m.words[size_t(c) * per];
            e[0] = uint16_t(c);
            e[1] = rgb ? 3 : 1;
            for (uint32_t led = 0; led < (rgb ? 3u : 1u); ++led) {
                e[2 + 3 * led] = 0;
                e[3 + 3 * led] = uint16_t(c / (columns ? columns : 1));
                e[4 + 3 * led] = uint16_t(c % (columns ? columns : 1));
            }
        }
        if (how == 7 && !m.words.empty()) m.words[in.byte() % m.words.size()] = in.byte();
    }
    const int32_t all = int32_t(m.words.size());
    const uint8_t len = in.byte() % 6;
    m.length = len == 0 ? all
             : len == 1 ? all - 1
             : len == 2 ? 0
             : len == 3 ? -1
             : len == 4 ? INT32_MIN
                        : int32_t(in.u32() % uint32_t(all + 1));
    return m;
}

// ---- Limits the checks use ----------------------------------------------------

inline uint32_t readChunk(USBBoardSpeed s) { return s == USB_HIGH_SPEED ? 250 : 58; }
inline uint32_t writeChunk(USBBoardSpeed s) { return s == USB_HIGH_SPEED ? 247 : 55; }

inline bool inMemory(uint32_t addr, uint32_t n) {
    return addr <= 0x20000 && uint64_t(addr) + n <= 0x20000;
}

// Commands a transfer of n bytes at addr takes in pieces of chunk that do
// not cross a 16 KiB page.
inline long pieces(uint32_t addr, uint32_t n, uint32_t chunk) {
    long count = 0;
    while (n) {
        const uint32_t room = 0x4000 - (addr & 0x3FFF);
        uint32_t k = n < chunk ? n : chunk;
        if (k > room) k = room;
        addr += k;
        n -= k;
        ++count;
    }
    return count;
}

inline uint32_t recordSize() {
    if (currentPatternSize <= 0) return 0;
    return currentPatternSize > MAX_LOGICAL_CELLS ? uint32_t(MAX_LOGICAL_CELLS)
                                                  : uint32_t(currentPatternSize);
}

// ---- One call ---------------------------------------------------------------

// A pattern file a call reads, removed when the call is done.
class TempFile {
public:
    // A file holding text; without text, the name of a file that is not there.
    explicit TempFile(const std::string* text) {
        const char* dir = std::getenv("TMPDIR");
        path_ =
            std::string(dir != nullptr && dir[0] != 0 ? dir : "/tmp") + "/dazzon-calls-fuzz-XXXXXX";
        const int fd = mkstemp(&path_[0]);
        if (fd < 0) failed("no temporary file", "a pattern file", __FILE__, __LINE__);
        const bool written = text == nullptr ||
                             write(fd, text->data(), text->size()) == ssize_t(text->size());
        close(fd);
        if (!written) failed("the text not written", "a pattern file", __FILE__, __LINE__);
        if (text == nullptr) unlink(path_.c_str());
        there_ = text != nullptr;
    }
    ~TempFile() {
        if (there_) unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool there_ = false;
};

struct Call {
    int op = 0;
    const char* name = "";
    int object = 0;
    Probe* dz = nullptr;
    USBBoardSpeed speed = USB_SPEED_UNKNOWN;  // the object's, before the call

    uint32_t addr = 0, count32 = 0, first = 0, last = 0;
    unsigned switchAddress = 0;
    uint8_t plane = 0, pattern = 0, sequence = 0, option = 0, digit = 0, count = 0;
    uint8_t brightness = 0, planes = 0, rows = 0, columns = 0, transpose = 0;
    uint8_t numDigits = 0, rgbMode = 0;
    int32_t refresh = 0, digitBase = 0;
    char ch = 0;
    bool fromZero = false;
    uint32_t recordBytes = 0;  // the pattern record size before the call
    unsigned board = 0;        // a board number: ProbeBoard, OpenBoard
    int handleBefore = -1;     // the object's descriptor before the call
    // LoadDisplayDescription: which text (LoadText) under which name; the
    // settings and LED map it states are in planes ... map.
    int text = 0;
    std::string fileName;
    bool nameNull = false;
    std::unique_ptr<TempFile> file;

    std::unique_ptr<Guarded> out;   // the caller's output; null: a null pointer
    std::unique_ptr<Guarded> out2;  // a second output (BuildLedMap's cell count)
    std::vector<unsigned char> in;  // the caller's input bytes
    bool inNull = false;
    MapSource map;

    unsigned char result = 1;
    int code = 0;
    long commands = 0;  // commands the call sent
};

// ---- The display description -------------------------------------------------

// The code SetDisplayConfig's argument checks give, in their order; 0 when
// the arguments pass.
inline int refusedConfiguration(const Call& c) {
    if (c.planes < 1 || c.planes > 3) return RC_BAD_PLANES;
    if (c.rows < 1 || c.rows > 64) return RC_BAD_ROWS;
    if (c.columns < 1 || c.columns > 64) return RC_BAD_COLUMNS;
    if (c.rows * c.columns > MAX_LOGICAL_CELLS) return RC_TOO_MANY_CELLS;
    if (c.refresh < 1000 || c.refresh > 5000) return RC_BAD_REFRESH;
    if (c.rgbMode > 1) return RC_BAD_RGB_MODE;
    return 0;
}

// The cells an LED map that built defines: the highest cell its entries
// name, plus one (empty slots are no entries).
inline int32_t cellsOfMap(const MapSource& m, bool rgb) {
    const int64_t per = rgb ? 11 : 5;
    int32_t highest = 0;
    for (int64_t i = 0; i < m.length && size_t(i) + 1 < m.words.size(); i += per) {
        if (m.words[size_t(i)] == 0 && m.words[size_t(i) + 1] == 0) continue;
        highest = std::max<int32_t>(highest, m.words[size_t(i)]);
    }
    return highest + 1;
}

// The description the calls so far must have left. Arguments refused change
// nothing; arguments accepted replace the geometry, colour mode and digits
// at once, and the cells and pattern limits once the LED map is built. A
// build that fails leaves no cells defined (after a map of positive length)
// and the pattern limits as they were.
class Described {
public:
    const DisplayDescription& now() const { return d_; }

    void configured(const Call& c, bool mapBuilt) {
        if (refusedConfiguration(c) != 0) return;
        d_.planes = c.planes;
        d_.rows = c.rows;
        d_.columns = c.columns;
        d_.rgbMode = c.rgbMode;
        d_.maxLogicalCells = int32_t(c.rows) * c.columns;
        d_.digitBase = c.digitBase;
        d_.numDigits = c.numDigits;
        d_.refreshRateScaled = uint8_t(c.refresh / 500);
        d_.transpose = c.transpose & 1;
        if (!mapBuilt) {
            if (!c.map.null && c.map.length > 0) d_.numLogicalCellsDefined = 0;
            return;
        }
        d_.numLogicalCellsDefined = cellsOfMap(c.map, c.rgbMode == 1);
        d_.patternSize = d_.numLogicalCellsDefined * (c.rgbMode ? 3 : 1);
        const int32_t fit =
            int32_t(vboard::kPatternStoreEnd - vboard::kPatternStoreAddr) / d_.patternSize;
        d_.maxNumPatterns = std::min(fit, 255);
    }

private:
    // As the library is loaded.
    DisplayDescription d_ = {3, 16, 16, 0, 256, 256, 256, 255, 0, 0, 2, 1};
};

// What a target knows about the other side.
class Oracle {
public:
    Described described;

    virtual ~Oracle() = default;
    // Commands sent so far, to every board.
    virtual long commandsSent() = 0;
    // Whether a failure code may be a status byte a board answered with.
    virtual bool boardStatus(int code) = 0;
    virtual void before(Call&) {}
    virtual void after(const Call&) {}
};

inline bool oneOf(int code, std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// The codes a failed call may leave (the header's lists), transport codes
// and the board's status bytes where it sends commands.
inline bool documentedFailure(const Call& c, Oracle& o) {
    const int code = c.code;
    const bool transport = oneOf(code, {RC_IO_FAILED, RC_REPLY_MISMATCH, RC_BAD_REPLY_LENGTH}) ||
                           (code != 0 && code >= -128 && code <= 127 && o.boardStatus(code));
    const bool memory = oneOf(code, {RC_SRAM_ADDRESS, RC_NULL_ARGUMENT, RC_BAD_REPLY_LENGTH});
    switch (c.op) {
    case kInit: return code == 0 || code == RC_OUT_OF_RANGE || transport;
    case kInitUSBBoard: return oneOf(code, {0, RC_OUT_OF_RANGE, RC_BAD_LENGTH}) || transport;
    case kGetBoardSpeed:
    case kGetAPIVersion:
    case kGetProductVersion: return code == RC_NULL_ARGUMENT;
    case kGetFirmwareVersion: return code == RC_NULL_ARGUMENT || transport;
    case kGetDIPSwitches: return oneOf(code, {RC_NULL_ARGUMENT, RC_BAD_LENGTH}) || transport;
    case kReadSRAM:
    case kLookupPatternAddress: return memory || transport;
    case kWriteSRAM: return oneOf(code, {RC_SRAM_ADDRESS, RC_NULL_ARGUMENT}) || transport;
    case kSetDisplayConfig:
        return oneOf(code, {RC_BAD_PLANES, RC_BAD_ROWS, RC_BAD_COLUMNS, RC_TOO_MANY_CELLS,
                            RC_BAD_REFRESH, RC_BAD_RGB_MODE, RC_NULL_ARGUMENT, RC_NOT_RGB_MODE,
                            RC_BAD_MAP_TYPE, RC_MAP_TRUNCATED, RC_CELL_REDEFINED, RC_CELL_RANGE,
                            RC_PLANE_RANGE, RC_ROW_RANGE, RC_COLUMN_RANGE, RC_SRAM_ADDRESS}) ||
               transport;
    case kBuildLedMap:
        return oneOf(code, {RC_NULL_ARGUMENT, RC_NOT_RGB_MODE, RC_BAD_MAP_TYPE, RC_MAP_TRUNCATED,
                            RC_CELL_REDEFINED, RC_CELL_RANGE, RC_PLANE_RANGE, RC_ROW_RANGE,
                            RC_COLUMN_RANGE});
    case kTestDisplays: return transport;
    case kEnableDisplay:
    case kDisableDisplay:
    case kFadeDisplay:
    case kClearDisplay:
    case kStopSequence:
    case kStartSequence:
    case kSetNextSequence: return code == RC_OUT_OF_RANGE || transport;
    case kSelectPattern: return oneOf(code, {RC_OUT_OF_RANGE, RC_PATTERN_NUMBER}) || transport;
    case kGetDisplayStatus:
        return oneOf(code, {RC_OUT_OF_RANGE, RC_NULL_ARGUMENT, RC_BAD_LENGTH}) || transport;
    case kWritePattern:
    case kUpdatePattern:
        return oneOf(code, {RC_PATTERN_NUMBER, RC_OUT_OF_RANGE}) || memory || transport;
    case kClearPattern: return code == RC_OUT_OF_RANGE || memory || transport;
    case kWriteSequenceData:
        return oneOf(code, {RC_OUT_OF_RANGE, RC_NULL_ARGUMENT, RC_SEQUENCE_LENGTH,
                            RC_PATTERN_NUMBER, RC_SEQUENCE_WRITE});
    case kWriteDigit:
    case kWriteDigitString:
    case kUpdateDigitString:
        return oneOf(code, {RC_OUT_OF_RANGE, RC_PATTERN_LOOKUP, RC_BAD_DIGIT_CHAR}) || memory ||
               transport;
    case kConvertCharTo7SegData:
    case kConvertHexCharToIndex: return code == 0;
    case kProbeBoard: return oneOf(code, {RC_OUT_OF_RANGE, RC_NULL_ARGUMENT});
    case kOpenBoard: return oneOf(code, {0, RC_OUT_OF_RANGE});
    case kOpenUSBBoard: return oneOf(code, {0, RC_OUT_OF_RANGE, RC_BAD_LENGTH}) || transport;
    case kGetDisplayDescription: return code == RC_NULL_ARGUMENT;
    case kLoadDisplayDescription:
        // The file's own codes and those of the configuration, sequence and
        // pattern checks; nothing a board could answer.
        return oneOf(
            code, {RC_FILE_OPEN,        RC_UNKNOWN_KEYWORD, RC_BAD_NUMBER,      RC_FILE_VALUE_RANGE,
                   RC_FILE_VALUE_COUNT, RC_PATTERN_LENGTH,  RC_OUT_OF_RANGE,    RC_NOT_RGB_MODE,
                   RC_BAD_PLANES,       RC_BAD_ROWS,        RC_BAD_COLUMNS,     RC_TOO_MANY_CELLS,
                   RC_BAD_REFRESH,      RC_BAD_RGB_MODE,    RC_NULL_ARGUMENT,   RC_BAD_MAP_TYPE,
                   RC_MAP_TRUNCATED,    RC_CELL_REDEFINED,  RC_CELL_RANGE,      RC_PLANE_RANGE,
                   RC_ROW_RANGE,        RC_COLUMN_RANGE,    RC_SEQUENCE_LENGTH, RC_PATTERN_NUMBER});
    default: return false;
    }
}

// The most commands the call may send: one per piece of its transfers, a
// read at most one per byte (a short reply is followed by a request for
// the rest, never by the same request again).
inline long commandBound(const Call& c) {
    const uint32_t w = writeChunk(c.speed);
    const long record = 3 + 2 * long(c.recordBytes);
    switch (c.op) {
    case kInit: return 3;
    case kInitUSBBoard: return 8 + 3;
    case kOpenUSBBoard: return 8;  // a switch query of each candidate
    case kGetFirmwareVersion:
    case kGetDIPSwitches:
    case kTestDisplays:
    case kEnableDisplay:
    case kDisableDisplay:
    case kFadeDisplay:
    case kClearDisplay:
    case kStopSequence:
    case kSelectPattern:
    case kStartSequence:
    case kSetNextSequence:
    case kGetDisplayStatus: return 1;
    case kReadSRAM: return inMemory(c.addr, c.count32) ? long(c.count32) : 0;
    case kWriteSRAM: return inMemory(c.addr, c.count32) ? pieces(c.addr, c.count32, w) : 0;
    case kLookupPatternAddress: return 3;
    case kSetDisplayConfig: return pieces(0x8000, 3072, w) + 1;
    case kWritePattern:
    case kClearPattern:
    case kWriteDigit:
    case kWriteDigitString:
    case kUpdatePattern:
    case kUpdateDigitString: return record;
    case kWriteSequenceData: return pieces(0x4000 + 256u * (c.sequence & 15), c.count + 1u, w);
    default: return 0;
    }
}

// Queries whose output a failure leaves as it was.
inline bool outputKeptOnFailure(int op) {
    return oneOf(op, {kGetBoardSpeed, kGetFirmwareVersion, kGetDIPSwitches, kGetDisplayStatus,
                      kLookupPatternAddress, kConvertCharTo7SegData, kConvertHexCharToIndex,
                      kProbeBoard, kGetDisplayDescription});
}

using Objects = std::unique_ptr<Probe>[2];

inline Probe& object(Objects& objs, int i) {
    if (!objs[i]) objs[i].reset(new Probe);
    return *objs[i];
}

// ---- Pattern files for LoadDisplayDescription ---------------------------------

// The files a description is taken from, each with the one outcome the
// loader's rules give it. Where a file states settings and an LED map, they
// are the call's planes ... map, so that the description they leave follows
// SetDisplayConfig's rules. Every file that fails leaves the loader with
// nothing pending (it fails before any setting, or once the configuration
// has been taken), so that the next file starts afresh.
enum LoadText : int {
    kTextUnknownWord,  // a misspelt keyword before any setting
    kTextWhole,        // settings, LED map, a sequence and a pattern
    kTextLateFailure,  // settings and map, then sequence 16
    kTextMapRefused,   // settings and an LED on the row past the last
    kTextRowsRefused,  // rows 0 and a map
    kTextEmpty,        // a comment only
    kTextMissing,      // the name of no file
    kTextDirectory,    // a directory's name
    kTextNullName,     // a null pointer
    kTextCount
};

struct LoadTextInfo {
    LoadText text;
    const char* name;
    int code;            // what the call gives: 0 for success
    bool configuration;  // its settings reach the description
    bool mapBuilt;       // and its LED map with them
};

// clang-format off
inline constexpr LoadTextInfo kLoadTexts[kTextCount] = {
    {kTextUnknownWord, "a misspelt keyword",           RC_UNKNOWN_KEYWORD, false, false},
    {kTextWhole,       "a whole set-up",               RC_OK,              true,  true},
    {kTextLateFailure, "sequence 16 after the set-up", RC_OUT_OF_RANGE,    true,  true},
    {kTextMapRefused,  "an LED past the last row",     RC_ROW_RANGE,       true,  false},
    {kTextRowsRefused, "rows 0",                       RC_BAD_ROWS,        true,  false},
    {kTextEmpty,       "a comment only",               RC_OK,              false, false},
    {kTextMissing,     "no such file",                 RC_FILE_OPEN,       false, false},
    {kTextDirectory,   "a directory",                  RC_FILE_OPEN,       false, false},
    {kTextNullName,    "a null name",                  RC_FILE_OPEN,       false, false},
};
// clang-format on

constexpr bool loadTextsInOrder() {
    for (int i = 0; i < kTextCount; ++i)
        if (kLoadTexts[i].text != i) return false;
    return true;
}
static_assert(loadTextsInOrder(), "kLoadTexts has one row per text, in order");

// Settings the file states, all within what the loader and the
// configuration take, and an LED map laid out as the loader lays it (the
// entry of cell c at word c x entry size): cell 0 and a highest cell, one LED
// each.
inline void loadSettings(FuzzInput& in, Call& c) {
    c.planes = uint8_t(1 + in.byte() % 3);
    c.rows = uint8_t(1 + in.byte() % 64);
    c.columns = uint8_t(1 + in.byte() % std::min(64, MAX_LOGICAL_CELLS / c.rows));
    c.rgbMode = in.byte() & 1;
    c.refresh = int32_t(1000 + in.u32() % 4001);
    c.transpose = in.byte() % 4;
    c.digitBase = int32_t(in.u32() % MAX_LOGICAL_CELLS);
    c.numDigits = in.byte();
    const uint32_t cells = std::min<uint32_t>(uint32_t(c.rows) * c.columns,
                                              c.rgbMode ? MAX_RGB_CELLS : MAX_LOGICAL_CELLS);
    const uint8_t low = in.byte();  // first, as for smallByteMostlyBelow
    const uint32_t highest = (low | uint32_t(in.byte()) << 8) % cells;
    const uint16_t plane = in.byte() % c.planes;
    const uint16_t row = in.byte() % c.rows;
    const uint16_t column = in.byte() % c.columns;
    const size_t per = c.rgbMode ? 11 : 5;
    c.map = MapSource();
    c.map.words.assign(per * (highest + 1), 0);
    const uint16_t first[] = {0, LEDMAP_ONE_LED, 0, 0, 0};
    const uint16_t last[] = {uint16_t(highest), LEDMAP_ONE_LED, plane, row, column};
    std::copy(first, first + 5, c.map.words.begin());
    std::copy(last, last + 5, c.map.words.begin() + long(per * highest));
    if (c.text == kTextMapRefused) {
        const uint16_t past[] = {0, LEDMAP_ONE_LED, 0, c.rows, 0};
        c.map.words.assign(per, 0);
        std::copy(past, past + 5, c.map.words.begin());
    }
    if (c.text == kTextRowsRefused) c.rows = 0;
    c.map.length = int32_t(c.map.words.size());
}

// The file's text: the settings and map of loadSettings as statements.
inline std::string loadTextBody(const Call& c) {
    if (c.text == kTextUnknownWord) return "config\nrowz 8\n";
    if (c.text == kTextEmpty) return "# nothing to set up\n";
    char line[160];
    std::snprintf(line, sizeof line,
                  "config\ndisplays %u\nrows %u\ncolumns %u\nrgbmode %u\nrefresh %d\n"
                  "transpose %u\ndigitbase %d\nnumdigits %u\ninfo\n",
                  unsigned(c.planes), unsigned(c.rows), unsigned(c.columns), unsigned(c.rgbMode),
                  int(c.refresh), unsigned(c.transpose), int(c.digitBase), unsigned(c.numDigits));
    std::string text = line;
    const size_t per = c.rgbMode ? 11 : 5;
    for (size_t i = 0; i + per <= c.map.words.size(); i += per) {
        const uint16_t* e = &c.map.words[i];
        if (e[0] == 0 && e[1] == 0) continue;
        std::snprintf(line, sizeof line, "m%u %u %u %u\n", unsigned(e[0]), unsigned(e[2]),
                      unsigned(e[3]), unsigned(e[4]));
        text += line;
    }
    if (c.text == kTextLateFailure) text += "sequences\ns 16 0 100\n";
    if (c.text == kTextWhole)
        text += c.rgbMode ? "sequences\ns 0 0 100\npatterns\np 0\n255 128 0\n"
                          : "sequences\ns 0 0 100\npatterns\np 0\n255\n";
    return text;
}

inline void chooseLoadText(FuzzInput& in, Call& c) {
    c.text = in.byte() % kTextCount;
    if (kLoadTexts[c.text].configuration) loadSettings(in, c);
    switch (c.text) {
    case kTextMissing:
        c.file.reset(new TempFile(nullptr));
        c.fileName = c.file->path();
        break;
    case kTextDirectory: {
        c.file.reset(new TempFile(nullptr));
        c.fileName = c.file->path().substr(0, c.file->path().rfind('/'));
        break;
    }
    case kTextNullName: c.nameNull = true; break;
    default: {
        const std::string body = loadTextBody(c);
        c.file.reset(new TempFile(&body));
        c.fileName = c.file->path();
        break;
    }
    }
}

// Board numbers as ProbeBoard and OpenBoard take them.
constexpr unsigned kBoardNumbers[] = {DAZZON_ANY_BOARD, 0,          1, 2, 3, 4, 5, 6, 7, 8,
                                      0xFFFFFFFEu,      0x80000000u};
constexpr unsigned kSwitchAddresses[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255, 0x80000000u, 0xFFFFFFFFu};
// The switch byte's bits that make the switch address.
constexpr unsigned kSwitchAddressBits = 7;

// Fills the arguments of a call from the input.
inline void chooseArguments(FuzzInput& in, Call& c) {
    const bool null = (in.byte() & 15) == 0;
    auto output = [&](size_t n, uint8_t fill) {
        if (!null) c.out.reset(new Guarded(n, fill));
    };
    switch (c.op) {
    case kInitUSBBoard:
    case kOpenUSBBoard: c.switchAddress = in.pick(kSwitchAddresses); break;
    case kProbeBoard:
        c.board = in.pick(kBoardNumbers);
        output(sizeof(BoardProbe), 0x5A);
        break;
    case kOpenBoard: c.board = in.pick(kBoardNumbers); break;
    case kGetDisplayDescription: output(sizeof(DisplayDescription), 0x5A); break;
    case kLoadDisplayDescription: chooseLoadText(in, c); break;
    case kGetBoardSpeed: output(sizeof(USBBoardSpeed), 0x5A); break;
    case kGetFirmwareVersion: output(254, 0); break;
    case kGetDIPSwitches: output(1, 0x5A); break;
    case kGetAPIVersion: output(3, 0x5A); break;
    case kGetProductVersion: output(10, 0x5A); break;
    case kReadSRAM:
        c.addr = address(in);
        c.count32 = length(in);
        output(inMemory(c.addr, c.count32) ? c.count32 : 0, 0x5A);
        break;
    case kWriteSRAM:
        c.addr = address(in);
        c.count32 = length(in);
        c.inNull = null;
        c.in.resize(inMemory(c.addr, c.count32) && c.count32 ? c.count32 : 1);
        fillBytes(in, c.in.data(), c.in.size());
        break;
    case kLookupPatternAddress:
        c.pattern = smallByte(in);
        output(sizeof(uint32_t), 0x5A);
        break;
    case kSetDisplayConfig:
    case kBuildLedMap:
        c.planes = smallByte(in);
        c.rows = smallByte(in);
        c.columns = smallByte(in);
        c.refresh =
            signedValue(in, {0, 999, 1000, 1001, 2500, 4999, 5000, 5001, -1, INT32_MIN, INT32_MAX});
        c.transpose = smallByte(in);
        c.digitBase =
            signedValue(in, {0, 1, -1, -8, 8, 255, 1528, 1535, 1536, INT32_MIN, INT32_MAX});
        c.numDigits = smallByte(in);
        c.rgbMode = in.byte() % 3 ? in.byte() % 2 : smallByte(in);
        c.map = mapSource(in, c.rows, c.columns,
                          c.op == kSetDisplayConfig ? c.rgbMode == 1 : RGBMode == 1);
        if (c.op == kBuildLedMap) {
            output(MAX_LOGICAL_CELLS * sizeof(uint16_t), 0x5A);
            if (!null) c.out2.reset(new Guarded(sizeof(int32_t), 0x5A));
        }
        break;
    case kEnableDisplay:
    case kDisableDisplay:
    case kFadeDisplay:
    case kClearDisplay:
    case kStopSequence: c.plane = smallByteMostlyBelow(in, 4); break;
    case kSelectPattern:
        c.plane = smallByte(in) % 4;
        c.pattern = smallByte(in);
        break;
    case kStartSequence:
    case kSetNextSequence:
        c.plane = smallByteMostlyBelow(in, 4);
        c.sequence = smallByte(in);
        c.option = in.byte();
        break;
    case kGetDisplayStatus:
        c.plane = smallByteMostlyBelow(in, 4);
        output(sizeof(_DisplayStatusStruct), 0x5A);
        break;
    case kWritePattern:
    case kUpdatePattern: {
        c.pattern = smallByte(in);
        c.first = cell(in);
        c.last = in.flag() ? c.first : cell(in);
        c.fromZero = in.flag();
        c.inNull = null;
        const uint64_t per = RGBMode ? 3 : 1;
        const uint32_t cells = uint32_t(numLogicalCellsDefined);
        const bool valid = c.first < cells && c.last < cells && c.first <= c.last;
        c.in.resize(valid ? size_t(per * (c.last - c.first + 1)) : 1);
        fillBytes(in, c.in.data(), c.in.size());
        break;
    }
    case kClearPattern: c.pattern = smallByte(in); break;
    case kWriteSequenceData: {
        c.sequence = smallByteMostlyBelow(in, 17);
        c.count = smallByte(in);
        c.inNull = null;
        c.in.resize(c.count ? c.count : 1);
        const bool fits = in.flag();
        fillBytes(in, c.in.data(), c.in.size());
        if (fits && maxNumPatterns > 0)
            for (size_t i = 0; i < c.in.size(); i += 2) c.in[i] %= uint8_t(maxNumPatterns);
        break;
    }
    case kWriteDigit:
    case kWriteDigitString:
    case kUpdateDigitString: {
        static const char chars[] = "0123456789abcdefABCDEF. gZ\x01\xff";
        c.pattern = smallByte(in);
        c.digit = smallByteMostlyBelow(in, 9);
        c.brightness = in.byte();
        c.ch = in.pick(chars);
        c.count = smallByte(in);
        c.inNull = null && c.op != kWriteDigit;
        c.in.resize(c.count ? c.count : 1);
        for (unsigned char& t : c.in) t = static_cast<unsigned char>(in.pick(chars));
        break;
    }
    case kConvertCharTo7SegData:
        c.ch = char(in.byte());
        c.brightness = in.byte();
        output(8, 0x5A);
        break;
    case kConvertHexCharToIndex:
        c.ch = char(in.byte());
        output(1, 0x5A);
        break;
    case kErrorWords:
        c.refresh = signedValue(in, {0, 2, 3, 22, 69, 70, -1, -128, 127, 1, INT32_MIN, INT32_MAX});
        break;
    default: break;
    }
}

inline unsigned char* outPtr(Call& c) { return c.out ? c.out->data() : nullptr; }
inline const unsigned char* inPtr(Call& c) { return c.inNull ? nullptr : c.in.data(); }

inline unsigned char invoke(Call& c) {
    Probe& d = *c.dz;
    switch (c.op) {
    case kInit: return d.Init();
    case kInitUSBBoard: return d.InitUSBBoard(c.switchAddress);
    case kClose: return d.Close();
    case kGetBoardSpeed: return d.GetBoardSpeed(reinterpret_cast<USBBoardSpeed*>(outPtr(c)));
    case kGetFirmwareVersion: return d.GetFirmwareVersion(outPtr(c));
    case kGetDIPSwitches: return d.GetDIPSwitches(outPtr(c));
    case kGetAPIVersion: return d.GetAPIVersion(outPtr(c));
    case kGetProductVersion: return d.GetProductVersion(outPtr(c));
    case kReadSRAM: return d.ReadSRAM(c.addr, outPtr(c), c.count32);
    case kWriteSRAM: return d.WriteSRAM(c.addr, inPtr(c), c.count32);
    case kLookupPatternAddress:
        return d.LookupPatternAddress(c.pattern, reinterpret_cast<uint32_t*>(outPtr(c)));
    case kSetDisplayConfig:
        return d.SetDisplayConfig(c.planes, c.rows, c.columns, c.refresh, c.transpose, c.digitBase,
                                  c.numDigits, c.rgbMode, c.map.length,
                                  c.map.null ? nullptr : c.map.words.data());
    case kBuildLedMap:
        return d.BuildLedMap(
            c.planes, c.rows, c.columns, c.map.length, c.map.null ? nullptr : c.map.words.data(),
            reinterpret_cast<uint16_t*>(outPtr(c)),
            c.out2 ? reinterpret_cast<int32_t*>(c.out2->data()) : nullptr, c.transpose);
    case kTestDisplays: return d.TestDisplays();
    case kEnableDisplay: return d.EnableDisplay(c.plane);
    case kDisableDisplay: return d.DisableDisplay(c.plane);
    case kFadeDisplay: return d.FadeDisplay(c.plane);
    case kClearDisplay: return d.ClearDisplay(c.plane);
    case kStopSequence: return d.StopSequence(c.plane);
    case kSelectPattern: return d.SelectPattern(c.plane, c.pattern);
    case kStartSequence: return d.StartSequence(c.plane, c.sequence, c.option);
    case kSetNextSequence: return d.SetNextSequence(c.plane, c.sequence, c.option);
    case kGetDisplayStatus:
        return d.GetDisplayStatus(c.plane, reinterpret_cast<_DisplayStatusStruct*>(outPtr(c)));
    case kWritePattern: return d.WritePattern(c.pattern, c.first, c.last, inPtr(c), c.fromZero);
    case kClearPattern: return d.ClearPattern(c.pattern);
    case kWriteSequenceData: return d.WriteSequenceData(c.sequence, inPtr(c), c.count);
    case kWriteDigit: return d.WriteDigit(c.pattern, c.digit, c.ch, c.brightness);
    case kWriteDigitString:
        return d.WriteDigitString(c.pattern, c.digit, c.count, inPtr(c), c.brightness);
    case kConvertCharTo7SegData: return d.ConvertCharTo7SegData(c.ch, outPtr(c), c.brightness);
    case kConvertHexCharToIndex: return d.ConvertHexCharToIndex(c.ch, outPtr(c));
    case kUpdatePattern: return d.UpdatePattern(c.pattern, c.first, c.last, inPtr(c));
    case kUpdateDigitString:
        return d.UpdateDigitString(c.pattern, c.digit, c.count, inPtr(c), c.brightness);
    case kProbeBoard: return d.ProbeBoard(c.board, reinterpret_cast<BoardProbe*>(outPtr(c)));
    case kOpenBoard: return d.OpenBoard(c.board);
    case kOpenUSBBoard: return d.OpenUSBBoard(c.switchAddress);
    case kGetDisplayDescription:
        return d.GetDisplayDescription(reinterpret_cast<DisplayDescription*>(outPtr(c)));
    case kLoadDisplayDescription:
        return d.LoadDisplayDescription(c.nameNull ? nullptr : c.fileName.c_str());
    case kErrorWords: {
        // Words for any code: constant text, never null or empty.
        const char* words[] = {Dazzon::ErrorName(c.refresh), Dazzon::ErrorText(c.refresh),
                               Dazzon::LibraryVersion()};
        for (const char* w : words) FZ_REQUIRE(w != nullptr && w[0] != 0, c.name);
        return 1;
    }
    default: fz::failed("an operation with no call here", c.name, __FILE__, __LINE__);
    }
}

// The board a connected object's descriptor names, -1 if none.
inline int boardOf(const Probe& d) {
    const auto& nodes = vboard::Driver::instance().openNodes;
    auto it = nodes.find(d.handle());
    return it == nodes.end() ? -1 : int(it->second);
}

// Copying: a connected source gives the copy a descriptor of its own on the
// same board; an unconnected one an unconnected copy.
inline void objectCall(int op, int i, Objects& objs, bool self) {
    if (std::getenv("DAZZON_FUZZ_TRACE")) std::fprintf(stderr, "%s of object %d\n", opName(op), i);
    Probe* other = objs[1 - i].get();
    if (op == kNewObject) {
        objs[i].reset(new Probe);
        return;
    }
    if (op == kDropObject) {
        objs[i].reset();
        return;
    }
    // A copy is always of the other object; an assignment may be to itself.
    if (op == kCopyObject) self = false;
    Probe& source = self ? object(objs, i) : (other ? *other : object(objs, 1 - i));
    const int sourceHandle = source.handle();
    const int sourceBoard = boardOf(source);
    if (op == kCopyObject) {
        objs[i].reset(new Probe(source));
    } else {
        object(objs, i) = source;
    }
    Probe& copy = *objs[i];
    if (&copy == &source) {
        FZ_REQUIRE(copy.handle() == sourceHandle, "self-assignment");
        return;
    }
    FZ_REQUIRE(copy.GetLastError() == source.GetLastError(), opName(op));
    if (sourceHandle == -1 || sourceBoard < 0) return;
    FZ_REQUIRE(copy.handle() != sourceHandle, opName(op));
    FZ_REQUIRE(copy.handle() == -1 || boardOf(copy) == sourceBoard, opName(op));
}

// ---- Probing, connecting, the description: rules for every target ------------

// An attribute's text as a probe gives it: what one read of 128 bytes takes,
// up to its first line end (or NUL).
inline std::string probedText(const std::string& attribute) {
    const std::string read = attribute.substr(0, 128);
    return read.substr(0, read.find_first_of(std::string("\r\n\0", 3)));
}

inline bool terminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

// A probe's texts all end inside their arrays, and the node is the board's.
inline void checkProbeTexts(const Call& c) {
    BoardProbe p;
    std::memcpy(&p, c.out->data(), sizeof p);
    FZ_REQUIRE(terminated(p.node, sizeof p.node) && terminated(p.product, sizeof p.product) &&
                   terminated(p.speedText, sizeof p.speedText),
               c.name);
    FZ_REQUIRE(std::string(p.node) == "/dev/Kelvo_" + std::to_string(c.board), c.name);
}

inline void checkDescription(const Call& c, const DisplayDescription& want) {
    DisplayDescription got;
    std::memcpy(&got, c.out->data(), sizeof got);
    FZ_REQUIRE(got.planes == want.planes && got.rows == want.rows && got.columns == want.columns,
               c.name);
    FZ_REQUIRE(got.rgbMode == want.rgbMode && got.maxLogicalCells == want.maxLogicalCells, c.name);
    FZ_REQUIRE(got.numLogicalCellsDefined == want.numLogicalCellsDefined, c.name);
    FZ_REQUIRE(got.patternSize == want.patternSize && got.maxNumPatterns == want.maxNumPatterns,
               c.name);
    FZ_REQUIRE(got.digitBase == want.digitBase && got.numDigits == want.numDigits, c.name);
    FZ_REQUIRE(got.refreshRateScaled == want.refreshRateScaled && got.transpose == want.transpose,
               c.name);
}

// What holds whatever the boards or the driver are: numbers out of range
// refused before anything is tried; a probe that leaves the object as it
// was; the description as the configurations so far left it, and a file
// that sends nothing, holds no stream open and ends as its text must. After
// every call the descriptors open are exactly the objects' own.
inline void checkSharedRules(const Call& c, Objects& objs, Described& described) {
    const bool kept = c.dz->handle() == c.handleBefore;
    const unsigned lastBoard = vboard::kNumBoards - 1;
    switch (c.op) {
    case kProbeBoard: {
        if (c.board > lastBoard)
            FZ_REQUIRE(c.result == 0 && (c.code == RC_OUT_OF_RANGE ||
                                         (c.out == nullptr && c.code == RC_NULL_ARGUMENT)),
                       c.name);
        else
            FZ_REQUIRE(c.result == (c.out != nullptr) && (c.result || c.code == RC_NULL_ARGUMENT),
                       c.name);
        if (c.result == 1) checkProbeTexts(c);
        USBBoardSpeed speed = USB_SPEED_UNKNOWN;
        c.dz->GetBoardSpeed(&speed);
        FZ_REQUIRE(kept && speed == c.speed, c.name);
        break;
    }
    case kOpenBoard:
        if (c.board != DAZZON_ANY_BOARD && c.board > lastBoard)
            FZ_REQUIRE(c.result == 0 && c.code == RC_OUT_OF_RANGE && kept, c.name);
        else
            FZ_REQUIRE(c.result == 1 || c.code == RC_OK, c.name);
        break;
    case kOpenUSBBoard:
        if (c.switchAddress > kSwitchAddressBits)
            FZ_REQUIRE(c.result == 0 && c.code == RC_OUT_OF_RANGE && kept && c.commands == 0,
                       c.name);
        break;
    case kSetDisplayConfig: {
        const int refused = refusedConfiguration(c);
        if (refused != 0) FZ_REQUIRE(c.result == 0 && c.code == refused, c.name);
        // A map that does not build fails before anything is sent; a board
        // status byte of the same value comes with a command.
        const bool built = c.result == 1 || c.commands > 0 ||
                           !oneOf(c.code, {RC_MAP_TRUNCATED, RC_NULL_ARGUMENT, RC_CELL_RANGE,
                                           RC_CELL_REDEFINED, RC_BAD_MAP_TYPE, RC_NOT_RGB_MODE,
                                           RC_PLANE_RANGE, RC_ROW_RANGE, RC_COLUMN_RANGE});
        described.configured(c, built);
        break;
    }
    case kGetDisplayDescription:
        FZ_REQUIRE(c.result == (c.out != nullptr), c.name);
        if (c.result == 1) checkDescription(c, described.now());
        break;
    case kLoadDisplayDescription: {
        const LoadTextInfo& t = kLoadTexts[c.text];
        FZ_REQUIRE(c.result == (t.code == RC_OK) && c.code == t.code, t.name);
        FZ_REQUIRE(pattern_file_opened == 0 && c.commands == 0, t.name);
        if (t.configuration) described.configured(c, t.mapBuilt);
        break;
    }
    default: break;
    }
    std::set<int> held, open;
    for (const std::unique_ptr<Probe>& o : objs)
        if (o && o->handle() != -1) held.insert(o->handle());
    for (const auto& node : vboard::Driver::instance().openNodes) open.insert(node.first);
    FZ_REQUIRE(held == open, c.name);
}

// What the calls of an input did, kept while a replay asks for it (see
// recording()): every call made, where its operation's code stood in the
// input, and where codes were skipped.
struct CallRecord {
    int op;
    long at;  // offset of the code in the input; -1: the target chose the call
    int object;
    unsigned char result;
    int code;
};
struct InputRecord {
    std::vector<CallRecord> calls;
    std::vector<size_t> skipped;
};
// Null while fuzzing: nothing is kept.
inline InputRecord*& recording() {
    static InputRecord* record = nullptr;
    return record;
}

// One call chosen by the input (or the given one), with the checks that
// hold for any answer. False when the input's byte is no operation's code:
// that byte is skipped, and nothing else is read.
inline bool runCall(FuzzInput& in, Objects& objs, Oracle& o, int op = -1) {
    Call c;
    const long at = op >= 0 ? -1 : long(in.offset());
    c.op = op >= 0 ? op : in.byte();
    InputRecord* record = recording();
    if (!knownOp(c.op)) {
        if (record) record->skipped.push_back(size_t(at));
        return false;
    }
    c.name = opName(c.op);
    c.object = in.byte() & 1;
    if (objectOp(c.op)) {
        objectCall(c.op, c.object, objs, in.flag());
        if (record) record->calls.push_back({c.op, at, c.object, 1, 0});
        return true;
    }
    c.dz = &object(objs, c.object);
    c.dz->ClearErrors();
    USBBoardSpeed speed = USB_SPEED_UNKNOWN;
    c.dz->GetBoardSpeed(&speed);
    c.speed = speed;
    c.recordBytes = recordSize();
    chooseArguments(in, c);
    const std::vector<unsigned char> inputBefore = c.in;
    const std::vector<uint16_t> mapBefore = c.map.words;
    c.handleBefore = c.dz->handle();
    o.before(c);
    const long sentBefore = o.commandsSent();
    c.result = invoke(c);
    c.commands = o.commandsSent() - sentBefore;
    c.code = c.dz->GetLastError();

    static const bool trace = std::getenv("DAZZON_FUZZ_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "%s on object %d: result %u, code %d, %ld commands\n", c.name,
                     c.object, unsigned(c.result), c.code, c.commands);
    if (trace && c.op == kLoadDisplayDescription)
        std::fprintf(stderr, "  the file: %s\n", kLoadTexts[c.text].name);
    FZ_REQUIRE(c.result == 0 || c.result == 1, c.name);
    // A board passed over by the switch address search leaves the code of
    // its failed switch query.
    const bool search = c.op == kInitUSBBoard || c.op == kOpenUSBBoard;
    if (c.result == 1)
        FZ_REQUIRE(c.code == RC_OK || (search && documentedFailure(c, o)), c.name);
    else
        FZ_REQUIRE(documentedFailure(c, o), c.name);
    FZ_REQUIRE(c.commands >= 0 && c.commands <= commandBound(c), c.name);
    if (c.out) FZ_REQUIRE(c.out->guardsIntact(), c.name);
    if (c.out2) FZ_REQUIRE(c.out2->guardsIntact(), c.name);
    if (c.result == 0 && outputKeptOnFailure(c.op) && c.out) FZ_REQUIRE(c.out->untouched(), c.name);
    FZ_REQUIRE(c.in == inputBefore, c.name);
    FZ_REQUIRE(c.map.words == mapBefore, c.name);
    if (c.op == kWriteSRAM && c.result == 1)
        FZ_REQUIRE(c.commands == pieces(c.addr, c.count32, writeChunk(c.speed)), c.name);
    checkSharedRules(c, objs, o.described);
    o.after(c);
    if (record) record->calls.push_back({c.op, at, c.object, c.result, c.code});
    return true;
}

// Ends an input: every object goes, and with them every descriptor.
inline void dropObjects(Objects& objs) {
    objs[0].reset();
    objs[1].reset();
    FZ_REQUIRE(vboard::Driver::instance().openNodes.empty(), "destructors");
}

}  // namespace fz

#endif
