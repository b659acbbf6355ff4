// SPDX-License-Identifier: MIT
// The tools' reader of pattern file text against the library: the same
// tokens as the library's tokenizer on the awkward and random inputs of the
// tokenizer's own equivalence test, whatever pieces the text arrives in;
// and, for the loads that fail, an explanation at a place in the text for
// every failure the loader notes, on random statements and on every test
// and example file.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "files.h"
#include "load_session.h"
#include "loader/loader_state.h"
#include "pattern_reader.h"
#include "temp_dir.h"
#include "tokenizer_inputs.h"

namespace {

using tokenizer_inputs::printable;

// A token as the library's buffer holds it: every byte lower-cased.
std::string lowered(const std::string& raw) {
    std::string out = raw;
    for (char& c : out) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// One token as both sides describe it.
struct Cut {
    std::string text;
    bool tooLong;
    int kind;
    int32_t lineAfter;
    bool operator==(const Cut& o) const {
        return text == o.text && tooLong == o.tooLong && kind == o.kind && lineAfter == o.lineAfter;
    }
};

std::ostream& operator<<(std::ostream& os, const Cut& c) {
    return os << "{\"" << printable(c.text) << "\"" << (c.tooLong ? " too long" : "") << ", kind "
              << c.kind << ", line " << c.lineAfter << "}";
}

class ReaderTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        if (file != nullptr) std::fclose(file);
        BoardTest::TearDown();
    }

    void write(const std::string& text) {
        std::rewind(file);
        ASSERT_EQ(ftruncate(fileno(file), 0), 0);
        if (!text.empty()) {
            ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        }
        std::fflush(file);
        std::rewind(file);
    }

    std::vector<Cut> libraryCuts(const std::string& text, const std::vector<std::size_t>& lengths) {
        write(text);
        std::vector<Cut> cuts;
        unsigned char buffer[TOKEN_BUFFER_SIZE];
        int32_t line = 1;
        char kind = 0;
        for (;;) {
            const int32_t got = dz.getCharsTillSeperator(file, buffer, &line, &kind);
            if (got == TOKEN_END_OF_FILE) break;
            Cut c{};
            // The token's bytes up to the NUL the library puts after it; a
            // NUL byte of the file may stand inside it, so the length is
            // the reader's (checked by the NUL that must follow).
            const std::size_t length = cuts.size() < lengths.size() ? lengths[cuts.size()] : 0;
            c.text.assign(reinterpret_cast<char*>(buffer), length);
            if (buffer[length] != '\0') c.text += "<no NUL>";
            c.tooLong = got == TOKEN_TOO_LONG;
            c.kind = kind;
            c.lineAfter = line;
            cuts.push_back(c);
            if (cuts.size() > text.size() + 1) break;
        }
        return cuts;
    }

    // The reader fed the text in pieces of `piece` bytes (0: all at once).
    static std::vector<Cut> readerCuts(const std::string& text, std::size_t piece,
                                       std::vector<std::size_t>* lengths) {
        std::vector<Cut> cuts;
        lengths->clear();
        dztool::Lexer lexer([&](const dztool::Token& t) {
            cuts.push_back(Cut{lowered(t.raw), t.tooLong, int(t.end), t.lineAfter});
            lengths->push_back(t.raw.size());
        });
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t step = piece == 0 ? text.size() : piece;
        for (std::size_t at = 0; at < text.size(); at += step)
            lexer.feed(bytes + at, std::min(step, text.size() - at));
        lexer.finish();
        return cuts;
    }

    bool sameTokens(const std::string& text, std::size_t piece = 0) {
        std::vector<std::size_t> lengths;
        const std::vector<Cut> mine = readerCuts(text, piece, &lengths);
        const std::vector<Cut> theirs = libraryCuts(text, lengths);
        EXPECT_EQ(mine, theirs) << "input \"" << printable(text) << "\" in pieces of " << piece;
        return mine == theirs;
    }

    FILE* file = nullptr;
};

TEST_F(ReaderTest, TokensAsTheLibraryCutsThem) {
    for (const std::string& input : tokenizer_inputs::awkward()) {
        for (std::size_t piece : {0, 1, 2, 3}) {
            if (!sameTokens(input, piece)) return;
        }
    }
    std::mt19937 rng(8152);
    for (int i = 0; i < 20000; ++i) {
        if (!sameTokens(tokenizer_inputs::random(rng), rng() % 2 == 0 ? 0 : 1 + rng() % 7)) return;
    }
    // Across the library's stream buffer and the pieces the loader is handed.
    for (size_t refill : {size_t{BUFSIZ}, size_t{4096}}) {
        for (const std::string& text : tokenizer_inputs::acrossRefills(refill)) {
            if (!sameTokens(text, 4096)) return;
        }
    }
}

// ---- Every failure placed ----------------------------------------------------

// Loads `text` through a session; when the load fails, its explanation
// must stand at a place in the text and name the library's code.
class PlacedTest : public ::testing::Test {
protected:
    bool placed(const std::string& text) {
        const support::TempDir tmp("dazzon-placed");
        const std::string path = tmp.file("text.dat");
        if (!support::writeFile(path, text)) {
            ADD_FAILURE() << "cannot write " << path;
            return false;
        }
        const int fd = open(path.c_str(), O_RDONLY);
        dztool::LoadSession session;
        const dztool::LoadOutcome load = session.load(fd, true, 0);
        close(fd);
        if (!load.connected) {
            ADD_FAILURE() << "no board";
            return false;
        }
        if (load.ok) return true;
        codesSeen.insert(load.code);
        const dztool::Finding f = session.failure();
        const bool good = f.at.line > 0 && f.at.column > 0 && f.code == load.code;
        EXPECT_TRUE(good) << "input \"" << printable(text) << "\": code " << load.code << " at "
                          << f.at.line << ":" << f.at.column << " (" << f.message << ")";
        return good;
    }
    std::set<int32_t> codesSeen;
};

// Statements of every keyword, with values at and beyond each limit, in
// random order and spacing.
std::string randomStatements(std::mt19937& rng) {
    static const char* const words[] = {
        "rows",      "columns", "displays", "rgbmode", "refresh", "transpose", "digitbase",
        "numdigits", "config",  "patterns", "r",       "b",       "m",         "m",
        "m",         "s",       "s",        "p",       "p",       "p",         "rowz",
        "M3",        "m1535",   "R2",       "rows",    "columns", "rows",      "columns"};
    static const char* const numbers[] = {
        "0",    "0",    "64",   "64", "1",    "1",          "2",   "3",   "4",   "7",    "15",
        "16",   "17",   "64",   "65", "255",  "256",        "511", "512", "999", "1000", "1500",
        "5000", "5001", "1536", "0x", "0xff", "0xffffffff", "+",   "9x",  "1OOO"};
    static const char* const gaps[] = {" ", " ", " ", "\n", "\n", ", ", "\t", "# c\n", "\r\n", ""};
    auto pick = [&](auto& table) {
        return std::string(table[rng() % (sizeof table / sizeof table[0])]);
    };
    std::string text;
    const int statements = 1 + int(rng() % 8);
    for (int s = 0; s < statements; ++s) {
        text += pick(words);
        const int count = rng() % 2 == 0 ? 1 : int(rng() % 6);
        for (int k = 0; k < count; ++k)
            text += (k == 0 && rng() % 4 == 0 ? "" : " ") + pick(numbers);
        text += pick(gaps);
        if (rng() % 3 == 0) text += "\n";
    }
    return text;
}

TEST_F(PlacedTest, EveryFailureOfTheSweepStandsInTheText) {
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!placed(input)) return;
    }
    // Failures the sweep meets rarely.
    for (const char* text :
         {"rows 64\ncolumns 25\nm 0 0 0\n", "columns 8 m 0 0 9\np 0\n1\n",
          "rows 2 columns 2 m 0 0 0 m 1 5 0", "rgbmode 1\nr 0 0 0 0 0 1 0 0 2\nrgbmode 0\n",
          "m 0 0 0\nm 0 0 1\nrgbmode 1\n", "rgbmode 1 m 0 0 0 m 0 0 1 m 0 0 2 rgbmode 0",
          "m1535 0 0 0\nrgbmode 1\n", "rows 2 columns 2\np 0 3\n1 2 3\n",
          "rows 48 columns 32 displays 1 s 0 0xffffffff 100\n"}) {
        if (!placed(text)) return;
    }
    std::mt19937 rng(2718);
    for (int i = 0; i < 4000; ++i) {
        if (!placed(randomStatements(rng))) return;
    }
    // The sweep reaches the loader's failures and the configuration's.
    for (int32_t code : {3, 44, 45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56, 62, 63, 64, 65, 66}) {
        EXPECT_TRUE(codesSeen.count(code)) << "no input failed with " << code;
    }
}

TEST_F(PlacedTest, EveryFailingTestAndExampleFileStandsInTheText) {
    for (const std::string& dir :
         {std::string(DAZZON_SOURCE_DIR) + "/tests/data/check",
          std::string(DAZZON_SOURCE_DIR) + "/examples",
          std::string(DAZZON_SOURCE_DIR) + "/tests/data/loader_regressions"}) {
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 5 || name.substr(name.size() - 4) != ".dat") continue;
            SCOPED_TRACE(name);
            placed(support::readFile(dir + "/" + name));
        }
        closedir(d);
    }
}

// ---- Places and statements -------------------------------------------------

struct PlaceCase {
    const char* text;
    std::vector<std::string> tokens;  // "text@line:column"
};

TEST(PatternReader, TokensStandWhereTheirFirstByteIs) {
    const PlaceCase cases[] = {
        {"rows 4 foo\n", {"rows@1:1", "4@1:6", "foo@1:8"}},
        {"\n\n  # c\n\tp5 0\r\n7\r8\n\r9", {"p@4:2", "5@4:3", "0@4:5", "7@5:1", "8@6:1", "9@8:1"}},
        {"a\r\rb", {"a@1:1", "b@3:1"}},
        {"2S5,0x1fq", {"2@1:1", "s@1:2", "5@1:3", "0x1fq@1:5"}},
        {"x # comment 5\n  6", {"x@1:1", "6@2:3"}},
        {"\xE9\xE9 7", {"\xE9\xE9@1:1", "7@1:4"}},
    };
    for (const PlaceCase& c : cases) {
        std::vector<std::string> got;
        dztool::Lexer lexer([&](const dztool::Token& t) {
            got.push_back(lowered(t.raw) + "@" + std::to_string(t.at.line) + ":" +
                          std::to_string(t.at.column));
        });
        lexer.feed(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text));
        lexer.finish();
        EXPECT_EQ(got, c.tokens) << printable(c.text);
    }
}

}  // namespace
