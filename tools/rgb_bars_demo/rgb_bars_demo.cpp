// SPDX-License-Identifier: MIT
// rgb_bars_demo: loads the pattern file rgbeval_patt.dat from the current
// directory onto the first board and leaves its sequence 0 running on
// display plane 0.
#include <stdio.h>
#include <string.h>

#include "dazzon.h"
#include "program_options.h"

static const char kProgram[] = "rgb_bars_demo";
static const char kUsage[] =
    "Usage: rgb_bars_demo [-h|--help] [-V|--version]\n"
    "Connects to the first Dazzon Board, loads the pattern file rgbeval_patt.dat\n"
    "from the current directory onto it and starts sequence 0 on display plane 0;\n"
    "the sequence runs on after the program has ended.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the program and library version and exit\n";

// Kept for the whole run: the board is released only when the process ends.
static Dazzon* board;

static int lastError(Dazzon* b) { return int(b->GetLastError()); }

// 0 once the sequence runs, -1 after the first failure (already reported).
static int rgb_bars_in_sequence(Dazzon* b) {
    char fileName[128];
    strcpy(fileName, "rgbeval_patt.dat");
    printf("Loading pattern file %s \n", fileName);
    if (!b->LoadPatternFile(fileName)) {
        printf("Error processing LoadPatternFile function, File=%s  Error %d\n", fileName,
               lastError(b));
        printf("Pattern file line number reported: %d  \n", b->errorLocation);
        return -1;
    }
    puts(
        "\n Sequence runs in an endless loop -- Load a different application or Reset board to "
        "end. ");
    if (!b->EnableDisplay(0)) {
        printf(" Failed to Enable Display Plane   Error=%d \n", lastError(b));
        return -1;
    }
    if (!b->ClearDisplay(0)) {
        printf("Error issuing ClearDisplay to Dazzon Board. Error %d\n", lastError(b));
        return -1;
    }
    // Option 255: the board repeats the sequence until told otherwise.
    if (!b->StartSequence(0, 0, 255)) {
        printf("Error issuing StartSequence to Dazzon Board. Seq=%d  Error %d\n", 0, lastError(b));
        return -1;
    }
    return 0;
}

int main(int argc, char** argv) {
    dzprogram::handleCommandLine(argc, argv, kProgram, kUsage);
    board = new Dazzon();
    if (!board->Init()) {
        printf("Error while initialising Dazzon Board %d\n", lastError(board));
        return -1;
    }
    // A demonstration that did not start is a failure, though connected.
    int shown = rgb_bars_in_sequence(board);
    board->Close();
    return shown == 0 ? 0 : -1;
}
