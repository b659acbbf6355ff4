// SPDX-License-Identifier: MIT
// The library's words for its codes and its version, checked against what
// the header and the build declare rather than against a copy of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dazzon.h"
#include "files.h"

namespace {

// Paths are taken from the source tree named by the build, so the tests do not depend on the
// directory they run in.
std::string readSource(const char* relative) {
    return support::readFile(std::string(DAZZON_SOURCE_DIR) + "/" + relative);
}

// The run of characters from `at` that `keep` accepts.
template <typename Keep>
std::string runAt(const std::string& text, size_t at, Keep keep) {
    // If the character at `at` is refused, or `at` is the end of the text, the result is empty,
    // which callers use to detect a missing number.
    size_t end = at;
    while (end < text.size() && keep(text[end])) ++end;
    return text.substr(at, end - at);
}

// Plain range comparisons, so the result does not depend on the locale and a negative char is
// harmless.
bool upperOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Every enumerator of _RetCode as the header spells it, with its value
// ("RC_NAME = 12").
std::vector<std::pair<std::string, int>> headerRetCodes() {
    const std::string header = readSource("include/dazzon.h");
    const size_t start = header.find("enum _RetCode");
    const size_t end = header.find("};", start);
    EXPECT_NE(start, std::string::npos);
    const std::string body = header.substr(start, end - start);
    std::vector<std::pair<std::string, int>> codes;
    // For "RC_OK = 0" the name is RC_OK, the blanks and the equals sign are stepped over, and the
    // digit gives 0. Each search resumes one character after the last hit.
    for (size_t at = body.find("RC_"); at != std::string::npos; at = body.find("RC_", at + 1)) {
        const std::string name = runAt(body, at, upperOrUnderscore);
        size_t next = at + name.size();
        next += runAt(body, next, space).size();
        // A mention with no equals sign after it, as in a comment, is not taken as an enumerator.
        if (next >= body.size() || body[next] != '=') continue;
        ++next;
        next += runAt(body, next, space).size();
        const std::string value = runAt(body, next, digit);
        if (!value.empty()) codes.emplace_back(name, std::stoi(value));
    }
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
        // insert reports false for a name already in the set, so two codes that share a name fail
        // here.
        EXPECT_TRUE(names.insert(name).second);
        const char* text = Dazzon::ErrorText(value);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    }
    // Two pairs written out by hand, which hold whatever the parse of the header returned.
    EXPECT_STREQ(Dazzon::ErrorName(53), "RC_BAD_ROWS");
    EXPECT_STREQ(Dazzon::ErrorName(0), "RC_OK");
}

TEST(ErrorNames, ValuesNoEnumeratorHasAreTheBoardsStatusBytes) {
    std::set<int> known;
    for (const auto& code : headerRetCodes()) known.insert(code.second);
    // The text for -1 is the reference for all the values below. Its wording is checked first, so
    // that they cannot merely agree on a wrong sentence.
    const std::string boardByte = Dazzon::ErrorText(-1);
    EXPECT_NE(boardByte.find("board's own status byte"), std::string::npos) << boardByte;
    // The gaps of the table, the board's range both ways and far beyond.
    for (int value : {1, 4, 21, 24, 38, 57, 58, 67, 68, 70, 127, -1, -128, 255, 1000, -100000,
                      2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(value);
        // If the header gives one of these values a name, the test stops here, which shows that
        // the list above needs changing and not the library.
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
    const std::string cmake = readSource("CMakeLists.txt");
    const std::string project = "project(dazzon VERSION ";
    const size_t at = cmake.find(project);
    ASSERT_NE(at, std::string::npos);
    // The run ends at the first character that is neither a digit nor a dot, so "1.2.3)" would
    // give "1.2.3". The library, the macros and the build must all agree.
    EXPECT_EQ(runAt(cmake, at + project.size(), [](char c) { return digit(c) || c == '.'; }),
              macros);
}

}  // namespace
