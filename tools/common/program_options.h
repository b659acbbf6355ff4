// SPDX-License-Identifier: MIT
// The command line of board_info, test_displays and rgb_bars_demo: --help and
// --version, and a message for anything else, all before a board is
// touched. Header only, so that the programs still link nothing but
// libdazzon and the C and C++ runtimes.
#ifndef DAZZON_TOOLS_PROGRAM_OPTIONS_H
#define DAZZON_TOOLS_PROGRAM_OPTIONS_H

#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "dazzon.h"

namespace dzprogram {

// Descriptors 0 to 2 left closed by whoever started us get /dev/null, so
// that nothing opened later (the board's device node above all) is taken
// for a standard stream.
inline void openStandardDescriptors() {
    for (;;) {
        int fd = open("/dev/null", O_RDWR);
        if (fd < 0) return;
        if (fd > 2) {
            close(fd);
            return;
        }
    }
}

// -1 to go on and run, else the exit status: 0 after the help (usage, the
// whole text) or the version, 2 after any other argument.
inline int handleArguments(int argc, char** argv, const char* program, const char* usage) {
    static const struct option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                             {"version", no_argument, nullptr, 'V'},
                                             {nullptr, 0, nullptr, 0}};
    opterr = 0;  // one line of our own instead of getopt's
    int option;
    while ((option = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1) {
        if (option == 'h') {
            fputs(usage, stdout);
            return 0;
        }
        if (option == 'V') {
            printf("%s (libdazzon) %s\n", program, Dazzon::LibraryVersion());
            return 0;
        }
        break;
    }
    if (option == -1 && optind == argc) return -1;
    // An unknown short option is named by its letter, anything else by its text.
    char letter[3] = {'-', char(optopt), '\0'};
    const char* what = option == -1 ? argv[optind] : optopt != 0 ? letter : argv[optind - 1];
    fprintf(stderr, "%s: unexpected argument '%s'; usage: %s [-h|--help] [-V|--version]\n", program,
            what, program);
    return 2;
}

// First thing in main: the standard descriptors, then the arguments. Returns
// only when the program is to run; after --help, --version or a wrong
// argument the process ends with handleArguments' status.
inline void handleCommandLine(int argc, char** argv, const char* program, const char* usage) {
    openStandardDescriptors();
    const int status = handleArguments(argc, argv, program, usage);
    if (status != -1) exit(status);
}

}  // namespace dzprogram

#endif
