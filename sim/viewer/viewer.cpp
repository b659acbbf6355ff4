// SPDX-License-Identifier: MIT
#include "viewer.h"

#include "output_file.h"
#include "terminal.h"

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace vboard {
namespace viewer {

namespace {

constexpr int kLedMapWords = 1536;

// A pattern table entry may point anywhere: what lies past the end of
// memory reads as dark.
uint8_t memoryByte(const Board& board, uint32_t addr) {
    return addr < kMemorySize ? board.memory[addr] : 0;
}

Frame blankFrame(const Geometry& g) {
    Frame f;
    f.rows = g.rows;
    f.cols = g.columns;
    f.light.assign(size_t(g.rows) * g.columns, Rgb());
    f.present.assign(size_t(g.rows) * g.columns, 0);
    return f;
}

// The LED that map word i places on `plane`, as row and column of the
// configured geometry; false when the word maps nothing there.
bool ledOfWord(const Board& board, int i, const Geometry& g, int plane, int* row, int* col) {
    MappedLed led;
    if (!board.ledOfMapWord(i, &led) || led.plane != plane) return false;
    *row = led.row;
    *col = led.column;
    return *row < g.rows && *col < g.columns;
}

// Several map words may name one LED; each colour channel then shows the
// brightest of them.
void addLight(Rgb* led, const Rgb& add) {
    led->r = std::max(led->r, add.r);
    led->g = std::max(led->g, add.g);
    led->b = std::max(led->b, add.b);
}

}  // namespace

bool Frame::anyLit() const {
    for (const Rgb& c : light)
        if (c != Rgb()) return true;
    return false;
}

Rgb ledLight(int channel, uint8_t stored) {
    int level = std::min(255, stored * 255 / 127);
    Rgb c;
    switch (channel) {
    case 0: c.r = uint8_t(level); break;
    case 1: c.g = uint8_t(level); break;
    case 2: c.b = uint8_t(level); break;
    default:
        c.r = uint8_t(kAmber.r * level / 255);
        c.g = uint8_t(kAmber.g * level / 255);
        c.b = uint8_t(kAmber.b * level / 255);
        break;
    }
    return c;
}

Frame renderPattern(const Board& board, int plane, int pattern) {
    const Geometry g = board.geometry();
    Frame f = blankFrame(g);
    f.pattern = pattern;
    f.rgb = g.rgb;
    uint32_t record = board.patternAddress(uint8_t(pattern));
    int bytes = int(std::min<uint32_t>(g.patternSize, kLedMapWords));
    for (int i = 0; i < bytes; i++) {
        int row, col;
        if (!ledOfWord(board, i, g, plane, &row, &col)) continue;
        size_t at = size_t(row) * g.columns + col;
        f.present[at] = 1;
        int channel = g.rgb ? i % 3 : -1;
        addLight(&f.light[at], ledLight(channel, memoryByte(board, record + uint32_t(i))));
    }
    return f;
}

std::vector<Frame> renderSequence(const Board& board, int plane, int sequence) {
    std::vector<Frame> frames;
    for (const SequenceStep& step : board.sequenceSteps(uint8_t(sequence & 15))) {
        Frame f = renderPattern(board, plane, step.pattern);
        f.durationByte = std::max(step.duration, 0);
        f.delayMs = int(step.millis());
        frames.push_back(f);
    }
    return frames;
}

std::vector<Frame> renderPlane(const Board& board, int plane, std::string* what) {
    std::string text = "plane " + std::to_string(plane);
    std::vector<Frame> frames;
    const PlaneState* p = plane >= 0 && plane < kNumPlanes ? &board.planes[plane] : nullptr;
    if (p && p->sequenceRunning) {
        frames = renderSequence(board, plane, p->sequence);
        text += ": sequence " + std::to_string(p->sequence) + ", " +
                std::to_string(frames.size()) + " steps, option " +
                std::to_string(p->sequenceOption);
    } else if (p && p->selectedPattern >= 0) {
        frames.push_back(renderPattern(board, plane, p->selectedPattern));
        text += ": pattern " + std::to_string(p->selectedPattern);
    } else {
        text += ": nothing selected";
    }
    if (p) text += p->enabled ? ", enabled" : ", disabled";
    if (what) *what = text;
    return frames;
}

// ---- Pictures ---------------------------------------------------------------

Rgb Image::pixel(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

void Image::set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

Image blankImage(int width, int height, Rgb colour) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = colour.r;
        img.rgb[i + 1] = colour.g;
        img.rgb[i + 2] = colour.b;
    }
    return img;
}

int ledOrigin(int index, const DrawStyle& style) {
    return style.gap + index * (style.ledSize + style.gap);
}

Image drawFrame(const Frame& frame, const DrawStyle& style) {
    Image img = blankImage(ledOrigin(frame.cols, style), ledOrigin(frame.rows, style),
                           style.background);
    int last = style.ledSize - 1;
    for (int row = 0; row < frame.rows; row++) {
        for (int col = 0; col < frame.cols; col++) {
            if (!frame.hasLed(row, col)) continue;
            Rgb c = frame.at(row, col);
            if (c == Rgb()) c = style.offLed;
            for (int dy = 0; dy < style.ledSize; dy++) {
                for (int dx = 0; dx < style.ledSize; dx++) {
                    bool corner = (dx == 0 || dx == last) && (dy == 0 || dy == last);
                    if (style.round && style.ledSize > 3 && corner) continue;
                    img.set(ledOrigin(col, style) + dx, ledOrigin(row, style) + dy, c);
                }
            }
        }
    }
    return img;
}

namespace {

// A palette for a set of images: exact when they hold at most 256 colours,
// else every channel is cut to fewer bits until the colours fit.
struct Palette {
    int shift = 0;
    std::map<uint32_t, int> index;
    std::vector<Rgb> colours;

    uint32_t key(const uint8_t* p) const {
        return (uint32_t(p[0] >> shift) << 16) | (uint32_t(p[1] >> shift) << 8) |
               uint32_t(p[2] >> shift);
    }
    bool build(const std::vector<Image>& images) {
        index.clear();
        colours.clear();
        for (const Image& img : images) {
            for (size_t i = 0; i < img.rgb.size(); i += 3) {
                uint32_t k = key(&img.rgb[i]);
                if (index.count(k)) continue;
                if (colours.size() == 256) return false;
                index[k] = int(colours.size());
                colours.push_back(representative(&img.rgb[i]));
            }
        }
        return true;
    }
    // The middle of the range a reduced channel stands for; exact at shift 0.
    Rgb representative(const uint8_t* p) const {
        auto mid = [this](uint8_t v) {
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
    static const unsigned char kNetscape[] = "NETSCAPE2.0";
    static const unsigned char kForever[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, kForever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putGifImage(GifFileType* gif, const Image& img, const Palette& pal, int delayCs) {
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t extLength = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLength), ext) != GIF_OK)
        return false;
    if (EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(size_t(img.width));
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++)
            line[size_t(x)] = GifPixelType(pal.index.at(pal.key(&img.rgb[(size_t(y) * img.width + x) * 3])));
        if (EGifPutLine(gif, line.data(), img.width) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

namespace {

// The reason giflib gave, with the system's where it failed writing.
std::string gifReason(int err, int savedErrno) {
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
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, images[0].width, images[0].height, bits, 0, map) == GIF_OK &&
              (images.size() == 1 || putLoopExtension(gif));
    for (size_t i = 0; ok && i < images.size(); i++)
        ok = putGifImage(gif, images[i], pal, i < delaysCs.size() ? delaysCs[i] : 0);
    if (!ok) {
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
    if (images.empty()) return fail(error, "no frames to write");
    for (const Image& img : images) {
        if (img.width != images[0].width || img.height != images[0].height)
            return fail(error, "frames of different sizes");
    }
    Palette pal;
    while (!pal.build(images)) pal.shift++;

    int bits = 1;
    while ((1 << bits) < int(pal.colours.size())) bits++;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return fail(error, "out of memory");
    for (size_t i = 0; i < pal.colours.size(); i++)
        map->Colors[i] = GifColorType{pal.colours[i].r, pal.colours[i].g, pal.colours[i].b};
    const bool ok = writeOutputFile(
        path, [&](int fd, std::string* why) { return putGif(fd, images, delaysCs, pal, bits, map, why); },
        error);
    GifFreeMapObject(map);
    return ok;
}

bool writeGif(const std::string& path, const std::vector<Frame>& frames, const DrawStyle& style,
              std::string* error) {
    std::vector<Image> images;
    std::vector<int> delaysCs;
    for (const Frame& f : frames) {
        images.push_back(drawFrame(f, style));
        delaysCs.push_back(f.durationByte);
    }
    return writeGif(path, images, delaysCs, error);
}

namespace {

bool putPng(int fd, const Image& img, std::string* why) {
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
    bool ok = png_image_write_to_stdio(&png, out, 0, img.rgb.data(), 0, nullptr) != 0;
    if (!ok) *why = std::ferror(out) ? std::strerror(errno) : png.message;
    png_image_free(&png);
    // libpng leaves the last of the data in the stream's buffer.
    if (std::fflush(out) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(out) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool writePng(const std::string& path, const Image& img, std::string* error) {
    return writeOutputFile(path, [&img](int fd, std::string* why) { return putPng(fd, img, why); }, error);
}

bool writePng(const std::string& path, const Frame& frame, const DrawStyle& style,
              std::string* error) {
    return writePng(path, drawFrame(frame, style), error);
}

void printAnsi(FILE* out, const Frame& frame, const DrawStyle& style) {
    auto shown = [&](int row, int col) {
        if (row >= frame.rows || !frame.hasLed(row, col)) return style.background;
        Rgb c = frame.at(row, col);
        return c == Rgb() ? style.offLed : c;
    };
    for (int row = 0; row < frame.rows; row += 2) {
        // Colours are sent only where they change along the line.
        Rgb top, bottom;
        for (int col = 0; col < frame.cols; col++) {
            Rgb t = shown(row, col);
            Rgb b = shown(row + 1, col);
            if (col == 0 || t != top) std::fprintf(out, "\x1b[38;2;%d;%d;%dm", t.r, t.g, t.b);
            if (col == 0 || b != bottom) std::fprintf(out, "\x1b[48;2;%d;%d;%dm", b.r, b.g, b.b);
            std::fputs("\xe2\x96\x80", out);
            top = t;
            bottom = b;
        }
        std::fputs("\x1b[0m\n", out);
    }
}

void printPlain(FILE* out, const Frame& frame) {
    for (int row = 0; row < frame.rows; row++) {
        std::string line;
        for (int col = 0; col < frame.cols; col++) {
            const Rgb& c = frame.at(row, col);
            if (col) line += ' ';
            line += plainLed(frame.hasLed(row, col), frame.rgb, c.r, c.g, c.b);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void printFrame(FILE* out, const Frame& frame, bool colour, const DrawStyle& style) {
    if (colour) printAnsi(out, frame, style);
    else printPlain(out, frame);
}

}  // namespace viewer
}  // namespace vboard
