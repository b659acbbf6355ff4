// SPDX-License-Identifier: MIT
#include "frames.h"

namespace dzcompose {

// Dropped frames hand their time to the kept frame before them, so the total stays the same: five
// frames of 10 ms with k = 2 become 20, 20 and 10 ms. A k of 1 or less changes nothing.
void keepEvery(int k, std::vector<MadeFrame>* frames) {
    if (k <= 1) return;
    std::vector<MadeFrame> kept;
    for (std::size_t i = 0; i < frames->size(); ++i) {
        // Index 0 passes this test for every k, so kept is not empty when the other branch calls
        // back().
        if (i % std::size_t(k) == 0)
            kept.push_back(std::move((*frames)[i]));
        else
            kept.back().ms += (*frames)[i].ms;
    }
    *frames = std::move(kept);
}

bool textFrames(const TextBitmap& text, int width, int height, Scroll scroll, int step,
                std::vector<std::pair<int, int>>* origins, std::string* why) {
    origins->clear();
    const int left = (width - text.width) / 2, top = (height - text.height) / 2;
    const bool wide = text.width > width, tall = text.height > height;
    // Only the direction of travel may overflow: a text scrolling left can be wider than the
    // display but not taller, and a still text must fit both ways.
    if ((scroll != Scroll::kLeft && wide) || (scroll != Scroll::kUp && tall)) {
        *why = "the text is " + std::to_string(text.width) + " x " + std::to_string(text.height) +
               " pixels and the display " + std::to_string(width) + " x " + std::to_string(height) +
               ": it does not fit; take a smaller --font-size" +
               (scroll == Scroll::kNone ? " or let it scroll (--scroll left or up)" : "");
        return false;
    }
    if (scroll == Scroll::kNone) {
        origins->emplace_back(left, top);
        return true;
    }
    // From just outside the far edge until the text has left at the near one.
    const bool across = scroll == Scroll::kLeft;
    const int span = across ? width + text.width : height + text.height;
    // With width 16, text 10 and step 4 the span is 26, so k runs from 0 to 6 and the text from 16
    // down to -8. The first frame is empty. A step of 0 would never end the loop.
    for (int k = 0; k * step < span; ++k) {
        const int at = (across ? width : height) - k * step;
        origins->emplace_back(across ? at : left, across ? top : at);
    }
    return true;
}

LightImage drawText(const TextBitmap& text, int left, int top, int width, int height,
                    const float colour[3], const float background[3]) {
    LightImage out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Goes from canvas to text coordinates, so left and top may be negative or beyond the
            // canvas; places outside the bitmap have coverage 0 and show the background.
            const int tx = x - left, ty = y - top;
            float a = 0;
            if (tx >= 0 && ty >= 0 && tx < text.width && ty < text.height)
                a = text.coverage[std::size_t(ty) * std::size_t(text.width) + std::size_t(tx)] /
                    255.f;
            float* o = out.at(x, y);
            for (int c = 0; c < 3; ++c) o[c] = background[c] * (1 - a) + colour[c] * a;
        }
    }
    return out;
}

}  // namespace dzcompose
