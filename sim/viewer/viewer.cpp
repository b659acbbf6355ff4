// SPDX-License-Identifier: MIT
#include "viewer.h"

#include "terminal.h"

#include <algorithm>

namespace vboard {
namespace viewer {

namespace {

// LED map words lie at indexes 0 to 1535, and Board::ledOfMapWord throws beyond that, so loops
// over the map must stop here.
constexpr int kLedMapWords = 1536;

// A pattern table entry may point anywhere: what lies past the end of
// memory reads as dark.
uint8_t memoryByte(const Board& board, uint32_t addr) {
    return addr < kMemorySize ? board.memory[addr] : 0;
}

// Every LED starts black and absent. Both vectors hold rows x cols entries in row-major order, so
// one index serves light and present alike.
Frame blankFrame(const Geometry& g) {
    Frame f;
    f.rows = g.rows;
    f.cols = g.columns;
    f.light.assign(size_t(g.rows) * g.columns, Rgb());
    f.present.assign(size_t(g.rows) * g.columns, 0);
    return f;
}

// The LED that map word i places on `plane`, as row and column of the
// configured geometry; false when the word maps nothing there.
bool ledOfWord(const Board& board, int i, const Geometry& g, int plane, int* row, int* col) {
    MappedLed led;
    if (!board.ledOfMapWord(i, &led) || led.plane != plane) return false;
    *row = led.row;
    *col = led.column;
    // The word's row and column fields reach 63 whatever the configuration. Without this bound,
    // column 20 on a 16-column board would land in the next row, and a large row would index past
    // the frame's vectors.
    return *row < g.rows && *col < g.columns;
}

// Several map words may name one LED; each colour channel then shows the
// brightest of them.
void addLight(Rgb* led, const Rgb& add) {
    // In RGB mode the words of a cell each bring one channel with zeros in the others, so the
    // maxima also join them into one colour.
    led->r = std::max(led->r, add.r);
    led->g = std::max(led->g, add.g);
    led->b = std::max(led->b, add.b);
}

}  // namespace

bool Frame::anyLit() const {
    for (const Rgb& c : light)
        if (c != Rgb()) return true;
    return false;
}

Rgb ledLight(int channel, uint8_t stored) {
    // Stored 64 gives 64 * 255 / 127 = 128, 127 gives 255, and 200 would give 401 and is held at
    // 255.
    int level = std::min(255, stored * 255 / 127);
    Rgb c;
    switch (channel) {
    case 0: c.r = uint8_t(level); break;
    case 1: c.g = uint8_t(level); break;
    case 2: c.b = uint8_t(level); break;
    default:
        // Amber is scaled as a whole to keep its hue: level 128 gives red 128, green 88, blue 0.
        c.r = uint8_t(kAmber.r * level / 255);
        c.g = uint8_t(kAmber.g * level / 255);
        c.b = uint8_t(kAmber.b * level / 255);
        break;
    }
    return c;
}

Frame renderPattern(const Board& board, int plane, int pattern) {
    const Geometry g = board.geometry();
    Frame f = blankFrame(g);
    f.pattern = pattern;
    f.rgb = g.rgb;
    // The address comes from the table in board memory, which the host can overwrite, so it need
    // not match the packed layout. The cast wraps pattern numbers above 255.
    uint32_t record = board.patternAddress(uint8_t(pattern));
    // Byte i pairs with map word i, so the loop ends with the shorter of the record and the map.
    int bytes = int(std::min<uint32_t>(g.patternSize, kLedMapWords));
    for (int i = 0; i < bytes; i++) {
        int row, col;
        if (!ledOfWord(board, i, g, plane, &row, &col)) continue;
        size_t at = size_t(row) * g.columns + col;
        // Marked even when the byte is 0, so that drawing can tell a dark LED from a place without
        // one.
        f.present[at] = 1;
        // In RGB mode byte 7 is channel 1, green, of cell 2.
        int channel = g.rgb ? i % 3 : -1;
        addLight(&f.light[at], ledLight(channel, memoryByte(board, record + uint32_t(i))));
    }
    return f;
}

std::vector<Frame> renderSequence(const Board& board, int plane, int sequence) {
    std::vector<Frame> frames;
    // The mask keeps the number within 0 to 15, since Board::sequenceRecord throws above that; 16
    // shows sequence 0.
    for (const SequenceStep& step : board.sequenceSteps(uint8_t(sequence & 15))) {
        Frame f = renderPattern(board, plane, step.pattern);
        // A step without a duration byte carries -1, which becomes 0 here.
        f.durationByte = std::max(step.duration, 0);
        f.delayMs = int(step.millis());
        frames.push_back(f);
    }
    return frames;
}

std::vector<Frame> renderPlane(const Board& board, int plane, std::string* what) {
    std::string text = "plane " + std::to_string(plane);
    std::vector<Frame> frames;
    // A plane number out of range leaves p null and ends as "nothing selected" with no frames.
    const PlaneState* p = plane >= 0 && plane < kNumPlanes ? &board.planes[plane] : nullptr;
    // Starting a sequence sets selectedPattern to -1, so a plane whose sequence was then stopped
    // shows nothing until a pattern is selected.
    if (p && p->sequenceRunning) {
        frames = renderSequence(board, plane, p->sequence);
        text += ": sequence " + std::to_string(p->sequence) + ", " + std::to_string(frames.size()) +
                " steps, option " + std::to_string(p->sequenceOption);
    } else if (p && p->selectedPattern >= 0) {
        frames.push_back(renderPattern(board, plane, p->selectedPattern));
        text += ": pattern " + std::to_string(p->selectedPattern);
    } else {
        text += ": nothing selected";
    }
    // The enabled state only reaches the text; a disabled plane's frames are still returned.
    if (p) text += p->enabled ? ", enabled" : ", disabled";
    if (what) *what = text;
    return frames;
}

// ---- Pictures ---------------------------------------------------------------

Rgb Image::pixel(int x, int y) const {
    // Unlike set, this does not check its coordinates: the caller must keep them inside the
    // picture.
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

void Image::set(int x, int y, Rgb colour) {
    // Both axes need the test, because x equal to width would otherwise paint the start of the
    // next line.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

Image blankImage(int width, int height, Rgb colour) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = colour.r;
        img.rgb[i + 1] = colour.g;
        img.rgb[i + 2] = colour.b;
    }
    return img;
}

// A gap precedes each LED: with size 8 and gap 2, LED 0 starts at 2 and LED 1 at 12. Passing the
// LED count gives the full extent with its closing gap, 162 for 16 LEDs, which drawFrame uses as
// picture size.
int ledOrigin(int index, const DrawStyle& style) {
    return style.gap + index * (style.ledSize + style.gap);
}

Image drawFrame(const Frame& frame, const DrawStyle& style) {
    Image img =
        blankImage(ledOrigin(frame.cols, style), ledOrigin(frame.rows, style), style.background);
    int last = style.ledSize - 1;
    for (int row = 0; row < frame.rows; row++) {
        for (int col = 0; col < frame.cols; col++) {
            if (!frame.hasLed(row, col)) continue;
            Rgb c = frame.at(row, col);
            if (c == Rgb()) c = style.offLed;
            for (int dy = 0; dy < style.ledSize; dy++) {
                for (int dx = 0; dx < style.ledSize; dx++) {
                    bool corner = (dx == 0 || dx == last) && (dy == 0 || dy == last);
                    // Squares of 3 pixels or less keep their corners, as too little would remain
                    // of them.
                    if (style.round && style.ledSize > 3 && corner) continue;
                    img.set(ledOrigin(col, style) + dx, ledOrigin(row, style) + dy, c);
                }
            }
        }
    }
    return img;
}

void printAnsi(FILE* out, const Frame& frame, const DrawStyle& style) {
    auto shown = [&](int row, int col) {
        // With an odd number of rows the last line has no lower LED. The row test must come first,
        // since hasLed would read past the end of present.
        if (row >= frame.rows || !frame.hasLed(row, col)) return style.background;
        Rgb c = frame.at(row, col);
        return c == Rgb() ? style.offLed : c;
    };
    for (int row = 0; row < frame.rows; row += 2) {
        // Colours are sent only where they change along the line.
        Rgb top, bottom;
        for (int col = 0; col < frame.cols; col++) {
            Rgb t = shown(row, col);
            Rgb b = shown(row + 1, col);
            // Column 0 sends its colours unconditionally: the previous line ended with a reset,
            // and the initial black of top and bottom could equal the first LED's colour.
            if (col == 0 || t != top) std::fprintf(out, "\x1b[38;2;%d;%d;%dm", t.r, t.g, t.b);
            if (col == 0 || b != bottom) std::fprintf(out, "\x1b[48;2;%d;%d;%dm", b.r, b.g, b.b);
            // The foreground colour paints the upper half of the cell and the background colour
            // the lower.
            std::fputs("\xe2\x96\x80", out);
            top = t;
            bottom = b;
        }
        std::fputs("\x1b[0m\n", out);
    }
}

void printPlain(FILE* out, const Frame& frame) {
    for (int row = 0; row < frame.rows; row++) {
        std::string line;
        for (int col = 0; col < frame.cols; col++) {
            const Rgb& c = frame.at(row, col);
            if (col) line += ' ';
            line += plainLed(frame.hasLed(row, col), frame.rgb, c.r, c.g, c.b);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void printFrame(FILE* out, const Frame& frame, bool colour, const DrawStyle& style) {
    if (colour)
        printAnsi(out, frame, style);
    else
        printPlain(out, frame);
}

}  // namespace viewer
}  // namespace vboard
