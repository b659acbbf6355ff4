// SPDX-License-Identifier: MIT
// The page's engine, compiled to WebAssembly: the checker's report, the
// board the file was loaded onto and the viewer's pictures of its planes,
// each from the same code as dazzon-check, the virtual board and
// vboard-view. The page's script hands text in and takes text and pixels
// out; nothing here is decided in the script.
//
// One module instance checks one text, as the tools check each file in a
// process of their own (the library's state is process-wide); the script
// starts a fresh instance for every text it checks.
#include <dirent.h>
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board_session.h"
#include "dazzon.h"
#include "file_check.h"
#include "map_view.h"
#include "report_output.h"
#include "viewer.h"

namespace {

using json = nlohmann::ordered_json;
namespace viewer = vboard::viewer;

const char kTextPath[] = "/tmp/pattern.dat";
const char kExamplesDir[] = "/examples";

// Pictures as vboard-view draws them by default, so that the page and the
// tool give the same pixels.
const viewer::DrawStyle kStyle;

std::string g_text;   // the bytes checked
std::string g_label;  // how the report names the file
dzcheck::FileReport g_report;
std::string g_out;  // the text last handed out
std::vector<uint8_t> g_rgba;

struct PlaneView {
    std::vector<viewer::Frame> frames;
    std::string what;
};
PlaneView g_planes[vboard::kNumPlanes];

const char* handOut(const std::string& text) {
    g_out = text;
    return g_out.c_str();
}

const char* handOutJson(const json& value) {
    return handOut(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

vboard::Board* loadedBoard() { return vboard::Driver::instance().board(0); }

// The object that runs the planes after the load, as a client would. It
// connects without a command, so the board is as the load left it.
Dazzon* g_player = nullptr;
bool g_playerConnected = false;

bool connectPlayer() {
    if (g_player) return g_playerConnected;
    g_player = new Dazzon();
    g_playerConnected = g_player->OpenBoard(0) == 1;
    return g_playerConnected;
}

// ---- Places in the text --------------------------------------------------------

// Places come as a line and a byte column (both from 1); the editor counts
// UTF-16 units from the start of the text. Where each line begins, in both,
// lines ending at a line feed, a carriage return or both together.
struct LineStart {
    size_t byte;
    long unit;
};
std::vector<LineStart> g_lineStarts;

long unitsOf(unsigned char c) {
    if ((c & 0xC0) == 0x80) return 0;  // a continuation byte
    return c >= 0xF0 ? 2 : 1;
}

long unitsBetween(size_t from, size_t to) {
    long units = 0;
    for (size_t i = from; i < to; ++i) units += unitsOf(static_cast<unsigned char>(g_text[i]));
    return units;
}

void indexLines() {
    g_lineStarts.assign(1, LineStart{0, 0});
    long units = 0;
    for (size_t i = 0; i < g_text.size(); ++i) {
        const char c = g_text[i];
        units += unitsOf(static_cast<unsigned char>(c));
        if (c == '\r' && i + 1 < g_text.size() && g_text[i + 1] == '\n') {
            ++i;
            ++units;
        }
        if (c == '\n' || c == '\r') g_lineStarts.push_back(LineStart{i + 1, units});
    }
}

bool wordByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80;
}

bool lineEndAt(size_t at) {
    return at >= g_text.size() || g_text[at] == '\n' || g_text[at] == '\r';
}

// What the editor marks for a place: the word that begins there, at least
// one character; a place at the end of a line (a line feed marks as
// nothing) marks the word before it on that line.
json placeOf(const dztool::Position& at) {
    if (at.line <= 0) return json(nullptr);
    const LineStart& line = g_lineStarts[std::min(size_t(at.line), g_lineStarts.size()) - 1];
    size_t from = std::min(g_text.size(), line.byte + size_t(std::max(at.column, 1) - 1));
    size_t to = from;
    if (lineEndAt(from)) {
        while (to > line.byte && !wordByte(g_text[to - 1])) --to;
        from = to;
        while (from > line.byte && wordByte(g_text[from - 1])) --from;
        if (from == to && from > line.byte) --from;
    }
    while (to < g_text.size() && wordByte(g_text[to])) ++to;
    if (to == from && !lineEndAt(to)) ++to;
    const long fromUnit = line.unit + unitsBetween(line.byte, from);
    return json{{"line", at.line},
                {"column", at.column},
                {"from", fromUnit},
                {"to", fromUnit + unitsBetween(from, to)}};
}

const char* severityWord(dzcheck::Severity s) {
    switch (s) {
    case dzcheck::Severity::kError: return "error";
    case dzcheck::Severity::kWarning: return "warning";
    default: return "note";
    }
}

// The report's lines as dazzon-check prints them, without the file name in
// front: a diagnostic, then its notes.
json reportLines() {
    json lines = json::array();
    const std::string prefix = g_label + ":";
    for (const dzcheck::Diagnostic& d : g_report.diagnostics) {
        const std::string text = dzcheck::diagnosticText(g_label, d, false);
        std::vector<dztool::Position> places{d.at};
        std::vector<std::string> severities{severityWord(d.severity)};
        for (const dztool::Note& n : d.notes) {
            places.push_back(n.at);
            severities.push_back("note");
        }
        size_t start = 0;
        for (size_t k = 0; start < text.size() && k < places.size(); ++k) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
            lines.push_back(
                {{"text", line}, {"severity", severities[k]}, {"at", placeOf(places[k])}});
            start = end + 1;
        }
    }
    return lines;
}

// ---- The planes ----------------------------------------------------------------

enum Shown { kNothing = 0, kSequence = 1, kPattern = 2 };

// Sets a plane going through the library, as a client would, and takes the
// viewer's frames of what the board then shows on it.
bool showOnPlane(int plane, int shown, int number) {
    vboard::Board* board = loadedBoard();
    if (!board || plane < 0 || plane >= vboard::kNumPlanes || !connectPlayer()) return false;
    const unsigned char p = static_cast<unsigned char>(plane);
    const unsigned char n = static_cast<unsigned char>(number);
    bool ok = true;
    switch (shown) {
    // Option 255: the board repeats the sequence until told otherwise.
    case kSequence: ok = g_player->EnableDisplay(p) && g_player->StartSequence(p, n, 255); break;
    case kPattern:
        ok = g_player->EnableDisplay(p) && g_player->StopSequence(p) &&
             g_player->SelectPattern(p, n);
        break;
    default: ok = g_player->StopSequence(p) && g_player->ClearDisplay(p); break;
    }
    g_planes[plane].frames = viewer::renderPlane(*board, plane, &g_planes[plane].what);
    return ok;
}

json frameList(int plane) {
    json frames = json::array();
    long at = 0;
    for (const viewer::Frame& f : g_planes[plane].frames) {
        frames.push_back({{"pattern", f.pattern}, {"ms", f.delayMs}, {"from", at}});
        at += f.delayMs;
    }
    return frames;
}

// Which pixel of a drawn frame shows which LED: the LED whose square holds
// the point, else -1.
int ledIndexAt(int pixel, int count) {
    const int pitch = kStyle.ledSize + kStyle.gap;
    if (pixel < kStyle.gap) return -1;
    const int index = (pixel - kStyle.gap) / pitch;
    const int within = (pixel - kStyle.gap) % pitch;
    return index < count && within < kStyle.ledSize ? index : -1;
}

const char* const kSlotNames[3] = {"red", "green", "blue"};

}  // namespace

extern "C" {

// Checks the text as dazzon-check checks a file named `label`; returns the
// report as dazzon-check --json writes it.
EMSCRIPTEN_KEEPALIVE const char* studio_check(const char* text, int length, const char* label) {
    g_text.assign(text, size_t(length > 0 ? length : 0));
    g_label = label;
    indexLines();
    if (std::FILE* f = std::fopen(kTextPath, "wb")) {
        std::fwrite(g_text.data(), 1, g_text.size(), f);
        std::fclose(f);
    }
    g_report = dzcheck::checkFile(kTextPath, g_label);
    unlink(kTextPath);
    return handOut(dzcheck::jsonText(g_report));
}

// The report as the page lists it: each line's text, severity and place.
EMSCRIPTEN_KEEPALIVE const char* studio_lines() { return handOutJson(reportLines()); }

// What the preview can show: the planes, the sequences and patterns written.
EMSCRIPTEN_KEEPALIVE const char* studio_contents() {
    const dzcheck::Summary& s = g_report.summary;
    json sequences = json::array();
    for (const dzcheck::SequenceSummary& q : s.sequences)
        sequences.push_back({{"number", q.number}, {"steps", q.steps}, {"ms", q.runMillis}});
    return handOutJson(json{{"loaded", g_report.loaded},
                            {"planes", g_report.loaded ? s.planes : 0},
                            {"sequences", sequences},
                            {"patterns", s.patterns}});
}

// Shows a sequence (shown 1), a pattern (2) or nothing (0) on a plane;
// returns what the plane then shows and its frames.
EMSCRIPTEN_KEEPALIVE const char* studio_show(int plane, int shown, int number) {
    const bool ok = showOnPlane(plane, shown, number);
    if (plane < 0 || plane >= vboard::kNumPlanes) return handOutJson(json{{"ok", false}});
    // The picture's size as drawFrame makes it, also when nothing is shown.
    const vboard::Board* board = loadedBoard();
    const vboard::Geometry g = board ? board->geometry() : vboard::Geometry();
    return handOutJson(json{{"ok", ok},
                            {"code", ok || !g_player ? 0 : g_player->GetLastError()},
                            {"what", g_planes[plane].what},
                            {"width", viewer::ledOrigin(g.columns, kStyle)},
                            {"height", viewer::ledOrigin(g.rows, kStyle)},
                            {"frames", frameList(plane)}});
}

// Frame k of a plane as vboard-view draws it: width x height RGBA pixels,
// null when there is no such frame.
EMSCRIPTEN_KEEPALIVE const uint8_t* studio_pixels(int plane, int k) {
    if (plane < 0 || plane >= vboard::kNumPlanes || k < 0 ||
        size_t(k) >= g_planes[plane].frames.size())
        return nullptr;
    const viewer::Image img = viewer::drawFrame(g_planes[plane].frames[size_t(k)], kStyle);
    g_rgba.resize(size_t(img.width) * img.height * 4);
    for (size_t i = 0, j = 0; i < img.rgb.size(); i += 3, j += 4) {
        g_rgba[j] = img.rgb[i];
        g_rgba[j + 1] = img.rgb[i + 1];
        g_rgba[j + 2] = img.rgb[i + 2];
        g_rgba[j + 3] = 255;
    }
    return g_rgba.data();
}

// The LED under a pixel of a plane's picture: its logical cell, plane, row
// and column; empty where the point is between LEDs.
EMSCRIPTEN_KEEPALIVE const char* studio_hover(int plane, int x, int y) {
    const vboard::Board* board = loadedBoard();
    if (!board || plane < 0 || plane >= vboard::kNumPlanes) return handOut("");
    const dztool::BoardFacts facts = dztool::readBoardFacts(*board);
    const int row = ledIndexAt(y, facts.rows);
    const int column = ledIndexAt(x, facts.columns);
    if (row < 0 || column < 0) return handOut("");
    const dzpreview::PlaneMap map = dzpreview::planeMap(*board, facts, plane);
    const int cell = map.cellAt(row, column);
    std::string text =
        cell < 0 ? std::string("no LED")
                 : "cell " + std::to_string(cell) +
                       (map.rgb ? std::string(" ") +
                                      kSlotNames[map.slot[size_t(row) * map.cols + column] % 3]
                                : "");
    text += ", plane " + std::to_string(plane) + ", row " + std::to_string(row) + ", column " +
            std::to_string(column);
    return handOut(text);
}

// The example files built into the page, by name in sorted order.
EMSCRIPTEN_KEEPALIVE const char* studio_examples() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(kExamplesDir)) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return handOutJson(json(names));
}

EMSCRIPTEN_KEEPALIVE const char* studio_example(const char* name) {
    std::string text;
    const std::string path = std::string(kExamplesDir) + "/" + name;
    if (std::string(name).find('/') == std::string::npos) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
    }
    return handOut(text);
}

// The loaded board's memory, kMemorySize bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* studio_board_memory() {
    const vboard::Board* board = loadedBoard();
    return board ? board->memory.data() : nullptr;
}

}  // extern "C"
