// SPDX-License-Identifier: MIT
// Drawn pictures into files: animated GIF through giflib, PNG through libpng,
// each written so that a failed write leaves the file as it was.
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "output_file.h"
#include "viewer.h"

namespace vboard {
namespace viewer {

namespace {

// A palette for a set of images: exact when they hold at most 256 colours,
// else every channel is cut to fewer bits until the colours fit.
struct Palette {
    // Low bits dropped from each channel. The index holds only for the shift it was built with, so
    // a change of shift needs a new build().
    int shift = 0;
    std::map<uint32_t, int> index;
    std::vector<Rgb> colours;

    // Colours that agree in their remaining high bits share a key: at shift 4, F3 12 80 gives
    // 0F0108.
    uint32_t key(const uint8_t* p) const {
        return (uint32_t(p[0] >> shift) << 16) | (uint32_t(p[1] >> shift) << 8) |
               uint32_t(p[2] >> shift);
    }
    // Starts afresh on each call, so it can be repeated after shift has grown. Returns false on
    // meeting the 257th distinct key, leaving a partial palette that must not be used.
    bool build(const std::vector<Image>& images) {
        index.clear();
        colours.clear();
        for (const Image& img : images) {
            for (size_t i = 0; i < img.rgb.size(); i += 3) {
                uint32_t k = key(&img.rgb[i]);
                if (index.count(k)) continue;
                if (colours.size() == 256) return false;
                index[k] = int(colours.size());
                // The entry depends only on the key's bits, so it does not matter which of the
                // matching pixels comes first.
                colours.push_back(representative(&img.rgb[i]));
            }
        }
        return true;
    }
    // The middle of the range a reduced channel stands for; exact at shift 0.
    Rgb representative(const uint8_t* p) const {
        auto mid = [this](uint8_t v) {
            // At shift 4, 9C has the range 90 to 9F and becomes 98.
            int lo = (v >> shift) << shift;
            return uint8_t(std::min(255, lo + ((1 << shift) >> 1)));
        };
        return Rgb{mid(p[0]), mid(p[1]), mid(p[2])};
    }
};

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool putLoopExtension(GifFileType* gif) {
    // The extension that makes viewers repeat the animation. Its name block is 11 bytes, without
    // the string's terminator; in the second block 1 is the sub-block's id and the two zero bytes
    // are a loop count of 0, meaning forever.
    static const unsigned char kNetscape[] = "NETSCAPE2.0";
    static const unsigned char kForever[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, kForever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putGifImage(GifFileType* gif, const Image& img, const Palette& pal, int delayCs) {
    GraphicsControlBlock gcb;
    // Each image covers the whole screen, so nothing has to be cleared between frames.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t extLength = EGifGCBToExtension(&gcb, ext);
    // A graphics control extension applies to the image that follows it, so it has to go out
    // before the descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLength), ext) != GIF_OK) return false;
    if (EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) != GIF_OK) return false;
    // Holds one row of palette indexes. The lookup finds every pixel because the palette was built
    // from these same images at its final shift. Pixels are RGB triples: in an image 10 wide, x 2
    // of row 1 starts at byte (10 + 2) * 3 = 36.
    std::vector<GifPixelType> line(size_t(img.width));
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++)
            line[size_t(x)] =
                GifPixelType(pal.index.at(pal.key(&img.rgb[(size_t(y) * img.width + x) * 3])));
        if (EGifPutLine(gif, line.data(), img.width) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

namespace {

// The reason giflib gave, with the system's where it failed writing.
std::string gifReason(int err, int savedErrno) {
    // errno says something only where a system call failed; for giflib's other errors it could be
    // left over from earlier.
    const bool system = err == E_GIF_ERR_WRITE_FAILED || err == E_GIF_ERR_CLOSE_FAILED ||
                        err == E_GIF_ERR_OPEN_FAILED || err == E_GIF_ERR_DISK_IS_FULL;
    return system && savedErrno ? std::strerror(savedErrno) : GifErrorString(err);
}

bool putGif(int fd, const std::vector<Image>& images, const std::vector<int>& delaysCs,
            const Palette& pal, int bits, ColorMapObject* map, std::string* why) {
    int err = 0;
    // giflib closes the descriptor it is given; the caller's stays open.
    const int own = dup(fd);
    GifFileType* gif = own < 0 ? nullptr : EGifOpenFileHandle(own, &err);
    if (!gif) {
        *why = own < 0 ? std::strerror(errno) : gifReason(err, errno);
        if (own >= 0) close(own);
        return false;
    }
    // Selects GIF89a, which the extensions need. It must precede the screen descriptor, since the
    // version is written with it.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, images[0].width, images[0].height, bits, 0, map) == GIF_OK &&
              (images.size() == 1 || putLoopExtension(gif));
    // Images beyond the end of delaysCs get a delay of 0, and the first failure ends the loop.
    for (size_t i = 0; ok && i < images.size(); i++)
        ok = putGifImage(gif, images[i], pal, i < delaysCs.size() ? delaysCs[i] : 0);
    if (!ok) {
        // Has to be read before EGifCloseFile, which frees gif and runs on failure too.
        err = gif->Error;
        *why = gifReason(err, errno);
    }
    int closeErr = 0;
    if (EGifCloseFile(gif, &closeErr) != GIF_OK && ok) {
        *why = gifReason(closeErr, errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool writeGif(const std::string& path, const std::vector<Image>& images,
              const std::vector<int>& delaysCs, std::string* error) {
    // putGif takes the screen size from images[0], so there must be one, and the others must match
    // it.
    if (images.empty()) return fail(error, "no frames to write");
    for (const Image& img : images) {
        if (img.width != images[0].width || img.height != images[0].height)
            return fail(error, "frames of different sizes");
    }
    // The loop ends at shift 6 at the latest: 2 bits per channel allow 64 keys, while the 3 bits
    // left at shift 5 could still give 512.
    Palette pal;
    while (!pal.build(images)) pal.shift++;

    // A GIF colour table has a power of two entries, at least 2: 5 colours take 3 bits and a table
    // of 8, a single colour takes 1 bit.
    int bits = 1;
    while ((1 << bits) < int(pal.colours.size())) bits++;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return fail(error, "out of memory");
    for (size_t i = 0; i < pal.colours.size(); i++)
        map->Colors[i] = GifColorType{pal.colours[i].r, pal.colours[i].g, pal.colours[i].b};
    const bool ok = writeOutputFile(
        path,
        [&](int fd, std::string* why) { return putGif(fd, images, delaysCs, pal, bits, map, why); },
        error);
    // giflib works on its own copy of the table, so this one is freed whether or not the write
    // succeeded.
    GifFreeMapObject(map);
    return ok;
}

bool writeGif(const std::string& path, const std::vector<Frame>& frames, const DrawStyle& style,
              std::string* error) {
    std::vector<Image> images;
    std::vector<int> delaysCs;
    for (const Frame& f : frames) {
        images.push_back(drawFrame(f, style));
        // Passed on unscaled, so the byte counts as hundredths of a second, the unit of GIF
        // delays.
        delaysCs.push_back(f.durationByte);
    }
    return writeGif(path, images, delaysCs, error);
}

namespace {

bool putPng(int fd, const Image& img, std::string* why) {
    // fclose closes the stream's descriptor, so the stream gets a duplicate and fd stays open for
    // writeOutputFile to close.
    const int own = dup(fd);
    std::FILE* out = own < 0 ? nullptr : fdopen(own, "wb");
    if (!out) {
        *why = std::strerror(errno);
        if (own >= 0) close(own);
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(img.width);
    png.height = png_uint_32(img.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that rows are packed, width * 3 bytes each.
    bool ok = png_image_write_to_stdio(&png, out, 0, img.rgb.data(), 0, nullptr) != 0;
    if (!ok) *why = std::ferror(out) ? std::strerror(errno) : png.message;
    png_image_free(&png);
    // libpng leaves the last of the data in the stream's buffer.
    if (std::fflush(out) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    // Runs on failure too, to release the stream, but only the first reason is kept.
    if (std::fclose(out) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool writePng(const std::string& path, const Image& img, std::string* error) {
    return writeOutputFile(
        path, [&img](int fd, std::string* why) { return putPng(fd, img, why); }, error);
}

bool writePng(const std::string& path, const Frame& frame, const DrawStyle& style,
              std::string* error) {
    return writePng(path, drawFrame(frame, style), error);
}

}  // namespace viewer
}  // namespace vboard
