// SPDX-License-Identifier: MIT
#include "loader/loader_state.h"

const char keyword_array[NUM_KEYWORD_SLOTS][KEYWORD_SLOT_SIZE] = {
    "rows",      "columns",   "displays", "rgbmode", "refresh",  "transpose",
    "digitbase", "numdigits", "config",   "sequences", "info",   "patterns",
    "r",         "b",         "m",        "s",       "p"};

const char separators_array[NUM_SEPARATORS] = {'\r', '\n', '\t', ' ', ',', '.',
                                               '-',  '*',  '=',  ';', ':'};

int32_t numerics_array[NUMERICS_CAPACITY] = {};
int32_t countNumerics = 0;
int32_t tokenStartLine = 1;

unsigned char LPDisps = 0;
unsigned char LPRows = 0;
unsigned char LPCols = 0;
int32_t LPRfsh = 0;
unsigned char LPTrans = 0;
int32_t LPDigitBase = 0;
unsigned char LPNumDigits = 0;
unsigned char LPMode = 0;
int32_t map_entry_size = LEDMAP_ENTRY_WORDS_SINGLE;

uint16_t ledmap_temp[LEDMAP_TEMP_WORDS] = {};
int32_t LPLogicalCell = 0;
int32_t LPMaxLogicalCell = -1;

unsigned char configChangedFlag = 0;
unsigned char ledmapChangedFlag = 0;
