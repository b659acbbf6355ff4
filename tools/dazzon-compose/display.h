// SPDX-License-Identifier: MIT
// The display as the board knows it after loading the display file: its
// geometry and colour mode, how many patterns fit, and for every byte of a
// pattern the LED it drives (from the board's LED map). The canvas of a
// plane (or of all planes, one below the other as dazzon-preview draws
// them) is the smallest rectangle that holds the LEDs the map reaches
// there, one canvas pixel per LED place.
#ifndef DAZZON_COMPOSE_DISPLAY_H
#define DAZZON_COMPOSE_DISPLAY_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "light.h"

namespace dzcompose {

struct Led {
    int plane = 0;
    int row = 0;
    int column = 0;
};

struct Display {
    int planes = 0;
    int rows = 0;
    int columns = 0;
    bool rgb = false;
    int cells = 0;        // logical cells the map defines
    int maxPatterns = 0;  // pattern records that fit the board
    int patternSize = 0;  // bytes of one pattern record
    int configurations = 0;
    std::set<int> patternsWritten, sequencesWritten;  // by the display file itself
    // For pattern byte i (cell i / slotsPerCell(), slot i % slotsPerCell()):
    // the LED, when the map names one.
    std::vector<bool> mapped;
    std::vector<Led> leds;
    int slotsPerCell() const { return rgb ? 3 : 1; }
    bool reachesPlane(int plane) const;
};

constexpr int kAllPlanes = -1;

struct Canvas {
    int width = 0, height = 0;
    int plane = kAllPlanes;  // the plane shown, or kAllPlanes
    int left = 0, top = 0;   // of the LED rectangle, in rows and columns (planes stacked)
    int rows = 0;            // rows of one plane, for stacking
    // Where an LED is on the canvas; false when it is not on it.
    bool place(const Led& led, int* x, int* y) const;
};

// False with the reason when the plane has no LED (or is not configured).
bool canvasFor(const Display& display, int plane, Canvas* canvas, std::string* why);

// The file values (0 to 255) of a pattern showing `light` on the canvas:
// each logical cell is one pixel of colour, the light averaged over the
// places of its LEDs; an RGB cell's LEDs take the red, green and blue of it
// in the order of the map's slots, a single-colour LED its luminance. LEDs
// off the canvas stay dark.
std::vector<uint8_t> patternValues(const Display& display, const Canvas& canvas,
                                   const LightImage& light, double brightness);

}  // namespace dzcompose

#endif
