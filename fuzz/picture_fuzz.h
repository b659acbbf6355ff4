// SPDX-License-Identifier: MIT
// What the picture fuzz targets do with a decoded frame: fit it to a
// display the way dazzon-compose does, so that the fitting sees every frame
// size the decoders let through.
#ifndef DAZZON_FUZZ_PICTURE_FUZZ_H
#define DAZZON_FUZZ_PICTURE_FUZZ_H

#include <cstdint>
#include <cstdlib>

#include "fit.h"
#include "light.h"
#include "picture.h"

// Smaller bounds than the tool's, so that an input that asks for a huge
// frame costs little and the fuzzer runs many more; the paths are the same.
inline dzcompose::PictureLimits fuzzLimits() {
    dzcompose::PictureLimits l;
    l.pixels = 256 * 256;
    l.side = 4096;
    l.frames = 64;
    l.composedPixels = 1L << 22;
    return l;
}

inline bool fitFrame(const dzcompose::PictureFrame& frame) {
    static const dzcompose::GammaTable gamma(2.2);
    const float background[3] = {0, 0, 0};
    const dzcompose::Fit fit = frame.number % 2 ? dzcompose::Fit::kContain : dzcompose::Fit::kCover;
    const dzcompose::LightImage light =
        dzcompose::fitPicture(frame.image, 27, 16, fit, background, gamma);
    return light.rgb.size() == 27 * 16 * 3;
}

// Decodes the input with one of the tool's decoders, each frame fitted; a
// frame count that differs from the frames handed on, or a failure without
// a reason, is a finding.
template <typename Decoder>
int fuzzDecoder(Decoder decode, const uint8_t* data, size_t size) {
    int frames = 0;
    const dzcompose::DecodeResult r = decode(
        data, size,
        [&](const dzcompose::PictureFrame& frame) {
            ++frames;
            return fitFrame(frame);
        },
        fuzzLimits());
    if (r.frames != frames || (!r.ok && r.error.empty())) std::abort();
    return 0;
}

#endif
