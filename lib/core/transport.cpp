// SPDX-License-Identifier: MIT
// One board command and its reply: a single ioctl round trip on the open
// device node, with the reply checked in a fixed order.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>

#include "dazzon.h"

namespace {

// Read-write, type 0x81, number 0, 528-byte argument.
const unsigned long IOCTL_BOARD_COMMAND = 0xC2108100UL;

struct alignas(16) USBIOBlock {
    uint32_t header0;
    uint32_t header1;
    uint32_t requestLength;
    uint32_t replyLength;
    unsigned char buffer[512];
};
static_assert(sizeof(USBIOBlock) == 528, "the driver expects a 528-byte block");

// Sixteen bytes, stored with one instruction where the machine has 16-byte
// stores (every x86-64 does).
typedef unsigned char Chunk __attribute__((vector_size(16), may_alias));
const unsigned kBufferChunks = sizeof(USBIOBlock::buffer) / sizeof(Chunk);
static_assert(sizeof(USBIOBlock::buffer) % sizeof(Chunk) == 0, "the buffer is whole chunks");
static_assert(offsetof(USBIOBlock, buffer) % sizeof(Chunk) == 0, "the buffer is chunk-aligned");

// The whole buffer to zero. Its size is fixed, so the stores are unrolled:
// fewer instructions than a memset call, and no call.
inline void clearBuffer(USBIOBlock* block) {
    Chunk* chunk = reinterpret_cast<Chunk*>(block->buffer);
    const Chunk zero = {};
#pragma GCC unroll 32
    for (unsigned i = 0; i < kBufferChunks; ++i) chunk[i] = zero;
}

const uint32_t kHeader0 = 2;
const uint32_t kHeader1 = 6;
const uint32_t kReplyRoom = 257;
const unsigned kMaxRequestData = 255;
const uint32_t kMinReply = 2;  // echo and status
const uint32_t kMaxReply = 255;

}  // namespace

unsigned char Dazzon::performUSBIO(unsigned char command, const unsigned char* data,
                                   unsigned int dataCount, unsigned char* reply,
                                   unsigned int* replyCount) {
    if (dataCount > kMaxRequestData) {
        setLastError(RC_BAD_LENGTH);
        return 0;
    }
    if (reply == nullptr || replyCount == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    if (dataCount != 0 && data == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }

    // All 528 bytes reach the driver: what the request does not fill is
    // zero, never stale stack memory.
    USBIOBlock block;
    clearBuffer(&block);
    block.header0 = kHeader0;
    block.header1 = kHeader1;
    block.requestLength = dataCount + 1;
    block.replyLength = kReplyRoom;
    block.buffer[0] = command;
    if (dataCount != 0) memcpy(block.buffer + 1, data, dataCount);

    if (ioctl(portHandle, IOCTL_BOARD_COMMAND, &block) != 0) {
        setLastError(RC_IO_FAILED);
        return 0;
    }
    const uint32_t n = block.replyLength;
    if (n < kMinReply || n > kMaxReply) {
        setLastError(RC_BAD_REPLY_LENGTH);
        return 0;
    }
    if (block.buffer[0] != command) {
        setLastError(RC_REPLY_MISMATCH);
        return 0;
    }
    if (block.buffer[1] != 0) {
        setLastError(_RetCode(int8_t(block.buffer[1])));
        return 0;
    }
    *replyCount = n - 2;
    memcpy(reply, block.buffer + 2, n - 2);
    return 1;
}
