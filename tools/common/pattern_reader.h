// SPDX-License-Identifier: MIT
// The tools' reading of a pattern file's text, fed as it comes: tokens cut
// as the library's tokenizer cuts them (separators, comments, line ends,
// the 0x rule, the longest kept token, a last token cut off by the end of
// the text), each with the line and byte column where it stands and the
// separators before it, and the statements they form (a word and the
// tokens up to the next word). It decides nothing that the library
// decides: which word is a keyword, what a number is worth, where a
// pattern's header ends, whether anything is valid. It only says where
// things stand and how they were written.
//
// Memory stays fixed whatever the size of the text: a statement keeps its
// first kKeptNumbers tokens and counts the rest, as the loader does.
#ifndef DAZZON_TOOLS_PATTERN_READER_H
#define DAZZON_TOOLS_PATTERN_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The loader's limits and token ends, from its own header (constants only:
// the reader links nothing of the library).
#include "loader/loader_state.h"

namespace dztool {

// How a token ended, as the loader's tokenizer tells it.
enum class TokenEnd {
    kClassChange = SEP_NONE,
    kBlank = SEP_BLANK,
    kDigitFollows = SEP_DIGIT_FOLLOWS,
    kLineEnd = SEP_LINE_END
};

// The loader keeps this many bytes of a token and refuses a longer one.
constexpr std::size_t kTokenMaxLength = TOKEN_MAX_LENGTH;
// Numbers a statement keeps (the loader's number list); more are counted.
constexpr std::size_t kKeptNumbers = NUMERICS_CAPACITY;

struct Position {
    int32_t line = 0;    // from 1; 0: no place
    int32_t column = 0;  // byte of the line, from 1
};

enum class TokenClass { kDigit, kLetter, kOther };

struct Token {
    std::string raw;       // as written, at most kTokenMaxLength bytes
    std::string text;      // a word's raw text in lower case (empty for other tokens)
    bool tooLong = false;  // longer than kTokenMaxLength
    TokenClass cls = TokenClass::kOther;
    TokenEnd end = TokenEnd::kBlank;
    Position at;               // where its first byte stands
    int32_t lineAfter = 0;     // the loader's line counter after the token
    bool gluedBefore = false;  // no separator between it and the token before
    uint64_t index = 0;        // tokens before it in the text
    uint64_t offset = 0;       // bytes of the text before its first byte
    // The separators between it and the token before: how many bytes (at
    // most 255 counted) and the last of them, when that is a separator
    // that ends no line.
    uint8_t separatorBytes = 0;
    unsigned char separatorBefore = 0;
};

// Tokens of the text, handed on as each one is complete.
class Lexer {
public:
    using Sink = std::function<void(const Token&)>;
    explicit Lexer(Sink sink) : sink_(std::move(sink)) {}
    void feed(const unsigned char* bytes, std::size_t n);
    void finish();  // the end of the text; once
    bool finished() const { return finished_; }
    Position endPosition() const;  // where the text ends (after finish)
    uint64_t offset() const { return offset_; }

private:
    enum class State { kBetween, kComment, kCarriageReturn, kInToken };
    void step(unsigned char c);
    void between(unsigned char c);
    void append(const unsigned char* bytes, std::size_t n);
    void startToken(unsigned char c, bool glued);
    void lineEnd(uint64_t at, uint64_t nextLineStart);
    void emit(TokenEnd end);

    Sink sink_;
    State state_ = State::kBetween;
    Token token_;
    bool pending_ = false;  // token_ is read and its separators are being consumed
    bool hex_ = false;
    TokenEnd runEnd_ = TokenEnd::kBlank;
    uint64_t tokenEnd_ = 0;        // the byte after the last token
    unsigned char lastBlank_ = 0;  // the last byte read, when a blank separator
    uint64_t carriageReturnAt_ = 0;
    int32_t line_ = 1;
    uint64_t lineStart_ = 0;
    int32_t lastLineEndColumn_ = 1;  // where the line before ended
    uint64_t offset_ = 0;            // bytes fed
    uint64_t count_ = 0;
    bool finished_ = false;
};

// A word and the tokens after it, up to the next word.
struct Statement {
    // Words before it: the loader's number of the statement; 0 for the
    // numbers before the first word, which has no word.
    uint64_t ordinal = 0;
    Token word;
    int64_t count = 0;           // tokens after the word, kept or not
    std::vector<Token> numbers;  // the first kKeptNumbers of them
    Token last;                  // the last one (when count > 0)
    bool endOfText = true;       // else `ender`, the next word, ends it
    Token ender;
};

// The statements of the text in order, each handed on once the token
// after it (or the end of the text) shows that it is complete; the sink
// may keep what it is handed (by moving it away).
class StatementReader {
public:
    using Sink = std::function<void(Statement&)>;
    explicit StatementReader(Sink sink);
    void feed(const unsigned char* bytes, std::size_t n) { lexer_.feed(bytes, n); }
    void finish();
    const Lexer& lexer() const { return lexer_; }
    // The statement being read (not yet handed on).
    const Statement& current() const { return current_; }
    // A statement the sink kept and is done with: its room is used again.
    void recycle(Statement&& done);

private:
    void take(const Token& t);
    void hand();
    Sink sink_;
    Statement current_;
    std::vector<Statement> spares_;
    Lexer lexer_;
};

// Reads a descriptor to its end through `reader`; false with errno set
// after a failed read.
bool readAll(int fd, StatementReader& reader);

}  // namespace dztool

#endif
