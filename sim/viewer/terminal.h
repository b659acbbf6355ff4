// SPDX-License-Identifier: MIT
// Drawing in a terminal without colour: the plain characters that stand in
// for it. Whether to use colour is the tools' --color (common/tool_cli.h).
#ifndef DAZZON_SIM_VIEWER_TERMINAL_H
#define DAZZON_SIM_VIEWER_TERMINAL_H

namespace vboard {
namespace viewer {

// The character of one LED in a plain drawing: ' ' no LED there, '.' dark;
// single colour by brightness '-' (up to a quarter), '+', '*', '#' (full);
// RGB by colour R G B Y M C W, lower case below half brightness.
char plainLed(bool present, bool rgb, unsigned r, unsigned g, unsigned b);

// What --help says of the plain drawing.
extern const char kPlainLegend[];

}  // namespace viewer
}  // namespace vboard

#endif
