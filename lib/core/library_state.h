// SPDX-License-Identifier: MIT
// Library-wide state shared by every Dazzon object of a process. The display
// description is written only by SetDisplayConfig; the rest of the library
// takes its limits from it, and GetDisplayDescription hands it out whole.
#ifndef DAZZON_LIB_CORE_LIBRARY_STATE_H
#define DAZZON_LIB_CORE_LIBRARY_STATE_H

#include <stdint.h>

#include "dazzon.h"

#define DAZZON_HIDDEN __attribute__((visibility("hidden")))

// Library-wide variables are listed once, each as X(type, name, value at
// library load); these two make the definitions and the reset from a list.
#define DAZZON_DEFINE_AT_LOAD(type, name, atLoad) type name = atLoad;
#define DAZZON_RESET_TO_LOAD(type, name, atLoad) name = atLoad;

// Display description. Its values at library load are in library_state.cpp,
// beside the definitions, and resetDisplayState() restores them.
extern DAZZON_HIDDEN unsigned char numAPIDisplayPlanes;
extern DAZZON_HIDDEN int32_t maxLogicalCells;
extern DAZZON_HIDDEN unsigned char RGBMode;
extern DAZZON_HIDDEN int32_t numLogicalCellsDefined;
extern DAZZON_HIDDEN int32_t currentPatternSize;
extern DAZZON_HIDDEN int32_t maxNumPatterns;
extern DAZZON_HIDDEN int32_t digitCellBase;
extern DAZZON_HIDDEN unsigned char numAPIDigits;
// Recorded by the configuration; only GetDisplayDescription reads them.
extern DAZZON_HIDDEN unsigned char numAPIDisplayRows;
extern DAZZON_HIDDEN unsigned char numAPIDisplayColumns;
extern DAZZON_HIDDEN unsigned char displayRfshRateScaled;
extern DAZZON_HIDDEN unsigned char sw_transpose;

// The display description as the library is loaded.
DAZZON_HIDDEN void resetDisplayState();

// Where the last LED map build stopped, for the tools that explain a
// refusal: the source index of the entry it examined last, or of the
// location it refused (an entry starts at a multiple of the entry size).
extern DAZZON_HIDDEN int32_t ledMapSourceIndex;

// Board memory map.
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

// Whether a range of board memory starts below `lowest` or runs past the
// memory's end; in 64 bits, so that no length wraps back inside. The rule of
// every transfer, and of where a pattern record may lie.
inline bool outsideMemory(uint32_t lowest, uint32_t addr, uint32_t length) {
    return addr < lowest || addr > SRAM_SIZE || uint64_t(addr) + length > SRAM_SIZE;
}

enum : int32_t {
    MAX_LOGICAL_CELLS = 1536,  // board LED map words, largest pattern record
    MAX_RGB_CELLS = 512
};

#endif
