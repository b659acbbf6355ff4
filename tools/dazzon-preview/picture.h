// SPDX-License-Identifier: MIT
// Pictures beyond one drawn frame: captions in a small pixel font, planes
// stacked into one image, marks and lines. The viewer draws the frames and
// writes the files.
#ifndef DAZZON_PREVIEW_PICTURE_H
#define DAZZON_PREVIEW_PICTURE_H

#include <string>
#include <vector>

#include "viewer.h"

namespace dzpreview {

using vboard::viewer::blankImage;
using vboard::viewer::Image;
using vboard::viewer::Rgb;

void fillRect(Image* img, int x, int y, int w, int h, Rgb colour);
void drawLine(Image* img, int x0, int y0, int x1, int y1, Rgb colour);

// Text in a 3 x 5 pixel font (digits, upper-case letters, space and a few
// signs), each font pixel a square of `scale` pixels.
int textWidth(const std::string& text, int scale);
constexpr int kFontHeight = 5;
void drawText(Image* img, int x, int y, const std::string& text, int scale, Rgb colour);

// The image with a strip of caption text below it.
Image withCaption(const Image& img, const std::string& caption, Rgb background);

// Images one above the other, `gap` pixels apart, left-aligned.
Image stack(const std::vector<Image>& images, int gap, Rgb background);

// The images as wide as the widest of them, the background filling in on
// the right (captions of different lengths can widen steps differently).
std::vector<Image> widenToWidest(const std::vector<Image>& images, Rgb background);

}  // namespace dzpreview

#endif
