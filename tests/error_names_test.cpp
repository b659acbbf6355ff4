// SPDX-License-Identifier: MIT
// The library's words for its codes and its version, checked against what
// the header and the build declare rather than against a copy of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dazzon.h"

namespace {

std::string readSource(const char* relative) {
    std::ifstream in(std::string(DAZZON_SOURCE_DIR) + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every enumerator of _RetCode as the header spells it, with its value.
std::vector<std::pair<std::string, int>> headerRetCodes() {
    const std::string header = readSource("include/dazzon.h");
    const size_t start = header.find("enum _RetCode");
    const size_t end = header.find("};", start);
    EXPECT_NE(start, std::string::npos);
    const std::string body = header.substr(start, end - start);
    std::vector<std::pair<std::string, int>> codes;
    const std::regex enumerator(R"((RC_[A-Z_]+)\s*=\s*(\d+))");
    for (std::sregex_iterator i(body.begin(), body.end(), enumerator), e; i != e; ++i)
        codes.emplace_back((*i)[1].str(), std::stoi((*i)[2].str()));
    return codes;
}

TEST(ErrorNames, EveryEnumeratorHasItsOwnNameAndASentence) {
    const auto codes = headerRetCodes();
    ASSERT_GE(codes.size(), 30u);  // the parse found the enumeration
    std::set<std::string> names;
    for (const auto& [spelling, value] : codes) {
        SCOPED_TRACE(spelling);
        const char* name = Dazzon::ErrorName(value);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), spelling);
        EXPECT_TRUE(names.insert(name).second);
        const char* text = Dazzon::ErrorText(value);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    }
    EXPECT_STREQ(Dazzon::ErrorName(53), "RC_BAD_ROWS");
    EXPECT_STREQ(Dazzon::ErrorName(0), "RC_OK");
}

TEST(ErrorNames, ValuesNoEnumeratorHasAreTheBoardsStatusBytes) {
    std::set<int> known;
    for (const auto& code : headerRetCodes()) known.insert(code.second);
    const std::string boardByte = Dazzon::ErrorText(-1);
    EXPECT_NE(boardByte.find("board's own status byte"), std::string::npos) << boardByte;
    // The gaps of the table, the board's range both ways and far beyond.
    for (int value : {1, 4, 21, 24, 38, 57, 58, 67, 68, 70, 127, -1, -128, 255, 1000, -100000,
                      2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(known.count(value), 0u);
        EXPECT_STREQ(Dazzon::ErrorName(value), "RC_UNKNOWN");
        EXPECT_EQ(Dazzon::ErrorText(value), boardByte);
    }
}

TEST(ErrorNames, LibraryVersionAgreesWithTheMacrosAndTheBuild) {
    const std::string macros = std::to_string(DAZZON_VERSION_MAJOR) + "." +
                               std::to_string(DAZZON_VERSION_MINOR) + "." +
                               std::to_string(DAZZON_VERSION_PATCH);
    EXPECT_EQ(std::string(Dazzon::LibraryVersion()), macros);
    std::smatch m;
    const std::string cmake = readSource("CMakeLists.txt");
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(dazzon VERSION ([0-9.]+))")));
    EXPECT_EQ(m[1].str(), macros);
}

}  // namespace
