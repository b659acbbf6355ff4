// SPDX-License-Identifier: MIT
// The LED map itself: which logical cell each LED of a plane belongs to,
// and the order of the cells as a path over the plane.
#ifndef DAZZON_PREVIEW_MAP_VIEW_H
#define DAZZON_PREVIEW_MAP_VIEW_H

#include <cstdio>
#include <vector>

#include "board_session.h"
#include "picture.h"

namespace dzpreview {

struct PlaneMap {
    int plane = 0;
    int rows = 0, cols = 0;
    bool rgb = false;
    std::vector<int> cell;  // per LED, row-major; -1: no cell reaches it
    std::vector<int> slot;  // 0-2: the cell's LED slot (red, green, blue in RGB)
    int ledsMapped = 0;
    int cellAt(int r, int c) const { return cell[size_t(r) * cols + c]; }
};

PlaneMap planeMap(const vboard::Board& board, const dztool::BoardFacts& facts, int plane);

// The cells in rising order with the LED where each begins (its first LED
// on this plane).
struct PathPoint {
    int cell, row, col;
};
std::vector<PathPoint> cellPath(const PlaneMap& map);

// In the terminal: each LED's cell number (RGB: coloured by slot, or with
// the slot's letter r, g, b without colour); the path as arrows from S to E.
void printMap(std::FILE* out, const PlaneMap& map, bool colour);
void printPath(std::FILE* out, const PlaneMap& map, bool colour);
// The numbers in the pictures grow with the LED size (a font dot is a
// quarter of it); a box is at least ledSize pixels square.
Image drawMap(const PlaneMap& map, int ledSize);
Image drawPath(const PlaneMap& map, int ledSize);

}  // namespace dzpreview

#endif
