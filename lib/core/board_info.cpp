// SPDX-License-Identifier: MIT
// What the client is talking to: the library's own versions and the board's
// firmware text and DIP switches.
#include <string.h>

#include "core/board_commands.h"
#include "dazzon.h"

namespace {

const char kProductVersion[] = "2";
const char kAPIVersion[] = "12";
const unsigned kMaxProductChars = 9;

}  // namespace

unsigned char Dazzon::GetProductVersion(unsigned char* text) {
    if (text == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    unsigned i = 0;
    for (; i < kMaxProductChars && kProductVersion[i] != 0; ++i)
        text[i] = static_cast<unsigned char>(kProductVersion[i]);
    text[i] = 0;
    return 1;
}

unsigned char Dazzon::GetAPIVersion(unsigned char* text) {
    if (text == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    memcpy(text, kAPIVersion, sizeof kAPIVersion);
    return 1;
}

unsigned char Dazzon::GetDIPSwitches(unsigned char* switches) {
    if (switches == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    unsigned char reply[256];
    unsigned int replyCount = 0;
    if (!performUSBIO(CMD_GET_DIP_SWITCHES, nullptr, 0, reply, &replyCount)) return 0;
    // A reply without the switch byte would otherwise hand back stack noise.
    if (replyCount < boardCommand(CMD_GET_DIP_SWITCHES).replyMin) {
        setLastError(RC_BAD_LENGTH);
        return 0;
    }
    *switches = reply[0];
    return 1;
}

unsigned char Dazzon::GetFirmwareVersion(unsigned char* text) {
    if (text == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    // The text goes straight into the caller's buffer (at most 253 bytes),
    // unterminated; the caller's zero fill ends it.
    unsigned int replyCount = 0;
    return performUSBIO(CMD_GET_FIRMWARE_VERSION, nullptr, 0, text, &replyCount);
}
