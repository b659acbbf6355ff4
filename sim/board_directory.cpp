// SPDX-License-Identifier: MIT
// A directory that describes the boards of a process run under the preload
// library: boards.conf (boards and scripted faults) and board<N>.state.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "virtual_board.h"

namespace vboard {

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
                    if (c == '"') { closed = true; break; }
                    if (c == '\\' && i < n) c = line[i++];
                    t.value += c;
                }
                if (!closed) { *err = "unterminated quote"; return false; }
            } else {
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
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
    Board b;   // takes the board's place only when the whole line is good
    for (size_t i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        unsigned long v = 0;
        if (!k.hasValue) { *err = "expected key=value: " + k.key; return false; }
        if (k.key == "product") b.product = k.value;
        else if (k.key == "speed") b.speed = k.value;
        else if (k.key == "firmware") b.firmware = k.value;
        else if (k.key == "switches" && number(k.value, 0xFF, &v)) b.switches = uint8_t(v);
        else if (k.key == "opens" && number(k.value, 1, &v)) b.nodeOpens = v != 0;
        else { *err = "bad board setting: " + k.key + "=" + k.value; return false; }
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
    if (!b) { *err = "fault for a board not defined above"; return false; }
    long at = -1, from = -1, code = -1, nth = 1;
    bool haveKind = false;
    Fault f = Fault::status(0);
    for (size_t i = 2; i < t.size(); ++i) {
        const Token& k = t[i];
        unsigned long v = 0;
        const bool num32 = k.hasValue && number(k.value, 0xFFFFFFFFul, &v);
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
    }
    if (!haveKind) { *err = "fault without a kind"; return false; }
    if ((at > 0) + (from > 0) + (code >= 0) != 1) {
        *err = "fault needs exactly one of at=, from=, code=";
        return false;
    }
    if (at > 0) b->failAt(int(at), f);
    else if (from > 0) b->failFrom(int(from), f);
    else b->failCode(uint8_t(code), int(nth), f);
    return true;
}

std::string statePath(const std::string& dir, unsigned n) {
    return dir + "/board" + std::to_string(n) + ".state";
}

}  // namespace

// Lines that cannot be read are reported on stderr and skipped; the rest
// still applies. Returns false when any line was skipped.
bool Driver::loadDirectory(const std::string& dir) {
    std::ifstream conf(dir + "/boards.conf");
    if (!conf) {
        add(0);   // no description: the one default board
    }
    bool ok = true;
    std::string line;
    for (int lineNo = 1; conf && std::getline(conf, line); ++lineNo) {
        std::vector<Token> t;
        std::string err;
        bool good = tokenize(line, &t, &err);
        if (good && !t.empty()) {
            if (t[0].key == "board" && !t[0].hasValue) good = parseBoard(t, *this, &err);
            else if (t[0].key == "fault" && !t[0].hasValue) good = parseFault(t, *this, &err);
            else { good = false; err = "unknown statement: " + t[0].key; }
        }
        if (!good) {
            std::fprintf(stderr, "vboard: %s/boards.conf:%d: %s\n", dir.c_str(), lineNo, err.c_str());
            ok = false;
        }
    }
    // A board keeps what earlier runs left on it; the identity given in
    // boards.conf wins over the saved one.
    for (auto& entry : boards) {
        Board& b = entry.second;
        const Board identity = b;
        if (!b.load(statePath(dir, entry.first))) continue;
        b.product = identity.product;
        b.speed = identity.speed;
        b.firmware = identity.firmware;
        b.switches = identity.switches;
        b.nodeOpens = identity.nodeOpens;
    }
    return ok;
}

bool Driver::saveDirectory(const std::string& dir) const {
    bool ok = true;
    for (const auto& entry : boards)
        ok = entry.second.save(statePath(dir, entry.first)) && ok;
    return ok;
}

}  // namespace vboard
