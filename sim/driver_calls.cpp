// SPDX-License-Identifier: MIT
#include "driver_calls.h"

#include <cerrno>
#include <cstring>

namespace vboard {
namespace calls {
namespace {

// Matches path names against fixed prefixes and a board number, then answers from one of two
// sources: the scripted `answers` object when the Driver has one, otherwise the boards it holds.
// Opens and commands report a refusal as a returned errno value, while the attribute stream sets
// errno itself.
const char kSysPrefix[] = "/sys/class/Kelvo/";
const char kSysBoard[] = "/sys/class/Kelvo/Kelvo_";
const char kDevPrefix[] = "/dev/Kelvo_";

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A board number written as the driver writes it: decimal, no sign, no
// leading zero. Returns the characters consumed, 0 if none.
size_t boardNumber(const char* s, unsigned* n) {
    // Six digits at most keep v below 1000000, so it cannot overflow. A seventh digit stays unread
    // and fails the callers' check of what follows. "12/device/speed" gives n = 12 and returns 2;
    // "0" is accepted, "07" is not.
    size_t i = 0;
    unsigned v = 0;
    while (s[i] >= '0' && s[i] <= '9' && i < 6) v = v * 10 + unsigned(s[i++] - '0');
    if (i == 0 || (i > 1 && s[0] == '0')) return 0;
    *n = v;
    return i;
}

// The board the driver presents at a number, if any.
Board* presented(unsigned n) {
    if (n >= unsigned(kNumBoards)) return nullptr;
    return Driver::instance().board(n);
}

}  // namespace

bool isDriverPath(const char* path) {
    return path && (startsWith(path, kSysPrefix) || startsWith(path, kDevPrefix));
}

// Unlike isDriverPath this does not test for null, so path must be non-null.
bool isAttributePath(const char* path) { return startsWith(path, kSysPrefix); }

bool attributeText(const char* path, std::string* text) {
    if (!startsWith(path, kSysBoard)) return false;
    unsigned n;
    // sizeof counts the terminating zero, hence the - 1 to land on the first digit.
    const size_t used = boardNumber(path + sizeof kSysBoard - 1, &n);
    if (!used) return false;
    const char* rest = path + sizeof kSysBoard - 1 + used;
    // Scripted answers decide alone; the boards are not consulted, even for a number the script
    // refuses.
    if (DriverAnswers* a = Driver::instance().answers) {
        if (n >= unsigned(kNumBoards)) return false;
        if (std::strcmp(rest, "/device/product") == 0) return a->attribute(n, "product", text);
        if (std::strcmp(rest, "/device/speed") == 0) return a->attribute(n, "speed", text);
        return false;
    }
    Board* b = presented(n);
    if (!b) return false;
    if (std::strcmp(rest, "/device/product") == 0)
        *text = b->product + "\n";
    else if (std::strcmp(rest, "/device/speed") == 0)
        *text = b->speed + "\n";
    else
        return false;
    return true;
}

FILE* attributeStream(const char* path, const char* mode, std::string* text) {
    // Existence comes before the mode: a missing attribute opened with "w" fails with ENOENT, not
    // EACCES.
    if (!attributeText(path, text)) {
        errno = ENOENT;
        return nullptr;
    }
    if (std::strpbrk(mode, "wa+")) {
        errno = EACCES;
        return nullptr;
    }
    // One byte more than the text: a full memory stream would put its
    // terminating zero over the last character.
    FILE* f = fmemopen(nullptr, text->size() + 1, "w+");
    if (!f) return nullptr;
    std::fwrite(text->data(), 1, text->size(), f);
    // An update stream needs repositioning between writing and reading; this also starts the
    // reader at the first byte.
    std::rewind(f);
    return f;
}

int nodeToOpen(const char* path, unsigned* board) {
    unsigned n = 0;
    const size_t used = startsWith(path, kDevPrefix) ? boardNumber(path + sizeof kDevPrefix - 1, &n)
                                                     : 0;
    // The number must end the path: "/dev/Kelvo_3x" consumes one digit, then meets 'x' and names
    // no board.
    const bool named = used && path[sizeof kDevPrefix - 1 + used] == '\0';
    if (DriverAnswers* a = Driver::instance().answers) {
        if (!named || n >= unsigned(kNumBoards)) return ENOENT;
        // Preset so that a refusal which leaves errno alone reads as EACCES; one that sets errno
        // overrides it.
        errno = EACCES;
        if (!a->nodeOpens(n)) return errno;
        *board = n;
        return 0;
    }
    Board* b = named ? presented(n) : nullptr;
    if (!b) return ENOENT;
    if (!b->nodeOpens) return EACCES;
    *board = n;
    return 0;
}

int commandTarget(int fd, unsigned long request, const void* arg, unsigned* board, Board** target) {
    *target = nullptr;
    Driver& d = Driver::instance();
    // A descriptor not in openNodes, such as a retired one, leaves *board unwritten and ends in
    // ENODEV, whatever the request or argument.
    auto it = d.openNodes.find(fd);
    if (it != d.openNodes.end()) *board = it->second;
    // A test's scripted answers stand in for the node's board, present or not.
    const bool scripted = d.answers && it != d.openNodes.end();
    Board* b = scripted || it == d.openNodes.end() ? nullptr : d.board(it->second);
    if (!scripted && !b) return ENODEV;
    if (request != kIoctlBoardCommand) return ENOTTY;
    if (!arg) return EFAULT;
    *target = b;
    return 0;
}

}  // namespace calls
}  // namespace vboard
