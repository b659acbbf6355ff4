// SPDX-License-Identifier: MIT
// The LED map builder: turns the compact source array (one fixed-size entry
// per logical cell) into the 1536-word board LED map.
#include <stdint.h>
#include <string.h>

#include "core/library_state.h"

namespace {

// Walks the source entry by entry and writes one map word per LED location, at the cell number
// itself or, in RGB mode, in a group of three words per cell. BuildLedMap drives the walk and
// checks the cell numbers, while checkPackLoc checks and packs each location. RGBMode,
// maxLogicalCells and the shifts and masks are shared state that must be set before the call. On a
// refusal inside the walk, ledMapSourceIndex and errorLocation tell where in the source it stopped
// and at which cell.
const int32_t kSingleEntryWords = 5;
// Two head words plus three locations of three words each, 2 + 3 * 3 = 11; the single entry has
// one location, 2 + 3 = 5.
const int32_t kRgbEntryWords = 11;
const int32_t kLocationWords = 3;
const int32_t kEntryHeadWords = 2;  // cell number and type
// Must differ from every type value stored in the table, or a defined cell would look free.
const unsigned char kCellFree = 0xFF;
// Plane 0, row 0, column 0 packs to 0, the same as an unused word; this bit tells the two apart.
const uint16_t kLedMapped = 0x8000;

// start + step, without letting a huge length push the index past int32.
int32_t advance(int32_t start, int32_t step) {
    // The clamped result is never below length, so the walk simply ends.
    int64_t next = int64_t(start) + step;
    return next > INT32_MAX ? INT32_MAX : int32_t(next);
}

}  // namespace

// Moves the index past the three words only on success; after a refusal it still points at the bad
// location, which BuildLedMap then reports.
unsigned char Dazzon::checkPackLoc(uint16_t* packed, int32_t* index, uint16_t plane, uint16_t row,
                                   uint16_t column, unsigned char planes, unsigned char rows,
                                   unsigned char columns, unsigned char planeShiftArg,
                                   unsigned char rowShiftArg, unsigned char columnShiftArg,
                                   unsigned char planeMaskArg, unsigned char rowMaskArg,
                                   unsigned char columnMaskArg, unsigned char transpose) {
    if (plane >= planes) {
        *packed = 0;
        setLastError(RC_PLANE_RANGE);
        return 0;
    }
    if (row >= rows) {
        *packed = 0;
        setLastError(RC_ROW_RANGE);
        return 0;
    }
    if (column >= columns) {
        *packed = 0;
        setLastError(RC_COLUMN_RANGE);
        return 0;
    }
    // The limits apply to the location as given; only the packing swaps.
    const uint32_t rowSlot = transpose ? column : row;
    // With transpose set, row 2 and column 5 put 5 in the row field and 2 in the column field.
    const uint32_t columnSlot = transpose ? row : column;
    *packed = uint16_t(((uint32_t(plane) & planeMaskArg) << planeShiftArg) |
                       ((rowSlot & rowMaskArg) << rowShiftArg) |
                       ((columnSlot & columnMaskArg) << columnShiftArg));
    *index += kLocationWords;
    return 1;
}

unsigned char Dazzon::BuildLedMap(unsigned char planes, unsigned char rows, unsigned char columns,
                                  int32_t length, const uint16_t* source, uint16_t* boardMap,
                                  int32_t* cellsDefined, unsigned char transpose) {
    if (length == 0) {
        setLastError(RC_MAP_TRUNCATED);
        return 0;
    }
    if (source == nullptr || boardMap == nullptr || cellsDefined == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    memset(boardMap, 0, MAX_LOGICAL_CELLS * sizeof(uint16_t));
    unsigned char table[MAX_LOGICAL_CELLS];
    memset(table, kCellFree, sizeof table);
    int32_t highest = 0;
    int32_t index = 0;
    // Holds until the whole map is accepted, so a refusal during the walk leaves no cells defined
    // and patternWriteFault accepts no cell range.
    if (length > 0) *cellsDefined = 0;

    const unsigned char rgb = RGBMode;
    const int32_t entryWords = rgb ? kRgbEntryWords : kSingleEntryWords;

    // Checks one location at the index and stores it in map word w; the
    // source must still hold its three words.
    auto location = [&](int32_t w) -> bool {
        // A four-word source passes the head check, but only two words remain at index 2, too few
        // for a location.
        if (length - index < kLocationWords) {
            ledMapSourceIndex = index;
            setLastError(RC_MAP_TRUNCATED);
            return false;
        }
        uint16_t packed = 0;
        if (!checkPackLoc(&packed, &index, source[index], source[index + 1], source[index + 2],
                          planes, rows, columns, planeShift, rowShift, columnShift, planeMask,
                          rowMask, columnMask, transpose)) {
            ledMapSourceIndex = index;
            return false;
        }
        boardMap[w] = uint16_t(packed | kLedMapped);
        return true;
    };

    while (index < length) {
        const int32_t start = index;
        ledMapSourceIndex = start;
        if (length - start < kEntryHeadWords) {
            errorLocation = source[start];
            setLastError(RC_MAP_TRUNCATED);
            return 0;
        }
        // A blank entry is skipped on its two head words alone, so the last one may be cut short.
        if (source[start] == 0 && source[start + 1] == 0) {
            index = advance(start, entryWords);
            continue;
        }
        const int32_t cell = source[start];
        errorLocation = cell;
        // In RGB mode a cell takes three map words, so only 512 fit.
        if (cell >= maxLogicalCells || cell >= MAX_LOGICAL_CELLS ||
            (rgb && cell >= MAX_RGB_CELLS)) {
            setLastError(RC_CELL_RANGE);
            return 0;
        }
        // Raised before the type is looked at, so cells without an LED count too. The final count
        // includes gaps: cells 0, 4 and 9 give 10.
        if (cell > highest) highest = cell;
        if (table[cell] != kCellFree) {
            setLastError(RC_CELL_REDEFINED);
            return 0;
        }
        const uint16_t type = source[start + 1];
        index = start + kEntryHeadWords;
        switch (type) {
        // The table is left unmarked, so a later entry may still give this cell its LEDs.
        case LEDMAP_NO_LED: break;
        case LEDMAP_ONE_LED:
            table[cell] = LEDMAP_ONE_LED;
            if (!rgb) {
                if (!location(cell)) return 0;
                break;
            }
            if (!location(3 * cell)) return 0;
            boardMap[3 * cell + 1] = 0;
            boardMap[3 * cell + 2] = 0;
            break;
        case LEDMAP_TWO_LEDS:
            if (!rgb) {
                setLastError(RC_NOT_RGB_MODE);
                return 0;
            }
            table[cell] = LEDMAP_TWO_LEDS;
            // The calls must run left to right, since each one moves the index to the next
            // location.
            if (!location(3 * cell) || !location(3 * cell + 1)) return 0;
            boardMap[3 * cell + 2] = 0;
            break;
        case LEDMAP_THREE_LEDS:
            if (!rgb) {
                setLastError(RC_NOT_RGB_MODE);
                return 0;
            }
            table[cell] = LEDMAP_THREE_LEDS;
            if (!location(3 * cell) || !location(3 * cell + 1) || !location(3 * cell + 2)) {
                return 0;
            }
            break;
        default: setLastError(RC_BAD_MAP_TYPE); return 0;
        }
        // Every entry occupies the full entry size, whatever it read.
        index = advance(start, entryWords);
    }
    *cellsDefined = highest + 1;
    return 1;
}
