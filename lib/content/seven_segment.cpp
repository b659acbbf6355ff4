// Seven-segment digits: eight logical cells per digit (segments a to g and
// the point), written into a pattern record at a brightness of their own.
#include <ctype.h>
#include <stdint.h>

#include "core/library_state.h"

namespace {

// Bit 7 is segment a (the digit's first cell) down to bit 0, the point.
const unsigned char DigitSegmentsTable[18] = {
    0xFC, 0x60, 0xDA, 0xF2, 0x66, 0xB6, 0xBE, 0xE0, 0xFE,
    0xF6, 0xEE, 0x3E, 0x9C, 0x7A, 0x9E, 0x8E, 0x01, 0x00};

const unsigned char kPointIndex = 16;
const unsigned char kBlankIndex = 17;
const int kCellsPerDigit = 8;
const unsigned char kNoPattern = 255;

// Record byte of a digit cell, or -1 when it falls outside the record.
int64_t cellByte(int digit, int k) {
    const int64_t cell = int64_t(digitCellBase) + int64_t(kCellsPerDigit) * digit + k;
    const int64_t pos = RGBMode ? 3 * cell : cell;
    const int64_t size = currentPatternSize > MAX_LOGICAL_CELLS ? MAX_LOGICAL_CELLS
                                                                : currentPatternSize;
    return (pos < 0 || pos >= size) ? -1 : pos;
}

uint32_t recordBytes() {
    if (currentPatternSize <= 0) return 0;
    return currentPatternSize > MAX_LOGICAL_CELLS ? uint32_t(MAX_LOGICAL_CELLS)
                                                  : uint32_t(currentPatternSize);
}

}  // namespace

unsigned char Dazzon::ConvertHexCharToIndex(char c, unsigned char* index) {
    unsigned char found;
    if (c == '.') {
        found = kPointIndex;
    } else if (c == ' ') {
        found = kBlankIndex;
    } else if (c >= 'a' && c <= 'f') {
        found = (unsigned char)(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        found = (unsigned char)(c - 'A' + 10);
    } else if (c >= '0' && c <= '9') {
        found = (unsigned char)(c - '0');
    } else {
        return 0;
    }
    if (index == nullptr) return 0;
    *index = found;
    return 1;
}

unsigned char Dazzon::ConvertCharTo7SegData(char c, unsigned char* cells, unsigned char brightness) {
    if (!isxdigit((unsigned char)c) && c != '.' && c != ' ') return 0;
    unsigned char index = 0;
    if (!ConvertHexCharToIndex(c, &index)) return 0;
    if (cells == nullptr) return 0;
    const unsigned char segments = DigitSegmentsTable[index];
    for (int k = 0; k < kCellsPerDigit; ++k) {
        cells[k] = (segments & (0x80 >> k)) ? brightness : 0;
    }
    return 1;
}

unsigned char Dazzon::WriteDigitString(unsigned char pattern, unsigned char firstDigit,
                                       unsigned char count, const unsigned char* text,
                                       unsigned char brightness) {
    if (pattern == kNoPattern) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    if (firstDigit >= numAPIDigits) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    if (count != 0 && text == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    uint32_t address = 0;
    if (!LookupPatternAddress(pattern, &address)) {
        setLastError(RC_PATTERN_LOOKUP);
        return 0;
    }
    const uint32_t size = recordBytes();
    unsigned char record[MAX_LOGICAL_CELLS];
    if (!ReadSRAM(address, record, size)) return 0;

    // A failed conversion drops the whole working copy: nothing is written.
    for (int i = 0, digit = firstDigit; i < count && text[i] != 0 && digit < numAPIDigits;
         ++i, ++digit) {
        unsigned char cells[kCellsPerDigit];
        if (!ConvertCharTo7SegData(char(text[i]), cells, brightness)) {
            setLastError(RC_BAD_DIGIT_CHAR);
            return 0;
        }
        for (int k = 0; k < kCellsPerDigit; ++k) {
            const int64_t pos = cellByte(digit, k);
            if (pos >= 0) record[pos] = cells[k];
        }
    }
    return WriteSRAM(address, record, size);
}

unsigned char Dazzon::WriteDigit(unsigned char pattern, unsigned char digit, char c,
                                 unsigned char brightness) {
    const unsigned char text = (unsigned char)c;
    return WriteDigitString(pattern, digit, 1, &text, brightness);
}
