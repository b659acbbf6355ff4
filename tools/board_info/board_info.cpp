// SPDX-License-Identifier: MIT
// board_info: connects to the first board, switches its display planes off,
// prints what the board and the library say about themselves and waits for
// a key.
#include <stdio.h>
#include <string.h>

#include "console.h"
#include "dazzon.h"
#include "program_options.h"

static const char kProgram[] = "board_info";
static const char kUsage[] =
    "Usage: board_info [-h|--help] [-V|--version]\n"
    "Connects to the first Dazzon Board, switches its three display planes off,\n"
    "prints its product, interface and firmware versions, its USB speed and its\n"
    "DIP switch setting, and waits for a key.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the program and library version and exit\n";

// Kept for the whole run: the board is released only when the process ends.
static Dazzon* board;

static int lastError() { return int(board->GetLastError()); }

static int get_product_ver() {
    unsigned char text[16];
    memset(text, 0, sizeof text);
    printf("\nGet Dazzon Product Version (CD):    ");
    if (!board->GetProductVersion(text)) {
        printf("Error while getting Dazzon product version. Error=%d\n", lastError());
        return 0;
    }
    puts(reinterpret_cast<const char*>(text));
    return 1;
}

static int get_api_ver() {
    unsigned char text[16];
    memset(text, 0, sizeof text);
    printf("Get Dazzon Software API Version:    ");
    if (!board->GetAPIVersion(text)) {
        printf("Error while getting Dazzon API version. Error=%d\n", lastError());
        return 0;
    }
    puts(reinterpret_cast<const char*>(text));
    return 1;
}

static int get_firmware_ver() {
    // The board's reply is not terminated: up to 253 bytes, then our zero.
    unsigned char text[256];
    memset(text, 0, sizeof text);
    printf("Get Dazzon Firmware Version:        ");
    if (!board->GetFirmwareVersion(text)) {
        printf("Error while getting Dazzon firmware version. Error=%d\n", lastError());
        return 0;
    }
    puts(reinterpret_cast<const char*>(text));
    return 1;
}

static int get_board_speed() {
    USBBoardSpeed speed = USB_SPEED_UNKNOWN;
    printf("Get Dazzon USB Speed:               ");
    if (!board->GetBoardSpeed(&speed)) {
        printf("Error getting Dazzon USB speed. Error=%d\n", lastError());
        return 0;
    }
    if (speed == USB_FULL_SPEED) {
        puts("Full Speed (USB 1.1).");
    } else if (speed == USB_HIGH_SPEED) {
        puts("High Speed (USB 2.0).");
    } else {
        printf("Dazzon board speed unexpected value: 0x%02X \n", unsigned(speed));
        return 0;
    }
    return 1;
}

static int get_dil_switches() {
    unsigned char switches = 0;
    printf("Get Dazzon DIL switch setting:      ");
    if (!board->GetDIPSwitches(&switches)) {
        printf("Error getting Dazzon DIL switch setting. Error=%d\n", lastError());
        return 0;
    }
    printf("0x%02X \n", switches);
    return 1;
}

// The first failing query ends the series; it has printed its own message.
static int basic_checks() {
    if (!get_product_ver()) return -1;
    if (!get_api_ver()) return -1;
    if (!get_firmware_ver()) return -1;
    if (!get_board_speed()) return -1;
    if (!get_dil_switches()) return -1;
    return 0;
}

int main(int argc, char** argv) {
    dzprogram::handleCommandLine(argc, argv, kProgram, kUsage);
    board = new Dazzon();
    if (!board->Init()) {
        printf("Error while initialising Dazzon Board: Eror=%d\n", lastError());
        return -1;
    }
    for (unsigned char plane = 0; plane < 3; plane++) {
        if (!board->DisableDisplay(plane)) {
            printf(" Failed to Disable Display   Error=%d \n", lastError());
            return -1;
        }
    }
    InitialiseConsole();
    // A failed query still shows the prompt, but the run did not succeed.
    int checks = basic_checks();
    puts("\n\nPress any key to exit .... ");
    // The prompt must be visible before the wait, also through a pipe.
    fflush(stdout);
    getch();
    CloseConsole();
    board->Close();
    return checks == 0 ? 0 : -1;
}
