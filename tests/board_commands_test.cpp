// SPDX-License-Identifier: MIT
// The library's command table against everything else that states the
// commands: the public header's CMD_ codes, the virtual board (which keeps
// its own list of the protocol, so a wrong row on either side shows) and the
// command tables of sim/README.md and the vboard-run manual page.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/board_commands.h"
#include "files.h"
#include "vboard_fixture.h"

namespace {

const std::string kSource = DAZZON_SOURCE_DIR;

// Plain string reading rather than std::regex, whose libstdc++ code warns
// (and so fails -Werror) in gcc's optimised sanitizer builds.
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of `line` between `separator`s.
std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) out.push_back(field);
    return out;
}

std::map<std::string, int> tableNames() {
    std::map<std::string, int> names;
    for (const BoardCommand& c : BoardCommandTable) names[c.name] = c.code;
    return names;
}

TEST(BoardCommandTable, HoldsEveryCodeOfThePublicHeader) {
    const std::string header = support::readFile(kSource + "/include/dazzon.h");
    std::map<std::string, int> declared;
    // "CMD_NAME = 12" wherever it stands.
    for (size_t at = header.find("CMD_"); at != std::string::npos;
         at = header.find("CMD_", at + 1)) {
        if (at > 0 &&
            (std::isalnum(static_cast<unsigned char>(header[at - 1])) || header[at - 1] == '_'))
            continue;
        size_t end = at;
        while (end < header.size() &&
               (std::isupper(static_cast<unsigned char>(header[end])) ||
                std::isdigit(static_cast<unsigned char>(header[end])) || header[end] == '_'))
            ++end;
        if (header.compare(end, 3, " = ") != 0) continue;
        size_t digits = end + 3;
        while (digits < header.size() && std::isdigit(static_cast<unsigned char>(header[digits])))
            ++digits;
        const std::string number = header.substr(end + 3, digits - end - 3);
        if (isDigits(number)) declared[header.substr(at, end - at)] = std::stoi(number);
    }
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
    if (text == "none") return d;
    const size_t count = text.find(" bytes:");
    if (count != std::string::npos && isDigits(text.substr(0, count))) {
        d.min = d.max = unsigned(std::stoi(text.substr(0, count)));
        return d;
    }
    std::vector<std::string> items;
    for (const std::string& item : fields(text, ',')) items.push_back(trimmed(item));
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
    for (std::string line; std::getline(in, line);) {
        // "", " 76 ", " plane, pattern ", ...
        const std::vector<std::string> cells = fields(line, '|');
        if (cells.size() < 3 || !cells[0].empty() || !isDigits(trimmed(cells[1]))) continue;
        documented[std::stoi(trimmed(cells[1]))] = trimmed(cells[2]);
    }
    expectTheTable(documented, "sim/README.md");
}

TEST(BoardCommandTable, ManualPageListsEachCommand) {
    // 76<TAB>plane, pattern<TAB>...; a long cell is T{, its lines, T}.
    std::string table = after(support::readFile(kSource + "/man/vboard-run.1.in"), "Commands");
    table = table.substr(0, table.find("\n.TE"));
    std::map<int, std::string> documented;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> cells = fields(line, '\t');
        if (cells.size() < 2 || !isDigits(cells[0])) continue;
        std::string cell = cells[1];
        if (cell == "T{") std::getline(in, cell);
        documented[std::stoi(cells[0])] = cell;
    }
    expectTheTable(documented, "man/vboard-run.1.in");
}

}  // namespace
