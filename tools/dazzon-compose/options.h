// SPDX-License-Identifier: MIT
// dazzon-compose's command line. The inputs (--image, --text) are taken in
// order; the settings of placement, light, text and time apply to the
// inputs that follow them, so that two inputs can differ. A setting after
// the last input would apply to none and is refused.
#ifndef DAZZON_COMPOSE_OPTIONS_H
#define DAZZON_COMPOSE_OPTIONS_H

#include <string>
#include <vector>

#include "display.h"
#include "frames.h"
#include "fit.h"
#include "light.h"
#include "tool_cli.h"

namespace dzcompose {

struct InputSettings {
    int plane = 0;  // or kAllPlanes
    Fit fit = Fit::kContain;
    Colour background{0, 0, 0};
    double gamma = 2.2;
    int brightness = 100;  // percent
    std::string font;      // empty: the default font
    int fontSize = 0;      // 0: to fit the display's height
    Colour colour{255, 255, 255};
    Scroll scroll = Scroll::kNone;
    int speed = 20;         // pixels a second
    int durationMs = 1000;  // of a still picture or text in a sequence
    int every = 1;          // frames kept: every K-th
};

struct Input {
    enum class Kind { kImage, kText };
    Kind kind = Kind::kImage;
    std::string value;  // the file, or the text
    InputSettings settings;
};

struct Job {
    std::string display;
    std::string output;
    bool keepContent = false;
    int firstPattern = 0;
    int sequence = 0;
    bool sequenceGiven = false;
    std::vector<Input> inputs;
};

extern const dztool::ToolInfo kTool;

// Exits with the help, the version or a usage error as the tool
// conventions say.
Job parseCommandLine(int argc, char** argv);

}  // namespace dzcompose

#endif
