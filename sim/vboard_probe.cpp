// SPDX-License-Identifier: MIT
// A small program that talks to board 0 through the plain C library calls,
// as the library does, and prints what came back. Run under vboard-run it
// shows the preload library at work.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "virtual_board.h"

namespace {

// Prints two sysfs attributes of board 0, then opens its device node and sends five commands
// through one ioctl, printing each reply as it comes. Nothing is compared with expected values:
// the printed lines are the result, and only a node that cannot be opened makes the exit status 1.
// The attributes are read before the open, so they are printed even when there is no node.
void printAttribute(const char* name, const char* path) {
    FILE* f = std::fopen(path, "r");
    char buf[129] = {};
    if (f) {
        const size_t n = std::fread(buf, 1, 128, f);
        std::fclose(f);
        buf[n] = 0;
        buf[std::strcspn(buf, "\n")] = 0;
    }
    std::printf("%s %s\n", name, f ? buf : "<none>");
}

void command(int fd, uint8_t code, const uint8_t* data, uint32_t n) {
    vboard::IoBlock b;
    std::memset(&b, 0, sizeof b);
    b.header0 = 2;
    b.header1 = 6;
    // The code byte is part of the request: five data bytes make a length of 6.
    b.requestLength = 1 + n;
    b.replyLength = 257;
    b.buffer[0] = code;
    if (n) std::memcpy(b.buffer + 1, data, n);
    const int rc = ioctl(fd, vboard::kIoctlBoardCommand, &b);
    std::printf("cmd %u rc %d len %u echo %u status %u data ", unsigned(code), rc,
                unsigned(b.replyLength), unsigned(b.buffer[0]), unsigned(b.buffer[1]));
    // Bytes 0 and 1 were printed as echo and status, so data starts at 2. The buffer's size bounds
    // the loop whatever reply length came back.
    for (uint32_t i = 2; rc == 0 && i < b.replyLength && i < sizeof b.buffer; ++i)
        std::printf("%02X", unsigned(b.buffer[i]));
    std::printf("\n");
}

}  // namespace

int main() {
    printAttribute("product", "/sys/class/Kelvo/Kelvo_0/device/product");
    printAttribute("speed", "/sys/class/Kelvo/Kelvo_0/device/speed");
    const int fd = open("/dev/Kelvo_0", O_RDWR);
    if (fd < 0) {
        std::printf("no node\n");
        return 1;
    }
    const uint8_t read5000[] = {0x01, 0x10, 0x00, 0x00, 0x02};
    const uint8_t write5000[] = {0x01, 0x10, 0x00, 0x00, 0x02, 0x01, 0x02};
    command(fd, 12, nullptr, 0);
    command(fd, 10, nullptr, 0);
    command(fd, 91, read5000, sizeof read5000);
    command(fd, 90, write5000, sizeof write5000);
    // The same request as before command 90, so the two replies can be compared.
    command(fd, 91, read5000, sizeof read5000);
    close(fd);
    return 0;
}
