/* Pattern file tokenizer: cuts a stream into lower-cased tokens, skipping
 * separators and comments, counting line ends and telling the caller how each
 * token ended. Push-back uses ungetc, so a pattern file may also be a pipe. */
#include <stdlib.h>
#include <string.h>

#include "loader/loader_state.h"

namespace {

unsigned char lowerCase(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool isSeparator(int byte) {
    for (int i = 0; i < NUM_SEPARATORS; ++i) {
        if (byte == static_cast<unsigned char>(separators_array[i])) return true;
    }
    return false;
}

bool isLineEnd(int byte) { return byte == '\r' || byte == '\n'; }

bool startsHexNumber(const unsigned char* token) {
    return token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
}

/* The low 32 bits, as a %d or %x conversion into a 32-bit int stores them. */
int32_t low32(unsigned long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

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
    int next = fgetc(stream);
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
                current = fgetc(stream);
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
        current = fgetc(stream);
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

    int read = fgetc(stream);
    while (read != EOF) {
        unsigned char byte = lowerCase(static_cast<unsigned char>(read));
        if (checkAndConsumeSeparators(stream, byte, lineCounter, sepKind)) {
            if (!t.empty()) return t.result();
            read = fgetc(stream);  // leading separators: the token has not begun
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
        read = fgetc(stream);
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
