// SPDX-License-Identifier: MIT
// Pattern records: every change fetches (or blanks) the whole record, edits
// it in a working copy and writes all of it back.
#include <stdint.h>
#include <string.h>

#include "content/pattern_records.h"

namespace {

// Changes a pattern by rewriting its whole record. WritePattern checks the arguments, asks the
// board for the record's address, starts from the board's bytes or from zeros, lays the halved
// values over them and writes the full record back. ClearPattern takes the same path with zero
// values.
const unsigned char kZeroValues[MAX_LOGICAL_CELLS] = {};

}  // namespace

unsigned char Dazzon::WritePattern(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                                   const unsigned char* values, bool startFromZero) {
    if (!checkPattern(pattern, firstCell, lastCell, values, startFromZero)) return 0;
    uint32_t address = 0;
    if (!LookupPatternAddress(pattern, &address)) return 0;
    const _RetCode place = recordPlaceFault(address);
    if (place != RC_OK) {
        setLastError(place);
        return 0;
    }

    const uint32_t perCell = RGBMode ? 3 : 1;
    // Cells 2 to 4 in RGB mode start at byte 6 and cover 9 bytes.
    const uint32_t start = perCell * firstCell;
    const uint32_t count = perCell * (lastCell - firstCell + 1);
    const uint32_t size = patternRecordBytes();

    unsigned char record[MAX_LOGICAL_CELLS];
    if (startFromZero) {
        // Without a read first, every byte outside the given cells becomes zero instead of keeping
        // the board's value.
        memset(record, 0, sizeof record);
    } else if (!ReadSRAM(address, record, size)) {
        return 0;
    }
    storeHalved(record + start, values, valuesInRecord(start, count, size));
    return WriteSRAM(address, record, size);
}

unsigned char Dazzon::ClearPattern(unsigned char pattern) {
    if (int32_t(pattern) >= maxNumPatterns) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    // With no cells defined the subtraction wraps to 4294967295, but patternWriteFault refuses the
    // range before the value is used.
    return WritePattern(pattern, 0, uint32_t(numLogicalCellsDefined) - 1, kZeroValues, true);
}

unsigned char Dazzon::checkPattern(unsigned char pattern, uint32_t firstCell, uint32_t lastCell,
                                   const unsigned char* values, bool) {
    // Where the record lies only the board's table can say.
    const _RetCode fault = patternWriteFault(pattern, firstCell, lastCell, values);
    if (fault != RC_OK) {
        setLastError(fault);
        return 0;
    }
    return 1;
}
