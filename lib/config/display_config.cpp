// SPDX-License-Identifier: MIT
// Display configuration: checks the geometry, records the library-wide
// display state and builds the LED map (applyDisplayConfig), then uploads the
// map and tells the board (SetDisplayConfig), or stops there for a
// description without a board (describeDisplayConfig); and the state it
// recorded, read back.
#include <stdint.h>
#include <string.h>

#include "config/display_limits.h"
#include "core/library_state.h"

namespace {

// Turns a requested display geometry into the limits that the library's other checks rely on. Both
// configuration calls go through applyDisplayConfig, which refuses bad arguments before it stores
// anything, then lets BuildLedMap count the defined cells and derives the pattern size and pattern
// limit from that count. SetDisplayConfig goes on to write the map to board memory and only then
// sends the command. GetDisplayDescription copies the stored values, so it reports what the latest
// configuration left there.
const unsigned char kMaxPlanes = DISPLAY_MAX_PLANES;
const unsigned char kMaxRows = DISPLAY_MAX_ROWS;
const unsigned char kMaxColumns = DISPLAY_MAX_COLUMNS;
const int32_t kMinRefresh = REFRESH_RATE_MIN;
// The span is 4000. Subtracting the minimum as unsigned turns a rate of 999 into 4294967295, far
// above the span, while 5000 gives exactly 4000 and passes.
const uint32_t kRefreshSpan = REFRESH_RATE_MAX - REFRESH_RATE_MIN;  // both ends inclusive
const int32_t kRefreshScale = 500;
const int32_t kMostPatterns = 255;
const uint32_t kPayloadBytes = 10;
const uint32_t kReplyBufferBytes = 256;

// Pattern records that fit into the pattern store, at most 255.
int32_t patternsThatFit(int32_t patternSize) {
    if (patternSize <= 0) return kMostPatterns;
    const uint32_t fit = uint32_t(PATTERN_STORE_BYTES) / uint32_t(patternSize);
    // The pattern writer accepts numbers below this limit, so at 255 the highest usable pattern is
    // 254 and 255 stays free for NO_PATTERN.
    return fit > uint32_t(kMostPatterns) ? kMostPatterns : int32_t(fit);
}

}  // namespace

// Appends at *length and moves it on. The caller must have count bytes of room left, as nothing is
// checked here.
void Dazzon::addLE(unsigned char* buffer, uint32_t* length, const unsigned char* value,
                   unsigned char count) {
    // Values live in host (little-endian) order, so their bytes go out as
    // they lie: least significant first.
    memcpy(buffer + *length, value, count);
    *length += count;
}

unsigned char Dazzon::applyDisplayConfig(unsigned char planes, unsigned char rows,
                                         unsigned char columns, int32_t refreshRate,
                                         unsigned char transpose, int32_t digitBase,
                                         unsigned char numDigits, unsigned char rgbMode,
                                         int32_t ledMapLength, const uint16_t* ledMap,
                                         uint16_t* boardMap) {
    if (planes < 1 || planes > kMaxPlanes) {
        setLastError(RC_BAD_PLANES);
        return 0;
    }
    if (rows < 1 || rows > kMaxRows) {
        setLastError(RC_BAD_ROWS);
        return 0;
    }
    if (columns < 1 || columns > kMaxColumns) {
        setLastError(RC_BAD_COLUMNS);
        return 0;
    }
    // Each side can be within its own limit and the product still too large: 64 by 64 is 4096
    // cells, while the map has 1536 words.
    if (int32_t(rows) * columns > MAX_LOGICAL_CELLS) {
        setLastError(RC_TOO_MANY_CELLS);
        return 0;
    }
    // One unsigned comparison refuses both ends, negative rates included.
    if (uint32_t(refreshRate) - uint32_t(kMinRefresh) > kRefreshSpan) {
        setLastError(RC_BAD_REFRESH);
        return 0;
    }
    if (rgbMode > 1) {
        setLastError(RC_BAD_RGB_MODE);
        return 0;
    }

    // From here on the shared state changes. maxLogicalCells and RGBMode must be set before
    // BuildLedMap runs, because it reads both to bound the cell numbers and choose the entry size.
    maxLogicalCells = int32_t(rows) * columns;
    numAPIDisplayRows = rows;
    numAPIDisplayColumns = columns;
    numAPIDisplayPlanes = planes;
    // Whole steps of 500, remainder dropped: 1000 becomes 2, 1700 becomes 3 and 5000 becomes 10,
    // so the result fits a byte.
    displayRfshRateScaled = static_cast<unsigned char>(refreshRate / kRefreshScale);
    sw_transpose = transpose & 1;
    RGBMode = rgbMode;
    digitCellBase = digitBase;
    numAPIDigits = numDigits;

    if (!BuildLedMap(planes, rows, columns, ledMapLength, ledMap, boardMap, &numLogicalCellsDefined,
                     transpose & 1)) {
        return 0;
    }
    // An RGB cell takes three record bytes, so 100 defined cells make a 300-byte pattern. This has
    // to follow BuildLedMap, which fills in numLogicalCellsDefined.
    currentPatternSize = RGBMode ? numLogicalCellsDefined * 3 : numLogicalCellsDefined;
    maxNumPatterns = patternsThatFit(currentPatternSize);
    return 1;
}

unsigned char Dazzon::SetDisplayConfig(unsigned char planes, unsigned char rows,
                                       unsigned char columns, int32_t refreshRate,
                                       unsigned char transpose, int32_t digitBase,
                                       unsigned char numDigits, unsigned char rgbMode,
                                       int32_t ledMapLength, const uint16_t* ledMap) {
    uint16_t image[MAX_LOGICAL_CELLS];
    if (!applyDisplayConfig(planes, rows, columns, refreshRate, transpose, digitBase, numDigits,
                            rgbMode, ledMapLength, ledMap, image)) {
        return 0;
    }
    // Six one-byte fields, then the defined-cell count as four bytes, fill the ten-byte payload
    // exactly; a further field needs a larger kPayloadBytes.
    unsigned char payload[kPayloadBytes] = {planes,    rows,   columns, displayRfshRateScaled,
                                            transpose, rgbMode};
    uint32_t payloadLength = 6;
    addLE(payload, &payloadLength, reinterpret_cast<const unsigned char*>(&numLogicalCellsDefined),
          4);

    // A failed upload returns before the command goes out; the state recorded by
    // applyDisplayConfig stays as it is.
    if (!WriteSRAM(BOARD_LEDMAP_ADDR, reinterpret_cast<const unsigned char*>(image),
                   BOARD_LEDMAP_BYTES)) {
        return 0;
    }
    unsigned char reply[kReplyBufferBytes];
    unsigned int replyCount = 0;
    return performUSBIO(CMD_SET_DISPLAY_CONFIG, payload, payloadLength, reply, &replyCount);
}

// Replaces the same shared state as SetDisplayConfig, so later pattern and sequence checks follow
// this description although the board has been sent nothing.
unsigned char Dazzon::describeDisplayConfig(unsigned char planes, unsigned char rows,
                                            unsigned char columns, int32_t refreshRate,
                                            unsigned char transpose, int32_t digitBase,
                                            unsigned char numDigits, unsigned char rgbMode,
                                            int32_t ledMapLength, const uint16_t* ledMap) {
    // The map is built for its checks and the cells it defines, then dropped.
    uint16_t image[MAX_LOGICAL_CELLS];
    return applyDisplayConfig(planes, rows, columns, refreshRate, transpose, digitBase, numDigits,
                              rgbMode, ledMapLength, ledMap, image);
}

unsigned char Dazzon::GetDisplayDescription(DisplayDescription* description) {
    if (description == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    description->planes = numAPIDisplayPlanes;
    description->rows = numAPIDisplayRows;
    description->columns = numAPIDisplayColumns;
    description->rgbMode = RGBMode;
    description->maxLogicalCells = maxLogicalCells;
    description->numLogicalCellsDefined = numLogicalCellsDefined;
    description->patternSize = currentPatternSize;
    description->maxNumPatterns = maxNumPatterns;
    description->digitBase = digitCellBase;
    description->numDigits = numAPIDigits;
    description->refreshRateScaled = displayRfshRateScaled;
    description->transpose = sw_transpose;
    return 1;
}
