// SPDX-License-Identifier: MIT
// Pictures read from PNG, JPEG and GIF files through libpng, libjpeg-turbo
// and giflib, as 8-bit RGBA frames. Every input is outside data: sizes are
// bounded before anything is allocated for them, every decoder failure
// comes back as a reason, never as a crash or a partial picture.
#ifndef DAZZON_COMPOSE_PICTURE_H
#define DAZZON_COMPOSE_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dzcompose {

// Row-major, 4 bytes a pixel (red, green, blue, alpha), not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Bounds on what a picture may ask for: a file larger than this is not
// read, a frame larger than this is not decoded, an animation whose frames
// would take longer to compose than this is refused.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
constexpr long kMaxPixels = 4096L * 4096L;
constexpr long kMaxSide = 16384;
struct PictureLimits {
    long pixels = kMaxPixels;  // of a frame
    long side = kMaxSide;
    int frames = 1024;
    long composedPixels = 1L << 28;  // frames x canvas pixels
};

// One frame as shown, whole and composited; delayCs is the frame's delay in
// hundredths of a second as the file gives it (0 for a still picture).
struct PictureFrame {
    const RgbaImage& image;
    int delayCs;
    int number;  // from 1
};
// Takes each frame in turn; returning false stops the decoding with the
// reason already given.
using FrameSink = std::function<bool(const PictureFrame&)>;

enum class PictureFormat { kUnknown, kPng, kJpeg, kGif };
PictureFormat sniffFormat(const uint8_t* data, std::size_t size);
const char* formatName(PictureFormat format);

struct DecodeResult {
    bool ok = false;
    int frames = 0;         // frames handed to the sink
    bool animated = false;  // more than one frame (GIF)
    std::string error;      // why not, when !ok
};

// By the file's first bytes, whatever its name.
DecodeResult decodePicture(const uint8_t* data, std::size_t size, const FrameSink& sink,
                           const PictureLimits& limits = PictureLimits());
DecodeResult decodePng(const uint8_t* data, std::size_t size, const FrameSink& sink,
                       const PictureLimits& limits = PictureLimits());
DecodeResult decodeJpeg(const uint8_t* data, std::size_t size, const FrameSink& sink,
                        const PictureLimits& limits = PictureLimits());
DecodeResult decodeGif(const uint8_t* data, std::size_t size, const FrameSink& sink,
                       const PictureLimits& limits = PictureLimits());

// The size check every decoder makes before it allocates a frame; the
// reason when the frame is refused.
bool frameSizeAllowed(long width, long height, const PictureLimits& limits, std::string* why);

// A whole file (or standard input for "-"), at most `limit` bytes; false
// with the reason ("No such file or directory", "is a directory", "is
// larger than 64 MiB").
bool readWholeFile(const std::string& path, std::size_t limit, std::vector<uint8_t>* bytes,
                   std::string* why);

}  // namespace dzcompose

#endif
