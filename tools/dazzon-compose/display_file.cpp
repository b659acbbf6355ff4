// SPDX-License-Identifier: MIT
#include "display_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "loader/loader_state.h"
#include "pattern_reader.h"
#include "picture.h"
#include "token_readings.h"

namespace dzcompose {
namespace {

// Moves a display between its forms: board state, in-memory Display, flat record and file text.
// readDisplay takes it from a loaded board, toRecord and fromRecord carry it through plain memory,
// and displayStatements copies the statements to repeat, chosen by the keyword test here. After
// the composed file is loaded, boardHolds reads the board again through readDisplay and compares
// it with what was intended. The three functions that build or flatten the map share one limit of
// 1536 entries.
bool repeated(const dztool::Statement& s) {
    if (s.ordinal == 0) return false;
    const int k = dztool::keywordNumber(s.word.text);
    // The ranges rest on the order of the keyword numbers: a keyword added between two ends would
    // be repeated as well.
    return (k >= KW_ROWS && k <= KW_NUMDIGITS) || (k >= KW_RGB_MAP && k <= KW_MONO_MAP) ||
           k == KW_CONFIG || k == KW_INFO;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Display readDisplay(const vboard::Board& board, const dztool::BoardFacts& f) {
    Display d;
    d.planes = f.planes;
    d.rows = f.rows;
    d.columns = f.columns;
    d.rgb = f.rgb;
    d.cells = f.cellsDefined;
    d.maxPatterns = f.maxPatterns;
    d.patternSize = int(f.patternSize);
    d.configurations = f.configurations;
    d.patternsWritten = f.patternsWritten;
    d.sequencesWritten = f.sequencesWritten;
    const int bytes = std::min(d.cells * d.slotsPerCell(), 1536);
    d.mapped.assign(std::size_t(bytes), false);
    d.leds.assign(std::size_t(bytes), Led());
    for (int i = 0; i < bytes; ++i) {
        dztool::Led led;
        // A skipped entry keeps mapped false and a default LED of plane 0, row 0, column 0. That
        // looks like a real place, so mapped has to be consulted first.
        if (!board.ledOfMapWord(i, &led)) continue;
        d.mapped[std::size_t(i)] = true;
        d.leds[std::size_t(i)] = Led{led.plane, led.row, led.column};
    }
    return d;
}

void toRecord(const Display& d, DisplayRecord* r) {
    // Clears the written flags, since the loops below only ever set them to 1.
    std::memset(r, 0, sizeof *r);
    r->planes = d.planes;
    r->rows = d.rows;
    r->columns = d.columns;
    r->rgb = d.rgb;
    r->cells = d.cells;
    r->maxPatterns = d.maxPatterns;
    r->patternSize = d.patternSize;
    r->configurations = d.configurations;
    // The masks keep the index inside the tables of 256 and 16 entries.
    for (int p : d.patternsWritten) r->patternWritten[p & 255] = 1;
    for (int s : d.sequencesWritten) r->sequenceWritten[s & 15] = 1;
    for (std::size_t i = 0; i < 1536; ++i) {
        // The record's table has a fixed size while the display's lists may be shorter; entries
        // past their end are marked as having no LED.
        const bool mapped = i < d.mapped.size() && d.mapped[i];
        r->leds[i][0] = int16_t(mapped ? d.leds[i].plane : -1);
        r->leds[i][1] = int16_t(mapped ? d.leds[i].row : 0);
        r->leds[i][2] = int16_t(mapped ? d.leds[i].column : 0);
    }
}

Display fromRecord(const DisplayRecord& r) {
    Display d;
    d.planes = r.planes;
    d.rows = r.rows;
    d.columns = r.columns;
    d.rgb = r.rgb != 0;
    d.cells = r.cells;
    d.maxPatterns = r.maxPatterns;
    d.patternSize = r.patternSize;
    d.configurations = r.configurations;
    for (int p = 0; p < 256; ++p) {
        if (r.patternWritten[p]) d.patternsWritten.insert(p);
    }
    for (int s = 0; s < 16; ++s) {
        if (r.sequenceWritten[s]) d.sequencesWritten.insert(s);
    }
    // The length is worked out as in readDisplay, so rgb and cells must be set before this: 100
    // RGB cells give 300 entries. Entries without an LED come back with plane -1, where
    // readDisplay leaves 0.
    const int bytes = std::min(d.cells * d.slotsPerCell(), 1536);
    for (int i = 0; i < bytes; ++i) {
        d.mapped.push_back(r.leds[i][0] >= 0);
        d.leds.push_back(Led{r.leds[i][0], r.leds[i][1], r.leds[i][2]});
    }
    return d;
}

bool displayStatements(int fd, bool keepContent, std::string* text, std::string* why) {
    std::vector<uint8_t> bytes;
    // The descriptor must be seekable; a pipe fails here. The reason may already be filled in by
    // the reader, and errno serves only when it is empty.
    if (lseek(fd, 0, SEEK_SET) != 0 ||
        !readWholeFile("/proc/self/fd/" + std::to_string(fd), kMaxFileBytes, &bytes, why)) {
        if (why->empty()) *why = std::strerror(errno);
        return false;
    }
    const std::string all(bytes.begin(), bytes.end());
    if (keepContent) {
        *text = all;
        return true;
    }
    text->clear();
    dztool::StatementReader reader([&](dztool::Statement& s) {
        if (!repeated(s)) return;
        const std::size_t from = s.word.offset;
        // The copy runs from the statement's word to the token that ended it, so the comments and
        // spacing between them come along unchanged. The last statement has no such token and runs
        // to the end of the text.
        const std::size_t to = s.endOfText ? all.size() : s.ender.offset;
        *text += all.substr(from, to - from);
        // Adds a line end only where the copied piece does not end in white space, so that the
        // next piece cannot run into it.
        if (!text->empty() && !isSpace(text->back())) *text += "\n";
    });
    reader.feed(bytes.data(), bytes.size());
    reader.finish();
    return true;
}

bool boardHolds(const vboard::Board& board, const Display& d, const Composition& c,
                std::string* why) {
    const dztool::BoardFacts f = dztool::readBoardFacts(board);
    const Display now = readDisplay(board, f);
    // Equal cells and colour mode also mean map lists of equal length, which the indexing in the
    // next loop depends on.
    if (now.planes != d.planes || now.rows != d.rows || now.columns != d.columns ||
        now.rgb != d.rgb || now.cells != d.cells) {
        *why = "the display's configuration came out otherwise";
        return false;
    }
    for (std::size_t i = 0; i < d.mapped.size(); ++i) {
        const Led& a = d.leds[i];
        const Led& b = now.leds[i];
        // Places are compared only for mapped entries, because a display that came through a
        // record holds plane -1 where a freshly read one holds 0.
        if (d.mapped[i] != now.mapped[i] ||
            (d.mapped[i] && (a.plane != b.plane || a.row != b.row || a.column != b.column))) {
            *why = "the LED map came out otherwise at word " + std::to_string(i);
            return false;
        }
    }
    for (const ComposedPattern& p : c.patterns) {
        const std::vector<uint8_t> held = board.pattern(uint8_t(p.number));
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            // The board's values are half the file's: 200 and 201 are both held as 100, so the
            // lowest bit is not compared. A pattern held shorter than composed counts as a
            // difference.
            if (i >= held.size() || held[i] != p.values[i] >> 1) {
                *why = "pattern " + std::to_string(p.number) + " came out otherwise";
                return false;
            }
        }
    }
    if (!c.hasSequence) return true;
    const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(uint8_t(c.sequence));
    // The lengths are compared first, which keeps the indexing in range; the loop then stops at
    // the first step that differs. Durations are compared as the board's 10 ms counts, not in
    // milliseconds.
    bool same = steps.size() == c.steps.size();
    for (std::size_t k = 0; same && k < steps.size(); ++k) {
        same = steps[k].pattern == c.steps[k].pattern &&
               steps[k].duration == c.steps[k].durationByte;
    }
    if (!same) *why = "sequence " + std::to_string(c.sequence) + " came out otherwise";
    return same;
}

}  // namespace dzcompose
