// SPDX-License-Identifier: MIT
// Puts the library-wide state back to its values at library load; shared by
// the test fixture and the fuzz target.
#ifndef DAZZON_TESTS_LIBRARY_RESET_H
#define DAZZON_TESTS_LIBRARY_RESET_H

#include <cstring>

#include "core/library_state.h"
#include "loader/loader_state.h"

// The library-wide state as the library is loaded. CTest runs every case in a
// process of its own; this lets a test binary run whole as well.
inline void resetLibraryState() {
    numAPIDisplayPlanes = 3;
    maxLogicalCells = 256;
    RGBMode = 0;
    numLogicalCellsDefined = 256;
    currentPatternSize = 256;
    maxNumPatterns = 255;
    digitCellBase = 0;
    numAPIDigits = 0;
    numAPIDisplayRows = 16;
    numAPIDisplayColumns = 16;
    displayRfshRateScaled = 2;
    sw_transpose = 1;
    LPDisps = LPRows = LPCols = LPTrans = LPNumDigits = LPMode = 0;
    LPRfsh = LPDigitBase = 0;
    map_entry_size = LEDMAP_ENTRY_WORDS_SINGLE;
    memset(ledmap_temp, 0, sizeof ledmap_temp);
    LPLogicalCell = 0;
    LPMaxLogicalCell = -1;
    configChangedFlag = ledmapChangedFlag = 0;
    countNumerics = 0;
}

#endif
