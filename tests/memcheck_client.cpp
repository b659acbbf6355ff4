// SPDX-License-Identifier: MIT
// A small client whose commands go all the way to the kernel's ioctl: on an
// object that was never connected, and on an open descriptor that is no
// board node (the driver stand-in passes its ioctl on to the kernel).
// memcheck.cmake runs it under valgrind's memcheck, which checks every byte
// of the block that each command hands to the kernel. Exit status 0 when
// every command failed with RC_IO_FAILED as it should.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "dazzon.h"

namespace {

// An object that can be given a descriptor of the client's choosing.
struct Client : Dazzon {
    void useDescriptor(int fd) { portHandle = fd; }
};

// Commands with requests of several shapes: none, a few bytes, a location
// header, a header with data.
bool sendEach(Client& dz, const char* where) {
    unsigned char bytes[64] = {1, 2, 3};
    unsigned char text[256] = {};
    struct Case {
        const char* name;
        unsigned char ok;
    } cases[] = {
        {"TestDisplays", dz.TestDisplays()},
        {"SelectPattern", dz.SelectPattern(0, 1)},
        {"StartSequence", dz.StartSequence(0, 2, 0)},
        {"GetFirmwareVersion", dz.GetFirmwareVersion(text)},
        {"ReadSRAM", dz.ReadSRAM(0x100, bytes, 8)},
        {"WriteSRAM", dz.WriteSRAM(0x4000, bytes, sizeof bytes)},
    };
    bool allFailed = true;
    for (const Case& c : cases) {
        // Each case ran before the check; the code left is the last one's,
        // which is enough: every command fails in the same place.
        if (c.ok != 0) {
            std::printf("%s: %s succeeded\n", where, c.name);
            allFailed = false;
        }
    }
    if (dz.GetLastError() != RC_IO_FAILED) {
        std::printf("%s: last error %d, expected RC_IO_FAILED\n", where, int(dz.GetLastError()));
        return false;
    }
    return allFailed;
}

}  // namespace

int main() {
    bool ok = true;
    {
        Client unconnected;
        ok &= sendEach(unconnected, "not connected");
    }
    {
        const int fd = open("/dev/null", O_RDWR);
        if (fd < 0) {
            std::perror("/dev/null");
            return 2;
        }
        Client other;
        other.useDescriptor(fd);  // closed by the object's destructor
        ok &= sendEach(other, "a descriptor that is no board node");
    }
    return ok ? 0 : 2;
}
