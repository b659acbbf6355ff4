// SPDX-License-Identifier: MIT
// Finding a board through the driver's sysfs attributes, opening its device
// node and bringing it to a known state; releasing it again.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "dazzon.h"

namespace {

const unsigned kBoardNumbers = 8;
const char kProductName[] = "Dazzon Board";
const size_t kAttributeBytes = 128;

// One read of at most 128 bytes; the buffer is zeroed first so that a short
// attribute never compares equal by accident. Returns 0 if it cannot open.
int readAttribute(const char* format, unsigned board, char* buffer) {
    char path[64];
    snprintf(path, sizeof path, format, board);
    memset(buffer, 0, kAttributeBytes);
    FILE* stream = fopen(path, "r");
    if (stream == nullptr) return 0;
    size_t got = fread(buffer, 1, kAttributeBytes, stream);
    (void)got;
    fclose(stream);
    return 1;
}

USBBoardSpeed speedFromAttribute(const char* text) {
    if (strncmp(text, "12", 2) == 0) return USB_FULL_SPEED;
    if (strncmp(text, "480", 3) == 0) return USB_HIGH_SPEED;
    return USB_SPEED_UNKNOWN;
}

}  // namespace

unsigned char Dazzon::initPort(unsigned int board) {
    char attribute[kAttributeBytes];
    if (!readAttribute("/sys/class/Kelvo/Kelvo_%d/device/product", board, attribute))
        return 0;
    if (memcmp(attribute, kProductName, sizeof kProductName - 1) != 0) return 0;

    USBBoardSpeed speed = USB_SPEED_UNKNOWN;
    if (readAttribute("/sys/class/Kelvo/Kelvo_%d/device/speed", board, attribute))
        speed = speedFromAttribute(attribute);
    boardSpeed = speed;
    if (speed == USB_SPEED_UNKNOWN) return 0;

    char node[32];
    snprintf(node, sizeof node, "/dev/Kelvo_%d", board);
    int handle = open(node, O_RDWR);
    // Reconnecting must not leak the descriptor held so far.
    releasePort();
    portHandle = handle;
    return portHandle != -1 ? 1 : 0;
}

void Dazzon::releasePort() {
    if (portHandle != -1) close(portHandle);
    portHandle = -1;
}

unsigned char Dazzon::Init() {
    lastError = RC_OK;
    unsigned board = 0;
    for (; board < kBoardNumbers; ++board) {
        lastError = RC_OK;
        if (initPort(board)) break;
    }
    if (board == kBoardNumbers) return 0;
    return stopAllSequences();
}

unsigned char Dazzon::InitUSBBoard(unsigned int switchAddress) {
    if (switchAddress > 7) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    for (unsigned board = 0; board < kBoardNumbers; ++board) {
        if (!initPort(board)) continue;
        unsigned char switches = 0;
        if (!GetDIPSwitches(&switches) || (switches & 7u) != switchAddress) {
            releasePort();
            continue;
        }
        return stopAllSequences();
    }
    return 0;
}

Dazzon::~Dazzon() { releasePort(); }

unsigned char Dazzon::GetBoardSpeed(USBBoardSpeed* speed) {
    if (speed == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    *speed = boardSpeed;
    return 1;
}
