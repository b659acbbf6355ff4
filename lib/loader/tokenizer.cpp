/* Pattern file tokenizer: cuts a stream into lower-cased tokens, skipping
 * separators and comments, counting line ends and telling the caller how each
 * token ended. Push-back uses ungetc, so a pattern file may also be a pipe. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader/loader_state.h"

namespace {

/* The low 32 bits, as a %d or %x conversion into a 32-bit int stores them. */
int32_t low32(unsigned long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

unsigned char lowerCase(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

/* Byte classes for the per-byte test, built once from separators_array:
 * bit 0 a separator, bit 1 the comment character. A table keeps the test to
 * one load on every byte of the file. */
unsigned char byteFlags[256];
bool byteFlagsReady = false;

const unsigned char* flags() {
    if (!byteFlagsReady) {
        for (int i = 0; i < NUM_SEPARATORS; ++i)
            byteFlags[static_cast<unsigned char>(separators_array[i])] |= 1;
        byteFlags[static_cast<unsigned char>('#')] |= 2;
        byteFlagsReady = true;
    }
    return byteFlags;
}

bool isSeparator(int byte) { return byte != EOF && (flags()[byte] & 1) != 0; }

/* A byte that starts a run of separators or a comment. */
bool startsSeparatorRun(unsigned char byte) { return flags()[byte] != 0; }

/* One byte of the stream. The loader owns its stream and drives it from one
 * thread, so the unlocked read is safe and spares a call per byte. */
inline int nextByte(FILE* stream) { return getc_unlocked(stream); }

/* A decimal digit string, converted as strtol does and cut to 32 bits:
 * saturates at LONG_MAX on overflow. Returns false for anything that is not
 * all digits, which then goes through strtol itself. */
bool convertDigits(const unsigned char* text, int32_t* value) {
    if (text[0] < '0' || text[0] > '9') return false;
    unsigned long v = 0;
    bool saturated = false;
    const unsigned long limit = static_cast<unsigned long>(LONG_MAX);
    for (const unsigned char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const unsigned long digit = static_cast<unsigned long>(*c - '0');
        if (!saturated && v > (limit - digit) / 10) saturated = true;
        if (!saturated) v = v * 10 + digit;
    }
    *value = low32(saturated ? limit : v);
    return true;
}

bool isLineEnd(int byte) { return byte == '\r' || byte == '\n'; }

bool startsHexNumber(const unsigned char* token) {
    return token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
}


/* The token being read into the caller's buffer. Bytes beyond the buffer are
 * dropped and remembered as an overflow. */
struct TokenText {
    unsigned char* text;
    int32_t length;
    bool overflow;

    void append(unsigned char byte) {
        if (length < TOKEN_MAX_LENGTH) {
            text[length++] = byte;
            text[length] = '\0';
        } else {
            overflow = true;
        }
    }
    bool empty() const { return length == 0 && !overflow; }
    int32_t result() const { return overflow ? TOKEN_TOO_LONG : TOKEN_READ; }
};

}  // namespace

int32_t Dazzon::get_item_type(unsigned char byte) {
    if (byte >= '0' && byte <= '9') return ITEM_DIGIT;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return ITEM_LETTER;
    return ITEM_OTHER;
}

int32_t Dazzon::strip_crlf(FILE* stream, unsigned char byte, int32_t* lineCounter) {
    if (byte == '\n') {
        ++*lineCounter;
        return 1;
    }
    if (byte != '\r') return 0;
    int next = nextByte(stream);
    // A carriage return that ends the file completes no line.
    if (next == EOF) return 0;
    if (next != '\n') ungetc(next, stream);
    ++*lineCounter;
    return 1;
}

int32_t Dazzon::checkAndConsumeSeparators(FILE* stream, unsigned char byte, int32_t* lineCounter,
                                          char* sepKind) {
    *sepKind = SEP_NONE;
    bool consumed = false;
    int current = byte;
    for (;;) {
        if (current == '#') {
            do {
                current = nextByte(stream);
            } while (current != EOF && !isLineEnd(current));
            *sepKind = SEP_LINE_END;
            if (current == EOF) return 1;
            consumed = true;
        }
        if (!isSeparator(current)) {
            if (consumed) ungetc(current, stream);
            return consumed ? 1 : 0;
        }
        consumed = true;
        if (*sepKind != SEP_LINE_END) *sepKind = SEP_BLANK;
        if (isLineEnd(current)) {
            *sepKind = SEP_LINE_END;
            strip_crlf(stream, static_cast<unsigned char>(current), lineCounter);
        }
        current = nextByte(stream);
        if (current == EOF) {
            *sepKind = SEP_LINE_END;
            return 1;
        }
    }
}

int32_t Dazzon::getCharsTillSeperator(FILE* stream, unsigned char* token, int32_t* lineCounter,
                                      char* sepKind) {
    TokenText t{token, 0, false};
    token[0] = '\0';
    *sepKind = SEP_BLANK;
    int32_t tokenClass = ITEM_OTHER;
    bool hex = false;

    int read = nextByte(stream);
    while (read != EOF) {
        unsigned char byte = lowerCase(static_cast<unsigned char>(read));
        // Most bytes start no separator run; for them the full check would
        // only report kind 0 and consume nothing.
        if (!startsSeparatorRun(byte)) {
            *sepKind = SEP_NONE;
        } else if (checkAndConsumeSeparators(stream, byte, lineCounter, sepKind)) {
            if (!t.empty()) return t.result();
            read = nextByte(stream);  // leading separators: the token has not begun
            continue;
        }
        if (t.empty()) tokenClass = get_item_type(byte);
        if (!hex && t.length == 1 && token[0] == '0' && byte == 'x') {
            hex = true;  // 0x takes in everything up to the next separator
        } else if (!hex && get_item_type(byte) != tokenClass) {
            ungetc(read, stream);
            if (tokenClass == ITEM_LETTER && get_item_type(byte) == ITEM_DIGIT) {
                *sepKind = SEP_DIGIT_FOLLOWS;
            }
            return t.result();
        }
        t.append(byte);
        read = nextByte(stream);
    }
    // A last token cut off by the end of the file counts like one ended by a
    // line end.
    if (!t.empty()) {
        *sepKind = SEP_LINE_END;
        return t.result();
    }
    *sepKind = SEP_END_OF_FILE;
    return TOKEN_END_OF_FILE;
}

int32_t Dazzon::processNumeric(const unsigned char* token, int32_t* count) {
    const char* text = reinterpret_cast<const char*>(token);
    char* end = nullptr;
    int32_t value;
    // strtoul/strtol are what %x/%d use underneath; like them these skip
    // leading white space, take a sign, saturate on overflow, and the low 32
    // bits of the result are the stored value.
    if (startsHexNumber(token)) {
        value = low32(strtoul(text, &end, 16));
    } else if (convertDigits(token, &value)) {
        end = const_cast<char*>(text) + 1;
    } else {
        value = low32(static_cast<unsigned long>(strtol(text, &end, 10)));
    }
    if (end == text) return -1;
    if (*count >= 0 && *count < NUMERICS_CAPACITY) numerics_array[*count] = value;
    if (*count < INT32_MAX) ++*count;
    return 0;
}

int32_t Dazzon::identifyKeyword(const unsigned char* token) {
    const char* text = reinterpret_cast<const char*>(token);
    for (int32_t i = 0; i < NUM_KEYWORD_SLOTS; ++i) {
        if (keyword_array[i][0] == '\0') return -1;
        if (strcmp(keyword_array[i], text) == 0) return i;
    }
    return -1;
}
