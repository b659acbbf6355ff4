// SPDX-License-Identifier: MIT
// Preloaded in front of libdazzon, these definitions take the place of the
// library's own for a program run: each behaves as DAZZON_FAKE_QUERY says,
// or like the library when it names another query.
//   product, api, speed   the query fails with RC_IO_FAILED
//   speed=N               GetBoardSpeed succeeds with the value N
#include <stdlib.h>
#include <string.h>

#include "dazzon.h"

static const char* fake() {
    const char* f = getenv("DAZZON_FAKE_QUERY");
    return f ? f : "";
}

unsigned char Dazzon::GetProductVersion(unsigned char* text) {
    if (strcmp(fake(), "product") == 0) {
        lastError = RC_IO_FAILED;
        return 0;
    }
    strcpy((char*)text, "2");
    return 1;
}

unsigned char Dazzon::GetAPIVersion(unsigned char* text) {
    if (strcmp(fake(), "api") == 0) {
        lastError = RC_IO_FAILED;
        return 0;
    }
    strcpy((char*)text, "12");
    return 1;
}

unsigned char Dazzon::GetBoardSpeed(USBBoardSpeed* speed) {
    if (strcmp(fake(), "speed") == 0) {
        lastError = RC_IO_FAILED;
        return 0;
    }
    if (strncmp(fake(), "speed=", 6) == 0) {
        *speed = (USBBoardSpeed)atoi(fake() + 6);
        return 1;
    }
    *speed = boardSpeed;
    return 1;
}
