// SPDX-License-Identifier: MIT
// The tokenizer against a plain reference written straight from its rules,
// over a table of awkward inputs and a bounded random sweep: every token's
// bytes, result, kind, line counter and stream position, and what
// processNumeric makes of it; checkAndConsumeSeparators and strip_crlf on
// their own.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "loader/loader_state.h"
#include "tokenizer_inputs.h"

namespace reference {

// The file in memory; a push-back steps back one byte.
struct Stream {
    const std::string& text;
    size_t pos = 0;
    int get() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF; }
    void pushBack() { --pos; }
};

int classOf(int byte) {
    if (byte >= '0' && byte <= '9') return ITEM_DIGIT;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return ITEM_LETTER;
    return ITEM_OTHER;
}

bool isSeparator(int byte) {
    for (char sep : {'\r', '\n', '\t', ' ', ',', '.', '-', '*', '=', ';', ':'}) {
        if (byte == static_cast<unsigned char>(sep)) return true;
    }
    return false;
}

int stripCrlf(Stream& s, int byte, int32_t* line) {
    if (byte == '\n') {
        ++*line;
        return 1;
    }
    if (byte != '\r') return 0;
    const int next = s.get();
    if (next == EOF) return 0;
    if (next != '\n') s.pushBack();
    ++*line;
    return 1;
}

int checkAndConsumeSeparators(Stream& s, int byte, int32_t* line, char* kind) {
    *kind = SEP_NONE;
    bool consumed = false;
    int current = byte;
    for (;;) {
        if (current == '#') {
            do {
                current = s.get();
            } while (current != EOF && current != '\r' && current != '\n');
            *kind = SEP_LINE_END;
            if (current == EOF) return 1;
        }
        if (!isSeparator(current)) {
            if (consumed) s.pushBack();
            return consumed ? 1 : 0;
        }
        if (*kind != SEP_LINE_END) *kind = SEP_BLANK;
        if (current == '\r' || current == '\n') {
            *kind = SEP_LINE_END;
            stripCrlf(s, current, line);
        }
        consumed = true;
        current = s.get();
        if (current == EOF) {
            *kind = SEP_LINE_END;
            return 1;
        }
    }
}

// With the library's result codes: a token is kept to its first
// TOKEN_MAX_LENGTH bytes, and one cut off by the end of the file is returned
// with the kind of a line end.
int getToken(Stream& s, std::string* token, int32_t* line, char* kind) {
    *kind = SEP_BLANK;
    token->clear();
    bool tooLong = false;
    int tokenClass = -1;
    bool hex = false;
    auto empty = [&] { return token->empty() && !tooLong; };
    auto result = [&] { return tooLong ? TOKEN_TOO_LONG : TOKEN_READ; };
    auto append = [&](int byte) {
        if (token->size() < size_t(TOKEN_MAX_LENGTH)) {
            token->push_back(char(byte));
        } else {
            tooLong = true;
        }
    };
    int read = s.get();
    for (;;) {
        if (read == EOF) {
            if (empty()) {
                *kind = SEP_END_OF_FILE;
                return TOKEN_END_OF_FILE;
            }
            *kind = SEP_LINE_END;
            return result();
        }
        const int byte = read >= 'A' && read <= 'Z' ? read - 'A' + 'a' : read;
        if (checkAndConsumeSeparators(s, byte, line, kind)) {
            if (!empty()) return result();
            read = s.get();
            continue;
        }
        if (empty()) tokenClass = classOf(byte);
        if (!hex && *token == "0" && byte == 'x') {
            hex = true;
            append(byte);
        } else if (hex) {
            append(byte);
        } else if (classOf(byte) != tokenClass) {
            s.pushBack();
            if (tokenClass == ITEM_LETTER && classOf(byte) == ITEM_DIGIT) {
                *kind = SEP_DIGIT_FOLLOWS;
            }
            return result();
        } else {
            append(byte);
        }
        read = s.get();
    }
}

// "%x" after 0x or 0X, else "%d", into an int; -1 when nothing converts.
int processNumeric(const std::string& token, int32_t* value) {
    const char* text = token.c_str();
    int n;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned u = 0;
        n = std::sscanf(text, "%x", &u);
        if (n == 1) *value = int32_t(u);
    } else {
        int d = 0;
        n = std::sscanf(text, "%d", &d);
        if (n == 1) *value = d;
    }
    return n == 1 ? 0 : -1;
}

}  // namespace reference

namespace {

using tokenizer_inputs::printable;

// What one call of getCharsTillSeperator left behind.
struct Step {
    int result;
    std::string token;
    int kind;
    int line;
    long position;  // bytes of the file consumed
    int numberResult;
    int32_t number;  // the stored value when numberResult is 0
    bool operator==(const Step& o) const {
        return result == o.result && token == o.token && kind == o.kind && line == o.line &&
               position == o.position && numberResult == o.numberResult &&
               (numberResult != 0 || number == o.number);
    }
};

std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "{result " << s.result << ", \"" << printable(s.token) << "\", kind " << s.kind
              << ", line " << s.line << ", at " << s.position << ", number " << s.numberResult
              << "/" << s.number << "}";
}

// One real file for every input: rewritten in place, read from the start.
class TokenizerEquivalence : public ::testing::Test {
protected:
    void SetUp() override { file = std::tmpfile(); }
    void TearDown() override {
        if (file != nullptr) std::fclose(file);
    }

    FILE* load(const std::string& text) {
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0) return nullptr;
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            return nullptr;
        }
        std::fflush(file);
        std::rewind(file);
        return file;
    }

    // A number as the interpreter takes it, appended at the running count.
    static void number(TestDazzon& dz, const unsigned char* text, int32_t* count, Step* step) {
        // A long input starts the list again before it is full, as a new
        // statement would.
        if (*count == NUMERICS_CAPACITY) *count = 0;
        const int32_t before = *count;
        numerics_array[before] = 0x5A5A5A5A;
        step->numberResult = dz.processNumeric(text, count);
        step->number = numerics_array[before];
        EXPECT_EQ(*count, step->numberResult == 0 ? before + 1 : before);
    }

    std::vector<Step> library(const std::string& text) {
        std::vector<Step> steps;
        FILE* f = load(text);
        if (f == nullptr) {
            ADD_FAILURE() << "cannot write the file";
            return steps;
        }
        unsigned char buffer[TOKEN_BUFFER_SIZE];
        int32_t line = 1;
        char kind = 99;
        int32_t count = 0;
        for (;;) {
            std::memset(buffer, 0xA5, sizeof buffer);
            Step step{};
            step.result = dz.getCharsTillSeperator(f, buffer, &line, &kind);
            step.kind = kind;
            step.line = line;
            step.position = std::ftell(f);
            // The token is the bytes up to the NUL that the reference puts
            // after it; a NUL byte in the file may stand inside it.
            const size_t length = expectedLength(steps.size());
            step.token.assign(reinterpret_cast<char*>(buffer), length);
            if (buffer[length] != '\0') step.token += "<no NUL>";
            if (step.result != TOKEN_END_OF_FILE) number(dz, buffer, &count, &step);
            steps.push_back(step);
            if (step.result == TOKEN_END_OF_FILE || steps.size() > text.size() + 1) break;
        }
        return steps;
    }

    std::vector<Step> oracle(const std::string& text) {
        std::vector<Step> steps;
        reference::Stream s{text};
        int32_t line = 1;
        char kind = 99;
        for (;;) {
            Step step{};
            step.result = reference::getToken(s, &step.token, &line, &kind);
            step.kind = kind;
            step.line = line;
            step.position = long(s.pos);
            if (step.result != TOKEN_END_OF_FILE) {
                step.numberResult = reference::processNumeric(step.token, &step.number);
                if (step.numberResult != 0) step.number = 0x5A5A5A5A;
            }
            steps.push_back(step);
            if (step.result == TOKEN_END_OF_FILE) break;
        }
        return steps;
    }

    size_t expectedLength(size_t index) const {
        return index < expected.size() ? expected[index].token.size() : 0;
    }

    // Both token streams of one input; returns false on a difference.
    bool same(const std::string& text) {
        expected = oracle(text);
        const std::vector<Step> got = library(text);
        EXPECT_EQ(got, expected) << "input \"" << printable(text) << "\"";
        return got == expected;
    }

    // The interpreter's way of reading: plain numbers in bulk
    // (readNumberRun) before each token. After a run, the number list,
    // line counter, kind, tokenStartLine and stream position must be what
    // reading its numbers token by token leaves; the tokens after it must
    // then be the reference's. Returns false on a difference.
    bool sameWithNumberRuns(const std::string& text) {
        const std::vector<Step> want = oracle(text);
        FILE* f = load(text);
        if (f == nullptr) return false;
        unsigned char buffer[TOKEN_BUFFER_SIZE];
        int32_t line = 1;
        char kind = 99;
        int32_t count = 0;
        size_t at = 0;  // steps of the reference read so far
        auto fail = [&](const char* what) {
            ADD_FAILURE() << what << " at step " << at << " of \"" << printable(text) << "\"";
            return false;
        };
        while (at < want.size()) {
            if (count >= NUMERICS_CAPACITY) count = 0;
            const int32_t before = count;
            readNumberRun(f, &line, &kind, &count);
            for (int32_t i = before; i < count; ++i, ++at) {
                if (at >= want.size() || want[at].result != TOKEN_READ ||
                    want[at].numberResult != 0 ||
                    (i < NUMERICS_CAPACITY && numerics_array[i] != want[at].number)) {
                    return fail("a number of the run");
                }
            }
            if (count != before) {
                const Step& last = want[at - 1];
                const int32_t startLine = at >= 2 ? want[at - 2].line : 1;
                if (line != last.line || kind != last.kind || std::ftell(f) != last.position ||
                    tokenStartLine != startLine) {
                    return fail("the state after a run");
                }
            }
            if (at == want.size()) return fail("a run past the end");
            const Step& w = want[at];
            const int result = dz.getCharsTillSeperator(f, buffer, &line, &kind);
            if (result != w.result || kind != w.kind || line != w.line ||
                std::ftell(f) != w.position ||
                std::string(reinterpret_cast<char*>(buffer), w.token.size()) != w.token) {
                return fail("the token after a run");
            }
            if (result == TOKEN_END_OF_FILE) return true;
            if (result == TOKEN_READ && w.numberResult == 0) {
                if (count >= NUMERICS_CAPACITY) count = 0;
                dz.processNumeric(buffer, &count);
            }
            ++at;
        }
        return fail("no end of file");
    }

    // `text` inside runs of numbers, so that the bulk reading meets it with
    // more than the longest number's bytes still in the buffer.
    bool sameInsideNumberRuns(const std::string& text) {
        return sameWithNumberRuns("1 2 3 4 5 6 7 8 9 10 " + text +
                                  " 11 12 13 14 15 16 17 18 19 20 21 22") &&
               sameWithNumberRuns(text);
    }

    // checkAndConsumeSeparators and strip_crlf with `byte` just read and
    // `rest` still in the file: results, kind, line and what is left.
    bool sameSeparatorSteps(unsigned char byte, const std::string& rest) {
        struct Outcome {
            int result;
            int kind;
            int line;
            std::string left;
        };
        auto remaining = [](FILE* f) {
            std::string left;
            for (int c; (c = std::fgetc(f)) != EOF;) left += char(c);
            return left;
        };
        bool ok = true;
        for (int which = 0; which < 2; ++which) {
            reference::Stream s{rest};
            Outcome want{0, 99, 1, ""};
            Outcome got{0, 99, 1, ""};
            char wantKind = 99;
            char gotKind = 99;
            int32_t wantLine = 1;
            int32_t gotLine = 1;
            FILE* f = load(rest);
            if (f == nullptr) return false;
            if (which == 0) {
                want.result = reference::checkAndConsumeSeparators(s, byte, &wantLine, &wantKind);
                got.result = dz.checkAndConsumeSeparators(f, byte, &gotLine, &gotKind);
            } else {
                want.result = reference::stripCrlf(s, byte, &wantLine);
                got.result = dz.strip_crlf(f, byte, &gotLine);
            }
            want.kind = wantKind;
            got.kind = gotKind;
            want.line = wantLine;
            got.line = gotLine;
            want.left = rest.substr(s.pos);
            got.left = remaining(f);
            const bool equal = want.result == got.result && want.kind == got.kind &&
                               want.line == got.line && want.left == got.left;
            EXPECT_TRUE(equal) << (which == 0 ? "checkAndConsumeSeparators" : "strip_crlf")
                               << " byte " << int(byte) << " before \"" << printable(rest)
                               << "\": result " << got.result << "/" << want.result << ", kind "
                               << got.kind << "/" << want.kind << ", line " << got.line << "/"
                               << want.line << ", left \"" << printable(got.left) << "\"/\""
                               << printable(want.left) << "\"";
            ok = ok && equal;
        }
        return ok;
    }

    TestDazzon dz;
    FILE* file = nullptr;
    std::vector<Step> expected;
};

}  // namespace

TEST_F(TokenizerEquivalence, AwkwardInputs) {
    ASSERT_NE(file, nullptr);
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!same(input)) return;
    }
}

TEST_F(TokenizerEquivalence, SeparatorStepsOnTheirOwn) {
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[] = {' ', '\t', ',', '#', '\r', '\n', 'a', 'A', '5', '+', 0x00, 0xE9};
    const char* rests[] = {"",       "x",   " x",  "\n",         "\r",     "\r\n", "\n\r",
                           "# c\nx", "# c", "\rx", ",\t.-*=;:x", "\r\r\r", "7 8"};
    for (unsigned char byte : bytes) {
        for (const char* rest : rests) {
            if (!sameSeparatorSteps(byte, rest)) return;
        }
    }
}

TEST_F(TokenizerEquivalence, RandomSweep) {
    ASSERT_NE(file, nullptr);
    std::mt19937 rng(8152);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = tokenizer_inputs::random(rng);
        if (!same(text)) return;
        if (i % 8 == 0 && !text.empty()) {
            if (!sameSeparatorSteps(static_cast<unsigned char>(text[0]), text.substr(1))) return;
        }
    }
}

TEST_F(TokenizerEquivalence, TokensAcrossTheStreamsBufferEnd) {
    ASSERT_NE(file, nullptr);
    // The stream refills its buffer every BUFSIZ bytes or so; a token, the
    // run after it or the byte after the run may stand on either side of a
    // refill. Short tokens move an awkward stretch across the first few
    // refills one byte at a time.
    for (const std::string& text : tokenizer_inputs::acrossRefills(BUFSIZ)) {
        if (!same(text)) return;
    }
}

TEST_F(TokenizerEquivalence, NumberRunsLeaveWhatTokenByTokenReadingLeaves) {
    ASSERT_NE(file, nullptr);
    for (const std::string& input : tokenizer_inputs::awkward()) {
        if (!sameInsideNumberRuns(input)) return;
    }
    // Numbers in the shapes the bulk reading takes, and its stops: every
    // separator run, line ends, one to ten digits and 17 and 18, 0x with 0
    // to 16 digits, a number against another class, and more numbers than
    // the list holds.
    std::string shapes;
    for (const char* piece : {"0 ",
                              "255\n",
                              "17, ",
                              "1234 ",
                              "65535 ",
                              "4294967296 ",
                              "3\t\t",
                              "4 \n\n 5",
                              "6.7-8*9=1;2:3",
                              "0x ",
                              "0X1f\n",
                              "0xAbC ",
                              "0x123456789abcdef ",
                              "0x123456789abcdef0 ",
                              "0x1g ",
                              "00x5 ",
                              "0x5x ",
                              "12345678901234567 ",
                              "123456789012345678 ",
                              "7a ",
                              "7+ ",
                              "7\r\n",
                              "7 # c\n",
                              "7#\n"}) {
        shapes += piece;
        shapes += "1 2 3 4 5 6 7 8 9 10 11 ";
    }
    if (!sameInsideNumberRuns(shapes)) return;
    std::string many;
    for (int i = 0; i < 2 * NUMERICS_CAPACITY; ++i) many += std::to_string(i % 1000) + " ";
    if (!sameInsideNumberRuns(many)) return;
    std::mt19937 rng(4711);
    for (int i = 0; i < 20000; ++i) {
        if (!sameInsideNumberRuns(tokenizer_inputs::random(rng))) return;
    }
    for (const std::string& text : tokenizer_inputs::acrossRefills(BUFSIZ)) {
        if (!sameWithNumberRuns(text)) return;
    }
}

TEST_F(TokenizerEquivalence, NumberRunsInEverySeparatorStyle) {
    ASSERT_NE(file, nullptr);
    // The word step takes one or two separators that end no line between
    // numbers of one to four digits; three, a line end among them, or a
    // number of five digits leave it for the slower step. Every separator
    // alone and in pairs, after every length, then files in one style and
    // in a mix.
    const std::string blanks = " \t,.-*=;:";
    std::string pairs;
    for (char a : blanks) {
        for (const char* number : {"7", "42", "255", "1000", "65535"}) {
            pairs += number;
            pairs += a;
            for (char b : blanks) {
                pairs += number;
                pairs += a;
                pairs += b;
            }
            pairs += number;
            pairs += a;
            pairs += a;
            pairs += a;
            pairs += number;
            pairs += a;
            pairs += '\n';
        }
    }
    if (!sameInsideNumberRuns(pairs)) return;
    std::mt19937 rng(1234);
    const char* const styles[] = {" ", ",", "\t", ", ", ",\t", "\t\t", " ,", ";"};
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const bool mixed = i % 2 == 1;
        const char* style = styles[rng() % 8];
        for (int n = 0, count = 1 + int(rng() % 200); n < count; ++n) {
            text += std::to_string(rng() % (n % 7 == 0 ? 100000 : 256));
            text += mixed ? styles[rng() % 8] : style;
            if (rng() % 30 == 0) text += rng() % 2 ? "\n" : "\r\n";
        }
        if (!sameInsideNumberRuns(text)) return;
    }
}
