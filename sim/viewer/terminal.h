// SPDX-License-Identifier: MIT
// Drawing in a terminal: whether to use colour, and the plain characters
// that stand in for it.
#ifndef DAZZON_SIM_VIEWER_TERMINAL_H
#define DAZZON_SIM_VIEWER_TERMINAL_H

#include <string>

namespace vboard {
namespace viewer {

// --color=auto|always|never.
enum class ColourChoice { kAuto, kAlways, kNever };

// false for any other word.
bool parseColourChoice(const std::string& word, ColourChoice* choice);

// always, never; auto: only when fd is a terminal and NO_COLOR is unset or
// empty (the no-color.org convention; --color=always still wins over it).
bool useColour(ColourChoice choice, int fd);

// The character of one LED in a plain drawing: ' ' no LED there, '.' dark;
// single colour by brightness '-' (up to a quarter), '+', '*', '#' (full);
// RGB by colour R G B Y M C W, lower case below half brightness.
char plainLed(bool present, bool rgb, unsigned r, unsigned g, unsigned b);

// What --help says of the plain drawing.
extern const char kPlainLegend[];

}  // namespace viewer
}  // namespace vboard

#endif
