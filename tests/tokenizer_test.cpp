// SPDX-License-Identifier: MIT
// Pattern file tokenizer: character classes, separators, comments, line ends,
// token kinds, number conversion and keyword lookup.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "loader/loader_state.h"

namespace {

// A real file stream holding the text, positioned at its start.
struct TextStream {
    // Opens an anonymous temporary file and leaves f null if that fails, so a caller must check f
    // before reading. The text is written by its size, not up to a zero byte. The rewind is
    // required as well as convenient: a stream opened for update may not switch from writing to
    // reading without a flush or a repositioning in between.
    explicit TextStream(const std::string& text) : f(std::tmpfile()) {
        if (f == nullptr) return;
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
    }
    // Closing the stream also deletes the temporary file. The null check is needed because fclose
    // must not be given a null pointer.
    ~TextStream() {
        if (f != nullptr) std::fclose(f);
    }
    FILE* f;
};

struct Token {
    std::string text;
    // Kept as int although the tokenizer delivers a char, so that operator<< prints a number and
    // not a control character.
    int kind;
    int line;
    bool operator==(const Token& o) const {
        return text == o.text && kind == o.kind && line == o.line;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both token lists when a
// comparison fails. It has to stay in the namespace of Token for that.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{\"" << t.text << "\", kind " << t.kind << ", line " << t.line << "}";
}

// Every token of the text, then checks that the stream ends with kind 4.
std::vector<Token> tokenize(TestDazzon& dz, const std::string& text, int* finalLine = nullptr) {
    TextStream s(text);
    // An EXPECT and not an ASSERT, because the fatal form can only be used in functions returning
    // void.
    EXPECT_NE(s.f, nullptr);
    std::vector<Token> out;
    unsigned char buf[TOKEN_BUFFER_SIZE];
    int32_t line = 1;
    char kind = 0;
    int32_t got;
    // Only the end-of-file result ends the loop. An over-long token would be recorded as a failure
    // by the check below and then still be collected in its shortened form.
    while ((got = dz.getCharsTillSeperator(s.f, buf, &line, &kind)) != TOKEN_END_OF_FILE) {
        EXPECT_EQ(got, TOKEN_READ);
        out.push_back({reinterpret_cast<char*>(buf), kind, line});
        // Bounds the loop, so a tokenizer that never reports the end of the file fails the test
        // instead of running on. Inputs for this helper must therefore stay at 100 tokens or
        // fewer.
        if (out.size() > 100) break;
    }
    EXPECT_EQ(kind, SEP_END_OF_FILE);
    if (finalLine != nullptr) *finalLine = line;
    return out;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(Tokenizer, CharacterClasses) {
    TestDazzon dz;
    // The bytes of class ITEM_OTHER include the direct neighbours of each range: '/' and ':'
    // around the digits, '@' and '[' around the upper-case letters, '`' and '{' around the
    // lower-case ones. An off-by-one in a range limit shows up there. The values from 0x80 up
    // check that a byte is not treated as a negative char.
    struct Case {
        unsigned char byte;
        int32_t cls;
    } cases[] = {{'0', ITEM_DIGIT},  {'9', ITEM_DIGIT},  {'A', ITEM_LETTER}, {'Z', ITEM_LETTER},
                 {'a', ITEM_LETTER}, {'z', ITEM_LETTER}, {'@', ITEM_OTHER},  {'[', ITEM_OTHER},
                 {'`', ITEM_OTHER},  {'{', ITEM_OTHER},  {'/', ITEM_OTHER},  {':', ITEM_OTHER},
                 {'#', ITEM_OTHER},  {0x00, ITEM_OTHER}, {0x80, ITEM_OTHER}, {0xE9, ITEM_OTHER},
                 {0xFF, ITEM_OTHER}, {'\v', ITEM_OTHER}};
    for (const Case& c : cases) {
        EXPECT_EQ(dz.get_item_type(c.byte), c.cls) << "byte " << int(c.byte);
    }
}

TEST(Tokenizer, TokensKindsAndLineCounters) {
    TestDazzon dz;
    // clang-format off
    struct Case {
        const char* input;
        // In these cases kind 0 means the next token follows directly, 1 that blanks or
        // punctuation lay between, 2 that a single letter is directly followed by a digit, and 3
        // that a line end, a comment or the end of the file came after. So "p5 0 1\n" gives p kind
        // 2, 5 and 0 kind 1, and 1 kind 3.
        std::vector<Token> tokens;
        // The counter once the end of the file is reached. It starts at 1 and grows with each line
        // end, also those inside skipped stretches: "  # nothing\n,,;\n# more" has two line ends
        // and no token, which gives 3.
        int finalLine;
    } cases[] = {
        {"rows 16\n", {{"rows", 1, 1}, {"16", 3, 2}}, 2},
        {"p5 0 1\n10 20 30\n",
         {{"p", 2, 1}, {"5", 1, 1}, {"0", 1, 1}, {"1", 3, 2}, {"10", 1, 2}, {"20", 1, 2},
          {"30", 3, 3}},
         3},
        {"12abc\n", {{"12", 0, 1}, {"abc", 3, 2}}, 2},
        {"0X1F, 7\n", {{"0x1f", 1, 1}, {"7", 3, 2}}, 2},
        {"M# note\n7\n", {{"m", 3, 2}, {"7", 3, 3}}, 3},
        {"-7\n", {{"7", 3, 2}}, 2},
        {"+7\n", {{"+", 0, 1}, {"7", 3, 2}}, 2},
        {"1.5\n", {{"1", 1, 1}, {"5", 3, 2}}, 2},
        {"rows=8;cols\n", {{"rows", 1, 1}, {"8", 1, 1}, {"cols", 3, 2}}, 2},
        {"x\n\n\n5\n", {{"x", 3, 4}, {"5", 3, 5}}, 5},
        {"r\r\n3\r4\n", {{"r", 3, 2}, {"3", 3, 3}, {"4", 3, 4}}, 4},
        {"16rows\n", {{"16", 0, 1}, {"rows", 3, 2}}, 2},
        // Leading separators, comments and line ends are skipped and counted.
        {"\n\n  # intro\n\t,rows 1\n", {{"rows", 1, 4}, {"1", 3, 5}}, 5},
        // Only separators and comments: no token at all.
        {"  # nothing\n,,;\n# more", {}, 3},
        {"", {}, 1},
        // 0x takes in everything up to a separator; the comment ends it too.
        {"0x1g+(z.q#c\n", {{"0x1g+(z", 1, 1}, {"q", 3, 2}}, 2},
        {"0Xq7 x0\n", {{"0xq7", 1, 1}, {"x", 2, 1}, {"0", 3, 2}}, 2},
        {"a0x5\n", {{"a", 2, 1}, {"0x5", 3, 2}}, 2},
        // A comment that runs into the end of the file.
        {"7 # trailing", {{"7", 3, 1}}, 1},
        // The last token without a separator after it is kept, as kind 3.
        {"rows 16", {{"rows", 1, 1}, {"16", 3, 1}}, 1},
        {"p", {{"p", 3, 1}}, 1},
        {"ab+", {{"ab", 0, 1}, {"+", 3, 1}}, 1},
        // Bytes that are no separator (vertical tab, form feed, high bytes)
        // are tokens of the other class.
        {"5\v\f6\xE9\n", {{"5", 0, 1}, {"\v\f", 0, 1}, {"6", 0, 1}, {"\xE9", 3, 2}}, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "input \"" << c.input << "\"");
        int finalLine = 0;
        EXPECT_EQ(tokenize(dz, c.input, &finalLine), c.tokens);
        EXPECT_EQ(finalLine, c.finalLine);
    }
}

TEST(Tokenizer, LineEndForms) {
    TestDazzon dz;
    // clang-format off
    struct Case {
        const char* input;
        // Both tokens are expected to carry this value, since b is followed by the end of the file
        // and adds no line. For "a\r\r\nb" the counter goes from 1 to 2 at the lone CR and to 3 at
        // the CRLF pair.
        int lineOfLast;  // line counter after the last token
    } cases[] = {
        {"a\nb", 2},      // LF
        {"a\rb", 2},      // CR
        {"a\r\nb", 2},    // CRLF is one line end
        {"a\n\rb", 3},    // LF CR is two
        {"a\r\r\nb", 3},  // CR, then CRLF
        {"a\n\nb", 3},
        {"a# x\r\nb", 2}, // the comment's CRLF is one line end
        {"a# x\rb", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "input \"" << c.input << "\"");
        std::vector<Token> tokens = tokenize(dz, c.input);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0], (Token{"a", SEP_LINE_END, c.lineOfLast}));
        // No line end follows b; running into the end of the file is reported as SEP_LINE_END too.
        EXPECT_EQ(tokens[1], (Token{"b", SEP_LINE_END, c.lineOfLast}));
    }
}

TEST(Tokenizer, EachSeparatorDividesTokensAndNothingElseDoes) {
    TestDazzon dz;
    // Wrapped in std::string because iterating over the bare literal would also visit its
    // terminating zero byte.
    for (char sep : std::string("\t ,.-*=;:")) {
        std::string text = std::string("1") + sep + "2\n";
        SCOPED_TRACE(::testing::Message() << "separator " << int(sep));
        // The minus sign is among these separators, so a sign never reaches the number conversion
        // by way of the tokenizer: "-7" arrives as 7.
        EXPECT_EQ(tokenize(dz, text), (std::vector<Token>{{"1", 1, 1}, {"2", 3, 2}}));
    }
    // '#' is in neither list: it starts a comment, which would swallow the 2 and give the first
    // token kind 3.
    for (char other : std::string("+/_!?()[]'\"\\\v\f")) {
        std::string text = std::string("1") + other + "2\n";
        SCOPED_TRACE(::testing::Message() << "byte " << int(other));
        EXPECT_EQ(tokenize(dz, text),
                  (std::vector<Token>{{"1", 0, 1}, {std::string(1, other), 0, 1}, {"2", 3, 2}}));
    }
}

TEST(Tokenizer, StripCrlf) {
    TestDazzon dz;
    // clang-format off
    struct Case {
        const char* rest;   // what follows the line-end byte in the stream
        unsigned char byte;
        int32_t result;
        int32_t lineAfter;
        // Shows how far the stream was consumed. A CR takes a directly following LF with it, but
        // any other byte after the CR must still be readable, hence 'x' in both CR cases. An LF
        // never takes a following CR, so "\r" after '\n' remains as a line end of its own.
        int nextByte;       // what the stream yields next
    } cases[] = {
        {"x", '\n', 1, 2, 'x'},
        {"\nx", '\r', 1, 2, 'x'},
        {"x", '\r', 1, 2, 'x'},
        {"\r", '\n', 1, 2, '\r'},
        {"", '\n', 1, 2, EOF},
        {"", '\r', 0, 1, EOF},  // a carriage return that ends the file
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "byte " << int(c.byte) << " before \"" << c.rest << "\"");
        TextStream s(c.rest);
        int32_t line = 1;
        EXPECT_EQ(dz.strip_crlf(s.f, c.byte, &line), c.result);
        EXPECT_EQ(line, c.lineAfter);
        EXPECT_EQ(std::fgetc(s.f), c.nextByte);
    }
}

TEST(Tokenizer, CheckAndConsumeSeparators) {
    TestDazzon dz;
    struct Case {
        unsigned char byte;  // the byte just read
        const char* rest;
        // 1 if the given byte was a separator and the whole run after it was skipped, 0 if not.
        // Only the given byte decides: '5' before " 6" returns 0 and leaves the blank unread.
        int32_t result;
        // A line end anywhere in the run outranks the blanks around it, so both "\n x" after a
        // blank and "\tx" after a line end give SEP_LINE_END. For '#' before " c 1 2\r\n\r\nx" the
        // comment's CRLF moves the line to 2 and the empty line moves it to 3.
        char kind;
        int32_t lineAfter;
        int nextByte;
    } cases[] = {
        {'x', "yz", 0, SEP_NONE, 1, 'y'},  // nothing consumed
        {'5', " 6", 0, SEP_NONE, 1, ' '},
        {' ', ",:x", 1, SEP_BLANK, 1, 'x'},
        {',', "x", 1, SEP_BLANK, 1, 'x'},
        {' ', "\n x", 1, SEP_LINE_END, 2, 'x'},
        {'\n', "\tx", 1, SEP_LINE_END, 2, 'x'},
        {'#', " c 1 2\r\n\r\nx", 1, SEP_LINE_END, 3, 'x'},
        {' ', "# c\n# d\n x", 1, SEP_LINE_END, 3, 'x'},
        {' ', "  ", 1, SEP_LINE_END, 1, EOF},  // runs into the end of the file
        {'#', " no line end", 1, SEP_LINE_END, 1, EOF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "byte " << int(c.byte) << " before \"" << c.rest << "\"");
        TextStream s(c.rest);
        int32_t line = 1;
        // A value no case expects, so the comparison below also proves that kind is written when
        // nothing was consumed.
        char kind = 99;
        EXPECT_EQ(dz.checkAndConsumeSeparators(s.f, c.byte, &line, &kind), c.result);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(line, c.lineAfter);
        EXPECT_EQ(std::fgetc(s.f), c.nextByte);
    }
}

TEST(Tokenizer, TokenOfMaximumLengthIsKept) {
    TestDazzon dz;
    // The longest token still accepted. The helper expects TOKEN_READ for it; the next test starts
    // one byte above.
    const std::string word = repeat('q', TOKEN_MAX_LENGTH);
    EXPECT_EQ(tokenize(dz, word + " 7\n"), (std::vector<Token>{{word, 1, 1}, {"7", 3, 2}}));
}

TEST(Tokenizer, OverLongTokenIsReportedAndSkippedWithoutOverrun) {
    TestDazzon dz;
    struct Guarded {
        unsigned char token[TOKEN_BUFFER_SIZE];
        // Lies directly behind the token buffer, as byte arrays need no padding between them, so a
        // write past the buffer changes the pattern.
        unsigned char guard[32];
    };
    for (const std::string& longToken :
         {repeat('w', TOKEN_MAX_LENGTH + 1), repeat('9', 5000), "0x" + repeat('f', 400)}) {
        SCOPED_TRACE(::testing::Message() << "token of " << longToken.size() << " bytes");
        // The short first token moves the counter from 1 to 2. The two line ends after the long
        // token then take it to 4, which shows that its separators are consumed even though the
        // token is refused.
        TextStream s("a\n" + longToken + "\n\nnext");
        Guarded g;
        std::memset(g.guard, 0x5A, sizeof g.guard);
        int32_t line = 1;
        char kind = 0;
        ASSERT_EQ(dz.getCharsTillSeperator(s.f, g.token, &line, &kind), TOKEN_READ);
        EXPECT_EQ(dz.getCharsTillSeperator(s.f, g.token, &line, &kind), TOKEN_TOO_LONG);
        // The buffer holds the first TOKEN_MAX_LENGTH bytes and a terminating zero, so it is a
        // valid string after TOKEN_TOO_LONG as well.
        EXPECT_EQ(std::strlen(reinterpret_cast<char*>(g.token)), size_t(TOKEN_MAX_LENGTH));
        EXPECT_EQ(std::memcmp(g.token, longToken.data(), TOKEN_MAX_LENGTH), 0);
        EXPECT_EQ(kind, SEP_LINE_END);
        EXPECT_EQ(line, 4);
        for (unsigned char b : g.guard) ASSERT_EQ(b, 0x5A);
        // The rest of the long token is gone; reading goes on after it.
        ASSERT_EQ(dz.getCharsTillSeperator(s.f, g.token, &line, &kind), TOKEN_READ);
        EXPECT_STREQ(reinterpret_cast<char*>(g.token), "next");
    }
}

TEST(Tokenizer, OverLongTokenAtEndOfFile) {
    TestDazzon dz;
    TextStream s(repeat('z', 300));
    unsigned char token[TOKEN_BUFFER_SIZE];
    int32_t line = 1;
    char kind = 0;
    // Hitting the end of the file while skipping the excess does not hide the error. The length is
    // reported first, and the end of the file only by the next call.
    EXPECT_EQ(dz.getCharsTillSeperator(s.f, token, &line, &kind), TOKEN_TOO_LONG);
    EXPECT_EQ(kind, SEP_LINE_END);
    EXPECT_EQ(dz.getCharsTillSeperator(s.f, token, &line, &kind), TOKEN_END_OF_FILE);
    EXPECT_EQ(kind, SEP_END_OF_FILE);
}

TEST(Tokenizer, KeywordLookup) {
    TestDazzon dz;
    const char* keywords[] = {"rows",      "columns",   "displays",  "rgbmode", "refresh",
                              "transpose", "digitbase", "numdigits", "config",  "sequences",
                              "info",      "patterns",  "r",         "b",       "m",
                              "s",         "p"};
    // The returned index is the position in the list above, so the order of the keywords is part
    // of what is checked: "rows" must give 0 and "p" must give 16.
    for (int32_t i = 0; i < 17; ++i) {
        EXPECT_EQ(dz.identifyKeyword(reinterpret_cast<const unsigned char*>(keywords[i])), i)
            << keywords[i];
    }
    // The tokenizer lower-cases; the table holds lower case only.
    for (const char* word : {"rowsx", "row", "", "x", "cols", "rgb", "ROWS", "pp", "configs"}) {
        EXPECT_EQ(dz.identifyKeyword(reinterpret_cast<const unsigned char*>(word)), -1) << word;
    }
    for (int32_t i = 17; i < NUM_KEYWORD_SLOTS; ++i) EXPECT_EQ(keyword_array[i][0], '\0');
}

TEST(Tokenizer, KeywordsMatchInAnyCase) {
    TestDazzon dz;
    TextStream s("ROWS Rows rOwS\n");
    unsigned char token[TOKEN_BUFFER_SIZE];
    int32_t line = 1;
    char kind = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dz.getCharsTillSeperator(s.f, token, &line, &kind), TOKEN_READ);
        // The lookup itself is exact. The match relies on getCharsTillSeperator having already
        // stored the token in lower case.
        EXPECT_EQ(dz.identifyKeyword(token), 0);
    }
}

namespace {

// What "%d" or "%x" into a 32-bit int gives; -1 when no value is obtained.
int32_t viaSscanf(const std::string& token, int32_t* value) {
    // The prefix alone chooses the base, and without it the token is read as decimal even with
    // leading zeros: "007" is 7, not octal.
    const bool hex = token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    int n;
    if (hex) {
        // "%x" requires an unsigned target. The conversion to int32_t afterwards keeps the bit
        // pattern, so 0xffffffff becomes -1.
        unsigned u = 0;
        n = std::sscanf(token.c_str(), "%x", &u);
        *value = n == 1 ? int32_t(u) : *value;
    } else {
        int d = 0;
        n = std::sscanf(token.c_str(), "%d", &d);
        *value = n == 1 ? d : *value;
    }
    // sscanf returns 0 when nothing matches and EOF when the input ends before any conversion;
    // both count as no value.
    return n == 1 ? 0 : -1;
}

void expectSameAsSscanf(TestDazzon& dz, const std::string& token) {
    SCOPED_TRACE(::testing::Message() << "token \"" << token << "\"");
    int32_t expected = 0x1234567;
    const int32_t expectedResult = viaSscanf(token, &expected);
    // numerics_array is shared and keeps the number of the previous token, so the slot is reset
    // before each conversion. If the conversion fails, the marker must still be there.
    numerics_array[0] = 0x1234567;
    int32_t count = 0;
    const int32_t result =
        dz.processNumeric(reinterpret_cast<const unsigned char*>(token.c_str()), &count);
    // Fatal, because the branches below depend on the result. It leaves only this function, so a
    // caller that loops has to ask HasFatalFailure itself.
    ASSERT_EQ(result, expectedResult);
    if (result == 0) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(numerics_array[0], expected);
    } else {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(numerics_array[0], 0x1234567);
    }
}

}  // namespace

// The tokens surround the limits of 32-bit and 64-bit values, in decimal and hex, and include
// signs and white space before and after the prefix. Vertical tab and form feed matter because
// sscanf skips them as leading white space while the tokenizer passes them on as token bytes.
TEST(Tokenizer, NumberConversionMatchesSscanf) {
    TestDazzon dz;
    // clang-format off
    const char* tokens[] = {
        "0", "7", "007", "16", "255", "256", "1000", "2147483647", "2147483648", "2147483649",
        "4294967295", "4294967296", "4294967297", "9223372036854775807", "9223372036854775808",
        "99999999999999999999999", "0x", "0X", "0x0", "0x1f", "0X1F", "0x1fq", "0xffffffff",
        "0x80000000", "0x7fffffff", "0x100000000", "0x1ffffffff", "0xffffffffffffffff",
        "0x10000000000000000", "0xfffffffffffffffffffffff", "0xg", "0xq7", "0x-5", "0x+5",
        "0x 5", "0x\v5", "0x0x5", "0x00000000000000000000001", "12abc", "1e5", "12+", "+",
        "(", "", " ", "\v", "\f", "\v5", "\f\v12", "\v+", "+5", "-5", "+-5", "-2147483648",
        "-2147483649", "-99999999999999999999", "--5", "\xE9", "x5", "0y5", "00x5"};
    // clang-format on
    for (const char* t : tokens) expectSameAsSscanf(dz, t);
}

TEST(Tokenizer, NumberConversionMatchesSscanfOnRandomTokens) {
    TestDazzon dz;
    // A fixed seed, and plain remainders instead of a library distribution, give the same tokens
    // on every run and with every standard library.
    std::mt19937 rng(20240611);
    const std::string alphabet = "0123456789abcdefABCDEFxX+- \v\fgz";
    for (int i = 0; i < 20000; ++i) {
        // Half of the tokens get the prefix outright, since random characters would seldom form it
        // at the start.
        std::string token = (rng() % 2 == 0) ? "0x" : "";
        // 0 to 23 characters, enough for an empty token, a bare "0x" and numbers too large for 64
        // bits.
        const size_t length = rng() % 24;
        for (size_t j = 0; j < length; ++j) token += alphabet[rng() % alphabet.size()];
        expectSameAsSscanf(dz, token);
        if (HasFatalFailure()) return;
    }
}

TEST(Tokenizer, NumbersAreAppendedAtTheCount) {
    TestDazzon dz;
    int32_t count = 0;
    for (const char* t : {"5", "0x10", "+", "12"}) {
        dz.processNumeric(reinterpret_cast<const unsigned char*>(t), &count);
    }
    // Three and not four: "+" yields no number and leaves the count alone, so 12 lands in slot 2
    // directly after 16.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(numerics_array[0], 5);
    EXPECT_EQ(numerics_array[1], 16);
    EXPECT_EQ(numerics_array[2], 12);
}

TEST(Tokenizer, NumbersBeyondTheListAreCountedNotStored) {
    TestDazzon dz;
    // Leaves one free slot. The 7 takes it, and each 8 after that still returns 0 and raises the
    // count but stores nothing.
    int32_t count = NUMERICS_CAPACITY - 1;
    const unsigned char seven[] = "7";
    EXPECT_EQ(dz.processNumeric(seven, &count), 0);
    EXPECT_EQ(count, NUMERICS_CAPACITY);
    EXPECT_EQ(numerics_array[NUMERICS_CAPACITY - 1], 7);
    const unsigned char eight[] = "8";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dz.processNumeric(eight, &count), 0);
    // The count can thus exceed the size of the list, so it must be limited to NUMERICS_CAPACITY
    // before it is used as a bound for reading.
    EXPECT_EQ(count, NUMERICS_CAPACITY + 10);
    EXPECT_EQ(numerics_array[NUMERICS_CAPACITY - 1], 7);
}
