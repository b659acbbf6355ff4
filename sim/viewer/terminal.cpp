// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace vboard {
namespace viewer {

const char kPlainLegend[] =
    "Without colour each LED is one character: ' ' no LED, '.' dark; single colour\n"
    "'-' '+' '*' '#' from dim to full; RGB R G B, Y (red and green), M, C, W,\n"
    "lower case below half brightness.\n";

bool parseColourChoice(const std::string& word, ColourChoice* choice) {
    if (word == "auto")
        *choice = ColourChoice::kAuto;
    else if (word == "always")
        *choice = ColourChoice::kAlways;
    else if (word == "never")
        *choice = ColourChoice::kNever;
    else
        return false;
    return true;
}

bool useColour(ColourChoice choice, int fd) {
    if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    return isatty(fd) == 1;
}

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
