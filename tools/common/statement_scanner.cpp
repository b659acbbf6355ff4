// SPDX-License-Identifier: MIT
#include "statement_scanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dztool {
namespace {

// Cuts a pattern text into lower-case tokens and groups them into statements in one pass.
// scanPatternFile reads the bytes and hands them to scanPatternText, which pulls tokens from the
// Lexer: a token of letters opens a statement, and what follows is converted and added to it. The
// Lexer consumes the separators after a token before handing it on, so its line counter already
// stands at the next token, and scanPatternText relies on that.
const char* const kKeywords[] = {"rows",      "columns",   "displays", "rgbmode", "refresh",
                                 "transpose", "digitbase", "numdigits", "config", "sequences",
                                 "info",      "patterns",  "r",         "b",      "m",
                                 "s",         "p"};

enum CharClass { kDigit, kLetter, kOther };

// Plain byte ranges, independent of the locale; a byte of 0x80 or more is kOther.
CharClass classOf(unsigned char c) {
    if (c >= '0' && c <= '9') return kDigit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kLetter;
    return kOther;
}

bool isSeparator(unsigned char c) {
    // strchr also finds the terminating zero of its string, so without the first test a zero byte
    // in the text would count as a separator.
    return c != 0 && std::strchr("\r\n\t ,.-*=;:", c) != nullptr;
}

struct Token {
    std::string text;
    int line = 0;
    TokenEnd end = TokenEnd::kBlank;
};

class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    int line() const { return line_; }

    // The next token, or false at the end of the text. A token cut off by
    // the end of the text counts as ended by a line end.
    bool next(Token* t) {
        // This matters only before the first token: later calls start where the last token's
        // separators have already been skipped.
        skipSeparators();
        if (pos_ >= s_.size()) return false;
        t->text.clear();
        t->line = line_;
        const CharClass cls = classOf(byte(pos_));
        bool hex = false;
        while (pos_ < s_.size()) {
            unsigned char c = lower(byte(pos_));
            if (isSeparator(c) || c == '#') {
                t->end = skipSeparators();
                return true;
            }
            // An x joins only a token that is exactly "0", and from then on class changes no
            // longer end the token: "0x1fq" stays whole, while "00x1" is cut into "00", "x" and
            // "1".
            if (!hex && t->text == "0" && c == 'x') {
                hex = true;
            } else if (!hex && classOf(c) != cls) {
                // "r5" ends its r with kDigitFollows, while "2s" ends its 2 with kClassChange.
                t->end = (cls == kLetter && classOf(c) == kDigit) ? TokenEnd::kDigitFollows
                                                                   : TokenEnd::kClassChange;
                return true;
            }
            t->text += static_cast<char>(c);
            ++pos_;
        }
        t->end = TokenEnd::kLineEnd;
        return true;
    }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(s_[i]); }
    static unsigned char lower(unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    }

    // Consumes a run of separators and comments; says whether it held a line
    // end (or a comment, or ran into the end of the text).
    TokenEnd skipSeparators() {
        TokenEnd end = TokenEnd::kClassChange;
        bool any = false;
        while (pos_ < s_.size()) {
            unsigned char c = byte(pos_);
            if (c == '#') {
                while (pos_ < s_.size() && byte(pos_) != '\r' && byte(pos_) != '\n') ++pos_;
                // The line end itself stays unread, so that the next turn of the loop counts the
                // line.
                end = TokenEnd::kLineEnd;
                any = true;
                continue;
            }
            if (!isSeparator(c)) return end;
            // A line end seen earlier in the run outweighs the blanks after it.
            if (end != TokenEnd::kLineEnd) end = TokenEnd::kBlank;
            ++pos_;
            if (c == '\r' || c == '\n') {
                end = TokenEnd::kLineEnd;
                ++line_;
                // "\r\n" is one line end: the line was counted at the '\r', so the '\n' is passed
                // over uncounted.
                if (c == '\r' && pos_ < s_.size() && byte(pos_) == '\n') ++pos_;
            }
            any = true;
        }
        return any ? TokenEnd::kLineEnd : end;
    }

    // Only a reference: the text must outlive the Lexer.
    const std::string& s_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// The index returned is the Keyword value, so kKeywords must keep the order of that enum:
// "refresh" stands at index 4, which is kwRefresh.
int keywordNumber(const std::string& word) {
    for (int i = 0; i < static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]); ++i) {
        if (word == kKeywords[i]) return i;
    }
    return kwNone;
}

NumberToken convert(const Token& t) {
    NumberToken n;
    n.text = t.text;
    n.line = t.line;
    n.end = t.end;
    const char* text = t.text.c_str();
    char* stop = nullptr;
    if (t.text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        // The cut to 32 bits makes 0xFFFFFFFF read as -1.
        n.value = static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(text, &stop, 16)));
    } else {
        n.value = static_cast<int32_t>(static_cast<uint32_t>(std::strtol(text, &stop, 10)));
    }
    // One digit at the start is enough: "0x1fq" is valid and gives 31, whereas "+" gives no digit
    // and is not valid.
    n.valid = stop != text;
    return n;
}

}  // namespace

// Both range tests depend on the order of the Keyword enum; a keyword added inside a range joins
// it.
bool isConfigKeyword(int keyword) { return keyword >= kwRows && keyword <= kwNumDigits; }
bool isMapKeyword(int keyword) { return keyword >= kwR && keyword <= kwM; }

ScannedFile scanPatternText(const std::string& text) {
    ScannedFile out;
    out.readable = true;
    Lexer lexer(text);
    Token t;
    Statement* current = nullptr;
    bool headerFixed = false;
    while (lexer.next(&t)) {
        if (classOf(static_cast<unsigned char>(t.text[0])) == kLetter) {
            Statement st;
            st.word = t.text;
            st.keyword = keywordNumber(t.text);
            st.line = t.line;
            // For "p" followed by two line ends and "1", line is 1 and locationLine is 3.
            st.locationLine = lexer.line();
            st.keywordEnd = t.end;
            out.statements.push_back(st);
            // Taken anew after each push_back, which may move the statements and leave the old
            // pointer dangling.
            current = &out.statements.back();
            headerFixed = false;
            continue;
        }
        if (!current) continue;
        current->numbers.push_back(convert(t));
        // In "p 1 2", line end, "3 4", the 2 fixes headerCount at 2 and the later numbers leave it
        // alone. A line end right after the p itself does not count, since only number tokens are
        // tested.
        if (current->keyword == kwP && !headerFixed && t.end == TokenEnd::kLineEnd) {
            current->headerCount = static_cast<int>(current->numbers.size());
            headerFixed = true;
        }
    }
    return out;
}

ScannedFile scanPatternFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // The default readable = false tells a file that did not open from an empty one, which is
    // readable and has no statements.
    if (!f) return ScannedFile{};
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return scanPatternText(text);
}

}  // namespace dztool
