// SPDX-License-Identifier: MIT
// The tools' one reading of a pattern file's text, streamed: tokens cut as
// the library's loader cuts them (separators, comments, line ends, the 0x
// rule, the longest kept token, a last token cut off by the end of the
// file), each with the line and byte column where it stands, and the
// statements they form (a keyword, its numbers, a pattern's header). It
// decides nothing about validity: the library's loader is the judge, and
// the tools use this reading only to point at places and to say why.
//
// Memory stays fixed whatever the size of the file: a statement keeps its
// first kKeptNumbers numbers and counts the rest, as the loader does.
#ifndef DAZZON_TOOLS_PATTERN_READER_H
#define DAZZON_TOOLS_PATTERN_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dztool {

// How a token ended, as the loader's tokenizer tells it.
enum class TokenEnd { kClassChange = 0, kBlank = 1, kDigitFollows = 2, kLineEnd = 3 };

// Keyword numbers of the file format.
enum Keyword : int {
    kwNone = -1,  // no keyword (numbers before the first one, or a word that is none)
    kwRows = 0,
    kwColumns,
    kwDisplays,
    kwRgbMode,
    kwRefresh,
    kwTranspose,
    kwDigitBase,
    kwNumDigits,
    kwConfig,
    kwSequences,
    kwInfo,
    kwPatterns,
    kwR,
    kwB,
    kwM,
    kwS,
    kwP
};
constexpr int kKeywordCount = 17;
const char* keywordText(int keyword);
int keywordNumber(const std::string& lowerCaseWord);
bool isConfigKeyword(int keyword);
bool isMapKeyword(int keyword);

// The loader keeps this many bytes of a token and refuses a longer one.
constexpr std::size_t kTokenMaxLength = 255;
// Numbers a statement keeps (the loader's number list); more are counted.
constexpr std::size_t kKeptNumbers = 3 + 1536;

struct Position {
    int32_t line = 0;    // from 1; 0: no place
    int32_t column = 0;  // byte of the line, from 1
};

enum class TokenClass { kDigit, kLetter, kOther };

struct Token {
    std::string text;      // lower case, at most kTokenMaxLength bytes
    std::string raw;       // as written, at most kTokenMaxLength bytes
    bool tooLong = false;  // longer than kTokenMaxLength
    TokenClass cls = TokenClass::kOther;
    TokenEnd end = TokenEnd::kBlank;
    Position at;               // where its first byte stands
    int32_t lineAfter = 0;     // the loader's line counter after the token
    bool gluedBefore = false;  // no separator between it and the token before
    uint64_t index = 0;        // tokens before it in the file
    uint64_t offset = 0;       // bytes of the text before its first byte
};

// What the loader makes of a number token: its 32-bit value, or none.
bool convertNumber(const std::string& lowerCaseText, int32_t* value);

// A source of bytes read once, front to back, with one byte of push-back.
// Every byte read can also be copied to a second descriptor (the tee), so
// that an input that can be read only once is kept for the library.
class ByteSource {
public:
    explicit ByteSource(int fd, int tee = -1) : fd_(fd), tee_(tee) {}
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    // The next byte, or -1 at the end (a read error counts as the end).
    int get() {
        if (at_ == length_ && !refill()) return -1;
        ++offset_;
        return buffer_[at_++];
    }
    void pushBack() {
        --at_;
        --offset_;
    }
    uint64_t offset() const { return offset_; }  // bytes consumed
    int error() const { return error_; }         // errno of a failed read, else 0
    int teeError() const { return teeError_; }   // errno of a failed copy, else 0
    // Consumes (and copies) about `bytes` more without reading them as text.
    uint64_t copyAhead(uint64_t bytes);

private:
    bool refill();
    void teeWrite(const unsigned char* bytes, std::size_t n);
    int fd_;
    int tee_;
    int teeError_ = 0;
    unsigned char buffer_[1 + 65536];
    std::size_t at_ = 0, length_ = 0;
    uint64_t offset_ = 0;
    int error_ = 0;
    bool ended_ = false;
};

// Tokens of the text, one at a time.
class Lexer {
public:
    explicit Lexer(ByteSource& source) : src_(source) {}
    bool next(Token* token);  // false at the end of the text
    int32_t line() const { return line_; }
    Position endPosition() const;  // where the text ends

private:
    int consumeRun(int byte, TokenEnd* end);

    ByteSource& src_;
    int32_t line_ = 1;
    uint64_t lineStart_ = 0;
    int32_t lastLineEndColumn_ = 1;  // where the line before ended
    uint64_t count_ = 0;
    bool separatorBefore_ = true;
};

struct Number {
    int32_t value = 0;
    Position at;
    std::string raw;
    uint64_t index = 0;
    bool gluedBefore = false;
    TokenEnd end = TokenEnd::kBlank;
};

// A keyword with its numbers, up to the token that ends it.
struct Statement {
    enum class End { kWord, kBadNumber, kEndOfText };
    bool hasKeyword = false;      // false: the numbers before the first keyword
    int keyword = kwNone;         // kwNone with hasKeyword: a word that is no keyword
    Token word;                   // the keyword as read
    int64_t count = 0;            // numbers, kept or not
    std::vector<Number> numbers;  // the first kKeptNumbers
    Number last;                  // the last number (when count > 0)
    int64_t headerCount = 0;      // "p": numbers up to the first that ends a line
    bool headerFixed = false;
    End end = End::kEndOfText;
    Token ender;  // the word or bad number that ended it (not at kEndOfText)
};

// The statements of the text in order.
class StatementReader {
public:
    explicit StatementReader(ByteSource& source) : lexer_(source) {}
    // The next statement; false once the text has ended or a bad number has
    // ended the last one. The first statement has no keyword.
    bool next(Statement* statement);
    Lexer& lexer() { return lexer_; }

private:
    bool finish(Statement* statement);
    Lexer lexer_;
    bool started_ = false, done_ = false;
    Token pendingWord_;
};

}  // namespace dztool

#endif
