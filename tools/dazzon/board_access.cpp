// SPDX-License-Identifier: MIT
#include "board_access.h"

#include <cerrno>
#include <cstring>

#ifndef DAZZON_ACCESS_GROUP
#error "the build passes the group of the udev rule as DAZZON_ACCESS_GROUP"
#endif

namespace dzcli {
namespace {

const unsigned kBoardNumbers = 8;

}  // namespace

// The order of the tests decides the answer when several findings hold. A foreign device is called
// that even if its node is also denied, and an unknown speed is reported even if the node opens.
// openErrno counts only once nodeOpens is false.
Access accessOf(const BoardProbe& p) {
    if (!p.isDazzon) return Access::kOtherDevice;
    if (p.speed == USB_SPEED_UNKNOWN) return Access::kSpeedUnknown;
    if (p.nodeOpens) return Access::kUsable;
    if (p.openErrno == ENOENT) return Access::kNodeMissing;
    if (p.openErrno == EACCES || p.openErrno == EPERM) return Access::kPermissionDenied;
    return Access::kNodeFails;
}

std::string accessReason(const BoardProbe& p) {
    switch (accessOf(p)) {
    case Access::kUsable: return "";
    case Access::kOtherDevice: return "not a Dazzon Board";
    case Access::kSpeedUnknown: return "speed unknown";
    case Access::kNodeMissing: return "node missing";
    case Access::kPermissionDenied: return "permission denied";
    case Access::kNodeFails: break;
    }
    // Only kNodeFails gets here, so the errno put into words is none of ENOENT, EACCES and EPERM.
    return std::string("node does not open: ") + std::strerror(p.openErrno);
}

std::string accessHint() {
    return "install the package libdazzon1 (its udev rule gives access to the user at the "
           "seat and to the group " DAZZON_ACCESS_GROUP
           ") and replug the board, or join the group " DAZZON_ACCESS_GROUP " and log in again";
}

std::vector<ProbedBoard> presentBoards(Dazzon& board) {
    std::vector<ProbedBoard> found;
    for (unsigned n = 0; n < kBoardNumbers; ++n) {
        ProbedBoard b{n, {}};
        // Foreign and unusable devices stay in the result as long as they are present. Numbers
        // ascend but may have gaps, so use b.number, not the index.
        if (board.ProbeBoard(n, &b.probe) && b.probe.present) found.push_back(b);
    }
    return found;
}

}  // namespace dzcli
