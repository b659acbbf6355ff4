// SPDX-License-Identifier: MIT
// The library's own words for its codes and its version: constant tables
// only, so any thread may ask and nothing is allocated.
#include "dazzon.h"

namespace {

// One row of the lookup table. Both strings are literals, so pointers handed out from a row stay
// valid for the life of the program and are not the caller's to free.
struct CodeWords {
    int32_t code;
    const char* name;
    const char* text;
};

// The name is the enumerator's own spelling, so it cannot drift from it.
// clang-format off
#define DZ_CODE(code, text) {code, #code, text}
// clang-format on

constexpr CodeWords kCodes[] = {
    DZ_CODE(RC_OK, "no error"),
    DZ_CODE(RC_NULL_ARGUMENT, "a required pointer argument is null"),
    DZ_CODE(RC_OUT_OF_RANGE, "an argument is outside its range"),
    DZ_CODE(RC_IO_FAILED, "the driver's command call failed, or no board is connected"),
    DZ_CODE(RC_BAD_LENGTH,
            "the request holds more than 255 bytes, or a display status reply is not 10 bytes"),
    DZ_CODE(RC_REPLY_MISMATCH, "the board's reply does not begin with the command that was sent"),
    DZ_CODE(RC_BAD_REPLY_LENGTH, "the reply length reported by the driver is below 2 or above 255"),
    DZ_CODE(RC_SRAM_ADDRESS,
            "a board memory range leaves the board memory or writes below its protected floor"),
    DZ_CODE(RC_SEQUENCE_LENGTH, "a sequence holds fewer than 2 or more than 254 step bytes"),
    DZ_CODE(RC_SEQUENCE_WRITE, "the sequence record could not be written to board memory"),
    DZ_CODE(RC_FILE_OPEN, "the pattern file cannot be opened"),
    DZ_CODE(RC_UNKNOWN_KEYWORD, "a word of the pattern file is no keyword"),
    DZ_CODE(RC_BAD_NUMBER, "a token of the pattern file is not a valid number"),
    DZ_CODE(RC_FILE_VALUE_RANGE, "a value of the pattern file is out of range"),
    DZ_CODE(RC_FILE_VALUE_COUNT, "a keyword of the pattern file has the wrong number of values"),
    DZ_CODE(RC_PATTERN_LENGTH,
            "a pattern has no data values or more than one pattern record holds"),
    DZ_CODE(RC_PATTERN_NUMBER, "a pattern number is not below the number of patterns that fit"),
    DZ_CODE(RC_BAD_DIGIT_CHAR, "a character has no seven-segment form"),
    DZ_CODE(RC_NOT_RGB_MODE, "an LED map entry that only RGB mode allows, in single-colour mode"),
    DZ_CODE(RC_BAD_PLANES, "the number of display planes is not from 1 to 3"),
    DZ_CODE(RC_BAD_ROWS, "the number of rows is not from 1 to 64"),
    DZ_CODE(RC_BAD_COLUMNS, "the number of columns is not from 1 to 64"),
    DZ_CODE(RC_TOO_MANY_CELLS, "rows times columns is above 1536"),
    DZ_CODE(RC_BAD_REFRESH, "the refresh rate is not from 1000 to 5000"),
    DZ_CODE(RC_BAD_RGB_MODE, "the RGB mode flag is above 1"),
    DZ_CODE(RC_BAD_MAP_TYPE, "an LED map entry has an unknown type"),
    DZ_CODE(RC_MAP_TRUNCATED, "the LED map is empty or ends inside an entry"),
    DZ_CODE(RC_CELL_REDEFINED, "a logical cell is mapped twice"),
    DZ_CODE(RC_CELL_RANGE,
            "a logical cell is not below rows times columns, or not below 512 in RGB mode"),
    DZ_CODE(RC_PLANE_RANGE, "an LED's display plane is not below the number of planes"),
    DZ_CODE(RC_ROW_RANGE, "an LED's row is not below the number of rows"),
    DZ_CODE(RC_COLUMN_RANGE, "an LED's column is not below the number of columns"),
    DZ_CODE(RC_PATTERN_LOOKUP, "the pattern's address could not be read from board memory"),
};

#undef DZ_CODE

// Goes through the rows in order and returns a pointer into the constant table, or null when no
// row has the number. Both callers must test for null, because a board status passed on as an
// error code need not match a row.
const CodeWords* findCode(int code) {
    for (const CodeWords& c : kCodes) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

// Two levels are needed because # turns its argument into text without expanding it. DZ_TEXT
// applied directly to DAZZON_VERSION_MAJOR would give that identifier's spelling; passing through
// DZ_VERSION_TEXT expands it to its value first. The adjacent literals then join into one, so
// values of 1, 2 and 3 would give "1.2.3".
#define DZ_TEXT(x) #x
#define DZ_VERSION_TEXT(major, minor, patch) DZ_TEXT(major) "." DZ_TEXT(minor) "." DZ_TEXT(patch)

}  // namespace

// Never returns null, so the result can be printed without a test. "RC_UNKNOWN" is only a fallback
// text and has no row in the table.
const char* Dazzon::ErrorName(int code) {
    const CodeWords* c = findCode(code);
    return c ? c->name : "RC_UNKNOWN";
}

// Takes a plain int so that a board status fits too: the transport turns a status byte of 0x85
// into -123, and if no row has that number the fallback text is returned. The lookup goes by
// number alone and does not know where the code came from.
const char* Dazzon::ErrorText(int code) {
    const CodeWords* c = findCode(code);
    return c ? c->text
             : "not a library code: the board's own status byte, passed on as a signed 8-bit value";
}

// The text is put together at compile time, so each call returns a constant string and needs no
// buffer.
const char* Dazzon::LibraryVersion() {
    return DZ_VERSION_TEXT(DAZZON_VERSION_MAJOR, DAZZON_VERSION_MINOR, DAZZON_VERSION_PATCH);
}
