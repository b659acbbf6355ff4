// SPDX-License-Identifier: MIT
// The tools' reader of pattern file text against the library: the same
// tokens as the library's tokenizer on the awkward and random inputs of the
// tokenizer's own equivalence test, and the load model's code and error
// location equal to what LoadPatternFile leaves, on random statements and
// on every bad file of the check tool's tests.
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
#include "load_model.h"
#include "loader/loader_state.h"
#include "pattern_reader.h"
#include "temp_dir.h"
#include "tokenizer_inputs.h"

namespace {

using tokenizer_inputs::printable;

// One token as both sides describe it.
struct Cut {
    std::string text;
    bool tooLong;
    int kind;
    int32_t lineAfter;
    int numberResult;  // letters: not asked
    int32_t number;
    bool operator==(const Cut& o) const {
        return text == o.text && tooLong == o.tooLong && kind == o.kind &&
               lineAfter == o.lineAfter && numberResult == o.numberResult &&
               (numberResult != 0 || number == o.number);
    }
};

std::ostream& operator<<(std::ostream& os, const Cut& c) {
    return os << "{\"" << printable(c.text) << "\"" << (c.tooLong ? " too long" : "") << ", kind "
              << c.kind << ", line " << c.lineAfter << ", number " << c.numberResult << "/"
              << c.number << "}";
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

    std::vector<Cut> libraryCuts(const std::string& text) {
        write(text);
        std::vector<Cut> cuts;
        unsigned char buffer[TOKEN_BUFFER_SIZE];
        int32_t line = 1, count = 0;
        char kind = 0;
        for (;;) {
            const int32_t got = dz.getCharsTillSeperator(file, buffer, &line, &kind);
            if (got == TOKEN_END_OF_FILE) break;
            Cut c{};
            // The token's bytes up to the NUL the library puts after it; a
            // NUL byte of the file may stand inside it, so the length is
            // the reader's (checked by the NUL that must follow).
            const std::size_t length =
                cuts.size() < expectedLengths.size() ? expectedLengths[cuts.size()] : 0;
            c.text.assign(reinterpret_cast<char*>(buffer), length);
            if (buffer[length] != '\0') c.text += "<no NUL>";
            c.tooLong = got == TOKEN_TOO_LONG;
            c.kind = kind;
            c.lineAfter = line;
            c.numberResult = 1;
            if (dz.get_item_type(buffer[0]) != ITEM_LETTER) {
                const int32_t before = count;
                c.numberResult = dz.processNumeric(buffer, &count);
                c.number = c.numberResult == 0 ? numerics_array[before] : 0;
                count = 0;
            }
            cuts.push_back(c);
            if (cuts.size() > text.size() + 1) break;
        }
        return cuts;
    }

    std::vector<Cut> readerCuts() {
        std::rewind(file);
        dztool::ByteSource source(fileno(file));
        dztool::Lexer lexer(source);
        std::vector<Cut> cuts;
        dztool::Token t;
        expectedLengths.clear();
        while (lexer.next(&t)) {
            Cut c{};
            c.text = t.text;
            c.tooLong = t.tooLong;
            c.kind = int(t.end);
            c.lineAfter = t.lineAfter;
            c.numberResult = 1;
            if (t.cls != dztool::TokenClass::kLetter) {
                c.numberResult = dztool::convertNumber(t.text, &c.number) ? 0 : -1;
                if (c.numberResult != 0) c.number = 0;
            }
            cuts.push_back(c);
            expectedLengths.push_back(t.text.size());
        }
        return cuts;
    }

    bool sameTokens(const std::string& text) {
        write(text);
        const std::vector<Cut> mine = readerCuts();
        const std::vector<Cut> theirs = libraryCuts(text);
        EXPECT_EQ(mine, theirs) << "input \"" << printable(text) << "\"";
        return mine == theirs;
    }

    // The library's load of the text on a board at power-on, and the model's.
    bool sameLoad(const std::string& text) {
        write(text);
        resetLibraryState();
        driver().reset();
        vboard::Board& board = addBoard();
        board.powerOn();
        if (dz.Init() != 1) {
            ADD_FAILURE() << "no board";
            return false;
        }
        dz.ClearErrors();
        const std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
        const bool ok = dz.LoadPatternFile(path.c_str()) == 1;
        const int32_t code = ok ? 0 : dz.GetLastError();
        const int32_t location = ok ? 0 : dz.errorLocation;

        std::rewind(file);
        dztool::ByteSource source(fileno(file));
        dztool::StatementReader reader(source);
        dztool::LoadModel model;
        const bool modelOk = model.run(reader);
        const int32_t modelCode = modelOk ? 0 : model.fault().code;
        const int32_t modelLocation = modelOk ? 0 : model.fault().errorLocation;
        codesSeen.insert(code);
        const bool same = ok == modelOk && code == modelCode && location == modelLocation;
        EXPECT_TRUE(same) << "input \"" << printable(text) << "\": library " << ok << " code "
                          << code << " at " << location << ", model " << modelOk << " code "
                          << modelCode << " at " << modelLocation << " (" << model.fault().message
                          << ")";
        return same;
    }

    FILE* file = nullptr;
    std::vector<std::size_t> expectedLengths;
    std::set<int32_t> codesSeen;
};

TEST_F(ReaderTest, TokensAsTheLibraryCutsThem) {
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!sameTokens(input)) return;
    }
    std::mt19937 rng(8152);
    for (int i = 0; i < 20000; ++i) {
        if (!sameTokens(tokenizer_inputs::random(rng))) return;
    }
    // Across the library's stream buffer and the reader's own.
    for (size_t refill : {size_t{BUFSIZ}, size_t{65536}}) {
        for (const std::string& text : tokenizer_inputs::acrossRefills(refill)) {
            if (!sameTokens(text)) return;
        }
    }
}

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

TEST_F(ReaderTest, ModelFailsWhereAndHowTheLibraryFails) {
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!sameLoad(input)) return;
    }
    // Failures the sweep meets rarely.
    for (const char* text :
         {"rows 64\ncolumns 25\nm 0 0 0\n", "columns 8 m 0 0 9\np 0\n1\n",
          "rows 2 columns 2 m 0 0 0 m 1 5 0", "rgbmode 1\nr 0 0 0 0 0 1 0 0 2\nrgbmode 0\n",
          "m 0 0 0\nm 0 0 1\nrgbmode 1\n", "rgbmode 1 m 0 0 0 m 0 0 1 m 0 0 2 rgbmode 0"}) {
        if (!sameLoad(text)) return;
    }
    std::mt19937 rng(2718);
    for (int i = 0; i < 10000; ++i) {
        if (!sameLoad(randomStatements(rng))) return;
    }
    // The sweep reaches the loader's failures and the configuration's.
    for (int32_t code :
         {0, 3, 44, 45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56, 62, 63, 64, 65, 66}) {
        EXPECT_TRUE(codesSeen.count(code)) << "no input failed with " << code;
    }
}

TEST_F(ReaderTest, ModelAgreesOnEveryTestAndExampleFile) {
    for (const std::string& dir :
         {std::string(DAZZON_SOURCE_DIR) + "/tests/data/check",
          std::string(DAZZON_SOURCE_DIR) + "/examples",
          std::string(DAZZON_SOURCE_DIR) + "/tests/data/loader_regressions"}) {
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 5 || name.substr(name.size() - 4) != ".dat") continue;
            FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::string text;
            for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
            std::fclose(f);
            SCOPED_TRACE(name);
            sameLoad(text);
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
        const support::TempDir tmp("dazzon-reader");
        ASSERT_TRUE(support::writeFile(tmp.file("text"), c.text));
        const int fd = open(tmp.file("text").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        dztool::ByteSource source(fd);
        dztool::Lexer lexer(source);
        std::vector<std::string> got;
        dztool::Token t;
        while (lexer.next(&t)) {
            got.push_back(t.text + "@" + std::to_string(t.at.line) + ":" +
                          std::to_string(t.at.column));
            // The byte offset names the same place.
            EXPECT_EQ(std::string(c.text).substr(t.offset, t.raw.size()), t.raw)
                << printable(c.text);
        }
        close(fd);
        EXPECT_EQ(got, c.tokens) << printable(c.text);
    }
}

}  // namespace
