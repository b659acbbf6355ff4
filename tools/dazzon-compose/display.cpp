// SPDX-License-Identifier: MIT
#include "display.h"

#include <algorithm>
#include <climits>

namespace dzcompose {

// Maps light from a canvas onto the bytes of a board pattern. canvasFor finds the rectangle of
// mapped LEDs, Canvas::place turns an LED into a pixel of it, and patternValues reads the light at
// those pixels for each cell. The canvas must come from the same display, and both functions must
// stack planes by the same formula, or LEDs would read the wrong pixels. An entry of leds counts
// only where mapped is true at the same index.
bool Display::reachesPlane(int plane) const {
    for (std::size_t i = 0; i < leds.size(); ++i) {
        if (mapped[i] && leds[i].plane == plane) return true;
    }
    return false;
}

bool Canvas::place(const Led& led, int* x, int* y) const {
    if (plane != kAllPlanes && led.plane != plane) return false;
    // With all planes shown, each plane sits below the one before: with 8 rows a plane, row 2 of
    // plane 1 becomes row 10.
    const int row = (plane == kAllPlanes ? led.plane * rows : 0) + led.row;
    *x = led.column - left;
    *y = row - top;
    return *x >= 0 && *x < width && *y >= 0 && *y < height;
}

bool canvasFor(const Display& d, int plane, Canvas* canvas, std::string* why) {
    if (plane != kAllPlanes && plane >= d.planes) {
        *why = "plane " + std::to_string(plane) + " is not configured (the display has " +
               std::to_string(d.planes) + (d.planes == 1 ? " plane)" : " planes)");
        return false;
    }
    Canvas c;
    c.plane = plane;
    c.rows = d.rows;
    // Starting values that any real LED replaces. Since columns are not negative, right stays at
    // -1 only if no LED was taken, which is what the test after the loop relies on.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (std::size_t i = 0; i < d.leds.size(); ++i) {
        if (!d.mapped[i] || (plane != kAllPlanes && d.leds[i].plane != plane)) continue;
        const Led& led = d.leds[i];
        const int row = (plane == kAllPlanes ? led.plane * d.rows : 0) + led.row;
        left = std::min(left, led.column);
        right = std::max(right, led.column);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    }
    if (right < 0) {
        *why = plane == kAllPlanes ? "the LED map reaches no LED"
                                   : "the LED map reaches no LED on plane " + std::to_string(plane);
        return false;
    }
    c.left = left;
    c.top = top;
    // Both edges belong to the canvas, so columns 3 to 7 give a width of 5.
    c.width = right - left + 1;
    c.height = bottom - top + 1;
    *canvas = c;
    return true;
}

std::vector<uint8_t> patternValues(const Display& d, const Canvas& canvas, const LightImage& light,
                                   double brightness) {
    const int slots = d.slotsPerCell();
    std::vector<uint8_t> values(std::size_t(d.cells) * std::size_t(slots), 0);
    // Two passes over a cell's slots: the first averages the light at its LEDs, the second gives
    // each LED its share of that average. The second repeats the first's test so that unmapped or
    // off-canvas slots keep 0.
    for (int cell = 0; cell < d.cells; ++cell) {
        float sum[3] = {0, 0, 0};
        int places = 0;
        for (int k = 0; k < slots; ++k) {
            const std::size_t i = std::size_t(cell) * std::size_t(slots) + std::size_t(k);
            int x = 0, y = 0;
            if (!d.mapped[i] || !canvas.place(d.leds[i], &x, &y)) continue;
            const float* p = light.at(x, y);
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++places;
        }
        // Leaves the cell dark and avoids dividing by zero. An RGB cell with only two of its LEDs
        // on the canvas is divided by 2, not 3.
        if (places == 0) continue;
        for (float& s : sum) s /= float(places);
        for (int k = 0; k < slots; ++k) {
            const std::size_t i = std::size_t(cell) * std::size_t(slots) + std::size_t(k);
            int x = 0, y = 0;
            if (!d.mapped[i] || !canvas.place(d.leds[i], &x, &y)) continue;
            // In RGB the slot number is also the colour channel. A single-colour cell has one
            // slot, so its average is simply the light at that LED.
            const float shown = d.rgb ? sum[k] : luminance(sum);
            values[i] = uint8_t(fileValue(boardByte(shown * brightness)));
        }
    }
    return values;
}

}  // namespace dzcompose
