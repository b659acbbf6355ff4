// SPDX-License-Identifier: MIT
// Small PNG, JPEG and GIF files drawn by the tests of dazzon-compose
// (through libpng, libjpeg-turbo and giflib), and fonts in BDF, the
// plain-text bitmap font format that FreeType reads.
#ifndef DAZZON_TESTS_PICTURE_WRITER_H
#define DAZZON_TESTS_PICTURE_WRITER_H

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace support {

// Draws small pictures in memory and writes them as files, and builds bitmap fonts as text for the
// caller to save. The PNG and JPEG writers share one pixel grid, while the GIF writer takes
// palette indices and a list of images. The three file writers return false when the file cannot
// be opened. Sizes, indices and row lengths are not checked, so callers must keep them consistent.
// A colour left at its defaults is opaque black.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Pixels lie row by row without gaps: in a picture 10 wide, (3, 2) is entry 23. Coordinates must
// be inside the picture, as an x past the right edge lands in the next row.
struct TestPicture {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    TestPicture(int w, int h, Rgba fill = Rgba())
        : width(w), height(h), pixels(std::size_t(w * h), fill) {}
    Rgba& at(int x, int y) { return pixels[std::size_t(y * width + x)]; }
    const Rgba& at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    // Covers left up to but not including left + w, and likewise downwards; the rectangle must fit
    // in the picture.
    void fill(int left, int top, int w, int h, Rgba c) {
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) at(x, y) = c;
    }
};

inline bool writePngFile(const std::string& path, const TestPicture& p) {
    png_image img;
    // libpng expects the structure to be zeroed before its version is set.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(p.width);
    img.height = png_uint_32(p.height);
    // Rgba is four bytes in the order r, g, b, a, so the pixel vector can be handed over as it is.
    img.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&img, path.c_str(), 0, p.pixels.data(), 0, nullptr) != 0;
}

inline bool writeJpegFile(const std::string& path, const TestPicture& p, int quality = 95) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // Set before the compressor is created, because creation can already report errors. This
    // standard manager ends the process on a fatal error instead of returning.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows, or
    // the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // JPEG has no alpha, so each row is repacked here as three bytes per pixel.
    std::vector<uint8_t> row(std::size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            row[std::size_t(x) * 3] = p.at(x, y).r;
            row[std::size_t(x) * 3 + 1] = p.at(x, y).g;
            row[std::size_t(x) * 3 + 2] = p.at(x, y).b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg leaves the stream open; closing it flushes the last bytes and can still fail.
    return std::fclose(f) == 0;
}

// One image of a GIF: colour indices into the file's palette for a
// rectangle of the screen, with its graphics control block.
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    // One entry per pixel, width * height in all; the constructor sets them to a single index.
    std::vector<uint8_t> indices;
    // In hundredths of a second.
    int delayCs = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;  // indices then hold the rows in the order of the four passes
    GifImage(int l, int t, int w, int h, uint8_t index)
        : left(l), top(t), width(w), height(h), indices(std::size_t(w * h), index) {}
};

// palette: up to 256 colours (padded to a power of two).
inline bool writeGifFile(const std::string& path, int width, int height,
                         const std::vector<Rgba>& palette, const std::vector<GifImage>& images) {
    int error = 0;
    // false lets an existing file be replaced.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    // giflib accepts only powers of two as map sizes. Five colours give a map of 8, whose last
    // three entries stay black.
    int size = 2;
    while (size < int(palette.size())) size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    EGifSetGifVersion(gif, true);
    for (const GifImage& im : images) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = im.disposal;
        gcb.UserInputFlag = false;
        gcb.DelayTime = im.delayCs;
        gcb.TransparentColor = im.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // The control block applies to the image after it, so it goes out before the descriptor.
        // Once ok is false, the remaining writes are skipped but the clean-up still runs.
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, im.left, im.top, im.width, im.height, im.interlaced,
                                    nullptr) == GIF_OK;
        for (int y = 0; ok && y < im.height; ++y) {
            std::vector<GifPixelType> line(im.indices.begin() + y * im.width,
                                           im.indices.begin() + (y + 1) * im.width);
            ok = EGifPutLine(gif, line.data(), im.width) == GIF_OK;
        }
    }
    // giflib made its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    // The close stands first so that it runs even when an earlier step failed.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// A BDF font of one size whose glyphs are given as rows of '#' and '.',
// each `height` rows of `width` columns, all on one baseline `descent`
// rows above the bottom. Its glyphs' codes are Unicode, or those of the
// charset given as registry and encoding ("ISO8859", "15").
struct BdfGlyph {
    char32_t code;
    std::vector<std::string> rows;
};

inline std::string bdfFont(int width, int height, int descent, const std::vector<BdfGlyph>& glyphs,
                           const std::string& registry = "ISO10646",
                           const std::string& encoding = "1") {
    // The font name gives sizes in pixels and in tenths: 8 by 16 yields 16-160-75-75-c-80. The 5
    // after STARTPROPERTIES must match the properties listed, and ascent plus descent make up the
    // height.
    std::string f =
        "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--" + std::to_string(height) + "-" +
        std::to_string(height * 10) + "-75-75-c-" + std::to_string(width * 10) + "-" + registry +
        "-" + encoding + "\nSIZE " + std::to_string(height) + " 75 75\nFONTBOUNDINGBOX " +
        std::to_string(width) + " " + std::to_string(height) + " 0 -" + std::to_string(descent) +
        "\nSTARTPROPERTIES 5\nFONT_ASCENT " + std::to_string(height - descent) + "\nFONT_DESCENT " +
        std::to_string(descent) + "\nPIXEL_SIZE " + std::to_string(height) +
        "\nCHARSET_REGISTRY \"" + registry + "\"\nCHARSET_ENCODING \"" + encoding +
        "\"\nENDPROPERTIES\nCHARS " + std::to_string(glyphs.size()) + "\n";
    for (const BdfGlyph& g : glyphs) {
        f += "STARTCHAR U" + std::to_string(unsigned(g.code)) + "\nENCODING " +
             std::to_string(unsigned(g.code)) + "\nSWIDTH 500 0\nDWIDTH " + std::to_string(width) +
             " 0\nBBX " + std::to_string(width) + " " + std::to_string(height) + " 0 -" +
             std::to_string(descent) + "\nBITMAP\n";
        for (const std::string& row : g.rows) {
            // One unsigned holds a whole row, which limits the width to 32 columns where unsigned
            // has 32 bits.
            unsigned bits = 0;
            const int bytes = (width + 7) / 8;
            // The leftmost pixel takes the highest bit of the padded row: at width 5, "#.#.." sets
            // bits 7 and 5 and gives A0.
            for (int x = 0; x < width; ++x)
                if (row[std::size_t(x)] == '#') bits |= 1u << (bytes * 8 - 1 - x);
            char hex[16];
            // Two digits for each byte, with leading zeros kept, so every row of a glyph has the
            // same length.
            std::snprintf(hex, sizeof hex, "%0*X\n", bytes * 2, bits);
            f += hex;
        }
        f += "ENDCHAR\n";
    }
    return f + "ENDFONT\n";
}

}  // namespace support

#endif
