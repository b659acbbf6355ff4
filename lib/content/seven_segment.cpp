// SPDX-License-Identifier: MIT
// Seven-segment digits: eight logical cells per digit (segments a to g and
// the point), written into a pattern record at a brightness of their own.
#include <ctype.h>
#include <stdint.h>

#include "content/pattern_records.h"

namespace {

// Bit 7 is segment a (the digit's first cell) down to bit 0, the point.
const unsigned char DigitSegmentsTable[18] = {0xFC, 0x60, 0xDA, 0xF2, 0x66, 0xB6, 0xBE, 0xE0, 0xFE,
                                              0xF6, 0xEE, 0x3E, 0x9C, 0x7A, 0x9E, 0x8E, 0x01, 0x00};

// The sixteen hex digits take entries 0 to 15 of the table, so the point and the blank follow
// them. Entry 16 lights only bit 0, and entry 17 lights nothing.
const unsigned char kPointIndex = 16;
const unsigned char kBlankIndex = 17;

}  // namespace

// Writes through index only on success, so a refused character leaves the caller's value as it
// was. A null index gives 0 even for a character that has a form.
unsigned char Dazzon::ConvertHexCharToIndex(char c, unsigned char* index) {
    unsigned char found;
    if (c == '.') {
        found = kPointIndex;
    } else if (c == ' ') {
        found = kBlankIndex;
    } else if (c >= 'a' && c <= 'f') {
        // Letters follow the ten digits: 'b' gives 1 + 10 = 11, whose entry is 0x3E, and 'B'
        // reaches the same entry below.
        found = static_cast<unsigned char>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        found = static_cast<unsigned char>(c - 'A' + 10);
    } else if (c >= '0' && c <= '9') {
        found = static_cast<unsigned char>(c - '0');
    } else {
        return 0;
    }
    if (index == nullptr) return 0;
    *index = found;
    return 1;
}

unsigned char Dazzon::ConvertCharTo7SegData(char c, unsigned char* cells,
                                            unsigned char brightness) {
    // The cast matters where char is signed: isxdigit is undefined for negative values other than
    // EOF.
    if (!isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ' ') return 0;
    unsigned char index = 0;
    if (!ConvertHexCharToIndex(c, &index)) return 0;
    if (cells == nullptr) return 0;
    const unsigned char segments = DigitSegmentsTable[index];
    for (int k = 0; k < CELLS_PER_DIGIT; ++k) {
        // The mask moves from bit 7 down as k rises. For '1' (0x60) cells 1 and 2 get the
        // brightness and the other six get 0, which clears whatever the digit showed before.
        cells[k] = (segments & (0x80 >> k)) ? brightness : 0;
    }
    return 1;
}

unsigned char Dazzon::WriteDigitString(unsigned char pattern, unsigned char firstDigit,
                                       unsigned char count, const unsigned char* text,
                                       unsigned char brightness) {
    const _RetCode fault = digitWriteFault(pattern, firstDigit, count, text);
    if (fault != RC_OK) {
        setLastError(fault);
        return 0;
    }
    uint32_t address = 0;
    // Replaces the code that the failed read left behind, so the caller sees RC_PATTERN_LOOKUP
    // rather than the transport's own.
    if (!LookupPatternAddress(pattern, &address)) {
        setLastError(RC_PATTERN_LOOKUP);
        return 0;
    }
    const _RetCode place = recordPlaceFault(address);
    if (place != RC_OK) {
        setLastError(place);
        return 0;
    }
    const uint32_t size = patternRecordBytes();
    unsigned char record[MAX_LOGICAL_CELLS];
    // The record is read first because WriteSRAM sends it back whole: cells outside the digits
    // written keep their values. ReadSRAM has already set the error code if it fails.
    if (!ReadSRAM(address, record, size)) return 0;

    // A failed conversion drops the whole working copy: nothing is written.
    const int taken = digitsTaken(firstDigit, count, text);
    for (int i = 0; i < taken; ++i) {
        unsigned char cells[CELLS_PER_DIGIT];
        if (!ConvertCharTo7SegData(char(text[i]), cells, brightness)) {
            setLastError(RC_BAD_DIGIT_CHAR);
            return 0;
        }
        for (int k = 0; k < CELLS_PER_DIGIT; ++k) {
            const int64_t pos = digitCellByte(firstDigit + i, k);
            // A negative position means there is no byte to store, so that cell is skipped and the
            // rest of the digit is still written.
            if (pos >= 0) record[pos] = cells[k];
        }
    }
    return WriteSRAM(address, record, size);
}

unsigned char Dazzon::WriteDigit(unsigned char pattern, unsigned char digit, char c,
                                 unsigned char brightness) {
    const unsigned char text = static_cast<unsigned char>(c);
    return WriteDigitString(pattern, digit, 1, &text, brightness);
}
