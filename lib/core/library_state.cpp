// SPDX-License-Identifier: MIT
#include "library_state.h"

// Each variable with its value at library load, the one list that the
// definitions and the reset are made from.
#define DAZZON_DISPLAY_STATE(X)                \
    X(unsigned char, numAPIDisplayPlanes, 3)   \
    X(int32_t, numLogicalCellsDefined, 256)    \
    X(int32_t, maxLogicalCells, 256)           \
    X(unsigned char, RGBMode, 0)               \
    X(int32_t, currentPatternSize, 256)        \
    X(int32_t, maxNumPatterns, 255)            \
    X(int32_t, digitCellBase, 0)               \
    X(unsigned char, numAPIDigits, 0)          \
    X(unsigned char, numAPIDisplayRows, 16)    \
    X(unsigned char, numAPIDisplayColumns, 16) \
    X(unsigned char, displayRfshRateScaled, 2) \
    X(unsigned char, sw_transpose, 1)          \
    X(int32_t, ledMapSourceIndex, 0)

DAZZON_DISPLAY_STATE(DAZZON_DEFINE_AT_LOAD)

void resetDisplayState() { DAZZON_DISPLAY_STATE(DAZZON_RESET_TO_LOAD) }
