// SPDX-License-Identifier: MIT
// Smallest useful client: creates a board object, asks for the library's
// interface version and tries to connect. No board needs to be present;
// the output is the same on any machine without one.
#include <dazzon.h>

#include <cstdio>

int main() {
    Dazzon* board = new Dazzon();
    unsigned char api[16] = {0};
    if (board->GetAPIVersion(api) != 1) {
        std::printf("GetAPIVersion failed\n");
        return 1;
    }
    std::printf("api %s\n", reinterpret_cast<const char*>(api));
    if (board->Init() == 1) {
        std::printf("connected\n");
    } else {
        std::printf("no board, error %d\n", int(board->GetLastError()));
    }
    return 0;
}
