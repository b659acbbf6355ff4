// SPDX-License-Identifier: MIT
// PNG through libpng's simplified reading interface, which keeps its own
// error handling inside libpng and converts every colour type, bit depth
// and gamma to 8-bit sRGB with alpha. Animated PNGs show their first frame.
#include <png.h>

#include <cstring>

#include "picture.h"

namespace dzcompose {

DecodeResult decodePng(const uint8_t* data, std::size_t size, const FrameSink& sink,
                       const PictureLimits& limits) {
    DecodeResult result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        result.error = std::string("not a readable PNG: ") + image.message;
        return result;
    }
    if (!frameSizeAllowed(long(image.width), long(image.height), limits, &result.error)) {
        png_image_free(&image);
        return result;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage frame;
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr)) {
        result.error = std::string("damaged PNG: ") + image.message;
        png_image_free(&image);
        return result;
    }
    png_image_free(&image);
    result.frames = 1;
    result.ok = sink(PictureFrame{frame, 0, 1});
    return result;
}

}  // namespace dzcompose
