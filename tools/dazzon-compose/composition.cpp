// SPDX-License-Identifier: MIT
#include "composition.h"

#include <cstdio>

namespace dzcompose {
namespace {

// Builds the text of a composed pattern file. compositionText puts the header and display
// statements first, then the optional sequence, then the patterns. The line layout is worked out
// once from the LED map and shared by all patterns, so they break at the same cells and the
// comment above them can say whether a line is a row or a column. Names taken from inputs pass
// through commentSafe before they enter a comment.
constexpr int kStepsPerLine = 8;

// Where each cell's values begin a new line: where the display row of the
// cell's first LED changes, or its column when the map runs down the
// columns (as the demonstration's does). Cells without an LED go on with
// the line they follow.
struct LineLayout {
    bool byColumn = false;
    std::vector<bool> breakBefore;
};

// Works in three passes: find each cell's first mapped LED, decide which way the map runs, then
// mark the breaks. The direction must be known before any break can be set.
LineLayout lineLayout(const Display& d) {
    const int slots = d.slotsPerCell();
    // The value -1 stands for a cell without an LED and also ends the slot search as soon as a
    // first LED is found.
    std::vector<int> first(std::size_t(d.cells), -1);  // the cell's first LED
    for (int c = 0; c < d.cells; ++c) {
        for (int k = 0; k < slots && first[std::size_t(c)] < 0; ++k) {
            if (d.mapped[std::size_t(c * slots + k)]) first[std::size_t(c)] = c * slots + k;
        }
    }
    long sameRow = 0, sameColumn = 0;
    int last = -1;
    for (int c = 0; c < d.cells; ++c) {
        const int i = first[std::size_t(c)];
        if (i < 0) continue;
        // Neighbours on different planes are left out of the count, as an equal row or column
        // there says nothing about the map's direction.
        if (last >= 0 && d.leds[std::size_t(i)].plane == d.leds[std::size_t(last)].plane) {
            sameRow += d.leds[std::size_t(i)].row == d.leds[std::size_t(last)].row;
            sameColumn += d.leds[std::size_t(i)].column == d.leds[std::size_t(last)].column;
        }
        last = i;
    }
    LineLayout layout;
    // On 8 rows by 5 columns mapped down the columns, each column gives 7 neighbours in the same
    // column, 35 in all, and none in the same row, so lines follow columns. A tie goes to rows.
    layout.byColumn = sameColumn > sameRow;
    layout.breakBefore.assign(std::size_t(d.cells), false);
    last = -1;
    for (int c = 0; c < d.cells; ++c) {
        const int i = first[std::size_t(c)];
        // Skipping without touching last compares the next cell that has an LED with the latest
        // one before the gap.
        if (i < 0) continue;
        if (last >= 0) {
            const Led& a = d.leds[std::size_t(last)];
            const Led& b = d.leds[std::size_t(i)];
            layout.breakBefore[std::size_t(c)] =
                a.plane != b.plane || (layout.byColumn ? a.column != b.column : a.row != b.row);
        }
        last = i;
    }
    return layout;
}

std::string number(int width, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, value);
    return text;
}

void writeSequence(const Composition& c, std::string* out) {
    long steps10ms = 0;
    // Summed in units of 10 ms, so the quotient and remainder by 100 give seconds and hundredths:
    // 1234 prints as 12.34 s.
    for (const BoardStep& s : c.steps) steps10ms += s.durationByte;
    char summary[160];
    std::snprintf(summary, sizeof summary,
                  "# Sequence %d: %zu steps, %ld.%02ld s, then it starts again.\n", c.sequence,
                  c.steps.size(), steps10ms / 100, steps10ms % 100);
    *out += "sequences\n";
    *out += summary;
    *out +=
        "# Each step is a pattern and how long it shows, in ms (the board counts 10 ms steps).\n";
    *out += "s " + std::to_string(c.sequence) + "\n";
    // No input has index -1, so the first step always writes its input's name.
    int input = -1, onLine = 0;
    for (const BoardStep& s : c.steps) {
        const int from = c.patterns[std::size_t(s.frame)].input;
        // Steps are grouped under the input that made their pattern, found through the step's
        // index into patterns. This comes before the full-line test because it resets the count; a
        // change of input after exactly eight steps then ends the line once, not twice.
        if (from != input) {
            if (onLine > 0) *out += "\n";
            *out += "  # " + commentSafe(c.inputNames[std::size_t(from)]) + "\n";
            input = from;
            onLine = 0;
        }
        if (onLine == kStepsPerLine) {
            *out += "\n";
            onLine = 0;
        }
        *out += (onLine == 0 ? "  " : "   ") + number(3, s.pattern) + " " +
                std::to_string(s.durationByte * kStepMs);
        ++onLine;
    }
    *out += "\n\n";
}

// The pattern's values must cover every slot of every cell, and the layout must come from the same
// display, since both are indexed by its cells.
void writePattern(const ComposedPattern& p, const Display& d, const LineLayout& layout,
                  std::string* out) {
    const int slots = d.slotsPerCell();
    *out += "# pattern " + std::to_string(p.number) + ": " + commentSafe(p.source) + "\n";
    *out += "p " + std::to_string(p.number) + " 0 1\n";
    std::string line;
    for (int cell = 0; cell < d.cells; ++cell) {
        // The test for a non-empty line keeps a break from producing a blank line.
        if (layout.breakBefore[std::size_t(cell)] && !line.empty()) {
            *out += line + "\n";
            line.clear();
        }
        // RGB cells stand three spaces apart and their values one, so each triple reads as a
        // group. The fixed width of 3 keeps values up to 255 in columns.
        line += line.empty() ? "" : slots > 1 ? "   " : " ";
        for (int k = 0; k < slots; ++k) {
            line += (k > 0 ? " " : "") + number(3, p.values[std::size_t(cell * slots + k)]);
        }
    }
    if (!line.empty()) *out += line + "\n";
    *out += "\n";
}

}  // namespace

std::string commentSafe(const std::string& text) {
    std::string safe;
    for (char c : text) {
        switch (c) {
        case '\n': safe += "\\n"; break;
        case '\r': safe += "\\r"; break;
        case '\t': safe += "\\t"; break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters, which would break up UTF-8 names. Byte 0x1B comes out
            // as the four characters \x1B.
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X",
                              unsigned(static_cast<unsigned char>(c)));
                safe += code;
            } else {
                safe += c;
            }
        }
    }
    return safe;
}

std::string compositionText(const Composition& c, const Display& d) {
    std::string out = c.header + c.displayText;
    // The display text may end in the middle of a line, and the section word that follows must not
    // join it.
    if (!out.empty() && out.back() != '\n') out += "\n";
    out += "\n";
    if (c.hasSequence) writeSequence(c, &out);
    const LineLayout layout = lineLayout(d);
    out += "patterns\n";
    out += std::string("# Each pattern holds the values of the logical cells in order, one ") +
           (layout.byColumn ? "column" : "row") + " of the display a line";
    // Finishes the comment sentence begun just above, either with a full stop or with a second
    // comment line on colour order.
    out += d.rgb ? ",\n# red, green and blue for each cell.\n\n" : ".\n\n";
    for (const ComposedPattern& p : c.patterns) writePattern(p, d, layout, &out);
    return out;
}

}  // namespace dzcompose
