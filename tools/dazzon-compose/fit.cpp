// SPDX-License-Identifier: MIT
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace dzcompose {
namespace {

// Picture pixels and their weights, for each canvas pixel along one axis;
// empty where the picture does not reach.
using Taps = std::vector<std::vector<std::pair<int, float>>>;

// Floor division, for offsets of a picture larger than the canvas.
int centred(int canvas, int picture) {
    const int d = canvas - picture;
    // Rounds towards minus infinity whichever way the sizes differ: d = 3 gives 1 and d = -3 gives
    // -2, where plain integer division would give -1.
    return d >= 0 ? d / 2 : -((-d + 1) / 2);
}

// Works out one axis on its own, so fitPicture can use it for columns and rows alike. The weights
// of a canvas pixel inside the scaled picture add up to 1, apart from rounding. scaledLength must
// not be 0, as the ratio divides by it.
Taps axisTaps(int pictureLength, int scaledLength, int offset, int canvasLength) {
    Taps taps(static_cast<std::size_t>(canvasLength));
    const double ratio = double(pictureLength) / double(scaledLength);
    for (int i = 0; i < canvasLength; ++i) {
        const int j = i - offset;
        // A negative offset starts j inside the scaled picture, so a cut picture loses its edges
        // and keeps its middle.
        if (j < 0 || j >= scaledLength) continue;
        auto& t = taps[std::size_t(i)];
        if (scaledLength >= pictureLength) {
            // Samples at the centre of the canvas pixel. Scaling 2 pixels to 4 has ratio 0.5, so j
            // = 0 to 3 land on 0.25, 0.75, 1.25 and 1.75, which are pixels 0, 0, 1 and 1.
            const int nearest = int((j + 0.5) * ratio);
            t.emplace_back(std::min(nearest, pictureLength - 1), 1.f);
            continue;
        }
        // The stretch of picture pixels [from, to) that canvas pixel j covers.
        const double from = j * ratio, to = (j + 1) * ratio;
        // The limit keeps p inside the picture even if rounding carries the last stretch slightly
        // past its end.
        const int last = std::min(int(std::ceil(to)), pictureLength);
        for (int p = int(from); p < last; ++p) {
            // The weight is the overlap of pixel p with the stretch, as a share of it. Scaling 5
            // to 2 has ratio 2.5, so j = 0 takes pixels 0 and 1 at 0.4 each and half of pixel 2 at
            // 0.2.
            const double w = std::min(to, p + 1.0) - std::max(from, double(p));
            if (w > 0) t.emplace_back(p, float(w / ratio));
        }
    }
    return taps;
}

}  // namespace

// Names match exactly, case included; on false *fit keeps its old value.
bool parseFit(const std::string& text, Fit* fit) {
    if (text == "contain")
        *fit = Fit::kContain;
    else if (text == "cover")
        *fit = Fit::kCover;
    else if (text == "stretch")
        *fit = Fit::kStretch;
    else if (text == "none")
        *fit = Fit::kNone;
    else
        return false;
    return true;
}

Placement placePicture(int pw, int ph, int cw, int ch, Fit fit) {
    Placement p;
    switch (fit) {
    case Fit::kStretch: p.width = cw, p.height = ch; break;
    case Fit::kNone: p.width = pw, p.height = ph; break;
    case Fit::kContain:
    case Fit::kCover: {
        const double sx = double(cw) / pw, sy = double(ch) / ph;
        // For 100 x 50 on 32 x 32 the scales are 0.32 and 0.64. Contain takes 0.32, giving 32 x 16
        // with top 8; cover takes 0.64, giving 64 x 32 with left -16.
        const double s = fit == Fit::kContain ? std::min(sx, sy) : std::max(sx, sy);
        // A very thin picture could round to 0, and axisTaps would then divide by zero.
        p.width = std::max(1, int(std::lround(pw * s)));
        p.height = std::max(1, int(std::lround(ph * s)));
        break;
    }
    }
    p.left = centred(cw, p.width);
    p.top = centred(ch, p.height);
    return p;
}

LightImage fitPicture(const RgbaImage& picture, int cw, int ch, Fit fit, const float background[3],
                      const GammaTable& gamma) {
    const Placement at = placePicture(picture.width, picture.height, cw, ch, fit);
    const Taps across = axisTaps(picture.width, at.width, at.left, cw);
    const Taps down = axisTaps(picture.height, at.height, at.top, ch);

    // Across first: each picture row becomes a row of canvas width, in
    // light with alpha premultiplied.
    std::vector<float> rows(std::size_t(picture.height) * std::size_t(cw) * 4, 0.f);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = &picture.rgba[std::size_t(y) * std::size_t(picture.width) * 4];
        float* dst = &rows[std::size_t(y) * std::size_t(cw) * 4];
        for (int x = 0; x < cw; ++x) {
            for (const auto& tap : across[std::size_t(x)]) {
                const uint8_t* p = src + std::size_t(tap.first) * 4;
                // Colour is weighted by alpha as well as area, so the hidden colour of a
                // transparent pixel does not bleed into its neighbours.
                const float a = p[3] / 255.f * tap.second;
                for (int c = 0; c < 3; ++c) dst[x * 4 + c] += gamma(p[c]) * a;
                dst[x * 4 + 3] += a;
            }
        }
    }
    LightImage out(cw, ch);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const auto& tap : down[std::size_t(y)]) {
                const float* p =
                    &rows[(std::size_t(tap.first) * std::size_t(cw) + std::size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += p[c] * tap.second;
            }
            // Rounded weights can add up to slightly more than 1; the limit keeps the background's
            // share from going negative. Where no tap reaches, cover is 0 and the plain background
            // shows.
            const float cover = std::min(sum[3], 1.f);
            float* o = out.at(x, y);
            for (int c = 0; c < 3; ++c)
                o[c] = std::min(sum[c] + background[c] * (1.f - cover), 1.f);
        }
    }
    return out;
}

}  // namespace dzcompose
