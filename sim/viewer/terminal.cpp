// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <algorithm>

namespace vboard {
namespace viewer {

const char kPlainLegend[] =
    "Without colour each LED is one character: ' ' no LED, '.' dark; single colour\n"
    "'-' '+' '*' '#' from dim to full; RGB R G B, Y (red and green), M, C, W,\n"
    "lower case below half brightness.\n";

char plainLed(bool present, bool rgb, unsigned r, unsigned g, unsigned b) {
    if (!present) return ' ';
    const unsigned top = std::max(r, std::max(g, b));
    if (top == 0) return '.';
    if (!rgb) return "-+*#"[std::min(top, 255u) / 64];
    // A channel counts when it is at least half the brightest one.
    const int mix = (2 * r >= top ? 1 : 0) | (2 * g >= top ? 2 : 0) | (2 * b >= top ? 4 : 0);
    const char letter = " RGYBMCW"[mix];
    return top < 128 ? char(letter - 'A' + 'a') : letter;
}

}  // namespace viewer
}  // namespace vboard
