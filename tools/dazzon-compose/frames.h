// SPDX-License-Identifier: MIT
// Frames of an input: what each shows (its pattern values), for how long,
// and from what; a text's frames, still or scrolling through the display.
#ifndef DAZZON_COMPOSE_FRAMES_H
#define DAZZON_COMPOSE_FRAMES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "light.h"
#include "text.h"

namespace dzcompose {

struct MadeFrame {
    std::vector<uint8_t> values;  // file values, one per pattern byte
    double ms = 0;
    std::string source;  // for the comment before its pattern
};

// Every K-th frame, each for the time of the frames it stands for.
void keepEvery(int k, std::vector<MadeFrame>* frames);

enum class Scroll { kNone, kLeft, kUp };

// Where the text's top-left corner lies on a canvas of width x height in
// each frame: still, centred, or moving `step` pixels a frame from just
// outside the far edge until it has left at the near one. False with the
// reason when the text does not fit across the way it does not move.
bool textFrames(const TextBitmap& text, int width, int height, Scroll scroll, int step,
                std::vector<std::pair<int, int>>* origins, std::string* why);

// The text at (left, top) on a canvas of width x height, in light.
LightImage drawText(const TextBitmap& text, int left, int top, int width, int height,
                    const float colour[3], const float background[3]);

}  // namespace dzcompose

#endif
