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
const uint32_t kBufferBytes = sizeof(USBIOBlock::buffer);
static_assert(kBufferBytes % sizeof(Chunk) == 0, "the buffer is whole chunks");
static_assert(offsetof(USBIOBlock, buffer) % sizeof(Chunk) == 0, "the buffer is chunk-aligned");

// The one block every command is built in. A block on the stack would hold
// stale stack memory and need all 512 buffer bytes cleared per command; this
// one is zero from load and kept so: after each round trip the bytes the
// exchange used (the request, and the reply as far as the driver reports
// it) are put back to zero. The library is driven from one thread at a
// time, so one block serves every object. Bytes a driver might write
// beyond the reply it reports stay; they are the driver's own, never the
// process's memory, and valgrind counts them as initialised. A failed call
// reports no reply, so only the request is put back.
USBIOBlock commandBlock;

// Zeroes the buffer's first `bytes` (1 to 512), rounded up to whole chunks:
// one store for the short requests and replies most commands have.
inline void zeroFront(USBIOBlock* block, uint32_t bytes) {
    Chunk* chunk = reinterpret_cast<Chunk*>(block->buffer);
    const Chunk zero = {};
    chunk[0] = zero;
    for (uint32_t done = sizeof(Chunk); done < bytes; done += sizeof(Chunk)) {
        ++chunk;
        // Kept a loop of stores: as a string store it costs more for the
        // few chunks a command uses.
        __asm__("" : "+r"(chunk));
        *chunk = zero;
    }
}

const uint32_t kHeader0 = 2;
const uint32_t kHeader1 = 6;
const uint32_t kReplyRoom = 257;
const unsigned kMaxRequestData = 255;
const uint32_t kMinReply = 2;  // echo and status
const uint32_t kMaxReply = 255;

// The reply's checks, in their order: the first that fails gives the code.
inline _RetCode replyCode(const USBIOBlock* block, unsigned char command, uint32_t n) {
    if (n < kMinReply || n > kMaxReply) return RC_BAD_REPLY_LENGTH;
    if (block->buffer[0] != command) return RC_REPLY_MISMATCH;
    // The board's status, read as a signed byte.
    if (block->buffer[1] != 0) return _RetCode(int8_t(block->buffer[1]));
    return RC_OK;
}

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

    USBIOBlock* const block = &commandBlock;
    block->header0 = kHeader0;
    block->header1 = kHeader1;
    block->requestLength = dataCount + 1;
    block->replyLength = kReplyRoom;
    block->buffer[0] = command;
    if (dataCount != 0) memcpy(block->buffer + 1, data, dataCount);

    if (ioctl(portHandle, IOCTL_BOARD_COMMAND, block) != 0) {
        zeroFront(block, dataCount + 1);
        setLastError(RC_IO_FAILED);
        return 0;
    }
    const uint32_t n = block->replyLength;
    const _RetCode code = replyCode(block, command, n);
    if (code == RC_OK) {
        *replyCount = n - 2;
        memcpy(reply, block->buffer + 2, n - 2);
    }
    // The reply as reported, or the whole buffer when the length is no
    // length within it.
    const uint32_t replied = n < kBufferBytes ? n : kBufferBytes;
    zeroFront(block, replied > dataCount + 1 ? replied : dataCount + 1);
    if (code != RC_OK) {
        setLastError(code);
        return 0;
    }
    return 1;
}
