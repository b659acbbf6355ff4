// SPDX-License-Identifier: MIT
// libFuzzer target: every input is a GIF file, animated or not, decoded as dazzon-compose
// decodes it and each frame fitted to a display. Memory errors, undefined
// behaviour, leaks, hangs and a frame handed on after a failure are what it
// looks for.
#include <cstdint>

#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzDecoder(dzcompose::decodeGif, data, size);
}
