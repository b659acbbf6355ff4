// SPDX-License-Identifier: MIT
// test_displays: has the first board run its display test for three seconds,
// then switches display plane 0 off again.
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <unistd.h>

#include "dazzon.h"

static const char kProgram[] = "test_displays";
static const char kUsage[] =
    "Usage: test_displays [-h|--help] [-V|--version]\n"
    "Connects to the first Dazzon Board, has it run its display test for three\n"
    "seconds, then switches display plane 0 off.\n"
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

int main(int argc, char** argv) {
    openStandardDescriptors();
    int handled = handleArguments(argc, argv);
    if (handled != -1) return handled;
    printf("Dazzon TestDisplays\n");
    printf("======================\n\n");
    printf("Establishing connection with Dazzon Board\n");
    board = new Dazzon();
    if (!board->Init()) {
        printf("Error while initialising Dazzon Board %d\n", (int)board->GetLastError());
        return -1;
    }
    printf("Communications established with board\n");
    if (!board->TestDisplays()) {
        printf("Error issuing TestDisplays() to board %d\n", (int)board->GetLastError());
        return -1;
    }
    // Long enough to look at every LED.
    usleep(3000000);
    if (!board->DisableDisplay(0)) {
        printf("Error issuing DisableDisplay() to board %d\n", (int)board->GetLastError());
        return -1;
    }
    return 0;
}
