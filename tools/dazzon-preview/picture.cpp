#include "picture.h"

#include <gif_lib.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace dzpreview {
namespace {

// Five rows of three bits each, top row first, bit 2 the left pixel.
struct Glyph {
    char c;
    unsigned char rows[5];
};
const Glyph kFont[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 3, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}}, {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'E', {7, 4, 6, 4, 7}},
    {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}},
    {':', {0, 2, 0, 2, 0}}, {'/', {1, 1, 2, 4, 4}}, {'+', {0, 2, 7, 2, 0}},
    {'-', {0, 0, 7, 0, 0}}, {'#', {5, 7, 5, 7, 5}}, {' ', {0, 0, 0, 0, 0}},
};

const Glyph* glyphOf(char c) {
    for (const Glyph& g : kFont) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

void setPixel(Image* img, int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return;
    uint8_t* p = &img->rgb[(static_cast<size_t>(y) * img->width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void blit(Image* dst, const Image& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) setPixel(dst, x0 + x, y0 + y, src.pixel(x, y));
    }
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

Image blankImage(int width, int height, Rgb colour) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = colour.r;
        img.rgb[i + 1] = colour.g;
        img.rgb[i + 2] = colour.b;
    }
    return img;
}

void fillRect(Image* img, int x, int y, int w, int h, Rgb colour) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) setPixel(img, x + i, y + j, colour);
    }
}

void drawLine(Image* img, int x0, int y0, int x1, int y1, Rgb colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        setPixel(img, x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int textWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * 4 - 1) * scale;
}

void drawText(Image* img, int x, int y, const std::string& text, int scale, Rgb colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = glyphOf(text[i]);
        if (!g) continue;
        for (int row = 0; row < kFontHeight; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (!(g->rows[row] & (4 >> col))) continue;
                fillRect(img, x + (static_cast<int>(i) * 4 + col) * scale, y + row * scale, scale,
                         scale, colour);
            }
        }
    }
}

Image withCaption(const Image& img, const std::string& caption, Rgb background) {
    int scale = 2;
    while (scale > 1 && textWidth(caption, scale) + 2 * scale > img.width) --scale;
    const int strip = (kFontHeight + 2) * scale;
    const int width = std::max(img.width, textWidth(caption, scale) + 2 * scale);
    Image out = blankImage(width, img.height + strip, background);
    blit(&out, img, 0, 0);
    drawText(&out, scale, img.height + scale, caption, scale, Rgb{230, 230, 230});
    return out;
}

Image stack(const std::vector<Image>& images, int gap, Rgb background) {
    int width = 0, height = 0;
    for (const Image& img : images) {
        width = std::max(width, img.width);
        height += img.height;
    }
    if (!images.empty()) height += gap * static_cast<int>(images.size() - 1);
    Image out = blankImage(width, height, background);
    int y = 0;
    for (const Image& img : images) {
        blit(&out, img, 0, y);
        y += img.height + gap;
    }
    return out;
}

bool writePngImage(const std::string& path, const Image& img, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(img.width);
    png.height = static_cast<png_uint_32>(img.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, img.rgb.data(), 0, nullptr)) {
        const std::string why = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return fail(error, why);
    }
    return true;
}

bool writeGifImages(const std::string& path, const std::vector<Image>& images,
                    const std::vector<int>& delaysCs, std::string* error) {
    if (images.empty()) return fail(error, "no frames to write");
    // A palette of the colours used, cut to fewer bits per channel until it
    // fits in 256 entries.
    int shift = 0;
    std::map<uint32_t, int> index;
    std::vector<GifColorType> colours;
    auto key = [&shift](const uint8_t* p) {
        return (uint32_t(p[0] >> shift) << 16) | (uint32_t(p[1] >> shift) << 8) | uint32_t(p[2] >> shift);
    };
    for (bool fits = false; !fits; ++shift) {
        fits = true;
        index.clear();
        colours.clear();
        for (const Image& img : images) {
            for (size_t i = 0; fits && i < img.rgb.size(); i += 3) {
                const uint32_t k = key(&img.rgb[i]);
                if (index.count(k)) continue;
                if (colours.size() == 256) fits = false;
                index[k] = static_cast<int>(colours.size());
                colours.push_back(GifColorType{img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]});
            }
        }
        if (fits) break;
    }
    int bits = 1;
    while ((1 << bits) < static_cast<int>(colours.size())) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return fail(error, "out of memory");
    for (size_t i = 0; i < colours.size(); ++i) map->Colors[i] = colours[i];

    int err = 0;
    // Opened here rather than by giflib, which would make the file private.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        GifFreeMapObject(map);
        return fail(error, "cannot create " + path + ": " + std::strerror(errno));
    }
    GifFileType* gif = EGifOpenFileHandle(fd, &err);
    if (!gif) {
        close(fd);
        GifFreeMapObject(map);
        return fail(error, "cannot create " + path + ": " + GifErrorString(err));
    }
    EGifSetGifVersion(gif, true);
    const int width = images[0].width, height = images[0].height;
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
    if (ok && images.size() > 1) {
        static const unsigned char kNetscape[] = "NETSCAPE2.0";
        static const unsigned char kForever[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, kForever) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (size_t n = 0; ok && n < images.size(); ++n) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = n < delaysCs.size() ? delaysCs[n] : 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t extLength = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLength), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(
                    index.at(key(&images[n].rgb[(static_cast<size_t>(y) * width + x) * 3])));
            }
            ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    if (!ok) err = gif->Error;
    GifFreeMapObject(map);
    int closeErr = 0;
    if (EGifCloseFile(gif, &closeErr) != GIF_OK && ok) {
        ok = false;
        err = closeErr;
    }
    if (!ok) return fail(error, "cannot write " + path + ": " + GifErrorString(err));
    return true;
}

}  // namespace dzpreview
