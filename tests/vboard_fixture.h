// SPDX-License-Identifier: MIT
// Talking to a virtual board directly: building request blocks, decoding
// replies, the payloads of the commands, and two fixtures: a board of its
// own, and the driver's boards with a board directory.
#ifndef DAZZON_TESTS_VBOARD_FIXTURE_H
#define DAZZON_TESTS_VBOARD_FIXTURE_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "virtual_board.h"

using vboard::Board;
using vboard::Driver;
using vboard::Fault;
using vboard::IoBlock;

// Builds raw command blocks, passes them to a board's ioctl and turns the returned block into
// values a test can compare. A payload goes through request() to Board::ioctl, and decode() then
// reads the same block, because the reply is written over the request. errno is picked up there as
// well, so nothing may come between the call and the decoding. VBoardTest gives a test its own
// board, while DriverTest adds a temporary directory to BoardTest.
struct Reply {
    int rc = 0;
    int err = 0;
    uint32_t length = 0;          // replyLength as returned
    uint8_t echo = 0;
    uint8_t status = 0;
    std::vector<uint8_t> data;    // bytes 2 .. length-1 (when length is sane)
};

inline IoBlock request(uint8_t code, const std::vector<uint8_t>& data) {
    IoBlock b;
    std::memset(&b, 0, sizeof b);
    b.header0 = 2;
    b.header1 = 6;
    // The command code counts towards the length, so an empty payload gives 1.
    b.requestLength = uint32_t(1 + data.size());
    b.replyLength = 257;
    b.buffer[0] = code;
    std::copy(data.begin(), data.end(), b.buffer + 1);
    return b;
}

inline Reply decode(int rc, const IoBlock& b) {
    Reply r;
    r.rc = rc;
    r.err = rc ? errno : 0;
    r.length = b.replyLength;
    r.echo = b.buffer[0];
    r.status = b.buffer[1];
    // Lengths of 0 and 1, or past the buffer, leave data empty; length still shows what came back.
    if (b.replyLength >= 2 && b.replyLength <= sizeof b.buffer)
        r.data.assign(b.buffer + 2, b.buffer + b.replyLength);
    return r;
}

inline Reply send(Board& board, uint8_t code, const std::vector<uint8_t>& data = {}) {
    IoBlock b = request(code, data);
    const int rc = board.ioctl(&b);
    return decode(rc, b);
}

// The 5-byte transfer header for an address and a count.
inline std::vector<uint8_t> header(uint32_t addr, uint32_t count) {
    // Page of 16 KiB, upper six offset bits, low offset byte, then the count high byte first:
    // 0x7FF7 becomes 01 3F F7.
    return {uint8_t(addr >> 14), uint8_t((addr >> 8) & 0x3F), uint8_t(addr), uint8_t(count >> 8),
            uint8_t(count)};
}

inline std::vector<uint8_t> writeRequest(uint32_t addr, const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> h = header(addr, uint32_t(bytes.size()));
    std::vector<uint8_t> r(h.size() + bytes.size());
    for (size_t i = 0; i < r.size(); ++i) r[i] = i < h.size() ? h[i] : bytes[i - h.size()];
    return r;
}

inline std::vector<uint8_t> configPayload(uint8_t planes, uint8_t rows, uint8_t columns, uint8_t rgb,
                                   int32_t cells, uint8_t refresh = 2, uint8_t transpose = 0) {
    // Sent low byte first: 1536 cells become 00 06 00 00.
    const uint32_t c = uint32_t(cells);
    return {planes, rows, columns, refresh, transpose, rgb,
            uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

inline std::vector<uint8_t> filled(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

inline std::string tempDir() {
    char tmpl[] = "/tmp/vboard_test_XXXXXX";
    // mkdtemp fills in the name in place, so tmpl must be a writable array.
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

inline std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class VBoardTest : public ::testing::Test {
protected:
    Board board;
};

class DriverTest : public BoardTest {
protected:
    void writeConf(const std::string& text) { std::ofstream(dir + "/boards.conf") << text; }
    void SetUp() override {
        // The base fixture is set up first and torn down last.
        BoardTest::SetUp();
        dir = tempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        BoardTest::TearDown();
    }
    std::string dir;
};

#endif
