// SPDX-License-Identifier: MIT
#include "map_view.h"

#include <algorithm>
#include <string>

namespace dzpreview {
namespace {

// Turns a board's list of map words into a table for one plane, saying which cell and slot drives
// each LED, and shows that table as terminal text or as a picture. planeMap builds the table and
// the show functions only read it. printMap and drawMap go over it LED by LED, while printPath and
// drawPath first have cellPath reduce it to one point per cell in rising order.
const Rgb kBackground{0, 0, 0};
const Rgb kSlotColour[3] = {{255, 90, 90}, {90, 255, 90}, {110, 140, 255}};
const Rgb kPlain{255, 176, 0};
const Rgb kStart{40, 255, 40};
const Rgb kEnd{255, 40, 40};

// Only RGB maps are coloured by slot; the modulo keeps the index inside the three-entry table.
Rgb numberColour(const PlaneMap& map, int slot) { return map.rgb ? kSlotColour[slot % 3] : kPlain; }

// Digits of the largest cell number, so that every number takes as much
// room as it.
int cellDigits(const PlaneMap& map) {
    // Starting from 0 rather than -1 gives a plane with no mapped LED a width of one digit; a
    // largest cell of 127 gives three.
    int maxCell = 0;
    for (int c : map.cell) maxCell = std::max(maxCell, c);
    return static_cast<int>(std::to_string(maxCell).size());
}

// Arrow from one LED towards the next, by the signs of the step.
const char* arrow(int dr, int dc) {
    static const char* const kArrows[3][3] = {
        {"\u2196", "\u2191", "\u2197"}, {"\u2190", "+", "\u2192"}, {"\u2199", "\u2193", "\u2198"}};
    // Each sign becomes an index from 0 to 2, so the length of the step is lost: from column 5 to
    // column 1 in the same row is entry [1][0], a left arrow. No movement gives the plus sign.
    return kArrows[(dr > 0) - (dr < 0) + 1][(dc > 0) - (dc < 0) + 1];
}

}  // namespace

PlaneMap planeMap(const vboard::Board& board, const dztool::BoardFacts& facts, int plane) {
    PlaneMap m;
    m.plane = plane;
    m.rows = facts.rows;
    m.cols = facts.columns;
    m.rgb = facts.rgb;
    // The -1 is what later code tests for "no cell"; the slot of such an LED stays 0 and means
    // nothing.
    m.cell.assign(static_cast<size_t>(m.rows) * m.cols, -1);
    m.slot.assign(m.cell.size(), 0);
    const int slots = facts.slotsPerCell();
    for (int i = 0; i < 1536; ++i) {
        dztool::Led led;
        if (!board.ledOfMapWord(i, &led) || led.plane != plane) continue;
        // An LED past the plane's rows or columns is dropped, as its index would fall in another
        // row or outside the table.
        if (led.row >= m.rows || led.column >= m.cols) continue;
        const size_t at = static_cast<size_t>(led.row) * m.cols + led.column;
        // Counted only while the LED is still unmapped, so two words naming one LED count once;
        // the later word then sets its cell and slot.
        if (m.cell[at] < 0) ++m.ledsMapped;
        // Consecutive words share a cell: with three slots per cell, word 7 is cell 2, slot 1.
        m.cell[at] = i / slots;
        m.slot[at] = i % slots;
    }
    return m;
}

std::vector<PathPoint> cellPath(const PlaneMap& map) {
    std::vector<PathPoint> points;
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c) {
            const int cell = map.cellAt(r, c);
            if (cell < 0) continue;
            auto same = [cell](const PathPoint& p) { return p.cell == cell; };
            auto it = std::find_if(points.begin(), points.end(), same);
            // A cell may drive several LEDs, and its point moves to the one with the lowest slot:
            // slot 2 at column 0 gives way to slot 0 at column 1. On a tie the LED met first, row
            // by row, stays. The end() test must come first, as it guards the dereference.
            const bool earlierSlot =
                it != points.end() && map.slot[static_cast<size_t>(r) * map.cols + c] <
                                          map.slot[static_cast<size_t>(it->row) * map.cols + it->col];
            if (it == points.end()) points.push_back({cell, r, c});
            else if (earlierSlot) *it = {cell, r, c};
        }
    }
    // Each cell occurs once here, so the order is fully settled; cell numbers may still have gaps.
    std::sort(points.begin(), points.end(),
              [](const PathPoint& a, const PathPoint& b) { return a.cell < b.cell; });
    return points;
}

void printMap(std::FILE* out, const PlaneMap& map, bool colour) {
    const int width = cellDigits(map);
    const char* const kSlotLetters = "rgb";
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c) {
            const int cell = map.cellAt(r, c);
            const int slot = map.slot[static_cast<size_t>(r) * map.cols + c];
            const bool letter = !colour && map.rgb;
            if (cell < 0) {
                // Pads to the width of a number with its leading space and, if used, its slot
                // letter, which keeps the columns aligned.
                std::fprintf(out, "%*s", width + 1 + (letter ? 1 : 0), ".");
            } else if (colour) {
                const Rgb col = numberColour(map, slot);
                // The width applies to the digits alone, inside the colour codes, so the invisible
                // bytes do not upset the alignment.
                std::fprintf(out, " \x1b[38;2;%d;%d;%dm%*d\x1b[0m", col.r, col.g, col.b, width, cell);
            } else if (letter) {
                std::fprintf(out, " %*d%c", width, cell, kSlotLetters[slot % 3]);
            } else {
                std::fprintf(out, " %*d", width, cell);
            }
        }
        std::fprintf(out, "\n");
    }
}

void printPath(std::FILE* out, const PlaneMap& map, bool colour) {
    const std::vector<PathPoint> path = cellPath(map);
    // The dot remains on LEDs that have a cell but are not that cell's point.
    std::vector<std::string> mark(map.cell.size(), ".");
    for (size_t i = 0; i < map.cell.size(); ++i) {
        if (map.cell[i] < 0) mark[i] = " ";
    }
    // Written as k + 1 < size because size - 1 would wrap around on an empty path.
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        mark[static_cast<size_t>(path[k].row) * map.cols + path[k].col] =
            arrow(path[k + 1].row - path[k].row, path[k + 1].col - path[k].col);
    }
    if (!path.empty()) {
        mark[static_cast<size_t>(path.back().row) * map.cols + path.back().col] =
            colour ? "\x1b[31mE\x1b[0m" : "E";
        // Written after the end mark, so a path of one cell shows S; it also replaces the first
        // cell's arrow.
        mark[static_cast<size_t>(path.front().row) * map.cols + path.front().col] =
            colour ? "\x1b[32mS\x1b[0m" : "S";
    }
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c) std::fprintf(out, " %s", mark[static_cast<size_t>(r) * map.cols + c].c_str());
        std::fprintf(out, "\n");
    }
}

Image drawMap(const PlaneMap& map, int ledSize) {
    const int scale = std::max(1, ledSize / 4);
    const int digits = cellDigits(map);
    // Room for the longest number plus margins: with ledSize 8 and three digits, scale is 2 and
    // the text 22 pixels, so the box is 28 wide.
    const int boxW = std::max(ledSize, textWidth(std::string(static_cast<size_t>(digits), '0'), scale) + 2 * scale + 2);
    const int boxH = std::max(ledSize, (kFontHeight + 2) * scale);
    // The extra pixel per box, and one more at the end, leave background lines between and around
    // the boxes.
    Image img = blankImage(map.cols * (boxW + 1) + 1, map.rows * (boxH + 1) + 1, kBackground);
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c) {
            const int cell = map.cellAt(r, c);
            if (cell < 0) continue;
            const int x = 1 + c * (boxW + 1), y = 1 + r * (boxH + 1);
            fillRect(&img, x, y, boxW, boxH, Rgb{40, 40, 40});
            const std::string text = std::to_string(cell);
            // Right-aligned, so units line up between boxes whatever the number of digits.
            drawText(&img, x + boxW - scale - 1 - textWidth(text, scale), y + (boxH - kFontHeight * scale) / 2,
                     text, scale, numberColour(map, map.slot[static_cast<size_t>(r) * map.cols + c]));
        }
    }
    return img;
}

Image drawPath(const PlaneMap& map, int ledSize) {
    const int pitch = ledSize + 2;
    Image img = blankImage(map.cols * pitch + 2, map.rows * pitch + 2, kBackground);
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c) {
            if (map.cellAt(r, c) >= 0) fillRect(&img, 2 + c * pitch, 2 + r * pitch, ledSize, ledSize, Rgb{40, 40, 40});
        }
    }
    const std::vector<PathPoint> path = cellPath(map);
    auto centre = [&](const PathPoint& p, int* x, int* y) {
        *x = 2 + p.col * pitch + ledSize / 2;
        *y = 2 + p.row * pitch + ledSize / 2;
    };
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        // From green at the first cell to red at the last.
        const int t = path.size() > 2 ? static_cast<int>(255 * k / (path.size() - 2)) : 0;
        int x0, y0, x1, y1;
        centre(path[k], &x0, &y0);
        centre(path[k + 1], &x1, &y1);
        drawLine(&img, x0, y0, x1, y1, Rgb{static_cast<uint8_t>(t), static_cast<uint8_t>(255 - t), 60});
    }
    if (!path.empty()) {
        // The end squares go on after the lines, which would otherwise cross them, and the start
        // comes last so that it wins when both are the same cell.
        fillRect(&img, 2 + path.back().col * pitch, 2 + path.back().row * pitch, ledSize, ledSize, kEnd);
        fillRect(&img, 2 + path.front().col * pitch, 2 + path.front().row * pitch, ledSize, ledSize, kStart);
    }
    return img;
}

}  // namespace dzpreview
