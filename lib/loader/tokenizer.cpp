// SPDX-License-Identifier: MIT
// Pattern file tokenizer: cuts a stream into lower-cased tokens, skipping
// separators and comments, counting line ends and telling the caller how each
// token ended. Push-back is ungetc's (see giveBack), so a pattern file may
// also be a pipe.
//
// Reading is one byte at a time from the stream: through getc_unlocked, or,
// for the common token, the same bytes taken straight from the stream's
// buffer (readCommonToken). What keeps it fast: a byte costs a table lookup
// or two and one store, a separator run is consumed in line, a byte is
// pushed back only where a call returns with it unread, and the rare tokens
// (0x..., over-long) leave the common loop. The numbers of a statement, most
// of a file, can also be read in bulk (readNumberRun), to the same end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader/loader_state.h"

#define DAZZON_ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

// The low 32 bits, as a %d or %x conversion into a 32-bit int stores them.
int32_t low32(unsigned long value) { return int32_t(uint32_t(value)); }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int32_t classOf(unsigned char byte) {
    if (isDigit(byte)) return ITEM_DIGIT;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return ITEM_LETTER;
    return ITEM_OTHER;
}

// What a byte is to the tokenizer: one of the three character classes, the
// end of the file, or the start of a separator run. The classes keep their
// ITEM_ values, so a kind below KIND_END is the byte's class.
enum ByteKind : unsigned char {
    KIND_END = 3,       // EOF: no byte
    KIND_BLANK = 4,     // a separator that ends no line
    KIND_LINE_END = 5,  // carriage return or line feed
    KIND_COMMENT = 6    // '#'
};

DAZZON_ALWAYS_INLINE bool startsRun(unsigned char kind) { return kind >= KIND_BLANK; }

// Per-byte lookups, built once from get_item_type's classes and
// separators_array, indexed by a read result (EOF has the slot before byte
// 0): the byte's kind and the byte lower-cased.
struct ByteTables {
    unsigned char kind[1 + 256];
    unsigned char lower[1 + 256];
};
ByteTables tables;
bool tablesReady = false;

void buildTables() {
    unsigned char* kind = tables.kind + 1;
    unsigned char* lower = tables.lower + 1;
    kind[EOF] = KIND_END;
    lower[EOF] = 0;
    for (int b = 0; b < 256; ++b) {
        kind[b] = static_cast<unsigned char>(classOf(static_cast<unsigned char>(b)));
        lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    }
    for (int i = 0; i < NUM_SEPARATORS; ++i) {
        const unsigned char sep = static_cast<unsigned char>(separators_array[i]);
        kind[sep] = (sep == '\r' || sep == '\n') ? KIND_LINE_END : KIND_BLANK;
    }
    kind[static_cast<unsigned char>('#')] = KIND_COMMENT;
    tablesReady = true;
}

// The two lookups, each indexed by a read result.
struct Lookup {
    const unsigned char* kind;
    const unsigned char* lower;
};

DAZZON_ALWAYS_INLINE Lookup lookup() {
    if (__builtin_expect(!tablesReady, 0)) buildTables();
    return Lookup{tables.kind + 1, tables.lower + 1};
}

// One byte of the stream. The loader owns its stream and drives it from one
// thread, so the unlocked read is safe and spares a call per byte.
DAZZON_ALWAYS_INLINE int nextByte(FILE* stream) { return getc_unlocked(stream); }

// Pushes back the byte just read, so that the next read returns it again.
// While the byte is still in the stream's buffer, ungetc only steps the read
// pointer back over it and clears the end-of-file flag; with glibc that step
// is done here, on the same public FILE fields that its getc_unlocked reads
// through, which spares the call (about 40 instructions, once a token).
// Every other case is ungetc's.
DAZZON_ALWAYS_INLINE void giveBack(FILE* stream, int byte) {
#if defined(__GLIBC__) && defined(_IO_EOF_SEEN)
    char* const at = stream->_IO_read_ptr;
    if (__builtin_expect(at > stream->_IO_read_base, 1) &&
        static_cast<unsigned char>(at[-1]) == static_cast<unsigned char>(byte)) {
        stream->_IO_read_ptr = at - 1;
        stream->_flags &= ~_IO_EOF_SEEN;
        return;
    }
#endif
    ungetc(byte, stream);
}

// Consumes the run of separators and comments that begins with `byte` (a
// separator or '#'), counting its line ends, and sets the kind: 1, or 3 once
// the run holds a line end or a comment or reaches the end of the file.
// Returns the first byte after the run, read but not yet pushed back, or EOF.
//
// A byte has one kind, so testing the kinds in the order of their frequency
// gives what the rules' order ('#', then the separators) gives. Where the
// rules push a byte back and read it again at once (the byte after a lone
// carriage return), the byte is simply kept: the next read would see the
// same byte. A carriage return that ends the file ends the run without
// counting a line, as strip_crlf does.
DAZZON_ALWAYS_INLINE int consumeRun(FILE* stream, int byte, int32_t* lineCounter, char* sepKind,
                                    const unsigned char* kind) {
    char runKind = SEP_BLANK;
    int current = byte;
    for (;;) {
        const unsigned char currentKind = kind[current];
        if (currentKind == KIND_BLANK) {
            current = nextByte(stream);
            // Most runs are one blank before the next token.
            if (kind[current] < KIND_END) {
                *sepKind = runKind;
                return current;
            }
            continue;
        }
        if (currentKind == KIND_END) {
            *sepKind = SEP_LINE_END;
            return EOF;
        }
        if (!startsRun(currentKind)) {
            *sepKind = runKind;
            return current;
        }
        if (currentKind == KIND_COMMENT) {
            do {
                current = nextByte(stream);
            } while (current != EOF && current != '\r' && current != '\n');
            if (current == EOF) continue;  // ends the run as KIND_END
            // The line end that closes the comment is part of the run.
        }
        runKind = SEP_LINE_END;
        const int lineEnd = current;
        current = nextByte(stream);
        if (lineEnd == '\r' && current == EOF) continue;  // no line counted
        ++*lineCounter;
        if (lineEnd == '\r' && current == '\n') current = nextByte(stream);
    }
}

// The token being read into the caller's buffer. Bytes beyond the buffer are
// dropped and remembered as an overflow; the NUL is written once, when the
// token is done.
struct TokenText {
    unsigned char* end;         // where the next byte goes
    unsigned char* const last;  // the byte after the longest token
    bool overflow;

    TokenText(unsigned char* text, int32_t length)
        : end(text + length), last(text + TOKEN_MAX_LENGTH), overflow(false) {}

    DAZZON_ALWAYS_INLINE void append(unsigned char byte) {
        if (__builtin_expect(end < last, 1)) {
            *end++ = byte;
        } else {
            overflow = true;
        }
    }
    DAZZON_ALWAYS_INLINE int32_t finish() {
        *end = '\0';
        return overflow ? TOKEN_TOO_LONG : TOKEN_READ;
    }
};

// The end of the stream met after a token or inside its separators: the end
// of the file, or a read error, which the caller must not take for one (the
// end it gave the token is no end of the file). Only here, on the way out,
// is the stream asked which.
__attribute__((noinline, cold)) int32_t endOfStream(FILE* stream, char* sepKind) {
    if (!ferror(stream)) return TOKEN_READ;
    *sepKind = SEP_END_OF_FILE;
    return TOKEN_READ_ERROR;
}

// How the token whose next byte is `read` ends: the separator run after it
// is consumed and the byte after the run pushed back, or a byte of another
// class is pushed back to begin the next token. Returns TOKEN_READ, or
// TOKEN_READ_ERROR.
DAZZON_ALWAYS_INLINE int32_t endToken(FILE* stream, int read, unsigned char tokenClass,
                                      int32_t* lineCounter, char* sepKind,
                                      const unsigned char* kind) {
    const unsigned char readKind = kind[read];
    if (startsRun(readKind)) {
        const int after = consumeRun(stream, read, lineCounter, sepKind, kind);
        if (after == EOF) return endOfStream(stream, sepKind);
        giveBack(stream, after);
    } else if (readKind == KIND_END) {
        // A last token cut off by the end of the file counts like one ended
        // by a line end.
        *sepKind = SEP_LINE_END;
        return endOfStream(stream, sepKind);
    } else {
        // Another class: the byte begins the next token.
        giveBack(stream, read);
        *sepKind = (tokenClass == ITEM_LETTER && readKind == ITEM_DIGIT) ? SEP_DIGIT_FOLLOWS
                                                                         : SEP_NONE;
    }
    return TOKEN_READ;
}

// The separators before a token: rare after the first token, since each
// token's call consumes the run behind it.
__attribute__((noinline)) int consumeLeadingRun(FILE* stream, int byte, int32_t* lineCounter,
                                                char* sepKind, const unsigned char* kind) {
    return consumeRun(stream, byte, lineCounter, sepKind, kind);
}

// A token that began with 0x, `read` its 'x': it takes in bytes of every
// class up to the next separator, comment or end of file.
__attribute__((noinline, cold)) int32_t readRestOfHexToken(FILE* stream, unsigned char* token,
                                                           int read, int32_t* lineCounter,
                                                           char* sepKind, Lookup byte) {
    TokenText t(token, 1);
    do {
        t.append(byte.lower[read]);
        read = nextByte(stream);
    } while (byte.kind[read] < KIND_END);
    const int32_t ended = endToken(stream, read, ITEM_DIGIT, lineCounter, sepKind, byte.kind);
    const int32_t kept = t.finish();
    return ended == TOKEN_READ ? kept : ended;
}

// A token that fills the buffer while `read`, one more byte of its class,
// is waiting: the rest of it is read and dropped.
__attribute__((noinline, cold)) int32_t readRestOfLongToken(FILE* stream, unsigned char* token,
                                                            int read, unsigned char tokenClass,
                                                            int32_t* lineCounter, char* sepKind,
                                                            Lookup byte) {
    TokenText t(token, TOKEN_MAX_LENGTH);
    do {
        t.append(byte.lower[read]);
        read = nextByte(stream);
    } while (byte.kind[read] == tokenClass);
    const int32_t ended = endToken(stream, read, tokenClass, lineCounter, sepKind, byte.kind);
    const int32_t kept = t.finish();
    return ended == TOKEN_READ ? kept : ended;
}

bool startsHexNumber(const unsigned char* token) {
    return token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
}

int hexDigit(unsigned char c) {
    if (isDigit(c)) return c - '0';
    const unsigned char lower = static_cast<unsigned char>(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Up to this many digits a value cannot pass 64 bits, so the plain sum is
// what strtol/strtoul would give; longer strings go to them for their
// saturation.
constexpr int kExactDecimalDigits = 18;
constexpr int kExactHexDigits = 15;

// A token after "0x": strtoul skips the prefix and takes the digits; with
// none after it, it takes the 0 alone, which is 0 as well.
bool convertHex(const unsigned char* text, int32_t* value) {
    unsigned long v = 0;
    int i = 2;
    for (int d; i < 2 + kExactHexDigits && (d = hexDigit(text[i])) >= 0; ++i) v = v * 16 + d;
    if (hexDigit(text[i]) >= 0) return false;
    *value = low32(v);
    return true;
}

// The token's number as "%x" or "%d" into an int would give it; false when
// no value is obtained.
bool convertNumber(const unsigned char* token, int32_t* value) {
    const char* text = reinterpret_cast<const char*>(token);
    char* end = nullptr;
    if (startsHexNumber(token)) {
        if (convertHex(token, value)) return true;
        *value = low32(strtoul(text, &end, 16));
    } else {
        // strtoul/strtol are what %x/%d use underneath; like them these
        // skip leading white space, take a sign, saturate on overflow, and
        // the low 32 bits of the result are the stored value.
        *value = low32(static_cast<unsigned long>(strtol(text, &end, 10)));
    }
    return end != text;
}

// Stores a number at the count, which grows by one. Numbers beyond the
// list are counted, not stored.
DAZZON_ALWAYS_INLINE int32_t appendNumber(int32_t value, int32_t* count) {
    const int32_t at = *count;
    if (at >= 0 && at < NUMERICS_CAPACITY) numerics_array[at] = value;
    if (at < INT32_MAX) *count = at + 1;
    return 0;
}

__attribute__((noinline)) int32_t convertAndAppend(const unsigned char* token, int32_t* count) {
    int32_t value;
    if (!convertNumber(token, &value)) return -1;
    return appendNumber(value, count);
}

// A token by the rules, byte by byte from the stream.
__attribute__((noinline)) int32_t readToken(FILE* stream, unsigned char* token,
                                            int32_t* lineCounter, char* sepKind) {
    const Lookup byte = lookup();
    int read = nextByte(stream);
    // Leading separators: the rules push back the byte after them and read
    // it again as the token's first byte; it is kept instead.
    if (__builtin_expect(startsRun(byte.kind[read]), 0)) {
        read = consumeLeadingRun(stream, read, lineCounter, sepKind, byte.kind);
    }
    if (read == EOF) {
        token[0] = '\0';
        *sepKind = SEP_END_OF_FILE;
        return ferror(stream) ? TOKEN_READ_ERROR : TOKEN_END_OF_FILE;
    }

    // The first byte fixes the token's class; the token takes in the bytes
    // of its class that follow. One that begins with 0x takes in bytes of
    // every class up to the next separator, comment or end of file.
    tokenStartLine = *lineCounter;
    const unsigned char tokenClass = byte.kind[read];
    const int first = read;
    token[0] = byte.lower[read];
    read = nextByte(stream);
    unsigned char readKind = byte.kind[read];
    if (__builtin_expect(first == '0' && byte.lower[read] == 'x', 0)) {
        return readRestOfHexToken(stream, token, read, lineCounter, sepKind, byte);
    }
    unsigned char* end = token + 1;
    unsigned char* const last = token + TOKEN_MAX_LENGTH;
    while (readKind == tokenClass) {
        if (__builtin_expect(end == last, 0)) {
            return readRestOfLongToken(stream, token, read, tokenClass, lineCounter, sepKind, byte);
        }
        *end++ = byte.lower[read];
        read = nextByte(stream);
        readKind = byte.kind[read];
    }
    *end = '\0';
    return endToken(stream, read, tokenClass, lineCounter, sepKind, byte.kind);
}

#if defined(__GLIBC__) && defined(_IO_EOF_SEEN)
// The common token read straight from the bytes the stream holds in its
// buffer: a token of one class (no 0x..., not over-long) with a run of
// blanks and line feeds after it and the next token's first byte, all in
// the buffer. Each byte taken is the one getc_unlocked would return (glibc's
// getc_unlocked reads these same public fields), and the next token's byte
// is left unread with the end-of-file flag cleared, as its push-back
// leaves it; so the stream, the line counter and the kind end up as the
// rules leave them. Anything else (separators first, a carriage return or
// comment in the run, the buffer ending first) returns false with nothing
// consumed, and the rules read it byte by byte.
DAZZON_ALWAYS_INLINE bool readCommonToken(FILE* stream, unsigned char* token, int32_t* lineCounter,
                                          char* sepKind, Lookup byte) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(stream->_IO_read_ptr);
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(stream->_IO_read_end);
    if (end - p < 2) return false;
    const unsigned char tokenClass = byte.kind[p[0]];
    if (startsRun(tokenClass) || (p[0] == '0' && byte.lower[p[1]] == 'x')) return false;

    const unsigned char* const longest = end - p > TOKEN_MAX_LENGTH ? p + TOKEN_MAX_LENGTH : end;
    unsigned char* out = token;
    do {
        *out++ = byte.lower[*p++];
    } while (p < longest && byte.kind[*p] == tokenClass);
    if (p == longest) return false;

    unsigned char nextKind = byte.kind[*p];
    int32_t lines = 0;
    char kind;
    if (startsRun(nextKind)) {
        kind = SEP_BLANK;
        do {
            if (nextKind == KIND_LINE_END) {
                if (*p == '\r') return false;
                ++lines;
                kind = SEP_LINE_END;
            } else if (nextKind == KIND_COMMENT) {
                return false;
            }
            if (++p == end) return false;
            nextKind = byte.kind[*p];
        } while (startsRun(nextKind));
    } else {
        kind = (tokenClass == ITEM_LETTER && nextKind == ITEM_DIGIT) ? SEP_DIGIT_FOLLOWS : SEP_NONE;
    }

    *out = '\0';
    tokenStartLine = *lineCounter;
    *lineCounter += lines;
    *sepKind = kind;
    stream->_IO_read_ptr = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
    stream->_flags &= ~_IO_EOF_SEEN;
    return true;
}
#else
DAZZON_ALWAYS_INLINE bool readCommonToken(FILE*, unsigned char*, int32_t*, char*, Lookup) {
    return false;
}
#endif

#if defined(__GLIBC__) && defined(_IO_EOF_SEEN)
// A number's digits as read from the buffer: the byte after them and their
// value; `end` null for a number the rules' path must take.
struct Digits {
    const unsigned char* end;
    uint64_t value;
};

// The digits of a number at `p`, whose first byte is a digit and which has
// more than kExactDecimalDigits bytes of buffer after it; none for
// kExactDecimalDigits digits or more.
DAZZON_ALWAYS_INLINE Digits takeDigits(const unsigned char* p) {
    uint64_t v = 0;
    const unsigned char* q = p;
    for (unsigned d; (d = unsigned(*q) - '0') < 10u; ++q) {
        if (q == p + (kExactDecimalDigits - 1)) return Digits{nullptr, 0};
        v = v * 10 + d;
    }
    return Digits{q, v};
}

// The separators after a number, from `q`: blanks and line feeds up to the
// next byte of a class, before `end`. Returns that byte and counts the line
// feeds; null when the run holds a carriage return or a comment, reaches
// `end`, or there is none (another class against the number, or the x of
// 0x), all of which the rules' path takes.
DAZZON_ALWAYS_INLINE const unsigned char* takeBlanks(const unsigned char* q,
                                                     const unsigned char* end,
                                                     const unsigned char* kind, int32_t* lines) {
    unsigned char k = kind[*q];
    if (!startsRun(k)) return nullptr;
    do {
        if (k != KIND_BLANK) {
            if (k != KIND_LINE_END || *q == '\r') return nullptr;
            ++*lines;
        }
        if (++q == end) return nullptr;
        k = kind[*q];
    } while (startsRun(k));
    return q;
}
// The usual number, read as one 8-byte word at `p` without a branch on its
// length, so that the mix of lengths in a file costs no mispredicted
// branches: one to four digits, one or two separators that end no line
// (spaces, commas, tabs, any mix), and a digit to begin the next.
// In the word, the bytes x ^ '0' of the digits are 0 to 9, and a byte's
// high bit in (x + 0x76) | x marks the first one that is not (no digit
// carries into the byte above it). The digits, moved to the top of a 32-bit
// word, are summed in pairs and then the pairs. Returns the next number's
// first byte, or null for any other shape, which takeDigits then reads.
DAZZON_ALWAYS_INLINE const unsigned char* takeUsualNumber(const unsigned char* p, uint32_t* value,
                                                          const unsigned char* kind) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    const uint64_t x = word ^ 0x3030303030303030ull;
    const uint64_t nonDigit = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    // Counted from a fifth byte at the most: five digits and more are left
    // to takeDigits, their fifth byte being no separator.
    const unsigned bit = unsigned(__builtin_ctzll(nonDigit | (1ull << 39)));  // 8 x digits + 7
    const unsigned length = bit >> 3;
    const unsigned char* separator = p + length;
    if (kind[*separator] != KIND_BLANK) return nullptr;
    // A separator carries nothing into the byte after it, which a digit
    // must be, or a second separator before one.
    if (((nonDigit >> (bit + 8)) & 1) != 0) {
        if (kind[separator[1]] != KIND_BLANK || ((nonDigit >> (bit + 16)) & 1) != 0) return nullptr;
        ++separator;
    }
    // x * 10 + x >> 8 puts each pair in one byte; one multiply adds the pairs.
    const uint64_t digits = uint32_t(x) << (39 - bit);
    uint64_t tenAndOne = (10 << 8) + 1;
    __asm__("" : "+r"(tenAndOne));  // one multiply, not the shifts gcc makes of it
    const uint32_t pairs = uint32_t((digits * tenAndOne) >> 8);
    *value = ((pairs & 0x00FF00FFu) * (1u + (100u << 16))) >> 16;
    return separator + 1;
}

// How a run of usual numbers goes into the list: stored with no test when
// the run cannot reach the list's end, stored while there is room, or only
// counted once the list is full.
enum StoreMode { STORE_ALL, STORE_WHILE_ROOM, COUNT_ONLY };

// Usual numbers (takeUsualNumber) from `p`, each starting at or before
// `lastStart`, into the list at `*count`. Returns where the first other
// shape begins, or the byte after the last run once past `lastStart`. Out
// of line and with little to keep, so that its constants stay in registers.
template <StoreMode kMode>
__attribute__((noinline)) const unsigned char*
takeUsualNumbers(const unsigned char* p, const unsigned char* lastStart, int32_t* count,
                 const unsigned char* kind) {
    int32_t n = *count;
    // Where all are stored, the place of the next one is the count (only
    // then is it inside the list).
    int32_t* next = kMode == STORE_ALL ? numerics_array + n : numerics_array;
    while (p <= lastStart) {
        uint32_t value;
        const unsigned char* const after = takeUsualNumber(p, &value, kind);
        if (after == nullptr) break;
        if (kMode == STORE_ALL) {
            *next++ = int32_t(value);
        } else {
            if (kMode == STORE_WHILE_ROOM && n < NUMERICS_CAPACITY) {
                numerics_array[n] = int32_t(value);
            }
            ++n;
        }
        p = after;
    }
    *count = kMode == STORE_ALL ? int32_t(next - numerics_array) : n;
    return p;
}

// takeUsualNumbers in the mode the list's room allows: a usual number takes
// two bytes at the least, so at most (lastStart - p) / 2 + 1 of them start
// in time.
DAZZON_ALWAYS_INLINE const unsigned char* takeUsualRun(const unsigned char* p,
                                                       const unsigned char* lastStart,
                                                       int32_t* count, const unsigned char* kind) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return p;  // the word's bytes in the other order: takeDigits reads them all
#endif
    const int32_t room = NUMERICS_CAPACITY - *count;
    if (room <= 0) return takeUsualNumbers<COUNT_ONLY>(p, lastStart, count, kind);
    if ((lastStart - p) / 2 + 1 <= room) {
        return takeUsualNumbers<STORE_ALL>(p, lastStart, count, kind);
    }
    return takeUsualNumbers<STORE_WHILE_ROOM>(p, lastStart, count, kind);
}

// The digits of a 0x... number from `p`, just after its x, as convertHex
// gives them (none is 0); none for kExactHexDigits digits or more. Whether
// the token ends there is for the separators after it to say.
DAZZON_ALWAYS_INLINE Digits takeHexDigits(const unsigned char* p) {
    uint64_t v = 0;
    const unsigned char* q = p;
    for (int d; (d = hexDigit(*q)) >= 0; ++q) {
        if (q == p + kExactHexDigits) return Digits{nullptr, 0};
        v = v * 16 + unsigned(d);
    }
    return Digits{q, v};
}

// The number at `p` whose digits takeDigits read into `number`, when the
// word step did not take it: a 0x... number, five digits or more, or other
// separators after it. Returns the byte after the separators, sets the
// value and counts the line feeds; null where the rules' path must take
// the number.
DAZZON_ALWAYS_INLINE const unsigned char* takeUnusualNumber(const unsigned char* p, Digits* number,
                                                            const unsigned char* end,
                                                            const unsigned char* kind,
                                                            int32_t* lines) {
    // 0x... only as a token's first two bytes.
    if ((*number->end | 0x20) == 'x') {
        if (number->end != p + 1 || number->value != 0) return nullptr;
        *number = takeHexDigits(p + 2);
        if (number->end == nullptr) return nullptr;
    }
    return takeBlanks(number->end, end, kind, lines);
}

#endif

}  // namespace

// The numbers of a statement are most of a pattern file. Here they are taken
// from the stream's buffer in one loop: a number that readCommonToken would
// read (one class, or 0x and hex digits, with a run of blanks and line feeds
// after it and the next byte in the buffer), converted as processNumeric and
// convertHex convert a string of fewer than kExactDecimalDigits decimal or
// kExactHexDigits hex digits (the plain sum, its low 32 bits) and stored or
// counted as appendNumber does. The line counter, the kind and
// tokenStartLine end as the last number's reading leaves them, and the
// stream stands where its push-back leaves it: on the byte after the run,
// the end-of-file flag clear. Anything else stops the run before it.
void readNumberRun(FILE* stream, int32_t* lineCounter, char* sepKind, int32_t* count) {
#if defined(__GLIBC__) && defined(_IO_EOF_SEEN)
    const unsigned char* p = reinterpret_cast<const unsigned char*>(stream->_IO_read_ptr);
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(stream->_IO_read_end);
    // (The pointers are null before the first read.)
    if (end - p <= kExactDecimalDigits || !isDigit(*p)) return;
    // Every number starts at or before this, so its digits and the byte
    // after them lie in the buffer.
    const unsigned char* const lastStart = end - (kExactDecimalDigits + 1);
    int32_t n = *count;
    // A number takes two bytes at the least, so the count cannot pass
    // INT32_MAX within the buffer.
    if (n < 0 || end - p >= INT32_MAX - n) return;
    const unsigned char* const kind = lookup().kind;
    const int32_t firstCount = n;
    int32_t line = *lineCounter;
    for (;;) {
        p = takeUsualRun(p, lastStart, &n, kind);
        if (p > lastStart) break;
        Digits number = takeDigits(p);
        if (number.end == nullptr) break;
        int32_t lines = 0;
        const unsigned char* const next = takeUnusualNumber(p, &number, end, kind, &lines);
        if (next == nullptr) break;
        appendNumber(low32(number.value), &n);
        line += lines;
        p = next;
        if (!isDigit(*p) || p > lastStart) break;
    }
    if (n == firstCount) return;
    // The last number's run decides the kind; the line it began on is
    // before that run's line feeds. The run is all blanks and line feeds,
    // back to the number's last digit.
    int32_t lastLines = 0;
    for (const unsigned char* r = p - 1; startsRun(kind[*r]); --r) lastLines += *r == '\n';
    tokenStartLine = line - lastLines;
    *lineCounter = line;
    *sepKind = lastLines != 0 ? SEP_LINE_END : SEP_BLANK;
    *count = n;
    stream->_IO_read_ptr = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
    stream->_flags &= ~_IO_EOF_SEEN;
#else
    (void)stream, (void)lineCounter, (void)sepKind, (void)count;
#endif
}

bool convertToken(const unsigned char* token, int32_t* value) {
    return convertNumber(token, value);
}

int32_t Dazzon::get_item_type(unsigned char byte) { return classOf(byte); }

int32_t Dazzon::strip_crlf(FILE* stream, unsigned char byte, int32_t* lineCounter) {
    if (byte == '\n') {
        ++*lineCounter;
        return 1;
    }
    if (byte != '\r') return 0;
    int next = nextByte(stream);
    // A carriage return that ends the file completes no line.
    if (next == EOF) return 0;
    if (next != '\n') giveBack(stream, next);
    ++*lineCounter;
    return 1;
}

int32_t Dazzon::checkAndConsumeSeparators(FILE* stream, unsigned char byte, int32_t* lineCounter,
                                          char* sepKind) {
    const unsigned char* kind = lookup().kind;
    if (!startsRun(kind[byte])) {
        *sepKind = SEP_NONE;
        return 0;
    }
    const int after = consumeRun(stream, byte, lineCounter, sepKind, kind);
    if (after != EOF) giveBack(stream, after);
    return 1;
}

int32_t Dazzon::getCharsTillSeperator(FILE* stream, unsigned char* token, int32_t* lineCounter,
                                      char* sepKind) {
    const Lookup byte = lookup();
    if (readCommonToken(stream, token, lineCounter, sepKind, byte)) return TOKEN_READ;
    return readToken(stream, token, lineCounter, sepKind);
}

int32_t Dazzon::processNumeric(const unsigned char* token, int32_t* count) {
    // A token that starts with a digit and is not 0x... is what strtol
    // takes as its leading digits (no white space or sign can come first),
    // up to the first non-digit. The tokenizer's numbers are all of this
    // kind; while they are short enough for the plain sum to be exact, they
    // are summed here.
    if (isDigit(token[0]) && !startsHexNumber(token)) {
        unsigned long v = static_cast<unsigned long>(token[0] - '0');
        for (int i = 1; i < kExactDecimalDigits; ++i) {
            const unsigned digit = unsigned(token[i]) - '0';
            if (digit >= 10u) return appendNumber(low32(v), count);
            v = v * 10 + digit;
        }
    }
    return convertAndAppend(token, count);
}

int32_t Dazzon::identifyKeyword(const unsigned char* token) {
    const char* text = reinterpret_cast<const char*>(token);
    for (int32_t i = 0; i < NUM_KEYWORD_SLOTS; ++i) {
        if (keyword_array[i][0] == '\0') return -1;
        // Most slots differ in the first byte, which spares their strcmp.
        if (keyword_array[i][0] == text[0] && strcmp(keyword_array[i], text) == 0) return i;
    }
    return -1;
}
