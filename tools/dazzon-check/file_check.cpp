// SPDX-License-Identifier: MIT
#include "file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "board_session.h"
#include "dazzon.h"
#include "token_readings.h"
#include "load_session.h"
#include "loader/loader_state.h"
#include "retcode_names.h"

namespace dzcheck {
namespace {

using dztool::BoardFacts;
using dztool::Position;
using dztool::Statement;

// Loads one pattern file onto a virtual board and turns what happened into a report of diagnostics
// and a summary. While the load runs, two callbacks check the text, statement by statement and at
// each send; after a load that succeeds, further checks read the board itself and use the places
// remembered from the text. Both groups add to the same list through one warning collector, which
// caps each kind. The list is closed with the overflow notes, then sorted by place, and reaches
// the report just when the load succeeded; a failure is reported as a single error instead.
std::string format(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    // The text is cut at 255 characters, so callers append lists of open length to the result
    // instead of passing them through here. The parameters are long, so int arguments are
    // converted and every placeholder has to be %ld.
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// "3, 7-9, 12": numbers in rising order as runs, at most `limit` runs.
std::string ranges(const std::vector<int>& sorted, std::size_t limit = 8) {
    std::string out;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        // j moves to the last number of the run that starts at i. For 3, 7, 8, 9, 12 the second
        // round has i = 1 and stops at j = 3, which gives "7-9".
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        // Tested once a further run is known to exist, so a list of exactly `limit` runs ends
        // without the dots.
        if (runs == limit) return out + ", ...";
        if (!out.empty()) out += ", ";
        out += sorted[i] == sorted[j] ? format("%ld", sorted[i])
                                      : format("%ld-%ld", sorted[i], sorted[j]);
        ++runs;
        i = j + 1;
    }
    return out;
}

// ---- The input ------------------------------------------------------------------

// The descriptor the text is read from ("-": standard input, from where it
// stands).
struct Input {
    int fd = -1;
    // True just for a descriptor opened here, which the caller must close; standard input is left
    // open.
    bool own = false;
    struct stat before {};
};

// On false, *error holds the reason, and in->fd may still be open: the caller has to look at own
// and fd even after a failure.
bool openInput(const std::string& path, Input* in, std::string* error) {
    const bool standardInput = path == "-";
    in->fd = standardInput ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in->fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Set before the checks below, so that the caller also closes the descriptor when one of them
    // fails.
    in->own = !standardInput;
    if (fstat(in->fd, &in->before) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Opening a directory for reading succeeds on POSIX systems, so it has to be refused
    // separately.
    if (S_ISDIR(in->before.st_mode)) {
        *error = "is a directory";
        return false;
    }
    return true;
}

// ---- Warnings ------------------------------------------------------------------

class Warnings {
public:
    // The list is borrowed and must outlive this object.
    explicit Warnings(std::vector<Diagnostic>* out) : out_(out) {}
    void add(const Position& at, const std::string& kind, const std::string& message,
             std::vector<dztool::Note> notes = {}) {
        std::size_t& count = counts_[kind];
        // The count goes on rising past the limit, because finish() needs the full number: with
        // 130 warnings of a kind, 100 are kept and the note speaks of 30.
        if (++count > kWarningsKeptPerKind) return;
        Diagnostic d;
        d.at = at;
        d.severity = Severity::kWarning;
        d.kind = kind;
        d.message = message;
        d.notes = std::move(notes);
        out_->push_back(d);
    }
    // One note per kind that had more than it kept.
    void finish(const Position& at) {
        // Has to run after the last add(), or the number in the note would be too low. A kind with
        // exactly the kept number of warnings gets no note.
        for (const auto& k : counts_) {
            if (k.second <= kWarningsKeptPerKind) continue;
            Diagnostic d;
            d.at = at;
            d.severity = Severity::kNote;
            d.kind = k.first;
            d.message = format("%ld more warnings of this kind are not shown",
                               long(k.second - kWarningsKeptPerKind)) +
                        " [" + k.first + "]";
            out_->push_back(d);
        }
    }

private:
    std::vector<Diagnostic>* out_;
    // Warnings seen per kind, including those that were dropped.
    std::map<std::string, std::size_t> counts_;
};

// A number as the loader took it, and where it stands.
struct PlacedNumber {
    Position at;
    long value = 0;
};

// The last "s" statement of each sequence number: the one on the board.
struct SequenceText {
    bool seen = false;
    Position at;
    // In the order of the statement: index 0 is the sequence number, then pattern numbers stand at
    // odd indices and durations at even ones.
    std::vector<PlacedNumber> numbers;
};

// The kept numbers of a statement with the loader's values.
std::vector<PlacedNumber> placedNumbers(const dztool::CarriedOut& c) {
    std::vector<PlacedNumber> out;
    const std::vector<dztool::Token>& text = c.text->numbers;
    // Token i belongs to value i. The loop ends at the shorter of the two, so neither the tokens
    // nor the loader's values are read past their end.
    for (std::size_t i = 0; i < text.size() && int64_t(i) < c.count; ++i)
        out.push_back(PlacedNumber{text[i].at, c.values[i]});
    return out;
}

// Values that the loader keeps only the low 8 bits of.
void warnCutValues(const dztool::CarriedOut& c, const std::vector<PlacedNumber>& numbers,
                   Warnings* w) {
    if (c.keyword == KW_PATTERN && !numbers.empty()) {
        const long pattern = numbers[0].value;
        // The first headerCount numbers are not cell data and are skipped. A data value of 300 is
        // reported as cut to 300 & 0xFF = 44.
        for (std::size_t i = std::size_t(c.headerCount); i < numbers.size(); ++i) {
            const long v = numbers[i].value;
            if (v >= 0 && v <= 255) continue;
            w->add(numbers[i].at, "value-above-255",
                   format("pattern %ld: the data value %ld is above 255 and is cut to %ld", pattern,
                          v, v & 0xFF));
        }
    }
    // Below three numbers there is no complete pair of pattern and duration after the sequence
    // number.
    if (c.keyword == KW_SEQUENCE && numbers.size() >= 3) {
        const long sequence = numbers[0].value;
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            const long v = numbers[i].value;
            // Both numbers of a pair get the same step, counted from 1: indices 1 and 2 give step
            // 1, indices 3 and 4 give step 2.
            const long step = long((i + 1) / 2);
            if (i % 2 == 1 && (v < 0 || v > 255)) {
                w->add(numbers[i].at, "value-above-255",
                       format("sequence %ld, step %ld: the pattern number %ld is above 255 and is "
                              "cut to %ld",
                              sequence, step, v, v & 0xFF));
            }
            // The duration byte holds tenths of the written number, rounded towards zero. 2559
            // gives 255 and still fits; 2560 gives 256, which wraps to 0.
            const long tenth = v / 10;
            if (i % 2 == 0 && (tenth < 0 || tenth > 255)) {
                w->add(numbers[i].at, "duration-wrapped",
                       format("sequence %ld, step %ld: the duration %ld is above 2559 and wraps to "
                              "the duration byte %ld",
                              sequence, step, v, tenth & 0xFF));
            }
        }
    }
}

// A cell counts as lit as soon as one of its map words leads to an LED. All unlit cells share one
// warning, which names them as ranges.
void warnUnlitCells(const vboard::Board& board, const BoardFacts& f, const Position& at,
                    Warnings* w) {
    std::vector<int> unlit;
    const int slots = f.slotsPerCell();
    // The second condition keeps the word index inside the 1536 map words, whatever number of
    // cells is defined. With three slots per cell, cell 2 owns words 6 to 8 and cell 511 ends at
    // word 1535.
    for (int c = 0; c < f.cellsDefined && c * slots < 1536; ++c) {
        bool lit = false;
        dztool::Led led;
        for (int k = 0; k < slots; ++k) lit = lit || board.ledOfMapWord(c * slots + k, &led);
        if (!lit) unlit.push_back(c);
    }
    if (unlit.empty()) return;
    w->add(at, "unlit-cells",
           format(unlit.size() == 1 ? "%ld logical cell of %ld lights no LED: "
                                    : "%ld logical cells of %ld light no LED: ",
                  long(unlit.size()), f.cellsDefined) +
               ranges(unlit));
}

// Works from the opposite side to warnUnlitCells: it first collects the LEDs that the map words
// lead to, then walks the display's grid and looks for those left out. Each display plane gets at
// most one warning.
void warnUnreachedLeds(const vboard::Board& board, const BoardFacts& f, const Position& at,
                       Warnings* w) {
    std::set<long> reached;
    dztool::Led led;
    for (int i = 0; i < 1536; ++i) {
        if (board.ledOfMapWord(i, &led)) {
            // Packs plane, row and column into one key, which is unique while row and column stay
            // below 64. Plane 1, row 2, column 3 becomes (64 + 2) * 64 + 3 = 4227. The lookup
            // below must build its key the same way.
            reached.insert((long(led.plane) * 64 + led.row) * 64 + led.column);
        }
    }
    const long perPlane = long(f.rows) * f.columns;
    for (int p = 0; p < f.planes; ++p) {
        std::vector<std::string> missing;
        long count = 0;
        for (int r = 0; r < f.rows; ++r) {
            for (int c = 0; c < f.columns; ++c) {
                if (reached.count((long(p) * 64 + r) * 64 + c)) continue;
                // Every missing LED is counted, but just the first six are spelled out.
                if (++count <= 6) missing.push_back(format("row %ld column %ld", r, c));
            }
        }
        // Must come before the comparison with perPlane: on a display without rows or columns both
        // numbers are 0, and the plane would be reported as wholly unreached.
        if (count == 0) continue;
        if (count == perPlane) {
            w->add(at, "unreached-leds",
                   format("no logical cell reaches any of the %ld LEDs of display plane %ld",
                          perPlane, p));
            continue;
        }
        std::string list;
        for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
        if (count > 6) list += ", ...";
        w->add(at, "unreached-leds",
               format(count == 1 ? "%ld LED of display plane %ld is reached by no logical cell: "
                                 : "%ld LEDs of display plane %ld are reached by no logical cell: ",
                      count, p) +
                   list);
    }
}

// The steps come from the board, so they are what would run; the text's record serves to place the
// warnings and to quote the written duration.
void warnSequences(const vboard::Board& board, const BoardFacts& f,
                   const std::array<SequenceText, 16>& texts, Warnings* w) {
    for (int s : f.sequencesWritten) {
        // The mask matches the one used when the statement was recorded, and keeps the index
        // within the 16 entries.
        const SequenceText& st = texts[std::size_t(s & 15)];
        const Position line = st.at;
        const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(uint8_t(s));
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const long step = long(k) + 1;
            // Index of this step's pattern number in the statement, with its duration one further:
            // step 1 (k = 0) uses 1 and 2, step 3 (k = 2) uses 5 and 6. If the record is too
            // short, the warning falls back to the statement's own place.
            const std::size_t patternAt = 2 * k + 1;
            if (!f.patternsWritten.count(steps[k].pattern)) {
                w->add(
                    patternAt < st.numbers.size() ? st.numbers[patternAt].at : line,
                    "unwritten-pattern",
                    format("sequence %ld, step %ld shows pattern %ld, which the file never writes",
                           s, step, steps[k].pattern));
            }
            if (steps[k].duration != 0) continue;
            const std::size_t at = 2 * k + 2;
            // A written duration can still end as byte 0: 7 / 10 is 0, and 2560 wraps to 0. That
            // is why the message quotes the number. The other branch is for a statement that ends
            // after a pattern number, such as 2 5 30 6, whose second step has no duration.
            if (at < st.numbers.size()) {
                w->add(
                    st.numbers[at].at, "zero-duration",
                    format(
                        "sequence %ld, step %ld has a duration byte of 0 (from the duration %ld)",
                        s, step, st.numbers[at].value));
            } else {
                w->add(line, "zero-duration",
                       format("sequence %ld, step %ld has no duration, so its duration byte is 0",
                              s, step));
            }
        }
    }
}

void warnDigits(const BoardFacts& f, const dztool::SendPoint& send, Warnings* w) {
    if (!send.sent) return;
    const long base = send.digitBase;
    // The number of digits is judged by its low 8 bits.
    const long digits = send.numDigits & 0xFF;
    std::vector<int> outside;
    for (long d = 0; d < digits; ++d) {
        // Each digit takes eight cells in a row from the base. With base 16, digit 2 covers cells
        // 32 to 39, so at least 40 cells must be defined.
        const long firstCell = base + 8 * d;
        if (firstCell < 0 || firstCell + 7 >= f.cellsDefined) outside.push_back(int(d));
    }
    if (outside.empty()) return;
    const dztool::Setting& baseSet = send.digitBaseSetting;
    const dztool::Setting& digitsSet = send.numDigitsSetting;
    // The warning stands at whichever of the two settings comes later in the text, since that one
    // completed the combination; on the same line it is the number of digits. If neither was
    // given, it stands at the send.
    const dztool::Setting& last =
        digitsSet.given && (!baseSet.given || digitsSet.keyword.line >= baseSet.keyword.line)
            ? digitsSet
            : baseSet;
    w->add(last.given ? last.keyword : send.at, "digits-outside",
           format(outside.size() == 1 ? "%ld seven-segment digit of %ld falls outside the pattern "
                                        "record of %ld cells (digit base %ld): digit "
                                      : "%ld seven-segment digits of %ld fall outside the pattern "
                                        "record of %ld cells (digit base %ld): digits ",
                  long(outside.size()), digits, f.cellsDefined, base) +
               ranges(outside));
}

// Mostly copies the facts already read. The sequences are read back from the board, so step counts
// and run times describe what it holds rather than what was written.
Summary summarize(const vboard::Board& board, const BoardFacts& f) {
    Summary s;
    s.configured = f.configurations > 0;
    s.planes = f.planes;
    s.rows = f.rows;
    s.columns = f.columns;
    s.rgb = f.rgb;
    s.cellsDefined = f.cellsDefined;
    s.patternSize = f.patternSize;
    s.maxPatterns = f.maxPatterns;
    s.patterns.assign(f.patternsWritten.begin(), f.patternsWritten.end());
    for (int n : f.sequencesWritten) {
        const std::vector<vboard::SequenceStep> steps = board.sequenceSteps(uint8_t(n));
        s.sequences.push_back({n, int(steps.size()), vboard::runMillis(steps)});
    }
    const dztool::MemoryUse m = dztool::memoryUse(board, f);
    s.memoryLedMap = m.ledMap;
    s.memoryPatterns = m.patterns;
    s.memorySequences = m.sequences;
    return s;
}

// An input that cannot be read as a pattern file; `unreadable` when it is
// what LoadPatternFile would refuse to open or read (RC_FILE_OPEN).
Diagnostic fileError(const std::string& message, bool unreadable) {
    Diagnostic d;
    d.message = message;
    // Without this the code stays -1 and the name empty, which marks an error that has no library
    // code, such as an input over the limit.
    if (unreadable) {
        d.code = RC_FILE_OPEN;
        d.name = dztool::retCodeName(RC_FILE_OPEN);
    }
    return d;
}

// The library's failure, placed and explained.
Diagnostic loadError(const dztool::LoadOutcome& load, const dztool::LoadSession& session) {
    Diagnostic d;
    d.code = load.code;
    d.name = dztool::retCodeName(load.code);
    if (!load.connected) {
        d.message = "the virtual board could not be connected";
        return d;
    }
    const dztool::Finding f = session.failure();
    d.at = f.at;
    d.message = f.message;
    d.hint = f.hint;
    d.notes = f.notes;
    return d;
}

// Equal places compare as false both ways, so a stable sort leaves such diagnostics in the order
// in which they were added.
bool before(const Diagnostic& a, const Diagnostic& b) {
    if (a.at.line != b.at.line) return a.at.line < b.at.line;
    return a.at.column < b.at.column;
}

std::string q(const std::string& text) { return dztool::quoteToken(text); }
std::string n(long v) { return std::to_string(v); }

// How the loader read the numbers of a statement otherwise than they are
// written.
void warnReadings(const Statement& st, Warnings* warnings) {
    for (std::size_t i = 0; i < st.numbers.size(); ++i) {
        const dztool::Token& t = st.numbers[i];
        const std::string reading = dztool::numberReading(t);
        if (!reading.empty()) warnings->add(t.at, "misread-number", reading);
        Position at;
        // Looks at what stands between this number and the one before it; the first number has no
        // predecessor and passes null. The place comes back through `at`, since it need not be the
        // number's own.
        const std::string separator =
            dztool::separatorReading(t, i > 0 ? &st.numbers[i - 1] : nullptr, &at);
        if (!separator.empty()) warnings->add(at, "misread-number", separator);
    }
}

// What the statements carried out so far tell about the order of later ones.
struct Order {
    // The first pattern read in each colour mode (0 single colour, 1 RGB).
    bool patternSeen[2] = {false, false};
    // This and the number below mean something just where patternSeen is true for the same mode.
    Position patternAt[2];
    long patternNumber[2] = {0, 0};
};

// "rgbmode" after a pattern that was read in the other colour mode.
void warnModeAfterPattern(const dztool::CarriedOut& c, Order* order, Warnings* warnings) {
    const Statement& st = *c.text;
    if (c.keyword == KW_PATTERN && c.count > 0) {
        const int mode = c.rgbMode ? 1 : 0;
        // Later patterns of the same mode leave the record alone, so the note points at the first
        // one affected.
        if (!order->patternSeen[mode]) {
            order->patternSeen[mode] = true;
            order->patternAt[mode] = st.word.at;
            order->patternNumber[mode] = c.values[0];
        }
        return;
    }
    if (c.keyword != KW_RGBMODE || c.count != 1) return;
    // Any value but 1 counts as single colour. If pattern 3 was read in single colour and "rgbmode
    // 1" follows, `other` is 0 and the warning names pattern 3.
    const int mode = c.values[0] == 1 ? 1 : 0;
    const int other = 1 - mode;
    if (!order->patternSeen[other]) return;
    const std::string set = "'rgbmode " + n(mode) + "'";
    warnings->add(st.word.at, "statement-order",
                  set + " comes after pattern " + n(order->patternNumber[other]) +
                      ", which was read in " + (other == 1 ? "RGB mode" : "single colour"),
                  {{order->patternAt[other], set + " must come before this pattern"}});
}

// A map statement that replaces the entry of a cell mapped before it.
void warnCellMappedTwice(const dztool::CarriedOut& c, Warnings* warnings) {
    // Null means that this statement did not replace an earlier entry.
    if (c.replaced == nullptr) return;
    const Statement& st = *c.text;
    const dztool::MapOrigin& first = *c.replaced;
    warnings->add(st.word.at, "cell-mapped-twice",
                  q(st.word.raw) + " maps logical cell " + n(c.mapCell) +
                      " a second time; its entry from line " + n(first.at.line) + " is replaced",
                  {{first.at, "logical cell " + n(c.mapCell) + " is first mapped here"}});
}

// The text's own warnings, as the loader carries each statement out.
void warnStatement(const dztool::CarriedOut& c, Warnings* warnings,
                   std::array<SequenceText, 16>* sequences, Order* order) {
    if (c.text == nullptr) return;
    const Statement& st = *c.text;
    // Numbers in front of the first keyword belong to no statement, so they get one warning
    // together and the checks below do not apply.
    if (c.keyword == NO_KEYWORD) {
        if (st.count > 0 && !st.numbers.empty()) {
            warnings->add(st.numbers[0].at, "ignored-numbers",
                          st.count == 1 ? "1 number before the first keyword is ignored"
                                        : n(long(st.count)) +
                                              " numbers before the first keyword are ignored");
        }
        return;
    }
    const std::vector<PlacedNumber> numbers = placedNumbers(c);
    warnCutValues(c, numbers, warnings);
    // A shorter statement leaves the earlier record in place. A longer one overwrites it, so
    // warnSequences later sees the last text for each number; the mask sends 17 to entry 1.
    if (c.keyword == KW_SEQUENCE && st.count >= 3 && !numbers.empty()) {
        SequenceText& t = (*sequences)[std::size_t(numbers[0].value & 15)];
        t.seen = true;
        t.at = st.word.at;
        t.numbers = numbers;
    }
    warnReadings(st, warnings);
    std::string glued;
    Position at;
    // Needs the previous statement too, which the loader hands over with this one.
    if (dztool::gluedKeywordNote(st, c.previous, true, &glued, &at))
        warnings->add(at, "misread-number", glued);
    warnModeAfterPattern(c, order, warnings);
    warnCellMappedTwice(c, warnings);
}

// A map gathered in one colour mode and sent in the other: its statements
// come before the "rgbmode" that changes the mode.
void warnMapBeforeMode(const dztool::Sent& s, const dztool::Setting& mode, Warnings* warnings) {
    if (s.firstMapStatement == nullptr || s.firstMapStatement->statement == 0 || !mode.given)
        return;
    // The size of the gathered entries tells which mode was in force when the map was read; s.rgb
    // tells the mode at the send. If they agree, there is nothing to report.
    const bool gatheredRgb = s.gatheredEntryWords == LEDMAP_ENTRY_WORDS_RGB;
    if (gatheredRgb == s.rgb) return;
    const std::string set = std::string("'rgbmode ") + (s.rgb ? "1" : "0") + "'";
    warnings->add(s.firstMapStatement->at, "statement-order",
                  std::string("the LED map is read from here in ") +
                      (gatheredRgb ? "RGB mode" : "single colour") + " but sent in " +
                      (s.rgb ? "RGB mode" : "single colour") + ": " + set + " comes after it",
                  {{mode.keyword, set + " must come before the LED map statements"}});
}

// Two cells of the file's map, or one twice, on one LED.
void warnSharedLeds(const dztool::Sent& s, Warnings* warnings) {
    // The map must have been gathered in the mode it is sent in. Otherwise dividing a word index
    // by the slots would not give the cell that the statement mapped.
    if (s.origins == nullptr || s.board == nullptr || s.origins->empty() ||
        s.gatheredEntryWords != (s.rgb ? LEDMAP_ENTRY_WORDS_RGB : LEDMAP_ENTRY_WORDS_SINGLE)) {
        return;
    }
    const int slots = s.rgb ? 3 : 1;
    std::map<long, int> firstWord;
    dztool::Led led;
    for (int w = 0; w < MAX_LOGICAL_CELLS; ++w) {
        if (!s.board->ledOfMapWord(w, &led)) continue;
        const long key = (long(led.plane) * 64 + led.row) * 64 + led.column;
        // emplace keeps the first word that reached this LED and returns it for later ones, so a
        // third cell on the same LED is compared with the first, not with the second.
        const auto seen = firstWord.emplace(key, w);
        if (seen.second) continue;
        // With three slots, word 7 belongs to cell 2. Word order is not text order, so the two
        // cells may still have to change places.
        int cell = w / slots, earlier = seen.first->second / slots;
        // The warning stands at the later of the two statements.
        if ((*s.origins)[std::size_t(cell)].statement <
            (*s.origins)[std::size_t(earlier)].statement)
            std::swap(cell, earlier);
        const dztool::MapOrigin& here = (*s.origins)[std::size_t(cell)];
        const dztool::MapOrigin& there = (*s.origins)[std::size_t(earlier)];
        // Both cells need a statement in the text, because the warning points at one and its note
        // at the other.
        if (here.statement == 0 || there.statement == 0) continue;
        const std::string which = "the LED of plane " + n(led.plane) + ", row " + n(led.row) +
                                  ", column " + n(led.column);
        const std::string keyword = q(std::string(1, here.letter));
        // Possible in RGB mode alone, where two of a cell's three words lead to the same LED.
        if (cell == earlier) {
            warnings->add(here.at, "shared-led",
                          keyword + " gives logical cell " + n(cell) + " " + which + " twice");
            continue;
        }
        warnings->add(here.at, "shared-led",
                      keyword + " maps logical cell " + n(cell) + " to " + which +
                          ", which logical cell " + n(earlier) + " lights already",
                      {{there.at, "logical cell " + n(earlier) + " is mapped to it here"}});
    }
}

}  // namespace

// Each early return leaves exactly one error in the report and no summary. Past those, loaded is
// true and the diagnostics are warnings and notes.
FileReport checkFile(const std::string& path, const std::string& label,
                     const CheckOptions& options) {
    FileReport report;
    report.file = label;
    Input in;
    std::string error;
    if (!openInput(path, &in, &error)) {
        if (in.own && in.fd >= 0) close(in.fd);
        report.failed = true;
        report.diagnostics.push_back(fileError(error, true));
        return report;
    }

    // Kept apart from the report, so that warnings gathered before a failure do not appear beside
    // the error.
    std::vector<Diagnostic> found;
    Warnings warnings(&found);
    std::array<SequenceText, 16> sequences;
    Order order;
    // Declared after the objects that its callbacks capture by reference, so it is destroyed
    // before them.
    dztool::LoadSession session;
    // Both callbacks have to be set before load(), which carries out the statements and sends.
    session.onStatement = [&](const dztool::CarriedOut& c) {
        warnStatement(c, &warnings, &sequences, &order);
    };
    session.onSent = [&](const dztool::Sent& s) {
        warnMapBeforeMode(s, session.setting(KW_RGBMODE), &warnings);
        warnSharedLeds(s, &warnings);
    };
    const dztool::LoadOutcome load = session.load(in.fd, options.inputLimit);
    // The descriptor is not needed after the load, and closing it here covers every return below.
    if (in.own) close(in.fd);
    // What was read is not the file: the report would be of something else.
    if (load.readError != 0 || load.tooLarge || load.changed) {
        report.failed = true;
        // A read error takes precedence, then the size limit, then a change of the file. Just the
        // read error carries the library's code.
        report.diagnostics.push_back(
            load.readError != 0
                ? fileError(std::string("read error: ") + std::strerror(load.readError), true)
            : load.tooLarge
                ? fileError("input larger than " + std::to_string(options.inputLimit) + " bytes",
                            false)
                : fileError("the file changed while it was read (its size or modification time "
                            "moved): check it again",
                            false));
        return report;
    }
    const Position end = session.endPosition();

    const BoardFacts facts = dztool::readBoardFacts(*load.board);
    if (!load.ok) {
        report.failed = true;
        report.diagnostics.push_back(loadError(load, session));
        return report;
    }
    report.loaded = true;
    const dztool::SendPoint& send = session.lastSend();
    // Map and display warnings concern the whole file, so they stand at the last send, or at the
    // start of the file if nothing was sent.
    const Position sendAt = send.sent ? send.at : Position{1, 1};
    if (facts.configurations == 0 && facts.patternsWritten.empty() &&
        facts.sequencesWritten.empty()) {
        warnings.add(Position{1, 1}, "sets-nothing",
                     "the file sets nothing up: no configuration, LED map, sequence or pattern");
    }
    // Without a configuration of its own the file relies on one already on
    // the board, so the map cannot be judged from this load.
    if (facts.configurations > 0) {
        warnUnlitCells(*load.board, facts, sendAt, &warnings);
        warnUnreachedLeds(*load.board, facts, sendAt, &warnings);
    }
    // Needs no configuration: it compares the steps with the patterns written by this file. The
    // digits check below does need one, for the number of cells.
    warnSequences(*load.board, facts, sequences, &warnings);
    if (facts.configurations > 0) warnDigits(facts, send, &warnings);
    // After the last check, so the counts are complete, and before the sort, so the notes are put
    // in place with the rest.
    warnings.finish(end);
    std::stable_sort(found.begin(), found.end(), before);
    report.diagnostics = std::move(found);
    report.summary = summarize(*load.board, facts);
    return report;
}

}  // namespace dzcheck
