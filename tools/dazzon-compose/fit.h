// SPDX-License-Identifier: MIT
// A picture scaled onto the canvas of the LEDs it is shown on, one canvas
// pixel per LED place: contain (the whole picture, centred, the rest
// background), cover (the canvas filled, the picture centred and cut),
// stretch (to the canvas exactly) or none (pixel for pixel, centred).
// Scaling down averages the area of the picture that a canvas pixel covers;
// scaling up takes the nearest picture pixel, so hard edges stay hard.
// Both work on light (see light.h), with alpha, over the background.
#ifndef DAZZON_COMPOSE_FIT_H
#define DAZZON_COMPOSE_FIT_H

#include <string>

#include "light.h"
#include "picture.h"

namespace dzcompose {

enum class Fit { kContain, kCover, kStretch, kNone };
bool parseFit(const std::string& text, Fit* fit);

// Where the scaled picture lies on the canvas: its size and its top-left
// corner (negative when it is cut).
struct Placement {
    int width = 0, height = 0;
    int left = 0, top = 0;
};
Placement placePicture(int pictureWidth, int pictureHeight, int canvasWidth, int canvasHeight,
                       Fit fit);

LightImage fitPicture(const RgbaImage& picture, int canvasWidth, int canvasHeight, Fit fit,
                      const float background[3], const GammaTable& gamma);

}  // namespace dzcompose

#endif
