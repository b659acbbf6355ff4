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
};

// Splits a line into words and key=value pairs; values may be quoted
// ("..." with \" and \\ escapes). '#' outside quotes starts a comment.
bool tokenize(const std::string& line, std::vector<Token>* out, std::string* err) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') break;
        Token t;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
               line[i] != '#')
            t.key += line[i++];
        if (i < n && line[i] == '=') {
            ++i;
            t.hasValue = true;
            if (i < n && line[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    char c = line[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && i < n) c = line[i++];
                    t.value += c;
                }
                if (!closed) {
                    *err = "unterminated quote";
                    return false;
                }
            } else {
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != '#')
                    t.value += line[i++];
            }
        }
        out->push_back(t);
    }
    return true;
}

// Decimal, 0x hexadecimal or 0 octal, as strtoul reads them; whole word.
bool number(const std::string& s, unsigned long max, unsigned long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long x = std::strtoul(s.c_str(), &end, 0);
    if (errno || *end || x > max || s[0] == '-') return false;
    *v = x;
    return true;
}

bool parseBoard(const std::vector<Token>& t, Driver& d, std::string* err) {
    unsigned long num;
    if (t.size() < 2 || t[1].hasValue || !number(t[1].key, 0xFFFF, &num)) {
        *err = "board needs a number";
        return false;
    }
    Board b;  // takes the board's place only when the whole line is good
    for (size_t i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        unsigned long v = 0;
        if (!k.hasValue) {
            *err = "expected key=value: " + k.key;
            return false;
        }
        if (k.key == "product")
            b.product = k.value;
        else if (k.key == "speed")
            b.speed = k.value;
        else if (k.key == "firmware")
            b.firmware = k.value;
        else if (k.key == "switches" && number(k.value, 0xFF, &v))
            b.switches = uint8_t(v);
        else if (k.key == "opens" && number(k.value, 1, &v))
            b.nodeOpens = v != 0;
        else {
            *err = "bad board setting: " + k.key + "=" + k.value;
            return false;
        }
    }
    d.add(unsigned(num)) = b;
    return true;
}

bool parseFault(const std::vector<Token>& t, Driver& d, std::string* err) {
    unsigned long num;
    if (t.size() < 2 || t[1].hasValue || !number(t[1].key, 0xFFFF, &num)) {
        *err = "fault needs a board number";
        return false;
    }
    Board* b = d.board(unsigned(num));
    if (!b) {
        *err = "fault for a board not defined above";
        return false;
    }
    long at = -1, from = -1, code = -1, nth = 1;
    bool haveKind = false;
    Fault f = Fault::status(0);
    for (size_t i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        unsigned long v = 0;
        const bool num32 = k.hasValue && number(k.value, 0xFFFFFFFFul, &v);
        // clang-format off
        if (k.key == "at" && num32 && v >= 1) at = long(v);
        else if (k.key == "from" && num32 && v >= 1) from = long(v);
        else if (k.key == "code" && num32 && v <= 255) code = long(v);
        else if (k.key == "n" && num32 && v >= 1) nth = long(v);
        else if (haveKind) { *err = "more than one fault kind: " + k.key; return false; }
        else if (k.key == "ioctl" && (!k.hasValue || num32)) { f = Fault::ioctlError(int(v)); haveKind = true; }
        else if (k.key == "status" && num32 && v <= 255) { f = Fault::status(uint8_t(v)); haveKind = true; }
        else if (k.key == "replylength" && num32) { f = Fault::replyLength(uint32_t(v)); haveKind = true; }
        else if (k.key == "echo" && num32 && v <= 255) { f = Fault::wrongEcho(uint8_t(v)); haveKind = true; }
        else if (k.key == "replydata" && num32) { f = Fault::replyData(uint32_t(v)); haveKind = true; }
        else if (k.key == "unchanged" && !k.hasValue) { f = Fault::replyUnchanged(); haveKind = true; }
        else { *err = "bad fault setting: " + k.key; return false; }
        // clang-format on
    }
    if (!haveKind) {
        *err = "fault without a kind";
        return false;
    }
    if ((at > 0) + (from > 0) + (code >= 0) != 1) {
        *err = "fault needs exactly one of at=, from=, code=";
        return false;
    }
    if (at > 0)
        b->failAt(int(at), f);
    else if (from > 0)
        b->failFrom(int(from), f);
    else
        b->failCode(uint8_t(code), int(nth), f);
    return true;
}

}  // namespace

// Lines that cannot be read are reported on stderr and skipped; the rest
// still applies. Returns false when any line was skipped.
bool Driver::loadDirectory(const std::string& dir) {
    std::ifstream conf(dir + "/boards.conf");
    if (!conf) {
        add(0);  // no description: the one default board
    }
    bool ok = true;
    std::string line;
    for (int lineNo = 1; conf && std::getline(conf, line); ++lineNo) {
        std::vector<Token> t;
        std::string err;
        bool good = tokenize(line, &t, &err);
        if (good && !t.empty()) {
            if (t[0].key == "board" && !t[0].hasValue)
                good = parseBoard(t, *this, &err);
            else if (t[0].key == "fault" && !t[0].hasValue)
                good = parseFault(t, *this, &err);
            else {
                good = false;
                err = "unknown statement: " + t[0].key;
            }
        }
        if (!good) {
            std::fprintf(stderr, "vboard: %s/boards.conf:%d: %s\n", dir.c_str(), lineNo,
                         err.c_str());
            ok = false;
        }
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
