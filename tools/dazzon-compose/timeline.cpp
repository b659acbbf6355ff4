// SPDX-License-Identifier: MIT
#include "timeline.h"

#include <cmath>

namespace dzcompose {

// Turns frame delays into board steps by rounding the running total instead of each frame, then
// splitting what exceeds one duration byte.
int gifDelayMs(int delayCs) { return delayCs <= 1 ? 100 : delayCs * 10; }

std::vector<BoardStep> boardSteps(const std::vector<TimedFrame>& frames) {
    std::vector<BoardStep> steps;
    double elapsed = 0;
    long ended = 0;  // in 10 ms steps
    for (std::size_t f = 0; f < frames.size(); ++f) {
        elapsed += frames[f].ms;
        // Two frames of 15 ms end at 2 and 3, so they last 2 and 1 units.
        long ends = std::lround(elapsed / kStepMs);
        if (ends <= ended) ends = ended + 1;  // every frame is shown
        long length = ends - ended;
        ended = ends;
        // 6000 ms is 600 units: 255, 255 and 90.
        while (length > 0) {
            const long part = length > kMaxDurationByte ? kMaxDurationByte : length;
            steps.push_back(BoardStep{frames[f].pattern, int(part), int(f)});
            length -= part;
        }
    }
    return steps;
}

}  // namespace dzcompose
