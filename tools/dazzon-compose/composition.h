// SPDX-License-Identifier: MIT
// What one run composes, and the pattern file text that carries it: the
// display's own statements first, then a sequence (when there is one) and
// the patterns, each pattern after a comment naming its source and laid
// out one display row to a line.
#ifndef DAZZON_COMPOSE_COMPOSITION_H
#define DAZZON_COMPOSE_COMPOSITION_H

#include <cstdint>
#include <string>
#include <vector>

#include "display.h"
#include "timeline.h"

namespace dzcompose {

struct ComposedPattern {
    int number = 0;
    int input = 0;       // which input made it
    std::string source;  // "sun.png", "anim.gif, frame 2 of 7", "'Hi' scrolled left, frame 3 of 40"
    std::vector<uint8_t> values;  // file values, one per pattern byte
};

struct Composition {
    std::string header;                   // comment lines saying what made the file
    std::string displayText;              // the display file's statements, as written there
    std::vector<std::string> inputNames;  // for the sequence's comments, one per input
    std::vector<ComposedPattern> patterns;
    bool hasSequence = false;
    int sequence = 0;
    std::vector<BoardStep> steps;  // step.frame indexes patterns
};

std::string compositionText(const Composition& c, const Display& display);

// For a comment: control characters shown as \n, \t... so that a comment
// stays on its line.
std::string commentSafe(const std::string& text);

}  // namespace dzcompose

#endif
