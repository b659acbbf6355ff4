// SPDX-License-Identifier: MIT
// What a board number holds, in words: ProbeBoard's findings turned into
// the reason a board cannot be used, and what a user denied access to its
// node can do about it.
#ifndef DAZZON_TOOL_BOARD_ACCESS_H
#define DAZZON_TOOL_BOARD_ACCESS_H

#include <string>
#include <vector>

#include "dazzon.h"

namespace dzcli {

enum class Access {
    kUsable,
    kOtherDevice,
    kSpeedUnknown,
    kNodeMissing,
    kPermissionDenied,
    kNodeFails
};

Access accessOf(const BoardProbe& probe);
// "permission denied", "not a Dazzon Board", ...; empty for a usable board.
std::string accessReason(const BoardProbe& probe);
// For permission denied: how to get access without root.
std::string accessHint();

struct ProbedBoard {
    unsigned number;
    BoardProbe probe;
};
// Every board number whose product attribute the driver presents.
std::vector<ProbedBoard> presentBoards(Dazzon& board);

}  // namespace dzcli

#endif
