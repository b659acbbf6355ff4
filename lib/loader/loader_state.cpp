// SPDX-License-Identifier: MIT
#include "loader/loader_state.h"

#include <string.h>

// Defines the loader's lookup tables and library-wide variables and puts them back to their load
// values. The scalars come from one list that both the definitions and the reset expand, so the
// two cannot drift apart. Arrays, trace, failure record and hooks stand outside it, so
// resetLoaderState restores them one by one. In this table the position is the keyword number:
// "rgbmode" sits in slot 3, which is KW_RGBMODE. Unfilled slots stay empty, and identifyKeyword
// stops at the first of them.
const char keyword_array[NUM_KEYWORD_SLOTS][KEYWORD_SLOT_SIZE] = {
    "rows",      "columns",   "displays", "rgbmode",   "refresh", "transpose",
    "digitbase", "numdigits", "config",   "sequences", "info",    "patterns",
    "r",         "b",         "m",        "s",         "p"};

// Since '-' and '.' separate tokens, "-5" is read as 5 and "1.5" as the two numbers 1 and 5.
const char separators_array[NUM_SEPARATORS] = {'\r', '\n', '\t', ' ', ',', '.',
                                               '-',  '*',  '=',  ';', ':'};

const ContentWay sendToBoard = {&Dazzon::SetDisplayConfig, &Dazzon::WriteSequenceData,
                                &Dazzon::WritePattern};

// Each variable with its value at library load, the one list that the
// definitions and the reset are made from. The arrays start all 0.
#define DAZZON_LOADER_STATE(X)                            \
    X(int32_t, countNumerics, 0)                          \
    X(int32_t, tokenStartLine, 1)                         \
    X(unsigned char, LPDisps, 0)                          \
    X(unsigned char, LPRows, 0)                           \
    X(unsigned char, LPCols, 0)                           \
    X(int32_t, LPRfsh, 0)                                 \
    X(unsigned char, LPTrans, 0)                          \
    X(int32_t, LPDigitBase, 0)                            \
    X(unsigned char, LPNumDigits, 0)                      \
    X(unsigned char, LPMode, 0)                           \
    X(int32_t, map_entry_size, LEDMAP_ENTRY_WORDS_SINGLE) \
    X(int32_t, LPLogicalCell, 0)                          \
    X(int32_t, LPMaxLogicalCell, -1)                      \
    X(unsigned char, configChangedFlag, 0)                \
    X(unsigned char, ledmapChangedFlag, 0)                \
    X(unsigned char, pattern_file_opened, 0)              \
    X(FILE*, fp, nullptr)                                 \
    X(const ContentWay*, contentWay, &sendToBoard)

DAZZON_LOADER_STATE(DAZZON_DEFINE_AT_LOAD)
int32_t numerics_array[NUMERICS_CAPACITY] = {};
LoadTrace loadTrace = {};
PatternFileFailure patternFileFailure = {RC_OK, 0, -1};
void (*loadObserver)(int32_t event) = nullptr;
FILE* (*loadStreamOpener)(const char* fileName) = nullptr;
uint16_t ledmap_temp[LEDMAP_TEMP_WORDS] = {};

void closePatternFile() {
    if (pattern_file_opened == 1) {
        // The flag, not fp, decides whether to close, so a repeated call does nothing and no
        // stream is closed twice.
        fclose(fp);
        fp = nullptr;
    }
    pattern_file_opened = 0;
}

void resetLoaderState() {
    // A file a test left open is closed, not leaked.
    closePatternFile();
    // Has to follow the close: it clears fp and the flag, after which an open stream could no
    // longer be reached.
    DAZZON_LOADER_STATE(DAZZON_RESET_TO_LOAD)
    memset(numerics_array, 0, sizeof numerics_array);
    memset(ledmap_temp, 0, sizeof ledmap_temp);
    memset(&loadTrace, 0, sizeof loadTrace);
    patternFileFailure = PatternFileFailure{RC_OK, 0, -1};
    loadObserver = nullptr;
    loadStreamOpener = nullptr;
}

void resetLibraryState() {
    resetDisplayState();
    resetLoaderState();
}

unsigned char Dazzon::Close() {
    closePatternFile();
    // The result is 1 whether or not a file was open.
    return 1;
}
