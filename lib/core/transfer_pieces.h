// SPDX-License-Identifier: MIT
// How board memory transfers are cut into commands: the bytes one command
// may carry at each USB speed and the piece that starts at an address. The
// memory operations cut their transfers so, and a sender of its own that
// joins writes cuts its runs the same way.
#ifndef DAZZON_LIB_CORE_TRANSFER_PIECES_H
#define DAZZON_LIB_CORE_TRANSFER_PIECES_H

#include <stdint.h>

#include "core/board_commands.h"
#include "core/library_state.h"

enum : uint32_t {
    // Bytes a command may carry: the reply spends 2 on echo and status, a
    // write request its location header (a read's whole request).
    HIGH_SPEED_BUDGET = 252,
    FULL_SPEED_BUDGET = 60,
    REPLY_OVERHEAD = 2,
    TRANSFER_HEADER_BYTES = boardCommand(CMD_READ_SRAM).requestMin,
    PATTERN_TABLE_ENTRY_BYTES = 3
};

inline uint32_t transferBudget(USBBoardSpeed speed) {
    return speed == USB_HIGH_SPEED ? HIGH_SPEED_BUDGET : FULL_SPEED_BUDGET;
}
inline uint32_t readChunk(USBBoardSpeed speed) { return transferBudget(speed) - REPLY_OVERHEAD; }
inline uint32_t writeChunk(USBBoardSpeed speed) {
    return transferBudget(speed) - TRANSFER_HEADER_BYTES;
}

// Largest piece at addr: bounded by what is left, the chunk and the page.
inline uint32_t pieceAt(uint32_t addr, uint32_t remaining, uint32_t chunk) {
    const uint32_t pageRoom = SRAM_PAGE_SIZE - (addr & (SRAM_PAGE_SIZE - 1));
    const uint32_t n = remaining < chunk ? remaining : chunk;
    return n < pageRoom ? n : pageRoom;
}

#endif
