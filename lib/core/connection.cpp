// SPDX-License-Identifier: MIT
// Finding a board through the driver's sysfs attributes, opening its device
// node and, for Init and InitUSBBoard, bringing it to a known state;
// releasing it again. Probing reads the same attributes by the same rules.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "dazzon.h"

namespace {

const unsigned kBoardNumbers = 8;
const unsigned kMaxSwitchAddress = 7;
const unsigned kSwitchAddressBits = 7;
const char kProductName[] = "Dazzon Board";
const char kProductAttribute[] = "/sys/class/Kelvo/Kelvo_%d/device/product";
const char kSpeedAttribute[] = "/sys/class/Kelvo/Kelvo_%d/device/speed";
const char kDeviceNode[] = "/dev/Kelvo_%d";
const size_t kAttributeBytes = 128;

// One read of at most 128 bytes into a buffer of 129, zeroed first so that a
// short attribute never compares equal by accident and the text always ends
// in a NUL. Returns 0 if it cannot open.
int readAttribute(const char* format, unsigned board, char* buffer) {
    char path[64];
    snprintf(path, sizeof path, format, board);
    memset(buffer, 0, kAttributeBytes + 1);
    FILE* stream = fopen(path, "r");
    if (stream == nullptr) return 0;
    size_t got = fread(buffer, 1, kAttributeBytes, stream);
    (void)got;
    fclose(stream);
    return 1;
}

bool namesThisProduct(const char* product) {
    return memcmp(product, kProductName, sizeof kProductName - 1) == 0;
}

USBBoardSpeed speedFromAttribute(const char* text) {
    if (strncmp(text, "12", 2) == 0) return USB_FULL_SPEED;
    if (strncmp(text, "480", 3) == 0) return USB_HIGH_SPEED;
    return USB_SPEED_UNKNOWN;
}

// The speed the attribute names; unknown when it cannot be read.
USBBoardSpeed readSpeed(unsigned board, char* text) {
    if (!readAttribute(kSpeedAttribute, board, text)) return USB_SPEED_UNKNOWN;
    return speedFromAttribute(text);
}

int openNode(unsigned board) {
    char node[32];
    snprintf(node, sizeof node, kDeviceNode, board);
    return open(node, O_RDWR);
}

void cutAtLineEnd(char* text) { text[strcspn(text, "\r\n")] = '\0'; }

}  // namespace

unsigned char Dazzon::initPort(unsigned int board) {
    char attribute[kAttributeBytes + 1];
    if (!readAttribute(kProductAttribute, board, attribute)) return 0;
    if (!namesThisProduct(attribute)) return 0;

    boardSpeed = readSpeed(board, attribute);
    if (boardSpeed == USB_SPEED_UNKNOWN) return 0;

    int handle = openNode(board);
    // Reconnecting must not leak the descriptor held so far.
    releasePort();
    portHandle = handle;
    return portHandle != -1 ? 1 : 0;
}

void Dazzon::releasePort() {
    if (portHandle != -1) close(portHandle);
    portHandle = -1;
}

unsigned char Dazzon::connectLowestUsable() {
    for (unsigned board = 0; board < kBoardNumbers; ++board) {
        lastError = RC_OK;
        if (initPort(board)) return 1;
    }
    return 0;
}

unsigned char Dazzon::connectBySwitchAddress(unsigned int switchAddress) {
    if (switchAddress > kMaxSwitchAddress) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    for (unsigned board = 0; board < kBoardNumbers; ++board) {
        if (!initPort(board)) continue;
        unsigned char switches = 0;
        if (!GetDIPSwitches(&switches) || (switches & kSwitchAddressBits) != switchAddress) {
            releasePort();
            continue;
        }
        return 1;
    }
    return 0;
}

unsigned char Dazzon::Init() {
    lastError = RC_OK;
    if (!connectLowestUsable()) return 0;
    return stopAllSequences();
}

unsigned char Dazzon::InitUSBBoard(unsigned int switchAddress) {
    if (!connectBySwitchAddress(switchAddress)) return 0;
    return stopAllSequences();
}

unsigned char Dazzon::OpenBoard(unsigned int board) {
    if (board != DAZZON_ANY_BOARD && board >= kBoardNumbers) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    // As Init: a 0 with no code left means that no usable board was found.
    lastError = RC_OK;
    if (board == DAZZON_ANY_BOARD) return connectLowestUsable();
    return initPort(board);
}

unsigned char Dazzon::OpenUSBBoard(unsigned int switchAddress) {
    return connectBySwitchAddress(switchAddress);
}

unsigned char Dazzon::ProbeBoard(unsigned int board, BoardProbe* probe) {
    if (board >= kBoardNumbers) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    if (probe == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    memset(probe, 0, sizeof *probe);
    snprintf(probe->node, sizeof probe->node, kDeviceNode, board);
    probe->present =
        static_cast<unsigned char>(readAttribute(kProductAttribute, board, probe->product));
    if (!probe->present) return 1;
    probe->isDazzon = namesThisProduct(probe->product) ? 1 : 0;
    probe->speed = readSpeed(board, probe->speedText);
    cutAtLineEnd(probe->product);
    cutAtLineEnd(probe->speedText);
    // Only a node initPort would open: another device's node stays untouched.
    if (!probe->isDazzon || probe->speed == USB_SPEED_UNKNOWN) return 1;
    const int handle = openNode(board);
    if (handle == -1) {
        probe->openErrno = errno;
        return 1;
    }
    close(handle);
    probe->nodeOpens = 1;
    return 1;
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
