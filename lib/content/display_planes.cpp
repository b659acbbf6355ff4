// SPDX-License-Identifier: MIT
// Run-time control of the display planes: each operation checks its
// arguments against the library-wide display limits and sends one command.
#include <stdint.h>

#include "core/board_commands.h"
#include "core/library_state.h"
#include "dazzon.h"

namespace {

const unsigned char kMaxSequence = 15;
constexpr unsigned int kStatusBytes = boardCommand(CMD_GET_DISPLAY_STATUS).replyMin;

bool planeInRange(unsigned char plane) { return plane < numAPIDisplayPlanes; }

bool patternInRange(unsigned char pattern) { return int32_t(pattern) < maxNumPatterns; }

// Where the replies of plane commands go, which carry nothing wanted: kept
// off the stack so that sending is a tail call with no frame to set up. The
// library is driven from one thread at a time.
unsigned char planeReply[256];
unsigned int planeReplyCount;

}  // namespace

unsigned char Dazzon::sendPlaneCommand(unsigned char command, const unsigned char* data,
                                       unsigned int dataCount) {
    return performUSBIO(command, data, dataCount, planeReply, &planeReplyCount);
}

unsigned char Dazzon::checkPlane(unsigned char plane) {
    if (planeInRange(plane)) return 1;
    setLastError(RC_OUT_OF_RANGE);
    return 0;
}

// The shape most plane commands share: the plane is the whole request.
unsigned char Dazzon::planeCommand(unsigned char command, unsigned char plane) {
    if (!checkPlane(plane)) return 0;
    return sendPlaneCommand(command, &plane, 1);
}

unsigned char Dazzon::sequenceCommand(unsigned char command, unsigned char plane,
                                      unsigned char sequence, unsigned char sequenceOption) {
    if (!checkPlane(plane)) return 0;
    if (sequence > kMaxSequence) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    const unsigned char request[3] = {plane, sequence, sequenceOption};
    return sendPlaneCommand(command, request, sizeof request);
}

unsigned char Dazzon::TestDisplays() { return sendPlaneCommand(CMD_TEST_DISPLAYS, nullptr, 0); }

unsigned char Dazzon::EnableDisplay(unsigned char plane) {
    return planeCommand(CMD_ENABLE_DISPLAY, plane);
}

unsigned char Dazzon::DisableDisplay(unsigned char plane) {
    return planeCommand(CMD_DISABLE_DISPLAY, plane);
}

unsigned char Dazzon::FadeDisplay(unsigned char plane) {
    return planeCommand(CMD_FADE_DISPLAY, plane);
}

unsigned char Dazzon::ClearDisplay(unsigned char plane) {
    return planeCommand(CMD_CLEAR_DISPLAY, plane);
}

unsigned char Dazzon::StopSequence(unsigned char plane) {
    return planeCommand(CMD_STOP_SEQUENCE, plane);
}

// Connecting brings the board to a known state: planes 0 to 2, whatever the
// configured plane count, so a smaller one fails at its first missing plane.
unsigned char Dazzon::stopAllSequences() {
    for (unsigned char plane = 0; plane < 3; ++plane) {
        if (!StopSequence(plane)) return 0;
    }
    return 1;
}

unsigned char Dazzon::SelectPattern(unsigned char plane, unsigned char pattern) {
    if (!checkPlane(plane)) return 0;
    if (!patternInRange(pattern)) {
        setLastError(RC_PATTERN_NUMBER);
        return 0;
    }
    const unsigned char request[2] = {plane, pattern};
    return sendPlaneCommand(CMD_SELECT_PATTERN, request, sizeof request);
}

unsigned char Dazzon::StartSequence(unsigned char plane, unsigned char sequence,
                                    unsigned char sequenceOption) {
    return sequenceCommand(CMD_START_SEQUENCE, plane, sequence, sequenceOption);
}

unsigned char Dazzon::SetNextSequence(unsigned char plane, unsigned char sequence,
                                      unsigned char sequenceOption) {
    return sequenceCommand(CMD_SET_NEXT_SEQUENCE, plane, sequence, sequenceOption);
}

unsigned char Dazzon::GetDisplayStatus(unsigned char plane, _DisplayStatusStruct* status) {
    if (!checkPlane(plane)) return 0;
    if (status == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    unsigned char reply[256];
    unsigned int replyCount = 0;
    if (!performUSBIO(CMD_GET_DISPLAY_STATUS, &plane, 1, reply, &replyCount)) return 0;
    if (replyCount != kStatusBytes) {
        setLastError(RC_BAD_LENGTH);
        return 0;
    }
    status->statusByte0 = reply[0];
    status->statusByte1 = reply[1];
    status->statusByte2 = reply[2];
    status->statusByte3 = reply[3];
    status->statusByte4 = reply[4];
    status->statusByte5 = reply[5];
    status->numLogicalCellsDefined = numLogicalCellsDefined;
    status->maxNumPatterns = static_cast<unsigned char>(maxNumPatterns & 0xFF);
    status->statusByte6 = reply[6];
    status->statusByte7 = reply[7];
    status->statusByte8 = reply[8];
    status->statusByte9 = reply[9];
    return 1;
}
