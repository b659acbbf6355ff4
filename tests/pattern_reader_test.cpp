// SPDX-License-Identifier: MIT
// The tools' reader of pattern file text against the library: the same
// tokens as the library's tokenizer on the awkward and random inputs of the
// tokenizer's own equivalence test, whatever pieces the text arrives in,
// and where each token stands.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "loader/loader_state.h"
#include "pattern_reader.h"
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
            // The byte offset names the same place.
            EXPECT_EQ(std::string(c.text).substr(t.offset, t.raw.size()), t.raw)
                << printable(c.text);
        });
        lexer.feed(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text));
        lexer.finish();
        EXPECT_EQ(got, c.tokens) << printable(c.text);
    }
}

}  // namespace
