// SPDX-License-Identifier: MIT
// board_info: connects to the first board, switches its display planes off,
// prints what the board and the library say about themselves and waits for
// a key.
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "console.h"
#include "dazzon.h"

static const char kProgram[] = "board_info";
static const char kUsage[] =
    "Usage: board_info [-h|--help] [-V|--version]\n"
    "Connects to the first Dazzon Board, switches its three display planes off,\n"
    "prints its product, interface and firmware versions, its USB speed and its\n"
    "DIP switch setting, and waits for a key.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the program and library version and exit\n";

// Descriptors 0 to 2 left closed by whoever started us get /dev/null, so
// that nothing opened later (the board's device node above all) is taken
// for a standard stream.
static void openStandardDescriptors() {
    for (;;) {
        int fd = open("/dev/null", O_RDWR);
        if (fd < 0) return;
        if (fd > 2) {
            close(fd);
            return;
        }
    }
}

// -1 to go on and run, else the exit status: 0 after the help or the
// version, 2 after any other argument. None of these touches a board.
static int handleArguments(int argc, char** argv) {
    static const struct option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"version", no_argument, nullptr, 'V'},
                                             {nullptr, 0, nullptr, 0}};
    opterr = 0;  // one line of our own instead of getopt's
    int option;
    while ((option = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1) {
        if (option == 'h') {
            fputs(kUsage, stdout);
            return 0;
        }
        if (option == 'V') {
            printf("%s (libdazzon) %s\n", kProgram, Dazzon::LibraryVersion());
            return 0;
        }
        break;
    }
    if (option == -1 && optind == argc) return -1;
    // An unknown short option is named by its letter, anything else by its text.
    char letter[3] = {'-', (char)optopt, '\0'};
    const char* what = option == -1 ? argv[optind] : optopt != 0 ? letter : argv[optind - 1];
    fprintf(stderr, "%s: unexpected argument '%s'; usage: %s [-h|--help] [-V|--version]\n",
            kProgram, what, kProgram);
    return 2;
}

// Kept for the whole run: the board is released only when the process ends.
static Dazzon* board;

static int lastError() { return (int)board->GetLastError(); }

static int get_product_ver() {
    unsigned char text[16];
    memset(text, 0, sizeof text);
    printf("\nGet Dazzon Product Version (CD):    ");
    if (!board->GetProductVersion(text)) {
        printf("Error while getting Dazzon product version. Error=%d\n", lastError());
        return 0;
    }
    puts((const char*)text);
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
    puts((const char*)text);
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
    puts((const char*)text);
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
        printf("Dazzon board speed unexpected value: 0x%02X \n", (unsigned)speed);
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
    openStandardDescriptors();
    int handled = handleArguments(argc, argv);
    if (handled != -1) return handled;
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
