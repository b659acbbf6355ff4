// SPDX-License-Identifier: MIT
// The display plane operations, one row each (and a row per argument worth
// its own case): the call, the command it sends and its request bytes. The
// plane command tests check the bytes, the fault matrix runs every row with
// every fault, and it holds the rows and its other operations to the
// library's command table: a command that no row sends fails there.
#ifndef DAZZON_TESTS_SUPPORT_PLANE_COMMAND_CASES_H
#define DAZZON_TESTS_SUPPORT_PLANE_COMMAND_CASES_H

#include <cstdint>
#include <ostream>

#include "board_fixture.h"

struct SentCase {
    const char* name;
    unsigned char (*call)(TestDazzon&);
    uint8_t code;
    const char* data;  // request data bytes in hex
};

// GoogleTest names a failing case by its row.
inline void PrintTo(const SentCase& c, std::ostream* os) { *os << c.name; }

// Where the status query's row puts the record.
inline _DisplayStatusStruct planeStatusRecord;

// clang-format off
inline const SentCase kPlaneCommandCases[] = {
    {"TestDisplays", [](TestDazzon& d) { return d.TestDisplays(); }, CMD_TEST_DISPLAYS, ""},
    {"EnableDisplay", [](TestDazzon& d) { return d.EnableDisplay(2); }, CMD_ENABLE_DISPLAY, "02"},
    {"DisableDisplay", [](TestDazzon& d) { return d.DisableDisplay(0); }, CMD_DISABLE_DISPLAY, "00"},
    {"FadeDisplay", [](TestDazzon& d) { return d.FadeDisplay(1); }, CMD_FADE_DISPLAY, "01"},
    {"ClearDisplay", [](TestDazzon& d) { return d.ClearDisplay(2); }, CMD_CLEAR_DISPLAY, "02"},
    {"StopSequence", [](TestDazzon& d) { return d.StopSequence(1); }, CMD_STOP_SEQUENCE, "01"},
    {"SelectPattern", [](TestDazzon& d) { return d.SelectPattern(2, 254); }, CMD_SELECT_PATTERN,
     "02 FE"},
    {"SelectPatternZero", [](TestDazzon& d) { return d.SelectPattern(0, 0); }, CMD_SELECT_PATTERN,
     "00 00"},
    {"StartSequence15", [](TestDazzon& d) { return d.StartSequence(1, 15, 0); },
     CMD_START_SEQUENCE, "01 0F 00"},
    {"StartSequenceOption255", [](TestDazzon& d) { return d.StartSequence(0, 3, 255); },
     CMD_START_SEQUENCE, "00 03 FF"},
    {"SetNextSequence15", [](TestDazzon& d) { return d.SetNextSequence(2, 15, 255); },
     CMD_SET_NEXT_SEQUENCE, "02 0F FF"},
    {"SetNextSequenceOption0", [](TestDazzon& d) { return d.SetNextSequence(0, 0, 0); },
     CMD_SET_NEXT_SEQUENCE, "00 00 00"},
    {"GetDisplayStatus", [](TestDazzon& d) { return d.GetDisplayStatus(2, &planeStatusRecord); },
     CMD_GET_DISPLAY_STATUS, "02"},
};
// clang-format on

#endif
