// SPDX-License-Identifier: MIT
// One board command and its reply: a single ioctl round trip on the open
// device node, with the reply checked in a fixed order.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>

#include "core/board_commands.h"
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
//
// Beside the block, what the reply's handling needs once the driver
// returns. Held in memory the driver call may (as far as the compiler
// knows) change, they are stored before it and read back after, which
// costs less than keeping them in registers saved and restored around it.
struct Exchange {
    USBIOBlock block;
    unsigned char* reply;
    unsigned int* replyCount;
    uint32_t requested;
    // The reply's first two bytes when all is well: the echo of the
    // command, and a zero status (the second byte is never written).
    unsigned char goodStart[2];
};
Exchange exchange;

// After a round trip whose reply length the driver reported as n (0 for a
// failed call, which reports none): zeroes the buffer's chunks after the
// first, as far as the request and the reply as reported reach, or all of
// them when n is no length within the buffer. Most commands' requests and
// replies fit the first chunk; out of line, the rest costs them one test.
__attribute__((noinline)) void zeroRestOfUsed(uint32_t n) {
    const uint32_t replied = n < kBufferBytes ? n : kBufferBytes;
    const uint32_t requested = exchange.requested;
    const uint32_t used = replied > requested ? replied : requested;
    Chunk* chunk = reinterpret_cast<Chunk*>(exchange.block.buffer);
    const Chunk zero = {};
    for (uint32_t done = sizeof(Chunk); done < used; done += sizeof(Chunk)) {
        ++chunk;
        // Kept a loop of stores: as a string store it costs more for the
        // few chunks a command uses.
        __asm__("" : "+r"(chunk));
        *chunk = zero;
    }
}

// Puts the bytes the exchange used back to zero (see zeroRestOfUsed).
inline void zeroUsed(uint32_t n) {
    *reinterpret_cast<Chunk*>(exchange.block.buffer) = Chunk{};
    if ((n | exchange.requested) > sizeof(Chunk)) zeroRestOfUsed(n);
}

const uint32_t kHeader0 = 2;
const uint32_t kHeader1 = 6;
const uint32_t kReplyRoom = 257;
const unsigned kMaxRequestData = REQUEST_DATA_MAX;
const uint32_t kMinReply = 2;  // echo and status
const uint32_t kMaxReply = kMinReply + REPLY_DATA_MAX;

// The reply's checks, in their order: the first that fails gives the code.
inline _RetCode replyCode(const USBIOBlock* block, unsigned char command, uint32_t n) {
    if (n < kMinReply || n > kMaxReply) return RC_BAD_REPLY_LENGTH;
    if (block->buffer[0] != command) return RC_REPLY_MISMATCH;
    // The board's status, read as a signed byte.
    if (block->buffer[1] != 0) return _RetCode(int8_t(block->buffer[1]));
    return RC_OK;
}

}  // namespace

// lastError is written here directly rather than through setLastError: the
// call out would cost more than the store on every failing command.
unsigned char Dazzon::performUSBIO(unsigned char command, const unsigned char* data,
                                   unsigned int dataCount, unsigned char* reply,
                                   unsigned int* replyCount) {
    if (dataCount > kMaxRequestData) {
        lastError = RC_BAD_LENGTH;
        return 0;
    }
    if (reply == nullptr || replyCount == nullptr) {
        lastError = RC_NULL_ARGUMENT;
        return 0;
    }
    Exchange* const x = &exchange;
    USBIOBlock* const block = &x->block;
    x->reply = reply;
    x->replyCount = replyCount;
    x->requested = dataCount + 1;
    x->goodStart[0] = command;
    block->header0 = kHeader0;
    block->header1 = kHeader1;
    block->requestLength = dataCount + 1;
    block->replyLength = kReplyRoom;
    block->buffer[0] = command;
    // Checked only here, so that the test of dataCount serves the copy too;
    // a command refused here has written only what every command writes.
    if (dataCount != 0) {
        if (data == nullptr) {
            lastError = RC_NULL_ARGUMENT;
            return 0;
        }
        memcpy(block->buffer + 1, data, dataCount);
    }

    if (ioctl(portHandle, IOCTL_BOARD_COMMAND, block) != 0) {
        lastError = RC_IO_FAILED;
        zeroUsed(0);
        return 0;
    }
    const uint32_t n = block->replyLength;
    // The usual reply passes every check at once: a length in range, then
    // echo and status in one two-byte compare.
    if (n - kMinReply <= kMaxReply - kMinReply && memcmp(block->buffer, x->goodStart, 2) == 0) {
        *x->replyCount = n - 2;
        // Most replies are the echo and status alone.
        if (n > kMinReply) memcpy(x->reply, block->buffer + 2, n - 2);
        zeroUsed(n);
        return 1;
    }
    // Refused: the checks again one by one, in their order, for the code.
    const _RetCode code = replyCode(block, x->goodStart[0], n);
    zeroUsed(n);
    lastError = code;
    return 0;
}
