// SPDX-License-Identifier: MIT
#include "pattern_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dztool {
namespace {

const char* const kKeywords[kKeywordCount] = {
    "rows",      "columns",   "displays", "rgbmode",   "refresh", "transpose",
    "digitbase", "numdigits", "config",   "sequences", "info",    "patterns",
    "r",         "b",         "m",        "s",         "p"};

enum ByteKind : unsigned char { kDigit, kLetter, kOther, kEnd, kBlank, kLineEnd, kComment };

ByteKind classify(int c) {
    if (c < 0) return kEnd;
    if (c >= '0' && c <= '9') return kDigit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kLetter;
    if (c == '\r' || c == '\n') return kLineEnd;
    if (c == '#') return kComment;
    if (c != 0 && std::strchr("\t ,.-*=;:", c) != nullptr) return kBlank;
    return kOther;
}

// The kind of every read result, -1 (the end) included.
struct KindTable {
    ByteKind kind[257];
    KindTable() {
        for (int c = -1; c < 256; ++c) kind[c + 1] = classify(c);
    }
};
const KindTable kKinds;

inline ByteKind kindOf(int c) { return kKinds.kind[c + 1]; }

bool startsRun(ByteKind k) { return k >= kBlank; }

char lower(int c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

inline void append(Token* t, int c) {
    if (t->raw.size() < kTokenMaxLength) {
        t->raw += char(c);
    } else {
        t->tooLong = true;
    }
}

}  // namespace

const char* keywordText(int keyword) {
    return keyword >= 0 && keyword < kKeywordCount ? kKeywords[keyword] : "";
}

int keywordNumber(const std::string& word) {
    for (int i = 0; i < kKeywordCount; ++i) {
        if (word == kKeywords[i]) return i;
    }
    return kwNone;
}

bool isConfigKeyword(int keyword) { return keyword >= kwRows && keyword <= kwNumDigits; }
bool isMapKeyword(int keyword) { return keyword >= kwR && keyword <= kwM; }

bool convertNumber(const std::string& text, int32_t* value) {
    // Up to 18 decimal digits the plain sum is what strtol gives.
    if (!text.empty() && text.size() <= 18 && text[0] >= '0' && text[0] <= '9' &&
        !(text.size() > 1 && (text[1] == 'x' || text[1] == 'X'))) {
        uint64_t v = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = v * 10 + uint64_t(text[i] - '0');
        if (i == text.size()) {
            *value = int32_t(uint32_t(v));
            return true;
        }
    }
    // As "%x" after 0x and "%d" otherwise: the C library's conversion, its
    // low 32 bits; a text that stops at a NUL byte converts up to it.
    const char* s = text.c_str();
    char* end = nullptr;
    unsigned long v;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        v = std::strtoul(s, &end, 16);
    } else {
        v = static_cast<unsigned long>(std::strtol(s, &end, 10));
    }
    if (end == s) return false;
    *value = int32_t(uint32_t(v));
    return true;
}

// ---- ByteSource --------------------------------------------------------------

bool ByteSource::refill() {
    if (ended_) return false;
    // The last byte stays in front, so that it can be pushed back.
    std::size_t keep = 0;
    if (length_ > 0) {
        buffer_[0] = buffer_[length_ - 1];
        keep = 1;
    }
    for (;;) {
        const ssize_t got = read(fd_, buffer_ + keep, sizeof buffer_ - keep);
        if (got > 0) {
            if (tee_ >= 0) teeWrite(buffer_ + keep, std::size_t(got));
            at_ = keep;
            length_ = keep + std::size_t(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = errno;
        ended_ = true;
        return false;
    }
}

void ByteSource::teeWrite(const unsigned char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(tee_, bytes, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            teeError_ = put < 0 ? errno : EIO;
            tee_ = -1;
            return;
        }
        bytes += put;
        n -= std::size_t(put);
    }
}

uint64_t ByteSource::copyAhead(uint64_t bytes) {
    uint64_t copied = 0;
    while (copied < bytes) {
        if (at_ == length_ && !refill()) break;
        const std::size_t n = length_ - at_;
        at_ = length_;
        offset_ += n;
        copied += n;
    }
    return copied;
}

// ---- Lexer -------------------------------------------------------------------

Position Lexer::endPosition() const {
    // A text that ends with a line end ends on that line, after its text.
    if (line_ > 1 && src_.offset() == lineStart_) return Position{line_ - 1, lastLineEndColumn_};
    return Position{line_, int32_t(src_.offset() - lineStart_) + 1};
}

// As the loader consumes a run of separators and comments beginning with
// `byte`: returns the first byte after it (read) or -1 at the end.
int Lexer::consumeRun(int byte, TokenEnd* end) {
    TokenEnd kind = TokenEnd::kBlank;
    int current = byte;
    for (;;) {
        const ByteKind k = kindOf(current);
        if (k == kBlank) {
            current = src_.get();
            continue;
        }
        if (k == kEnd) {
            *end = TokenEnd::kLineEnd;
            return -1;
        }
        if (!startsRun(k)) {
            *end = kind;
            return current;
        }
        if (k == kComment) {
            do {
                current = src_.get();
            } while (current >= 0 && current != '\r' && current != '\n');
            if (current < 0) continue;
        }
        kind = TokenEnd::kLineEnd;
        const int lineEnd = current;
        const uint64_t lineEndAt = src_.offset() - 1;
        current = src_.get();
        if (lineEnd == '\r' && current < 0) continue;  // no line counted
        if (lineEnd == '\r' && current == '\n') current = src_.get();
        ++line_;
        lastLineEndColumn_ = int32_t(lineEndAt - lineStart_) + 1;
        lineStart_ = src_.offset() - (current >= 0 ? 1 : 0);
    }
}

bool Lexer::next(Token* t) {
    int read = src_.get();
    bool separated = separatorBefore_;
    TokenEnd end = TokenEnd::kBlank;
    if (startsRun(kindOf(read))) {
        read = consumeRun(read, &end);
        separated = true;
    }
    if (read < 0) return false;
    t->raw.clear();
    t->tooLong = false;
    t->offset = src_.offset() - 1;
    t->at = Position{line_, int32_t(t->offset - lineStart_) + 1};
    t->gluedBefore = !separated;
    t->index = count_++;
    const ByteKind cls = kindOf(read);
    t->cls = cls == kDigit  ? TokenClass::kDigit
           : cls == kLetter ? TokenClass::kLetter
                            : TokenClass::kOther;
    const int first = read;
    append(t, read);
    read = src_.get();
    if (first == '0' && lower(read) == 'x') {
        while (kindOf(read) < kEnd) {
            append(t, read);
            read = src_.get();
        }
    } else {
        while (read >= 0 && kindOf(read) == cls) {
            append(t, read);
            read = src_.get();
        }
    }
    const ByteKind after = kindOf(read);
    if (startsRun(after)) {
        if (consumeRun(read, &end) >= 0) src_.pushBack();
        separatorBefore_ = true;
    } else if (after == kEnd) {
        end = TokenEnd::kLineEnd;
        separatorBefore_ = true;
    } else {
        src_.pushBack();
        end = cls == kLetter && after == kDigit ? TokenEnd::kDigitFollows : TokenEnd::kClassChange;
        separatorBefore_ = false;
    }
    t->end = end;
    t->lineAfter = line_;
    t->text = t->raw;
    if (cls == kLetter || first == '0') {
        for (char& c : t->text) c = lower(static_cast<unsigned char>(c));
    }
    return true;
}

// ---- StatementReader -----------------------------------------------------------

bool StatementReader::finish(Statement* s) {
    if (s->count > 0 && s->count <= int64_t(kKeptNumbers)) s->last = s->numbers.back();
    return true;
}

bool StatementReader::next(Statement* s) {
    if (done_) return false;
    s->numbers.clear();
    s->count = 0;
    s->headerCount = 0;
    s->headerFixed = false;
    s->ender.raw.clear();
    s->ender.text.clear();
    if (!started_) {
        started_ = true;
        s->hasKeyword = false;
        s->keyword = kwNone;
        s->word = Token{};
    } else {
        s->hasKeyword = true;
        s->word = pendingWord_;
        s->keyword = pendingWord_.tooLong ? kwNone : keywordNumber(pendingWord_.text);
    }
    Token t;
    for (;;) {
        if (!lexer_.next(&t)) {
            s->end = Statement::End::kEndOfText;
            done_ = true;
            return finish(s);
        }
        if (t.cls == TokenClass::kLetter) {
            s->end = Statement::End::kWord;
            s->ender = t;
            pendingWord_ = t;
            return finish(s);
        }
        int32_t value = 0;
        if (t.tooLong || !convertNumber(t.text, &value)) {
            s->end = Statement::End::kBadNumber;
            s->ender = t;
            done_ = true;
            return finish(s);
        }
        if (s->numbers.size() < kKeptNumbers) {
            s->numbers.push_back(Number{value, t.at, t.raw, t.index, t.gluedBefore, t.end});
        } else {
            s->last = Number{value, t.at, t.raw, t.index, t.gluedBefore, t.end};
        }
        ++s->count;
        if (s->keyword == kwP && !s->headerFixed && t.end == TokenEnd::kLineEnd) {
            s->headerCount = s->count;
            s->headerFixed = true;
        }
    }
}

}  // namespace dztool
