// SPDX-License-Identifier: MIT
/* Library-wide state shared by every Dazzon object of a process. The display
 * description is written only by SetDisplayConfig; the rest of the library
 * takes its limits from it. */
#ifndef DAZZON_LIB_CORE_LIBRARY_STATE_H
#define DAZZON_LIB_CORE_LIBRARY_STATE_H

#include <stdint.h>
#include <stdio.h>

#include "dazzon.h"

#define DAZZON_HIDDEN __attribute__((visibility("hidden")))

/* Display description, with its values before the first configuration. */
extern DAZZON_HIDDEN unsigned char numAPIDisplayPlanes;   /* 3 */
extern DAZZON_HIDDEN int32_t maxLogicalCells;             /* 256 */
extern DAZZON_HIDDEN unsigned char RGBMode;               /* 0 */
extern DAZZON_HIDDEN int32_t numLogicalCellsDefined;      /* 256 */
extern DAZZON_HIDDEN int32_t currentPatternSize;          /* 256 */
extern DAZZON_HIDDEN int32_t maxNumPatterns;              /* 255 */
extern DAZZON_HIDDEN int32_t digitCellBase;               /* 0 */
extern DAZZON_HIDDEN unsigned char numAPIDigits;          /* 0 */
/* Recorded by the configuration but read nowhere. */
extern DAZZON_HIDDEN unsigned char numAPIDisplayRows;     /* 16 */
extern DAZZON_HIDDEN unsigned char numAPIDisplayColumns;  /* 16 */
extern DAZZON_HIDDEN unsigned char displayRfshRateScaled; /* 2 */
extern DAZZON_HIDDEN unsigned char sw_transpose;          /* 1 */

/* The loader's open pattern file; Close() must be able to close it. */
extern DAZZON_HIDDEN unsigned char pattern_file_opened;
extern DAZZON_HIDDEN FILE* fp;

/* Board memory map. */
enum : uint32_t {
    SRAM_SIZE = 0x20000,
    SRAM_PAGE_SIZE = 0x4000,
    SRAM_PROTECTED_END = 0x4000,
    SEQUENCE_TABLE_ADDR = 0x4000,
    SEQUENCE_SLOT_SIZE = 256,
    BOARD_LEDMAP_ADDR = 0x8000,
    BOARD_LEDMAP_BYTES = 3072,
    PATTERN_TABLE_ADDR = 0x8C00,
    PATTERN_STORE_ADDR = 0x8F00,
    PATTERN_STORE_BYTES = 94464
};

enum : int32_t {
    MAX_LOGICAL_CELLS = 1536,  /* board LED map words, largest pattern record */
    MAX_RGB_CELLS = 512
};

#endif
