// SPDX-License-Identifier: MIT
// Builders that turn the loader's gathered numbers into board content: the
// default LED map, pattern records and sequence records. Each checks what the
// operation it calls leaves unchecked before anything is sent.
#include <string.h>

#include "loader/loader_state.h"

namespace {

enum : int32_t { PATTERN_VALUE_BUFFER = MAX_LOGICAL_CELLS, SEQUENCE_STEP_BUFFER = 254 };

unsigned char low8(int32_t value) { return static_cast<unsigned char>(value); }

// One default map entry: cell, type, then plane 0 and the row and column of
// each of its LEDs; unused location words of a short last RGB cell are 0.
void writeDefaultEntry(int32_t cell, int32_t ledsPerCell, int32_t leds, int32_t entrySize) {
    uint16_t* entry = &ledmap_temp[cell * entrySize];
    const int32_t firstLed = cell * ledsPerCell;
    const int32_t present = leds - firstLed < ledsPerCell ? leds - firstLed : ledsPerCell;
    entry[0] = uint16_t(cell);
    entry[1] = uint16_t(present);  // 1 per LED: ONE, TWO or THREE_LEDS
    for (int32_t slot = 0; slot < ledsPerCell; ++slot) {
        uint16_t* location = &entry[2 + 3 * slot];
        const int32_t led = firstLed + slot;
        const bool real = slot < present;
        location[0] = 0;
        location[1] = real ? uint16_t(led / LPCols) : 0;
        location[2] = real ? uint16_t(led % LPCols) : 0;
    }
}

}  // namespace

unsigned char Dazzon::buildDefaultLedmap() {
    const int32_t leds = int32_t{LPRows} * int32_t{LPCols};
    if (leds > MAX_LOGICAL_CELLS) {
        setLastError(RC_FILE_VALUE_RANGE);
        return 0;
    }
    if (leds == 0) return 1;
    const bool rgb = LPMode == 1;
    const int32_t ledsPerCell = rgb ? 3 : 1;
    const int32_t entrySize = rgb ? LEDMAP_ENTRY_WORDS_RGB : LEDMAP_ENTRY_WORDS_SINGLE;
    const int32_t cells = (leds + ledsPerCell - 1) / ledsPerCell;
    for (int32_t cell = 0; cell < cells; ++cell)
        writeDefaultEntry(cell, ledsPerCell, leds, entrySize);
    LPLogicalCell = cells - 1;
    LPMaxLogicalCell = cells - 1;
    return 1;
}

unsigned char Dazzon::buildAndWriteLoadedPattern(int32_t count, int32_t headerCount) {
    unsigned char values[PATTERN_VALUE_BUFFER];
    memset(values, 0, sizeof values);
    uint32_t firstCell = 0;
    bool startFromZero = false;

    loadTrace.headerCount = headerCount;
    if (headerCount < 1 || headerCount > MAX_PATTERN_HEADER) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, NO_NUMBER);
        setLastError(RC_FILE_VALUE_COUNT);
        return 0;
    }
    // The value buffer bound never bites before the pattern size does; it
    // keeps the copy below inside the buffer whatever the sizes say.
    const int32_t dataCount = count - headerCount;
    if (dataCount <= 0 || uint32_t(dataCount) > uint32_t(currentPatternSize) ||
        dataCount > PATTERN_VALUE_BUFFER) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, NO_NUMBER);
        setLastError(RC_PATTERN_LENGTH);
        return 0;
    }
    const int32_t pattern = numerics_array[0];
    if (pattern > MAX_PATTERN_NUMBER) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, 0);
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    if (headerCount >= 2) firstCell = uint32_t(numerics_array[1]);
    if (headerCount == 3) {
        if (uint32_t(numerics_array[2]) > 1) {
            noteLoadFailure(LOAD_FAILED_STATEMENT, 2);
            setLastError(RC_OUT_OF_RANGE);
            return 0;
        }
        startFromZero = numerics_array[2] == 1;
    }
    for (int32_t i = 0; i < dataCount; ++i) values[i] = low8(numerics_array[headerCount + i]);

    // In RGB mode a last cell short of three values gets zeros for the rest.
    const uint32_t data = uint32_t(dataCount);
    const uint32_t lastCell = RGBMode == 1 ? firstCell + data / 3 + (data % 3 != 0 ? 1 : 0) - 1
                                           : firstCell + data - 1;
    if (!(this->*contentWay->writePattern)(low8(pattern), firstCell, lastCell, values,
                                           startFromZero)) {
        noteLoadFailure(LOAD_FAILED_RECORD, NO_NUMBER);
        loadTrace.firstCell = firstCell;
        loadTrace.lastCell = lastCell;
        return 0;
    }
    return 1;
}

unsigned char Dazzon::buildAndWriteLoadedSequence(int32_t count) {
    unsigned char steps[SEQUENCE_STEP_BUFFER];
    memset(steps, 0, sizeof steps);

    if (count < MIN_SEQUENCE_NUMBERS || count > MAX_SEQUENCE_NUMBERS) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, NO_NUMBER);
        setLastError(RC_FILE_VALUE_COUNT);
        return 0;
    }
    const int32_t sequence = numerics_array[0];
    if (sequence > MAX_SEQUENCE) {
        noteLoadFailure(LOAD_FAILED_STATEMENT, 0);
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    // Odd positions are pattern numbers, even ones durations in tenths of
    // the file's unit.
    for (int32_t i = 1; i < count; ++i) {
        const int32_t number = numerics_array[i];
        steps[i - 1] = (i % 2 == 1) ? low8(number) : low8(number / 10);
    }
    // A last pattern without a duration keeps the 0 of the cleared buffer.
    const int32_t length = count % 2 == 0 ? count : count - 1;
    if (!(this->*contentWay->writeSequence)(low8(sequence), steps,
                                            static_cast<unsigned char>(length))) {
        noteLoadFailure(LOAD_FAILED_RECORD, NO_NUMBER);
        return 0;
    }
    return 1;
}
