// SPDX-License-Identifier: MIT
// Board memory transfers: any range becomes a series of read or write
// commands sized to the USB speed, none of them crossing a 16 KiB page.
#include <string.h>

#include "core/transfer_pieces.h"

namespace {

const uint32_t kHeaderBytes = TRANSFER_HEADER_BYTES;
const uint32_t kRequestBufferBytes = 256;
const uint32_t kPageShift = 14;
const uint32_t kTableEntryBytes = PATTERN_TABLE_ENTRY_BYTES;

void putHeader(unsigned char* request, uint32_t addr, uint32_t count) {
    request[0] = static_cast<unsigned char>(addr >> kPageShift);
    request[1] = static_cast<unsigned char>((addr >> 8) & 0x3F);
    request[2] = static_cast<unsigned char>(addr & 0xFF);
    request[3] = static_cast<unsigned char>(count >> 8);
    request[4] = static_cast<unsigned char>(count & 0xFF);
}

}  // namespace

// The range comes first, then the pointer; nothing is sent unless both hold.
unsigned char Dazzon::checkTransfer(uint32_t lowest, uint32_t addr, uint32_t length,
                                    const unsigned char* buffer) {
    if (outsideMemory(lowest, addr, length)) {
        setLastError(RC_SRAM_ADDRESS);
        return 0;
    }
    if (buffer == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    return 1;
}

// One read or write command for a piece that the caller has sized: the
// location header, then for a write the piece's bytes.
unsigned char Dazzon::transferChunk(unsigned char command, uint32_t addr, uint32_t count,
                                    const unsigned char* bytes, unsigned char* reply,
                                    unsigned int* replyCount) {
    // Only the header and the piece are handed on, so the rest stays unset.
    unsigned char request[kRequestBufferBytes];
    putHeader(request, addr, count);
    uint32_t requestBytes = kHeaderBytes;
    if (bytes != nullptr) {
        memcpy(request + kHeaderBytes, bytes, count);
        requestBytes += count;
    }
    return performUSBIO(command, request, requestBytes, reply, replyCount);
}

unsigned char Dazzon::ReadSRAM(uint32_t addr, unsigned char* buffer, uint32_t length) {
    if (!checkTransfer(0, addr, length, buffer)) return 0;
    const uint32_t chunk = readChunk(boardSpeed);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t current = addr + done;
        const uint32_t n = pieceAt(current, length - done, chunk);
        // The reply lands here first, so a board that sends more than was
        // asked for can never write past the caller's buffer.
        unsigned char reply[kRequestBufferBytes];
        unsigned int got = 0;
        if (!transferChunk(CMD_READ_SRAM, current, n, nullptr, reply, &got)) return 0;
        // An empty reply would ask again for ever; an oversized one does not
        // belong to this request.
        if (got == 0 || got > n) {
            setLastError(RC_BAD_REPLY_LENGTH);
            return 0;
        }
        memcpy(buffer + done, reply, got);
        done += got;
    }
    return 1;
}

unsigned char Dazzon::WriteSRAM(uint32_t addr, const unsigned char* data, uint32_t length) {
    if (!checkTransfer(SRAM_PROTECTED_END, addr, length, data)) return 0;
    const uint32_t chunk = writeChunk(boardSpeed);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t current = addr + done;
        const uint32_t n = pieceAt(current, length - done, chunk);
        unsigned char reply[kRequestBufferBytes];
        unsigned int replyCount = 0;
        if (!transferChunk(CMD_WRITE_SRAM, current, n, data + done, reply, &replyCount)) return 0;
        done += n;
    }
    return 1;
}

unsigned char Dazzon::LookupPatternAddress(unsigned char pattern, uint32_t* address) {
    // Nothing to store into: refuse before the board is asked.
    if (address == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    unsigned char entry[kTableEntryBytes];
    if (!ReadSRAM(PATTERN_TABLE_ADDR + kTableEntryBytes * pattern, entry, kTableEntryBytes)) {
        return 0;
    }
    *address = uint32_t(entry[0]) | (uint32_t(entry[1]) << 8) | (uint32_t(entry[2]) << 16);
    return 1;
}
