// SPDX-License-Identifier: MIT
// The bare system call the unconnected path is measured against: the
// driver's board command with the block TestDisplays hands it, on a
// descriptor the kernel refuses.
#ifndef DAZZON_BENCH_BARE_IOCTL_H
#define DAZZON_BENCH_BARE_IOCTL_H

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "dazzon.h"

namespace bench {

constexpr unsigned long kBoardCommand = 0xC2108100UL;

// The 528-byte block TestDisplays hands to the driver.
struct Block {
    uint32_t header0 = 2;
    uint32_t header1 = 6;
    uint32_t requestLength = 1;
    uint32_t replyLength = 257;
    unsigned char buffer[512] = {CMD_TEST_DISPLAYS};
};

inline long bareIoctl(Block& block) { return syscall(SYS_ioctl, -1, kBoardCommand, &block); }

}  // namespace bench

#endif  // DAZZON_BENCH_BARE_IOCTL_H
