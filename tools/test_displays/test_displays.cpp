// SPDX-License-Identifier: MIT
// test_displays: has the first board run its display test for three seconds,
// then switches display plane 0 off again.
#include <stdio.h>
#include <unistd.h>

#include "dazzon.h"
#include "program_options.h"

static const char kProgram[] = "test_displays";
static const char kUsage[] =
    "Usage: test_displays [-h|--help] [-V|--version]\n"
    "Connects to the first Dazzon Board, has it run its display test for three\n"
    "seconds, then switches display plane 0 off.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the program and library version and exit\n";

// Kept for the whole run: the board is released only when the process ends.
static Dazzon* board;

int main(int argc, char** argv) {
    dzprogram::handleCommandLine(argc, argv, kProgram, kUsage);
    printf("Dazzon TestDisplays\n");
    printf("======================\n\n");
    printf("Establishing connection with Dazzon Board\n");
    board = new Dazzon();
    if (!board->Init()) {
        printf("Error while initialising Dazzon Board %d\n", int(board->GetLastError()));
        return -1;
    }
    printf("Communications established with board\n");
    if (!board->TestDisplays()) {
        printf("Error issuing TestDisplays() to board %d\n", int(board->GetLastError()));
        return -1;
    }
    // Long enough to look at every LED.
    usleep(3000000);
    if (!board->DisableDisplay(0)) {
        printf("Error issuing DisableDisplay() to board %d\n", int(board->GetLastError()));
        return -1;
    }
    return 0;
}
