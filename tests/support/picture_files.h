// SPDX-License-Identifier: MIT
// Reading back the PNG and animated GIF files that the viewer and
// dazzon-preview write, for the tests of both.
#ifndef DAZZON_TESTS_PICTURE_FILES_H
#define DAZZON_TESTS_PICTURE_FILES_H

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "viewer.h"

// A PNG as RGB bytes, row-major.
struct PngFile {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    vboard::viewer::Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// false when the file cannot be read as a PNG.
inline bool readPng(const std::string& file, PngFile* out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    out->width = int(img.width);
    out->height = int(img.height);
    out->rgb.resize(PNG_IMAGE_SIZE(img));
    return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

// A GIF read whole, closed when it goes; gif is null when the file cannot
// be read.
struct GifFile {
    GifFileType* gif = nullptr;

    explicit GifFile(const std::string& path) {
        int err = 0;
        gif = DGifOpenFileName(path.c_str(), &err);
        if (gif && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &err);
            gif = nullptr;
        }
    }
    ~GifFile() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    // Centiseconds; -1 when the image has no graphics control block.
    int delayCs(int image) const {
        GraphicsControlBlock gcb;
        return DGifSavedExtensionToGCB(gif, image, &gcb) == GIF_OK ? gcb.DelayTime : -1;
    }
    // The image's pixels as RGB bytes, row-major.
    std::vector<uint8_t> rgb(int image) const {
        const SavedImage& img = gif->SavedImages[image];
        std::vector<uint8_t> out;
        for (int p = 0; p < img.ImageDesc.Width * img.ImageDesc.Height; p++) {
            const GifColorType& c = colours(image)->Colors[img.RasterBits[p]];
            out.insert(out.end(), {c.Red, c.Green, c.Blue});
        }
        return out;
    }
    vboard::viewer::Rgb at(int image, int x, int y) const {
        const SavedImage& img = gif->SavedImages[image];
        const GifColorType& c = colours(image)->Colors[img.RasterBits[y * img.ImageDesc.Width + x]];
        return {c.Red, c.Green, c.Blue};
    }
    // The NETSCAPE2.0 extension that makes it loop.
    bool loops() const {
        const SavedImage& first = gif->SavedImages[0];
        for (int e = 0; e < first.ExtensionBlockCount; e++) {
            const ExtensionBlock& b = first.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                return true;
        }
        return false;
    }

private:
    const ColorMapObject* colours(int image) const {
        const SavedImage& img = gif->SavedImages[image];
        return img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    }
};

#endif
