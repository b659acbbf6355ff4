// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>
#include <cstdlib>

namespace dzpreview {
namespace {

// Five rows of three bits each, top row first, bit 2 the left pixel.
struct Glyph {
    char c;
    unsigned char rows[5];
};
// clang-format off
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
// clang-format on

const Glyph* glyphOf(char c) {
    // A linear search is enough for so few glyphs; a character without one gives null, which
    // drawText checks for.
    for (const Glyph& g : kFont) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

void blit(Image* dst, const Image& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) dst->set(x0 + x, y0 + y, src.pixel(x, y));
    }
}

}  // namespace

void fillRect(Image* img, int x, int y, int w, int h, Rgb colour) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) img->set(x + i, y + j, colour);
    }
}

// Bresenham's algorithm, in integers only and with both end points drawn. From (0,0) to (3,1) it
// sets (0,0), (1,0), (2,1) and (3,1); equal end points set one pixel.
void drawLine(Image* img, int x0, int y0, int x1, int y1, Rgb colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        img->set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        // Taken once before either step, so both tests see the same error; when both pass, the
        // line moves diagonally.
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
    // Each character takes three dots and a gap, with no gap after the last: two characters at
    // scale 2 are 14 pixels wide. Empty text needs its own case, or the width would be negative.
    return text.empty() ? 0 : (int(text.size()) * 4 - 1) * scale;
}

void drawText(Image* img, int x, int y, const std::string& text, int scale, Rgb colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = glyphOf(text[i]);
        // An unknown character draws nothing but keeps its place, since positions come from the
        // index.
        if (!g) continue;
        for (int row = 0; row < kFontHeight; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The mask runs 4, 2, 1 from left to right, so a row value of 6 fills the left and
                // middle dots.
                if (!(g->rows[row] & (4 >> col))) continue;
                fillRect(img, x + (int(i) * 4 + col) * scale, y + row * scale, scale, scale,
                         colour);
            }
        }
    }
}

Image withCaption(const Image& img, const std::string& caption, Rgb background) {
    int scale = 2;
    while (scale > 1 && textWidth(caption, scale) + 2 * scale > img.width) --scale;
    // One dot of margin above and below the text.
    const int strip = (kFontHeight + 2) * scale;
    // If the caption is too wide even at scale 1, the picture grows instead: ten characters need
    // 41 pixels, so an image 30 wide becomes 41.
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
    // Gaps lie only between images: three of height 10 with gap 2 make 34. The test keeps the
    // unsigned size() - 1 from wrapping on an empty list.
    if (!images.empty()) height += gap * int(images.size() - 1);
    Image out = blankImage(width, height, background);
    int y = 0;
    for (const Image& img : images) {
        blit(&out, img, 0, y);
        y += img.height + gap;
    }
    return out;
}

std::vector<Image> widenToWidest(const std::vector<Image>& images, Rgb background) {
    int width = 0;
    for (const Image& img : images) width = std::max(width, img.width);
    std::vector<Image> out;
    for (const Image& img : images) {
        // Each copy keeps its own height and its place in the list; only the width changes.
        out.push_back(blankImage(width, img.height, background));
        blit(&out.back(), img, 0, 0);
    }
    return out;
}

}  // namespace dzpreview
