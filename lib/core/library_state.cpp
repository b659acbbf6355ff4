// SPDX-License-Identifier: MIT
#include "library_state.h"

unsigned char numAPIDisplayPlanes = 3;
int32_t numLogicalCellsDefined = 256;
int32_t maxLogicalCells = 256;
unsigned char RGBMode = 0;
int32_t currentPatternSize = 256;
int32_t maxNumPatterns = 255;
int32_t digitCellBase = 0;
unsigned char numAPIDigits = 0;
unsigned char numAPIDisplayRows = 16;
unsigned char numAPIDisplayColumns = 16;
unsigned char displayRfshRateScaled = 2;
unsigned char sw_transpose = 1;

unsigned char pattern_file_opened = 0;
FILE* fp = nullptr;
