// SPDX-License-Identifier: MIT
// What the pattern and digit writers share: their argument checks, in the
// order the writers apply them, and where cells lie in a pattern record.
#ifndef DAZZON_LIB_CONTENT_PATTERN_RECORDS_H
#define DAZZON_LIB_CONTENT_PATTERN_RECORDS_H

#include <stdint.h>

#include "core/library_state.h"

// Pattern 255 has a table entry but names no pattern for the digit writers.
enum : unsigned char { NO_PATTERN = 255 };
enum : int { CELLS_PER_DIGIT = 8 };

// The record size as a working copy can hold it.
inline uint32_t patternRecordBytes() {
    if (currentPatternSize <= 0) return 0;
    return currentPatternSize > MAX_LOGICAL_CELLS ? uint32_t(MAX_LOGICAL_CELLS)
                                                  : uint32_t(currentPatternSize);
}

// How many of `count` values written from record byte `start` fall inside
// a record of `size` bytes; only those are stored. The cell check keeps
// them all inside whenever the configuration is consistent.
inline uint32_t valuesInRecord(uint32_t start, uint32_t count, uint32_t size) {
    if (start >= size) return 0;
    return count < size - start ? count : size - start;
}

// Pattern values as the record holds them: halved. (A plain loop over a
// bound worked out first, which the compiler vectorises.)
inline void storeHalved(unsigned char* to, const unsigned char* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(values[i] >> 1);
}

// The place of a pattern record found at `address`: all of the record must
// lie where the host may write, whichever of its bytes a writer sends, so
// that a stray table entry never lets a part of a record land in another.
// Checked after the lookup, before any byte of the record is read or
// written.
inline _RetCode recordPlaceFault(uint32_t address) {
    return outsideMemory(SRAM_PROTECTED_END, address, patternRecordBytes()) ? RC_SRAM_ADDRESS
                                                                            : RC_OK;
}

// The pattern writer's checks: RC_OK, or the code of the first that fails.
inline _RetCode patternWriteFault(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                                  const unsigned char* values) {
    if (int32_t(pattern) >= maxNumPatterns) return RC_PATTERN_NUMBER;
    const uint32_t cells = uint32_t(numLogicalCellsDefined);
    if (firstCell >= cells || lastCell >= cells || lastCell < firstCell) return RC_OUT_OF_RANGE;
    if (values == nullptr) return RC_NULL_ARGUMENT;
    return RC_OK;
}

// The digit writer's checks made before any command is sent.
inline _RetCode digitWriteFault(unsigned char pattern, unsigned char firstDigit,
                                unsigned char count, const unsigned char* text) {
    if (pattern == NO_PATTERN) return RC_OUT_OF_RANGE;
    if (firstDigit >= numAPIDigits) return RC_OUT_OF_RANGE;
    if (count != 0 && text == nullptr) return RC_NULL_ARGUMENT;
    return RC_OK;
}

// How many characters of text the digits from firstDigit on take: up to
// count, a NUL, or the last digit, whichever comes first.
inline int digitsTaken(unsigned char firstDigit, unsigned char count, const unsigned char* text) {
    int n = 0;
    while (n < count && text[n] != 0 && firstDigit + n < numAPIDigits) ++n;
    return n;
}

// Record byte of cell k of a digit, or -1 when it falls outside the record.
inline int64_t digitCellByte(int digit, int k) {
    const int64_t cell = int64_t(digitCellBase) + int64_t(CELLS_PER_DIGIT) * digit + k;
    const int64_t pos = RGBMode ? 3 * cell : cell;
    return (pos < 0 || pos >= int64_t(patternRecordBytes())) ? -1 : pos;
}

#endif
