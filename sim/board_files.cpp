// SPDX-License-Identifier: MIT
// The board files: a board's state file, and the directory that describes
// the boards of a process run under the preload library (boards.conf, with
// boards and scripted faults, and board<N>.state).
#include "board_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace vboard {

namespace {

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
        if (n > kMaxStateText || !need(n)) {
            ok = false;
            return {};
        }
        std::string s = in.substr(pos, n);
        pos += n;
        return s;
    }
};

const char kStateMagic[8] = {'D', 'Z', 'V', 'B', 'S', 'T', 'A', 'T'};
constexpr uint32_t kStateVersion = 1;

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

std::string statePath(const std::string& dir, unsigned n) {
    return dir + "/board" + std::to_string(n) + ".state";
}

// State file: magic, version, then identity, configuration, planes, display
// test count and the whole memory, integers little-endian.
std::string stateFileBytes(const Board& board) {
    std::string out(kStateMagic, sizeof kStateMagic);
    out.reserve(kMemorySize + 256);
    putU32(out, kStateVersion);
    putString(out, board.product);
    putString(out, board.speed);
    putString(out, board.firmware);
    out.push_back(char(board.switches));
    out.push_back(char(board.nodeOpens));
    const BoardConfig& c = board.config;
    for (uint8_t b :
         {uint8_t(c.set), c.planes, c.rows, c.columns, c.refreshScaled, c.transpose, c.rgbMode})
        out.push_back(char(b));
    putU32(out, uint32_t(c.cellsDefined));
    putU32(out, c.patternSize);
    for (const PlaneState& p : board.planes) {
        for (uint8_t b :
             {uint8_t(p.enabled), uint8_t(p.faded), uint8_t(p.sequenceRunning), p.sequence,
              p.sequenceOption, uint8_t(p.nextSet), p.nextSequence, p.nextOption})
            out.push_back(char(b));
        putU32(out, uint32_t(p.clears));
        putU32(out, uint32_t(p.selectedPattern));
    }
    putU32(out, uint32_t(board.displayTests));
    out.append(reinterpret_cast<const char*>(board.memory.data()), board.memory.size());
    return out;
}

bool boardFromStateFile(const std::string& in, Board* board) {
    if (in.size() < sizeof kStateMagic ||
        in.compare(0, sizeof kStateMagic, kStateMagic, sizeof kStateMagic) != 0)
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

    board->product = b.product;
    board->speed = b.speed;
    board->firmware = b.firmware;
    board->switches = b.switches;
    board->nodeOpens = b.nodeOpens;
    copyBoardState(b, board);
    return true;
}

void copyBoardState(const Board& from, Board* to) {
    to->config = from.config;
    for (int i = 0; i < kNumPlanes; ++i) to->planes[i] = from.planes[i];
    to->displayTests = from.displayTests;
    to->memory = from.memory;
}

bool readWholeFile(const std::string& path, size_t maxBytes, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    bytes->clear();
    char buf[65536];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (bytes->size() + size_t(n) > maxBytes) {
            errno = EFBIG;
            ok = false;
            break;
        }
        bytes->append(buf, size_t(n));
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string* why) {
    struct stat st;
    const bool replaces = stat(path.c_str(), &st) == 0;
    // O_EXCL on a name of this process's own: the kernel applies the umask,
    // and no other writer's copy is ever taken over.
    static unsigned serial = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const size_t slash = path.rfind('/');
        const size_t base = slash == std::string::npos ? 0 : slash + 1;
        temp = path.substr(0, base) + "." + path.substr(base) + "." + std::to_string(getpid()) +
               "." + std::to_string(++serial);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *why = errorText(errno);
        return false;
    }
    bool ok = !replaces || fchmod(fd, st.st_mode & 07777) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    if (!ok) *why = errorText(errno);
    if (close(fd) != 0 && ok) {
        *why = errorText(errno);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        *why = errorText(errno);
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool Board::save(const std::string& path) const {
    std::string why;
    return replaceFile(path, stateFileBytes(*this), &why);
}

bool Board::load(const std::string& path) {
    std::string bytes;
    return readWholeFile(path, kMaxStateFile, &bytes) && boardFromStateFile(bytes, this);
}

// ---- boards.conf -------------------------------------------------------------

namespace {

struct Token {
    std::string key;
    std::string value;
    bool hasValue = false;
    bool unterminated = false;  // a quoted value without its closing quote
    // As written, a long value cut short.
    std::string text() const {
        if (!hasValue) return key;
        const std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
        return key + "=" + (unterminated ? "\"" : "") + shown;
    }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words and key=value pairs; values may be quoted
// ("..." with \" and \\ escapes). '#' outside quotes starts a comment. A
// quote left open takes the rest of the line.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i])) ++i;
        if (i >= n || line[i] == '#') break;
        Token t;
        while (i < n && line[i] != '=' && !isBlank(line[i]) && line[i] != '#') t.key += line[i++];
        if (i < n && line[i] == '=') {
            ++i;
            t.hasValue = true;
            if (i < n && line[i] == '"') {
                ++i;
                t.unterminated = true;
                while (i < n) {
                    char c = line[i++];
                    if (c == '"') {
                        t.unterminated = false;
                        break;
                    }
                    if (c == '\\' && i < n) c = line[i++];
                    t.value += c;
                }
            } else {
                while (i < n && !isBlank(line[i]) && line[i] != '#') t.value += line[i++];
            }
        }
        out.push_back(t);
    }
    return out;
}

// Decimal, 0x hexadecimal or 0 octal, as strtoul reads them; whole word.
bool number(const std::string& s, unsigned long min, unsigned long max, unsigned long* v) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long x = std::strtoul(s.c_str(), &end, 0);
    if (errno || *end || x < min || x > max) return false;
    *v = x;
    return true;
}

// "a number from 1 to 7", "0 or 1".
std::string numberText(unsigned long min, unsigned long max) {
    if (max == min + 1) return std::to_string(min) + " or " + std::to_string(max);
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

// What one line said that could not be taken, each with what became of it.
using Problems = std::vector<std::string>;

// ---- board lines

constexpr unsigned long kMaxBoardNumber = kNumBoards - 1;

// The board number a statement starts with.
bool boardNumberOf(const std::vector<Token>& t, unsigned* n, Problems* problems) {
    unsigned long v = 0;
    if (t.size() >= 2 && !t[1].hasValue && number(t[1].key, 0, kMaxBoardNumber, &v)) {
        *n = unsigned(v);
        return true;
    }
    const std::string given = t.size() >= 2 ? ", not '" + t[1].text() + "'" : "";
    problems->push_back("'" + t[0].key + "' takes a board number from 0 to " +
                        std::to_string(kMaxBoardNumber) + given + " (line skipped)");
    return false;
}

// A board setting: a text when max is 0, else a number up to max.
struct BoardSetting {
    const char* key;
    unsigned long max;
    void (*apply)(Board& b, const std::string& text, unsigned long number);
};
// clang-format off
const BoardSetting kBoardSettings[] = {
    {"product",  0,    [](Board& b, const std::string& t, unsigned long) { b.product = t; }},
    {"speed",    0,    [](Board& b, const std::string& t, unsigned long) { b.speed = t; }},
    {"switches", 0xFF, [](Board& b, const std::string&, unsigned long v) { b.switches = uint8_t(v); }},
    {"firmware", 0,    [](Board& b, const std::string& t, unsigned long) { b.firmware = t; }},
    {"opens",    1,    [](Board& b, const std::string&, unsigned long v) { b.nodeOpens = v != 0; }},
};
// clang-format on

std::string boardSettingNames() {
    std::string names;
    for (const BoardSetting& s : kBoardSettings)
        names += std::string(names.empty() ? "" : ", ") + s.key + "=";
    return names;
}

// Why a setting cannot be taken; empty when it can (and then it is).
std::string applyBoardSetting(const Token& k, Board* b) {
    const BoardSetting* setting = nullptr;
    for (const BoardSetting& s : kBoardSettings)
        if (k.key == s.key) setting = &s;
    if (!setting) return "a board takes " + boardSettingNames();
    const std::string what = k.key + " takes ";
    const std::string expected =
        setting->max ? what + numberText(0, setting->max)
                     : what + "a text of at most " + std::to_string(kMaxStateText) + " bytes";
    if (!k.hasValue) return expected;
    if (k.unterminated) return "the quoted value has no closing quote";
    unsigned long v = 0;
    if (setting->max ? !number(k.value, 0, setting->max, &v) : k.value.size() > kMaxStateText)
        return expected;
    setting->apply(*b, k.value, v);
    return "";
}

// A bad setting is left out and the rest of the line still counts, so that
// the board and the faults that follow for it are there.
void parseBoard(const std::vector<Token>& t, Driver& d, Problems* problems) {
    unsigned num;
    if (!boardNumberOf(t, &num, problems)) return;
    Board b;  // takes the board's place, and that of its faults given before
    for (size_t i = 2; i < t.size(); ++i) {
        const std::string why = applyBoardSetting(t[i], &b);
        if (!why.empty()) problems->push_back(t[i].text() + ": " + why + " (setting left out)");
    }
    d.add(num) = b;
}

// ---- fault lines

constexpr unsigned long kMaxCount = 0x7FFFFFFF;
constexpr unsigned long kMaxWord = 0xFFFFFFFF;
constexpr unsigned long kMaxErrno = 4095;  // the kernel's error numbers end there

// What a fault key gives: when the fault strikes, or what it does (its kind).
enum class FaultRole { kAt, kFrom, kCode, kNth, kKind };
enum class FaultValue { kNumber, kErrno, kNone };
struct FaultKey {
    const char* key;
    FaultRole role;
    FaultValue value;
    unsigned long min, max;
    Fault::Kind kind;
};
// clang-format off
const FaultKey kFaultKeys[] = {
    {"at",          FaultRole::kAt,   FaultValue::kNumber, 1, kMaxCount, Fault::kStatus},
    {"from",        FaultRole::kFrom, FaultValue::kNumber, 1, kMaxCount, Fault::kStatus},
    {"code",        FaultRole::kCode, FaultValue::kNumber, 0, 0xFF,      Fault::kStatus},
    {"n",           FaultRole::kNth,  FaultValue::kNumber, 1, kMaxCount, Fault::kStatus},
    {"ioctl",       FaultRole::kKind, FaultValue::kErrno,  1, kMaxErrno, Fault::kIoctlError},
    {"status",      FaultRole::kKind, FaultValue::kNumber, 0, 0xFF,      Fault::kStatus},
    {"replylength", FaultRole::kKind, FaultValue::kNumber, 0, kMaxWord,  Fault::kReplyLength},
    {"unchanged",   FaultRole::kKind, FaultValue::kNone,   0, 0,         Fault::kReplyUnchanged},
    {"echo",        FaultRole::kKind, FaultValue::kNumber, 0, 0xFF,      Fault::kWrongEcho},
    {"replydata",   FaultRole::kKind, FaultValue::kNumber, 0, kMaxWord,  Fault::kReplyData},
};
// clang-format on

// The keys that say when a fault strikes (n= aside), or those of its kinds.
std::string faultKeyNames(bool kinds) {
    std::string names;
    for (const FaultKey& k : kFaultKeys) {
        if ((k.role == FaultRole::kKind) != kinds || k.role == FaultRole::kNth) continue;
        const char* value = k.value == FaultValue::kNone  ? ""
                          : k.value == FaultValue::kErrno ? "[=ERRNO]"
                                                          : "=";
        names += std::string(names.empty() ? "" : ", ") + k.key + value;
    }
    return names;
}

// An errno name (EIO) or number; glibc knows the names, so no table here.
bool errnoValue(const std::string& text, unsigned long* v) {
    if (number(text, 1, kMaxErrno, v)) return true;
    for (int e = 1; e <= int(kMaxErrno); ++e) {
        const char* name = strerrorname_np(e);
        if (name && text == name) {
            *v = unsigned(e);
            return true;
        }
    }
    return false;
}

// The value of a fault key, or why there is none.
std::string faultKeyValue(const FaultKey& f, const Token& k, unsigned long* v) {
    if (k.unterminated) return "the quoted value has no closing quote";
    switch (f.value) {
    case FaultValue::kNone:
        if (k.hasValue) return k.key + " takes no value";
        return "";
    case FaultValue::kErrno:
        *v = EIO;
        if (!k.hasValue || errnoValue(k.value, v)) return "";
        return k.key + " takes an errno name (EIO, ENODEV, ...) or " + numberText(f.min, f.max);
    case FaultValue::kNumber: break;
    }
    if (k.hasValue && number(k.value, f.min, f.max, v)) return "";
    return k.key + " takes " + numberText(f.min, f.max);
}

// A fault line with anything wrong is skipped as a whole: a fault that
// strikes elsewhere or otherwise than written would mislead.
void parseFault(const std::vector<Token>& t, Driver& d, Problems* problems) {
    unsigned num;
    if (!boardNumberOf(t, &num, problems)) return;
    const auto skip = [problems](const std::string& why) {
        problems->push_back(why + " (fault skipped)");
    };
    Board* b = d.board(num);
    if (!b) return skip("no board " + std::to_string(num) + " is defined above this fault");
    long at = -1, from = -1, code = -1, nth = 1;
    const Token* kindToken = nullptr;
    Fault f = Fault::status(0);
    for (size_t i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        const FaultKey* key = nullptr;
        for (const FaultKey& fk : kFaultKeys)
            if (k.key == fk.key) key = &fk;
        if (!key) {
            return skip(k.text() + ": a fault takes one of " + faultKeyNames(false) +
                        " (with n=), and one kind: " + faultKeyNames(true));
        }
        unsigned long v = 0;
        const std::string why = faultKeyValue(*key, k, &v);
        if (!why.empty()) return skip(k.text() + ": " + why);
        switch (key->role) {
        case FaultRole::kAt: at = long(v); break;
        case FaultRole::kFrom: from = long(v); break;
        case FaultRole::kCode: code = long(v); break;
        case FaultRole::kNth: nth = long(v); break;
        case FaultRole::kKind:
            if (kindToken)
                return skip(k.text() + ": a fault has one kind, and " + kindToken->text() +
                            " is given");
            kindToken = &k;
            f = Fault{key->kind, uint32_t(v)};
            break;
        }
    }
    if (!kindToken) return skip("a fault needs a kind: " + faultKeyNames(true));
    if ((at > 0) + (from > 0) + (code >= 0) != 1)
        return skip("a fault needs exactly one of " + faultKeyNames(false));
    if (at > 0)
        b->failAt(int(at), f);
    else if (from > 0)
        b->failFrom(int(from), f);
    else
        b->failCode(uint8_t(code), int(nth), f);
}

}  // namespace

// Lines with anything that cannot be read are reported on stderr, with what
// became of them; the rest still applies. Returns false when any was.
bool Driver::loadDirectory(const std::string& dir) {
    std::ifstream conf(dir + "/boards.conf");
    if (!conf) {
        add(0);  // no description: the one default board
    }
    bool ok = true;
    std::string line;
    for (int lineNo = 1; conf && std::getline(conf, line); ++lineNo) {
        const std::vector<Token> t = tokenize(line);
        Problems problems;
        if (t.empty()) continue;
        if (t[0].key == "board" && !t[0].hasValue)
            parseBoard(t, *this, &problems);
        else if (t[0].key == "fault" && !t[0].hasValue)
            parseFault(t, *this, &problems);
        else
            problems.push_back("unknown statement '" + t[0].text() +
                               "': a line is a board or a fault (line skipped)");
        for (const std::string& p : problems)
            std::fprintf(stderr, "vboard: %s/boards.conf:%d: %s\n", dir.c_str(), lineNo, p.c_str());
        ok = ok && problems.empty();
    }
    // A board keeps what earlier runs left on it; the identity given in
    // boards.conf wins over the saved one.
    for (auto& entry : boards) {
        Board saved;
        if (saved.load(statePath(dir, entry.first))) copyBoardState(saved, &entry.second);
    }
    return ok;
}

bool Driver::saveDirectory(const std::string& dir) const {
    bool ok = true;
    for (const auto& entry : boards) ok = entry.second.save(statePath(dir, entry.first)) && ok;
    return ok;
}

}  // namespace vboard
