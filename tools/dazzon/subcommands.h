// SPDX-License-Identifier: MIT
// The subcommands, by family; command_line.cpp lists them in order.
#ifndef DAZZON_TOOL_SUBCOMMANDS_H
#define DAZZON_TOOL_SUBCOMMANDS_H

#include "command_line.h"

namespace dzcli {

// board_commands.cpp: what is there and what it shows.
extern const Subcommand kList, kStatus;
// plane_commands.cpp: one plane command each.
extern const Subcommand kSelect, kStart, kNext, kStop, kEnable, kDisable, kFade, kClear, kTest;
// content_commands.cpp: pattern files, digits and pattern cells.
extern const Subcommand kLoad, kDigits, kPattern;
// memory_commands.cpp: board memory.
extern const Subcommand kMemRead, kMemWrite;

}  // namespace dzcli

#endif
