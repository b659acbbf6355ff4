// SPDX-License-Identifier: MIT
// Time on the board: a sequence step shows its pattern for its duration
// byte times 10 ms (the loader stores a tenth of the file's duration, and
// the byte holds at most 255). Frame times are rounded so that each frame
// ends at the 10 ms step nearest to when it should, so the error never adds
// up; a frame longer than 2.55 s takes several steps of its pattern.
#ifndef DAZZON_COMPOSE_TIMELINE_H
#define DAZZON_COMPOSE_TIMELINE_H

#include <vector>

namespace dzcompose {

constexpr int kStepMs = 10;
constexpr int kMaxDurationByte = 255;
constexpr int kMaxSteps = 127;  // a sequence record holds 254 step bytes

// A frame's delay as browsers show it: 0 and 10 ms (a delay of 0 or 1
// hundredth) mean 100 ms, as in Chromium, Firefox and WebKit.
int gifDelayMs(int delayCs);

struct TimedFrame {
    int pattern = 0;
    double ms = 0;
};

struct BoardStep {
    int pattern = 0;
    int durationByte = 0;  // 1 to 255
    int frame = 0;         // index of the frame it shows
};

std::vector<BoardStep> boardSteps(const std::vector<TimedFrame>& frames);

}  // namespace dzcompose

#endif
