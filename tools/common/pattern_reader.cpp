// SPDX-License-Identifier: MIT
#include "pattern_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dztool {
namespace {

// Cuts a stream of bytes into tokens and gathers these into statements, each a keyword with the
// numbers after it. Lexer keeps its state between calls to feed, so pieces may be cut anywhere,
// and passes each token to StatementReader::take, which hands a statement to the sink once the
// next keyword shows that it is over. The text must be closed with finish, which releases the last
// token and the last statement. The order of ByteKind matters: kinds up to kOther make up tokens,
// those from kBlank on separate them.
enum ByteKind : unsigned char { kDigit, kLetter, kOther, kBlank, kLineEnd, kComment };

ByteKind classify(int c) {
    if (c >= '0' && c <= '9') return kDigit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kLetter;
    if (c == '\r' || c == '\n') return kLineEnd;
    if (c == '#') return kComment;
    // strchr also finds the terminating zero of its string, so without the test a zero byte would
    // count as a separator.
    if (c != 0 && std::strchr("\t ,.-*=;:", c) != nullptr) return kBlank;
    return kOther;
}

struct KindTable {
    ByteKind kind[256];
    KindTable() {
        for (int c = 0; c < 256; ++c) kind[c] = classify(c);
    }
};
const KindTable kKinds;

inline ByteKind kindOf(unsigned char c) { return kKinds.kind[c]; }
inline bool startsRun(ByteKind k) { return k >= kBlank; }
char lower(unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

TokenClass classOf(ByteKind k) {
    return k == kDigit  ? TokenClass::kDigit
         : k == kLetter ? TokenClass::kLetter
                        : TokenClass::kOther;
}

ByteKind kindOfClass(TokenClass c) {
    return c == TokenClass::kDigit ? kDigit : c == TokenClass::kLetter ? kLetter : kOther;
}

}  // namespace

// ---- Lexer ---------------------------------------------------------------------

void Lexer::feed(const unsigned char* bytes, std::size_t n) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + n;
    while (p < end) {
        // A 0x token is left to step, because it spans several classes and cannot be taken as a
        // run of one.
        if (state_ == State::kInToken && !hex_) {
            // Most bytes continue the token they are in: taken as a run.
            const ByteKind cls = kindOfClass(token_.cls);
            const unsigned char* q = p;
            while (q < end && kindOf(*q) == cls) ++q;
            append(p, std::size_t(q - p));
            offset_ += uint64_t(q - p);
            p = q;
            if (p == end) break;
        }
        step(*p);
        // Advanced only after step, which takes offset_ as the position of the byte it is given.
        ++offset_;
        ++p;
    }
}

void Lexer::step(unsigned char c) {
    switch (state_) {
    case State::kInToken: {
        const ByteKind k = kindOf(c);
        if (hex_ ? k <= kOther : k == kindOfClass(token_.cls)) {
            append(&c, 1);
            return;
        }
        // 0x... takes in bytes of every class up to a separator.
        if (token_.raw.size() == 1 && token_.raw[0] == '0' && lower(c) == 'x') {
            hex_ = true;
            append(&c, 1);
            return;
        }
        tokenEnd_ = offset_;
        if (startsRun(k)) {
            // The token is held back, since how it ended depends on the whole run of separators: a
            // 5 followed by a blank and a newline starts as kBlank and ends as kLineEnd.
            pending_ = true;
            runEnd_ = TokenEnd::kBlank;
            state_ = State::kBetween;
            between(c);
        } else {
            // kDigitFollows marks a word run into by a digit, as in "S5"; other joins, such as
            // "2S", are kClassChange.
            emit(token_.cls == TokenClass::kLetter && k == kDigit ? TokenEnd::kDigitFollows
                                                                  : TokenEnd::kClassChange);
            startToken(c, true);
        }
        return;
    }
    case State::kComment:
        if (c == '\r' || c == '\n') {
            state_ = State::kBetween;
            // The line end that closes a comment is passed on, so that the line is still counted.
            between(c);
        }
        return;
    case State::kCarriageReturn:
        state_ = State::kBetween;
        if (c == '\n') {
            // CR LF is one line end, and the next line starts after the LF. A CR alone starts the
            // next line at the current byte, which then still has to be handled itself.
            lineEnd(carriageReturnAt_, offset_ + 1);
            return;
        }
        lineEnd(carriageReturnAt_, offset_);
        between(c);
        return;
    case State::kBetween: between(c); return;
    }
}

// Bytes past kTokenMaxLength are dropped and flagged, but the callers still advance offset_ over
// them, so later positions stay right.
void Lexer::append(const unsigned char* bytes, std::size_t n) {
    const std::size_t room = kTokenMaxLength - token_.raw.size();
    if (n > room) {
        token_.tooLong = true;
        n = room;
    }
    token_.raw.append(reinterpret_cast<const char*>(bytes), n);
}

// A byte between tokens: separators, line ends and comments are consumed
// (a token waiting for its separators ends with their kind); any other byte
// begins the next token.
void Lexer::between(unsigned char c) {
    switch (kindOf(c)) {
    // The separator nearest the next token wins; a line end or comment resets it to 0.
    case kBlank: lastBlank_ = c; return;
    case kLineEnd:
        runEnd_ = TokenEnd::kLineEnd;
        lastBlank_ = 0;
        if (c == '\r') {
            carriageReturnAt_ = offset_;
            state_ = State::kCarriageReturn;
        } else {
            lineEnd(offset_, offset_ + 1);
        }
        return;
    case kComment:
        runEnd_ = TokenEnd::kLineEnd;
        lastBlank_ = 0;
        state_ = State::kComment;
        return;
    default:
        // Must come before startToken, which reuses token_ for the new token.
        if (pending_) emit(runEnd_);
        startToken(c, false);
    }
}

void Lexer::startToken(unsigned char c, bool glued) {
    // Everything since the last token counts, line ends and comments too. In "5, 7" the first
    // token ends at offset 1 and the second starts at 3, giving 2; the stored value is capped at
    // 255 to fit its byte.
    const uint64_t gap = offset_ - tokenEnd_;
    token_.raw.clear();
    token_.raw.push_back(char(c));
    token_.tooLong = false;
    token_.cls = classOf(kindOf(c));
    token_.offset = offset_;
    token_.at = Position{line_, int32_t(offset_ - lineStart_) + 1};
    token_.gluedBefore = glued;
    token_.index = count_++;
    token_.separatorBytes = uint8_t(glued ? 0 : gap > 255 ? 255 : gap);
    token_.separatorBefore = glued ? 0 : lastBlank_;
    lastBlank_ = 0;
    hex_ = false;
    pending_ = false;
    state_ = State::kInToken;
}

void Lexer::lineEnd(uint64_t at, uint64_t nextLineStart) {
    ++line_;
    lastLineEndColumn_ = int32_t(at - lineStart_) + 1;
    lineStart_ = nextLineStart;
}

void Lexer::emit(TokenEnd end) {
    token_.end = end;
    // For a token held back over its separators, this is already the line where the next token
    // starts.
    token_.lineAfter = line_;
    token_.text.clear();
    if (token_.cls == TokenClass::kLetter) {
        for (char ch : token_.raw) token_.text.push_back(lower(static_cast<unsigned char>(ch)));
    }
    pending_ = false;
    // token_ is overwritten by the next token, so the sink has to copy what it keeps.
    sink_(token_);
}

void Lexer::finish() {
    if (finished_) return;
    finished_ = true;
    // A last token cut off by the end of the text counts like one ended by
    // a line end; a carriage return that ends the text completes no line.
    if (state_ == State::kInToken || pending_) emit(TokenEnd::kLineEnd);
    state_ = State::kBetween;
}

Position Lexer::endPosition() const {
    // A text that ends with a line end ends on that line, after its text.
    if (line_ > 1 && offset_ == lineStart_) return Position{line_ - 1, lastLineEndColumn_};
    return Position{line_, int32_t(offset_ - lineStart_) + 1};
}

// ---- StatementReader -------------------------------------------------------------

StatementReader::StatementReader(Sink sink)
    : sink_(std::move(sink)), lexer_([this](const Token& t) { take(t); }) {}

void StatementReader::take(const Token& t) {
    // Tokens of class kOther are gathered with the numbers too. Past kKeptNumbers only the latest
    // is kept while count goes on, so a long statement takes bounded memory.
    if (t.cls != TokenClass::kLetter) {
        if (current_.numbers.size() < kKeptNumbers) {
            current_.numbers.push_back(t);
        } else {
            current_.last = t;
        }
        ++current_.count;
        return;
    }
    current_.endOfText = false;
    current_.ender = t;
    // The ender is set before the statement is handed out, and the new keyword stored after it.
    // Numbers ahead of the first keyword thus go out as a statement of their own.
    hand();
    ++current_.ordinal;
    current_.word = t;
}

void StatementReader::hand() {
    if (current_.count > 0 && current_.numbers.size() == std::size_t(current_.count))
        current_.last = current_.numbers.back();
    sink_(current_);
    // A sink that moved the statement away leaves no buffer behind, so one given back through
    // recycle is used instead of allocating.
    if (current_.numbers.capacity() == 0 && !spares_.empty()) {
        current_.numbers.swap(spares_.back().numbers);
        spares_.pop_back();
    }
    current_.count = 0;
    current_.numbers.clear();
    // Assumed until take meets another keyword, so the statement handed out by finish reports the
    // end of the text.
    current_.endOfText = true;
}

void StatementReader::recycle(Statement&& done) {
    if (spares_.size() < 4) spares_.push_back(std::move(done));
}

void StatementReader::finish() {
    if (lexer_.finished()) return;
    // The lexer goes first: its last token may be a number of the final statement, or a keyword
    // that closes one statement and opens another. The guard above keeps a second call from
    // handing out an extra statement.
    lexer_.finish();
    hand();
}

bool readAll(int fd, StatementReader& reader) {
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            reader.feed(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // On a failed read the reader is not finished, so the statement in progress is not handed
        // out.
        if (got < 0) return false;
        reader.finish();
        return true;
    }
}

}  // namespace dztool
