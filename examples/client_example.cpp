// SPDX-License-Identifier: MIT
// A minimal client: one 8x8 single-colour panel showing a checkerboard.
#include <cstdio>

#include "dazzon.h"

int main() {
    Dazzon* board = new Dazzon();
    uint16_t ledMap[64 * 5];  // per cell: cell, type, plane, row, column
    unsigned char pattern[64];
    for (int c = 0; c < 64; ++c) {
        const uint16_t entry[5] = {uint16_t(c), LEDMAP_ONE_LED, 0, uint16_t(c / 8),
                                   uint16_t(c % 8)};
        for (int w = 0; w < 5; ++w) ledMap[c * 5 + w] = entry[w];
        pattern[c] = (c / 8 + c % 8) % 2 ? 255 : 0;
    }
    const bool shown = board->Init() &&
                       board->SetDisplayConfig(1, 8, 8, 1000, 0, 0, 0, 0, 64 * 5, ledMap) &&
                       board->WritePattern(0, 0, 63, pattern, true) && board->SelectPattern(0, 0) &&
                       board->EnableDisplay(0);
    // Read in a statement of its own, once the calls have run.
    const int code = board->GetLastError();
    if (shown) {
        printf("Checkerboard shown on plane 0\n");
    } else if (code == RC_OK) {
        printf("No Dazzon board found\n");  // Init leaves no code then
    } else {
        printf("Dazzon board error %d %s: %s\n", code, Dazzon::ErrorName(code),
               Dazzon::ErrorText(code));
    }
    delete board;  // closes the device; the board keeps showing the pattern
    return shown ? 0 : 1;
}
