// SPDX-License-Identifier: MIT
// Pattern and digit updates that send only the bytes they change: one
// address lookup and a write of the changed run, with a read of the run first
// only where it holds bytes the update must keep (RGB digits).
#include <stdint.h>

#include "content/pattern_records.h"

unsigned char Dazzon::UpdatePattern(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                                    const unsigned char* values) {
    if (!checkPattern(pattern, firstCell, lastCell, values, false)) return 0;
    uint32_t address = 0;
    if (!LookupPatternAddress(pattern, &address)) return 0;
    const _RetCode place = recordPlaceFault(address);
    if (place != RC_OK) {
        setLastError(place);
        return 0;
    }

    const uint32_t perCell = RGBMode ? 3 : 1;
    const uint32_t start = perCell * firstCell;
    const uint32_t count =
        valuesInRecord(start, perCell * (lastCell - firstCell + 1), patternRecordBytes());
    unsigned char halved[MAX_LOGICAL_CELLS];
    storeHalved(halved, values, count);
    return WriteSRAM(address + start, halved, count);
}

unsigned char Dazzon::UpdateDigitString(unsigned char pattern, unsigned char firstDigit,
                                        unsigned char count, const unsigned char* text,
                                        unsigned char brightness) {
    const _RetCode fault = digitWriteFault(pattern, firstDigit, count, text);
    if (fault != RC_OK) {
        setLastError(fault);
        return 0;
    }
    // Every character is converted before anything is sent, so a bad one
    // leaves the board untouched.
    const int taken = digitsTaken(firstDigit, count, text);
    unsigned char cells[UINT8_MAX][CELLS_PER_DIGIT];  // one row per character taken
    for (int i = 0; i < taken; ++i) {
        if (!ConvertCharTo7SegData(char(text[i]), cells[i], brightness)) {
            setLastError(RC_BAD_DIGIT_CHAR);
            return 0;
        }
    }
    // Cell bytes rise with digit and segment, so the first and last inside
    // the record bound the run to send.
    int64_t low = -1;
    int64_t high = -1;
    for (int i = 0; i < taken; ++i) {
        for (int k = 0; k < CELLS_PER_DIGIT; ++k) {
            const int64_t pos = digitCellByte(firstDigit + i, k);
            if (pos < 0) continue;
            if (low < 0) low = pos;
            high = pos;
        }
    }
    if (high < 0) return 1;

    uint32_t address = 0;
    if (!LookupPatternAddress(pattern, &address)) {
        setLastError(RC_PATTERN_LOOKUP);
        return 0;
    }
    const _RetCode place = recordPlaceFault(address);
    if (place != RC_OK) {
        setLastError(place);
        return 0;
    }
    const uint32_t begin = uint32_t(low);
    const uint32_t length = uint32_t(high - low + 1);
    unsigned char record[MAX_LOGICAL_CELLS];
    // RGB digits set every third byte; the two between keep the board's.
    if (RGBMode && !ReadSRAM(address + begin, record + begin, length)) return 0;
    for (int i = 0; i < taken; ++i) {
        for (int k = 0; k < CELLS_PER_DIGIT; ++k) {
            const int64_t pos = digitCellByte(firstDigit + i, k);
            if (pos >= 0) record[pos] = cells[i][k];
        }
    }
    return WriteSRAM(address + begin, record + begin, length);
}
