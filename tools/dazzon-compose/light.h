// SPDX-License-Identifier: MIT
// From picture values to what an LED is driven with. Picture values (0 to
// 255 a channel, as PNG, JPEG, GIF and colour options give them) become
// light with the gamma: light = (value / 255) ^ gamma, from 0 to 1. Scaling
// and composing work on light, so that an average is an average of light.
// An LED's duty is its light times the brightness; the board drives an LED
// with a byte from 0 to 127 (duty x 127), and the pattern writer halves
// every file value on its way to the board, so the file value for a byte b
// is 2b + 1 (0 for a dark LED): full duty is written 255.
#ifndef DAZZON_COMPOSE_LIGHT_H
#define DAZZON_COMPOSE_LIGHT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dzcompose {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
};

// "#RRGGBB", "RRGGBB" or a name (black, white, red, green, blue, yellow,
// cyan, magenta, orange, amber, grey); false for anything else.
bool parseColour(const std::string& text, Colour* colour);
std::string colourNames();  // the names, for messages and the help

// Light of every picture value for one gamma.
class GammaTable {
public:
    explicit GammaTable(double gamma);
    float operator()(uint8_t value) const { return light_[value]; }

private:
    std::array<float, 256> light_;
};

// Light of a picture, row-major, red, green and blue from 0 to 1 each.
struct LightImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
    LightImage() = default;
    LightImage(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3, 0.f) {}
    float* at(int x, int y) {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
    const float* at(int x, int y) const {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
};

// Relative luminance of linear light (Rec. 709 weights): what a single-colour
// LED shows of a colour.
inline float luminance(const float* rgb) {
    return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// The board byte (0 to 127) for a duty from 0 to 1, rounded to the nearest.
int boardByte(double duty);
// The file value that the pattern writer halves into that byte.
inline int fileValue(int boardByte) { return boardByte == 0 ? 0 : 2 * boardByte + 1; }

}  // namespace dzcompose

#endif
