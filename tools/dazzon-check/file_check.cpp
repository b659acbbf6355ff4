// SPDX-License-Identifier: MIT
#include "file_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "board_session.h"
#include "dazzon.h"
#include "retcode_names.h"
#include "statement_scanner.h"

namespace dzcheck {
namespace {

using dztool::BoardFacts;
using dztool::Statement;

std::string format(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// "3, 7-9, 12": numbers in rising order as runs, at most `limit` runs.
std::string ranges(const std::vector<int>& sorted, std::size_t limit = 8) {
    std::string out;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (runs == limit) return out + ", ...";
        if (!out.empty()) out += ", ";
        out += sorted[i] == sorted[j] ? format("%ld", sorted[i])
                                      : format("%ld-%ld", sorted[i], sorted[j]);
        ++runs;
        i = j + 1;
    }
    return out;
}

// ---- Where the loader sends a configuration --------------------------------

// One LED map statement as the loader numbers its cell.
struct MapEntry {
    int cell = 0;
    int line = 0;
};

// A point where the loader sends the gathered configuration: before a
// sequence or pattern statement while a change is pending, or at the end.
struct Send {
    bool defaultMap = true;
    std::vector<MapEntry> map;
    int digitBase = 0, numDigits = 0;
    int digitLine = 0;  // line of the digit setting that is last in force
};

// Follows the loader's change flags over the statements. The scanner has
// not judged the statements; this is only used for a load that the library
// carried out up to the point of interest.
std::vector<Send> findSends(const std::vector<Statement>& statements) {
    std::vector<Send> sends;
    Send pending;
    bool configChanged = false, mapChanged = false;
    int nextCell = 0;
    for (const Statement& st : statements) {
        const int count = static_cast<int>(st.numbers.size());
        if (dztool::isConfigKeyword(st.keyword)) {
            configChanged = true;
            if (count == 1 && st.keyword == dztool::kwDigitBase) {
                pending.digitBase = st.numbers[0].value;
                pending.digitLine = st.line;
            }
            if (count == 1 && st.keyword == dztool::kwNumDigits) {
                pending.numDigits = st.numbers[0].value;
                pending.digitLine = st.line;
            }
        } else if (dztool::isMapKeyword(st.keyword)) {
            if (!mapChanged) {
                pending.map.clear();
                nextCell = 0;
                mapChanged = true;
            }
            int cell = nextCell;
            if (st.keywordEnd == dztool::TokenEnd::kDigitFollows && count > 0) {
                cell = st.numbers[0].value;
            }
            pending.map.push_back({cell, st.line});
            nextCell = cell + 1;
        } else if ((st.keyword == dztool::kwS || st.keyword == dztool::kwP) && count > 0 &&
                   (configChanged || mapChanged)) {
            pending.defaultMap = !mapChanged;
            sends.push_back(pending);
            configChanged = mapChanged = false;
        }
    }
    if (configChanged || mapChanged) {
        pending.defaultMap = !mapChanged;
        sends.push_back(pending);
    }
    return sends;
}

// ---- The load's failure ----------------------------------------------------

bool isMapBuildCode(int code) {
    switch (code) {
        case RC_NULL_ARGUMENT: case RC_BAD_MAP_TYPE: case RC_MAP_TRUNCATED:
        case RC_CELL_REDEFINED: case RC_CELL_RANGE: case RC_PLANE_RANGE:
        case RC_ROW_RANGE: case RC_COLUMN_RANGE:
            return true;
        default:
            return false;
    }
}

// The loader refuses "r" and "b" in single-colour mode with the same code
// that the LED map build uses; the loader's own case names a statement line.
bool loaderRefusedRgbKeyword(const std::vector<Statement>& statements, int line) {
    for (const Statement& st : statements) {
        if ((st.keyword == dztool::kwR || st.keyword == dztool::kwB) && st.locationLine == line) {
            return true;
        }
    }
    return false;
}

LoadError describeFailure(const dztool::LoadOutcome& load, const BoardFacts& facts,
                          const std::vector<Statement>& statements) {
    LoadError e;
    e.code = load.code;
    e.name = dztool::retCodeName(load.code);
    e.sentence = dztool::retCodeSentence(load.code);
    if (!load.connected) {
        e.detail = "the virtual board could not be connected";
        return e;
    }
    if (load.code == RC_FILE_OPEN) return e;
    const bool mapFault =
        isMapBuildCode(load.code) ||
        (load.code == RC_NOT_RGB_MODE && !loaderRefusedRgbKeyword(statements, load.errorLocation));
    if (!mapFault) {
        e.line = load.errorLocation;
        return e;
    }
    // An LED map fault leaves the cell, not a line: find the statement that
    // mapped the cell in the configuration that failed. Every earlier
    // configuration reached the board.
    e.cell = load.errorLocation;
    const std::vector<Send> sends = findSends(statements);
    const std::size_t failing = static_cast<std::size_t>(facts.configurations);
    if (failing < sends.size() && sends[failing].defaultMap) {
        e.detail = "in the default LED map";
        return e;
    }
    if (failing < sends.size()) {
        for (const MapEntry& m : sends[failing].map) {
            if (m.cell == e.cell) e.line = m.line;
        }
    }
    return e;
}

// ---- Warnings from the board's state ---------------------------------------

void warnUnlitCells(const vboard::Board& board, const BoardFacts& f,
                    std::vector<Finding>* out) {
    std::vector<int> unlit;
    const int slots = dztool::slotsPerCell(f);
    for (int c = 0; c < f.cellsDefined && c * slots < 1536; ++c) {
        bool lit = false;
        dztool::Led led;
        for (int k = 0; k < slots; ++k) lit = lit || dztool::ledOfMapWord(board, f, c * slots + k, &led);
        if (!lit) unlit.push_back(c);
    }
    if (unlit.empty()) return;
    out->push_back({0, "unlit-cells",
                    format(unlit.size() == 1 ? "%ld logical cell of %ld lights no LED: "
                                             : "%ld logical cells of %ld light no LED: ",
                           static_cast<long>(unlit.size()), f.cellsDefined) +
                        ranges(unlit)});
}

void warnUnreachedLeds(const vboard::Board& board, const BoardFacts& f,
                       std::vector<Finding>* out) {
    std::set<long> reached;
    dztool::Led led;
    for (int i = 0; i < 1536; ++i) {
        if (dztool::ledOfMapWord(board, f, i, &led)) {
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
                if (++count <= 6) missing.push_back(format("row %ld column %ld", r, c));
            }
        }
        if (count == 0) continue;
        if (count == perPlane) {
            out->push_back({0, "unreached-leds",
                            format("no logical cell reaches any of the %ld LEDs of display plane %ld",
                                   perPlane, p)});
            continue;
        }
        std::string list;
        for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
        if (count > 6) list += ", ...";
        out->push_back({0, "unreached-leds",
                        format(count == 1 ? "%ld LED of display plane %ld is reached by no logical cell: "
                                          : "%ld LEDs of display plane %ld are reached by no logical cell: ",
                               count, p) +
                            list});
    }
}

// The last "s" statement that wrote a sequence (the one on the board).
const Statement* sequenceStatement(const std::vector<Statement>& statements, int sequence) {
    const Statement* found = nullptr;
    for (const Statement& st : statements) {
        if (st.keyword == dztool::kwS && !st.numbers.empty() &&
            st.numbers[0].value == sequence) {
            found = &st;
        }
    }
    return found;
}

void warnSequences(const vboard::Board& board, const BoardFacts& f,
                   const std::vector<Statement>& statements, std::vector<Finding>* out) {
    for (int s : f.sequencesWritten) {
        const Statement* st = sequenceStatement(statements, s);
        const int line = st ? st->line : 0;
        const std::vector<dztool::SequenceStep> steps = dztool::sequenceSteps(board, s);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const long step = static_cast<long>(k) + 1;
            const std::size_t patternAt = 2 * k + 1;  // the step's pattern among the numbers
            if (!f.patternsWritten.count(steps[k].pattern)) {
                const int at = st && patternAt < st->numbers.size() ? st->numbers[patternAt].line : line;
                out->push_back({at, "unwritten-pattern",
                                format("sequence %ld, step %ld shows pattern %ld, which the file never writes",
                                       s, step, steps[k].pattern)});
            }
            if (steps[k].duration != 0) continue;
            const std::size_t at = 2 * k + 2;  // the step's duration among the numbers
            if (st && at < st->numbers.size()) {
                out->push_back({st->numbers[at].line, "zero-duration",
                                format("sequence %ld, step %ld has a duration byte of 0 (from the duration %ld)",
                                       s, step, st->numbers[at].value)});
            } else {
                out->push_back({line, "zero-duration",
                                format("sequence %ld, step %ld has no duration, so its duration byte is 0",
                                       s, step)});
            }
        }
    }
}

// Values that the loader keeps only the low 8 bits of.
void warnCutValues(const std::vector<Statement>& statements, std::vector<Finding>* out) {
    for (const Statement& st : statements) {
        if (st.keyword == dztool::kwP && !st.numbers.empty()) {
            const long pattern = st.numbers[0].value;
            for (std::size_t i = st.headerCount; i < st.numbers.size(); ++i) {
                const long v = st.numbers[i].value;
                if (v >= 0 && v <= 255) continue;
                out->push_back({st.numbers[i].line, "value-above-255",
                                format("pattern %ld: the data value %ld is above 255 and is cut to %ld",
                                       pattern, v, v & 0xFF)});
            }
        }
        if (st.keyword == dztool::kwS && st.numbers.size() >= 3) {
            const long sequence = st.numbers[0].value;
            for (std::size_t i = 1; i < st.numbers.size(); ++i) {
                const long v = st.numbers[i].value;
                const long step = static_cast<long>((i + 1) / 2);
                if (i % 2 == 1 && (v < 0 || v > 255)) {
                    out->push_back({st.numbers[i].line, "value-above-255",
                                    format("sequence %ld, step %ld: the pattern number %ld is above 255 and is cut to %ld",
                                           sequence, step, v, v & 0xFF)});
                }
                const long tenth = v / 10;
                if (i % 2 == 0 && (tenth < 0 || tenth > 255)) {
                    out->push_back({st.numbers[i].line, "duration-wrapped",
                                    format("sequence %ld, step %ld: the duration %ld is above 2559 and wraps to the duration byte %ld",
                                           sequence, step, v, tenth & 0xFF)});
                }
            }
        }
    }
}

void warnDigits(const BoardFacts& f, const std::vector<Statement>& statements,
                std::vector<Finding>* out) {
    const std::vector<Send> sends = findSends(statements);
    if (sends.empty()) return;
    const Send& last = sends.back();
    const long base = last.digitBase;
    const long digits = last.numDigits & 0xFF;
    std::vector<int> outside;
    for (long d = 0; d < digits; ++d) {
        const long firstCell = base + 8 * d;
        if (firstCell < 0 || firstCell + 7 >= f.cellsDefined) outside.push_back(static_cast<int>(d));
    }
    if (outside.empty()) return;
    out->push_back({last.digitLine, "digits-outside",
                    format(outside.size() == 1 ? "%ld seven-segment digit of %ld falls outside the pattern record of %ld cells (digit base %ld): digit "
                                               : "%ld seven-segment digits of %ld fall outside the pattern record of %ld cells (digit base %ld): digits ",
                           static_cast<long>(outside.size()), digits, f.cellsDefined, base) +
                        ranges(outside)});
}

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
        const std::vector<dztool::SequenceStep> steps = dztool::sequenceSteps(board, n);
        s.sequences.push_back({n, static_cast<int>(steps.size()), dztool::sequenceRunMillis(steps)});
    }
    const dztool::MemoryUse m = dztool::memoryUse(board, f);
    s.memoryLedMap = m.ledMap;
    s.memoryPatterns = m.patterns;
    s.memorySequences = m.sequences;
    return s;
}

}  // namespace

FileReport checkFile(const std::string& path) {
    FileReport report;
    report.file = path;
    const dztool::LoadOutcome load = dztool::loadOnVirtualBoard(path);
    const dztool::ScannedFile scanned = dztool::scanPatternFile(path);
    const BoardFacts facts = dztool::readBoardFacts(*load.board);
    if (!load.ok) {
        report.failed = true;
        report.error = describeFailure(load, facts, scanned.statements);
        return report;
    }
    // Without a configuration of its own the file relies on one already on
    // the board, so the map cannot be judged from this load.
    if (facts.configurations > 0) {
        warnUnlitCells(*load.board, facts, &report.warnings);
        warnUnreachedLeds(*load.board, facts, &report.warnings);
    }
    warnSequences(*load.board, facts, scanned.statements, &report.warnings);
    warnCutValues(scanned.statements, &report.warnings);
    if (facts.configurations > 0) warnDigits(facts, scanned.statements, &report.warnings);
    std::stable_sort(report.warnings.begin(), report.warnings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    report.summary = summarize(*load.board, facts);
    return report;
}

}  // namespace dzcheck
