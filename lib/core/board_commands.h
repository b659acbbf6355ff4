// SPDX-License-Identifier: MIT
// Every board command the library sends, once: its code and name, the
// request data it carries and the reply data the library takes from it.
// The rows name the public header's CMD_ codes, so a row without its code
// does not build. The library and the fuzz targets take their lengths from
// here; tests hold the header's list of codes, the virtual board (which
// states the protocol on its own) and the documents to the rows.
#ifndef DAZZON_LIB_CORE_BOARD_COMMANDS_H
#define DAZZON_LIB_CORE_BOARD_COMMANDS_H

#include "dazzon.h"

// Limits of one exchange (the ioctl block): a request carries at most 255
// data bytes, a reply at most 253.
enum : unsigned char { REQUEST_DATA_MAX = 255, REPLY_DATA_MAX = 253 };

struct BoardCommand {
    unsigned char code;
    const char* name;  // the public header's enumerator
    // Request data bytes (a memory write: its header and the bytes).
    unsigned char requestMin;
    unsigned char requestMax;
    // Reply data bytes the library accepts; replyAsAsked: no more than the
    // request's byte count asks for (a memory read), at most replyMax.
    unsigned char replyMin;
    unsigned char replyMax;
    bool replyAsAsked;
    bool planeFirst;  // the first request byte is a display plane
};

// The row's name is its code's own identifier.
#define DAZZON_COMMAND(code, ...) \
    BoardCommand { code, #code, __VA_ARGS__ }

// clang-format off
//                                          request data           reply data taken   as     plane
//                                           min  max              min  max           asked  first
inline constexpr BoardCommand BoardCommandTable[] = {
    DAZZON_COMMAND(CMD_GET_FIRMWARE_VERSION, 0, 0,                 0, REPLY_DATA_MAX, false, false),
    DAZZON_COMMAND(CMD_GET_DIP_SWITCHES,     0, 0,                 1, REPLY_DATA_MAX, false, false),
    DAZZON_COMMAND(CMD_SET_DISPLAY_CONFIG,  10, 10,                0, REPLY_DATA_MAX, false, false),
    DAZZON_COMMAND(CMD_DISABLE_DISPLAY,      1, 1,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_ENABLE_DISPLAY,       1, 1,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_FADE_DISPLAY,         1, 1,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_GET_DISPLAY_STATUS,   1, 1,                10, 10,             false, true),
    DAZZON_COMMAND(CMD_CLEAR_DISPLAY,        1, 1,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_SELECT_PATTERN,       2, 2,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_START_SEQUENCE,       3, 3,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_SET_NEXT_SEQUENCE,    3, 3,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_STOP_SEQUENCE,        1, 1,                 0, REPLY_DATA_MAX, false, true),
    DAZZON_COMMAND(CMD_TEST_DISPLAYS,        0, 0,                 0, REPLY_DATA_MAX, false, false),
    DAZZON_COMMAND(CMD_WRITE_SRAM,           5, REQUEST_DATA_MAX,  0, REPLY_DATA_MAX, false, false),
    DAZZON_COMMAND(CMD_READ_SRAM,            5, 5,                 1, 250,            true,  false),
};
// clang-format on

#undef DAZZON_COMMAND

enum : unsigned { BOARD_COMMAND_COUNT = sizeof BoardCommandTable / sizeof BoardCommandTable[0] };

// The row of a code; null for a code the library never sends.
constexpr const BoardCommand* findBoardCommand(unsigned char code) {
    for (const BoardCommand& c : BoardCommandTable)
        if (c.code == code) return &c;
    return nullptr;
}

// A row for use where the code is known at compile time.
constexpr const BoardCommand& boardCommand(unsigned char code) { return *findBoardCommand(code); }

constexpr bool boardCommandRowsAreSound() {
    unsigned char previous = 0;
    for (unsigned i = 0; i < BOARD_COMMAND_COUNT; ++i) {
        const BoardCommand& c = BoardCommandTable[i];
        if (i > 0 && c.code <= previous) return false;  // ascending, so no code twice
        if (c.requestMin > c.requestMax || c.replyMin > c.replyMax) return false;
        if (c.replyMax > REPLY_DATA_MAX || (c.planeFirst && c.requestMin == 0)) return false;
        previous = c.code;
    }
    return true;
}
static_assert(boardCommandRowsAreSound(),
              "board commands: codes ascending, ranges within an exchange, a plane needs a byte");

#endif
