// SPDX-License-Identifier: MIT
// Each input turned into the frames it shows on the display: a picture
// (each frame of an animated GIF) fitted to the canvas of its plane, or a
// text drawn with its font, still or scrolling, each frame with the time it
// shows for.
#ifndef DAZZON_COMPOSE_INPUTS_H
#define DAZZON_COMPOSE_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "display.h"
#include "options.h"
#include "frames.h"

namespace dzcompose {

struct MadeInput {
    std::string name;  // for the comments of the sequence
    std::vector<MadeFrame> frames;
};

// False with the whole message ("FILE: error: reason") in *error.
bool makeInput(const Input& input, const Display& display, MadeInput* made, std::string* error);

}  // namespace dzcompose

#endif
