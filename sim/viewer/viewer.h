// SPDX-License-Identifier: MIT
// The board viewer: turns what a virtual board holds (LED map, patterns,
// sequences, plane state) into pictures of its display planes, and draws
// them in a terminal (24-bit colour) or into PNG and animated GIF files.
// Not part of libdazzon.
//
// How the board's memory becomes LEDs:
//  - The LED map (1536 words at 0x8000) names, for pattern byte i, one LED:
//    bit 15 set when mapped, plane in bits 12-13, row in bits 6-11, column
//    in bits 0-5 (row and column exchanged when the configuration's
//    transpose bit 0 is set; frames are always drawn rows x columns as
//    configured).
//  - Single colour: the LED shows pattern byte i in amber. RGB mode: bytes
//    3c, 3c+1 and 3c+2 of cell c drive its red, green and blue LED, so an
//    LED's colour is that of its slot.
//  - Stored brightness is 0-127 (WritePattern halves); it is scaled to
//    0-255, values above 127 (digits store theirs unhalved) saturate.
//  - A sequence step's duration byte d is shown for d x 10 ms: the loader
//    stores a tenth of the file's value, so file durations read as
//    milliseconds.
#ifndef DAZZON_SIM_VIEWER_VIEWER_H
#define DAZZON_SIM_VIEWER_VIEWER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "virtual_board.h"

namespace vboard {
namespace viewer {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// Colour of a single-colour LED at full brightness.
constexpr Rgb kAmber{255, 176, 0};

// One picture of a display plane, row-major, rows x cols LEDs.
struct Frame {
    int rows = 0;
    int cols = 0;
    std::vector<Rgb> light;       // what each LED emits; black when dark
    std::vector<uint8_t> present; // 1 where the LED map places an LED
    int pattern = -1;             // the pattern shown
    int durationByte = 0;         // sequence step's duration byte (0 otherwise)
    int delayMs = 0;              // durationByte x 10
    bool rgb = false;             // the board is in RGB mode

    const Rgb& at(int row, int col) const { return light[size_t(row) * cols + col]; }
    bool hasLed(int row, int col) const { return present[size_t(row) * cols + col] != 0; }
    bool anyLit() const;
};

// Light of an LED for a stored brightness: channel 0-2 is red, green, blue;
// -1 is a single-colour (amber) LED.
Rgb ledLight(int channel, uint8_t stored);

// A pattern as plane `plane` would show it.
Frame renderPattern(const Board& board, int plane, int pattern);

// One frame per step of a sequence record (0x4000 + 256 x sequence), with
// its delay. Empty when the record's length byte is 0. An odd length leaves
// the last step without duration byte: delay 0.
std::vector<Frame> renderSequence(const Board& board, int plane, int sequence);

// What a plane shows: its running sequence, else its selected pattern, else
// nothing (empty). `what` (optional) receives a one-line description.
std::vector<Frame> renderPlane(const Board& board, int plane, std::string* what = nullptr);

// How frames are drawn into pictures: each LED a square of ledSize pixels
// (corners rounded off when round), gap pixels apart, on the background.
// Mapped LEDs that are dark show as offLed, so the panel stays visible.
struct DrawStyle {
    int ledSize = 8;
    int gap = 2;
    bool round = true;
    Rgb background{0, 0, 0};
    Rgb offLed{32, 32, 32};
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3 bytes, row-major
    Rgb pixel(int x, int y) const;
    // Points outside the picture are left out, so callers may draw past
    // its edges.
    void set(int x, int y, Rgb colour);
};

// A picture of one colour.
Image blankImage(int width, int height, Rgb colour);

Image drawFrame(const Frame& frame, const DrawStyle& style = DrawStyle());
// Pixel position of the top-left corner of an LED in a drawn frame.
int ledOrigin(int index, const DrawStyle& style);

// Pictures already drawn (frames, or anything built from them) into files.
// Animated GIF: each image shown for its delay in centiseconds (0 where
// delaysCs has no entry), looping for ever when there are several; every
// image has the size of the first. Colours are exact while the images use
// at most 256; beyond that they are reduced evenly. Both return false with
// a reason in *error when the file cannot be written (or the GIF's images
// differ in size).
bool writeGif(const std::string& path, const std::vector<Image>& images,
              const std::vector<int>& delaysCs, std::string* error = nullptr);
bool writePng(const std::string& path, const Image& image, std::string* error = nullptr);

// Frames drawn in a style, into the same files; a frame's GIF delay is its
// duration byte.
bool writeGif(const std::string& path, const std::vector<Frame>& frames,
              const DrawStyle& style = DrawStyle(), std::string* error = nullptr);
bool writePng(const std::string& path, const Frame& frame, const DrawStyle& style = DrawStyle(),
              std::string* error = nullptr);

// Terminal drawing with 24-bit colour escapes: each character cell holds two
// LEDs, one above the other (upper half block). Every line ends by resetting
// the colours.
void printAnsi(FILE* out, const Frame& frame, const DrawStyle& style = DrawStyle());

// The same without colour: a line per LED row, each LED one character
// (plainLed), a space between them.
void printPlain(FILE* out, const Frame& frame);

// printAnsi in colour, else printPlain.
void printFrame(FILE* out, const Frame& frame, bool colour, const DrawStyle& style = DrawStyle());

}  // namespace viewer
}  // namespace vboard

#endif
