// SPDX-License-Identifier: MIT
#include "inputs.h"

#include <algorithm>
#include <cmath>

#include "composition.h"
#include "fit.h"
#include "light.h"
#include "picture.h"
#include "timeline.h"

namespace dzcompose {
namespace {

// Builds the full message, line end included, so callers pass only the place and the reason.
std::string line(const std::string& where, const std::string& reason) {
    return where + ": error: " + reason + "\n";
}

std::string fileName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

// Colours become light here because fitPicture and drawText mix the background in light, not in
// picture values.
void lightOf(const Colour& c, const GammaTable& gamma, float out[3]) {
    out[0] = gamma(c.r);
    out[1] = gamma(c.g);
    out[2] = gamma(c.b);
}

// A text as messages and comments show it: in quotes, on one line, cut
// short after 40 bytes (not inside a UTF-8 character).
std::string quoted(const std::string& text) {
    std::size_t end = text.size();
    if (end > 40) {
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to the byte
        // that starts it. If byte 40 is the second of a two-byte character, end becomes 39 and the
        // whole character is left out.
        end = 40;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    return "\"" + commentSafe(text.substr(0, end)) + (end < text.size() ? "...\"" : "\"");
}

bool makePicture(const Input& in, const Display& d, MadeInput* made, std::string* error) {
    const InputSettings& s = in.settings;
    const std::string name = fileName(in.value);
    Canvas canvas;
    std::string why;
    // The plane is settled before the file is read, so a wrong one is reported without any
    // decoding.
    if (!canvasFor(d, s.plane, &canvas, &why)) {
        *error = line(name, why);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(in.value, kMaxFileBytes, &bytes, &why)) {
        *error = line(name, why);
        return false;
    }
    const GammaTable gamma(s.gamma);
    float background[3];
    lightOf(s.background, gamma, background);
    // Each frame is fitted and turned into pattern values as soon as it is decoded, so only the
    // values pile up and not the full-size pictures.
    const DecodeResult r = decodePicture(bytes.data(), bytes.size(), [&](const PictureFrame& f) {
        const LightImage light =
            fitPicture(f.image, canvas.width, canvas.height, s.fit, background, gamma);
        MadeFrame frame;
        frame.values = patternValues(d, canvas, light, s.brightness / 100.0);
        frame.ms = gifDelayMs(f.delayCs);
        frame.source = std::to_string(f.number);  // named once the count is known
        made->frames.push_back(std::move(frame));
        return true;
    });
    // Frames delivered before the failure stay in made, so its contents count only when the result
    // is true.
    if (!r.ok) {
        *error = line(name, r.error);
        return false;
    }
    const std::size_t count = made->frames.size();
    for (MadeFrame& f : made->frames) {
        // A single picture has no useful delay of its own and shows for the set duration; this
        // also replaces the delay of a GIF with one frame.
        if (count == 1) {
            f.ms = s.durationMs;
            f.source = name;
        } else {
            f.source = name + ", frame " + f.source + " of " + std::to_string(count);
        }
    }
    made->name = count == 1 ? name : name + ", " + std::to_string(count) + " frames";
    // Thinning comes last, so the sources keep the numbers of the file: with every = 2, a GIF of 4
    // frames leaves frames 1 and 3 of 4.
    keepEvery(s.every, &made->frames);
    return true;
}

// Checks go from the canvas to the text to the font, and the first failure is the one reported.
// Messages about the text name the option, those about the font name its file.
bool makeText(const Input& in, const Display& d, MadeInput* made, std::string* error) {
    const InputSettings& s = in.settings;
    Canvas canvas;
    std::string why;
    if (!canvasFor(d, s.plane, &canvas, &why)) {
        *error = line(kTool.name, "--text " + quoted(in.value) + ": " + why);
        return false;
    }
    std::u32string characters;
    if (!decodeUtf8(in.value, &characters, &why)) {
        *error = line(kTool.name, "--text: " + why);
        return false;
    }
    // A fault of the text is the text's, whatever font would draw it.
    if (!checkText(characters, &why)) {
        *error = line(kTool.name, "--text " + quoted(in.value) + ": " + why);
        return false;
    }
    const std::string fontPath = s.font.empty() ? kDefaultFont : s.font;
    // Declared before font, so the bytes are destroyed after it.
    std::vector<uint8_t> bytes;
    Font font;
    TextBitmap text;
    // The chain stops at the first step that fails, with its reason in why; each step needs the
    // one before it, as rendering needs a size and a size needs an open font.
    if (!readWholeFile(fontPath, kMaxFileBytes, &bytes, &why) || !font.open(bytes, &why) ||
        !font.setSize(s.fontSize, canvas.height, &why) || !font.render(characters, &text, &why)) {
        *error = line(fontPath, why);
        return false;
    }
    // A step of a pixel or more, each shown at least 10 ms.
    const int step = std::max(1, int(std::ceil(s.speed * kStepMs / 1000.0)));
    std::vector<std::pair<int, int>> origins;
    if (!textFrames(text, canvas.width, canvas.height, s.scroll, step, &origins, &why)) {
        *error = line(kTool.name, "--text " + quoted(in.value) + ": " + why);
        return false;
    }
    const GammaTable gamma(s.gamma);
    float colour[3], background[3];
    lightOf(s.colour, gamma, colour);
    lightOf(s.background, gamma, background);
    const std::string how = s.scroll == Scroll::kLeft ? " scrolled left"
                          : s.scroll == Scroll::kUp   ? " scrolled up"
                                                      : "";
    for (std::size_t k = 0; k < origins.size(); ++k) {
        MadeFrame f;
        const LightImage light = drawText(text, origins[k].first, origins[k].second, canvas.width,
                                          canvas.height, colour, background);
        f.values = patternValues(d, canvas, light, s.brightness / 100.0);
        // The time follows from the whole-pixel step, so rounding the step up does not change the
        // speed: 2 pixels at 150 pixels a second show for 13.33 ms.
        f.ms = s.scroll == Scroll::kNone ? s.durationMs : 1000.0 * step / s.speed;
        f.source = quoted(in.value) + how;
        if (origins.size() > 1)
            f.source +=
                ", frame " + std::to_string(k + 1) + " of " + std::to_string(origins.size());
        made->frames.push_back(std::move(f));
    }
    made->name = quoted(in.value) + how;
    if (s.scroll != Scroll::kNone) {
        // keepEvery runs afterwards and leaves jumps of step * every between the frames shown: a
        // step of 2 with every = 3 moves 6 pixels. The speed holds, as the times are added
        // together.
        made->name += ", " + std::to_string(step * s.every) +
                      (step * s.every == 1 ? " pixel" : " pixels") + " a step at " +
                      std::to_string(s.speed) + " pixels a second";
    }
    keepEvery(s.every, &made->frames);
    return true;
}

}  // namespace

// Clears *made first, so nothing from an earlier input is carried over. On false it may hold part
// of the frames.
bool makeInput(const Input& input, const Display& display, MadeInput* made, std::string* error) {
    *made = MadeInput();
    return input.kind == Input::Kind::kImage ? makePicture(input, display, made, error)
                                             : makeText(input, display, made, error);
}

}  // namespace dzcompose
