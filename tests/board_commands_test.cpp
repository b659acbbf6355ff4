// SPDX-License-Identifier: MIT
// The library's command table against everything else that states the
// commands: the public header's CMD_ codes, the virtual board (which keeps
// its own list of the protocol, so a wrong row on either side shows) and the
// command tables of sim/README.md and the vboard-run manual page.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/board_commands.h"
#include "files.h"
#include "vboard_fixture.h"

namespace {

const std::string kSource = DAZZON_SOURCE_DIR;

std::map<std::string, int> tableNames() {
    std::map<std::string, int> names;
    for (const BoardCommand& c : BoardCommandTable) names[c.name] = c.code;
    return names;
}

TEST(BoardCommandTable, HoldsEveryCodeOfThePublicHeader) {
    const std::string header = support::readFile(kSource + "/include/dazzon.h");
    std::map<std::string, int> declared;
    const std::regex code(R"(\b(CMD_[A-Z0-9_]+) = ([0-9]+))");
    for (std::sregex_iterator m(header.begin(), header.end(), code), end; m != end; ++m)
        declared[(*m)[1]] = std::stoi((*m)[2]);
    ASSERT_FALSE(declared.empty());
    EXPECT_EQ(declared, tableNames());
}

// ---- The virtual board --------------------------------------------------------

std::string what(const BoardCommand& c, size_t length) {
    return std::string(c.name) + " with " + std::to_string(length) + " data bytes";
}

// A request of every length: the board takes exactly the lengths of the
// row (zero bytes, so plane 0), refusing the others as malformed.
TEST(BoardCommandTable, VirtualBoardTakesEachCommandAtItsLengths) {
    Board board;
    for (const BoardCommand& c : BoardCommandTable) {
        for (size_t n = 0; n <= REQUEST_DATA_MAX; ++n) {
            std::vector<uint8_t> data(n, 0);
            // A memory write's header counts the bytes after it.
            if (c.code == CMD_WRITE_SRAM && n >= 5) data[4] = uint8_t(n - 5);
            const Reply r = send(board, c.code, data);
            const bool fits = n >= c.requestMin && n <= c.requestMax;
            ASSERT_NE(r.status, vboard::kStatusUnknownCommand)
                << "the virtual board does not know " << c.name << " (or has no effect for it)";
            ASSERT_EQ(r.status == vboard::kStatusBadRequest, !fits)
                << "the virtual board " << (fits ? "refuses " : "takes ") << what(c, n);
        }
    }
}

TEST(BoardCommandTable, VirtualBoardKnowsNoOtherCommand) {
    Board board;
    for (int code = 0; code < 256; ++code) {
        if (findBoardCommand(uint8_t(code))) continue;
        for (size_t n : {0, 1, 5}) {
            EXPECT_EQ(send(board, uint8_t(code), std::vector<uint8_t>(n, 0)).status,
                      vboard::kStatusUnknownCommand)
                << "the virtual board knows code " << code << ", which the library never sends";
        }
    }
}

// Only a plane command refuses a first byte of 3 or more as a plane.
TEST(BoardCommandTable, VirtualBoardReadsAPlaneOnlyWhereTheRowSaysSo) {
    Board board;
    for (const BoardCommand& c : BoardCommandTable) {
        if (c.requestMin == 0) continue;
        for (uint8_t first : {2, 3, 255}) {
            std::vector<uint8_t> data(c.requestMin, 0);
            data[0] = first;
            const bool refused = send(board, c.code, data).status == vboard::kStatusBadRequest;
            EXPECT_EQ(refused, c.planeFirst && first >= vboard::kNumPlanes)
                << c.name << " with first byte " << int(first);
        }
    }
}

// What a fixed reply carries is what the library takes from it.
TEST(BoardCommandTable, VirtualBoardRepliesWithTheDataTheLibraryTakes) {
    Board board;
    for (const BoardCommand& c : BoardCommandTable) {
        std::vector<uint8_t> data(c.requestMin, 0);
        if (c.replyAsAsked) data[4] = 3;  // a read of 3 bytes at address 0
        const Reply r = send(board, c.code, data);
        if (r.status != 0) continue;  // zero bytes that make no sense (a configuration)
        EXPECT_GE(r.data.size(), c.replyMin) << c.name;
        EXPECT_LE(r.data.size(), c.replyAsAsked ? 3u : c.replyMax) << c.name;
    }
}

// ---- The documents ------------------------------------------------------------

// A command's request as a document describes it: "none"; "N bytes: ...";
// or the bytes named one by one, the last of them "bytes" when any number
// follows.
struct DocumentedRequest {
    unsigned min = 0, max = 0;
    bool planeFirst = false;
};

DocumentedRequest describedRequest(const std::string& text) {
    DocumentedRequest d;
    std::smatch m;
    if (text == "none") return d;
    if (std::regex_match(text, m, std::regex(R"(([0-9]+) bytes:.*)"))) {
        d.min = d.max = unsigned(std::stoi(m[1]));
        return d;
    }
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(std::regex_replace(item, std::regex(R"(^\s+|\s+$)"), ""));
    d.planeFirst = items.front() == "plane";
    d.min = d.max = unsigned(items.size());
    if (items.back() == "bytes") {
        d.min = unsigned(items.size() - 1);
        d.max = REQUEST_DATA_MAX;
    }
    return d;
}

void expectTheTable(const std::map<int, std::string>& documented, const std::string& where) {
    for (const BoardCommand& c : BoardCommandTable) {
        auto row = documented.find(c.code);
        if (row == documented.end()) {
            ADD_FAILURE() << where << " has no row for " << c.name << " (" << int(c.code) << ")";
            continue;
        }
        const DocumentedRequest d = describedRequest(row->second);
        EXPECT_EQ(d.min, c.requestMin) << where << ", " << c.name << ": " << row->second;
        EXPECT_EQ(d.max, c.requestMax) << where << ", " << c.name << ": " << row->second;
        EXPECT_EQ(d.planeFirst, c.planeFirst) << where << ", " << c.name << ": " << row->second;
    }
    for (const auto& row : documented)
        EXPECT_NE(findBoardCommand(uint8_t(row.first)), nullptr)
            << where << " documents command " << row.first << ", which the library does not send";
}

// The text after a line that starts with `heading`.
std::string after(const std::string& text, const std::string& heading) {
    const size_t at = text.find("\n" + heading);
    return at == std::string::npos ? "" : text.substr(at + 1 + heading.size());
}

TEST(BoardCommandTable, VirtualBoardReadmeListsEachCommand) {
    // | 76 | plane, pattern | shows the pattern ... |
    const std::string table = after(support::readFile(kSource + "/sim/README.md"), "Commands");
    std::map<int, std::string> documented;
    std::istringstream in(table.substr(0, table.find("\n\n", table.find('|'))));
    const std::regex row(R"(\| ([0-9]+) \| ([^|]*[^ |]) +\|.*)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row)) documented[std::stoi(m[1])] = m[2];
    }
    expectTheTable(documented, "sim/README.md");
}

TEST(BoardCommandTable, ManualPageListsEachCommand) {
    // 76<TAB>plane, pattern<TAB>...; a long cell is T{, its lines, T}.
    std::string table = after(support::readFile(kSource + "/man/vboard-run.1.in"), "Commands");
    table = table.substr(0, table.find("\n.TE"));
    std::map<int, std::string> documented;
    std::istringstream in(table);
    const std::regex row("([0-9]+)\t([^\t]*).*");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::string cell = m[2];
        if (cell == "T{") std::getline(in, cell);
        documented[std::stoi(m[1])] = cell;
    }
    expectTheTable(documented, "man/vboard-run.1.in");
}

}  // namespace
