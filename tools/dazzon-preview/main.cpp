// SPDX-License-Identifier: MIT
// dazzon-preview: loads a pattern file through the library onto a virtual
// board and draws what the board would show, LED for LED: a pattern on a
// plane or on every plane, a sequence with its real durations, or the LED
// map itself; in the terminal or into PNG and GIF files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_session.h"
#include "dazzon.h"
#include "map_view.h"
#include "picture.h"
#include "retcode_names.h"
#include "tool_cli.h"
#include "viewer.h"

namespace {

namespace viewer = vboard::viewer;
using dzpreview::Image;
using dzpreview::Rgb;

const dztool::ToolInfo kTool = {
    "dazzon-preview", "FILE [WHAT] [OUTPUT]",
    "Loads the pattern FILE through libdazzon onto a virtual board and draws what\n"
    "the board would show, at full resolution: one LED for every LED.\n"
    "\n"
    "What (one of; the default is --pattern 0):\n"
    "  --pattern N     pattern N on the plane given by --plane (default 0)\n"
    "  --sequence N    the steps of sequence N, with their durations\n"
    "  --map           each LED's logical cell number (RGB: coloured by slot)\n"
    "  --map-path      the order of the cells as a path, from S (first) to E (last)\n"
    "  --plane P       the display plane to draw (default 0)\n"
    "  --all-planes    every configured plane, one below the other\n"
    "\n"
    "Output (the default is the terminal, in 24-bit colour):\n"
    "  --png PATH      a PNG picture (pattern, map, path)\n"
    "  --gif PATH      an animated GIF of the sequence, each step for its duration\n"
    "  --frames PREFIX one PNG per sequence step: PREFIX-1.png, PREFIX-2.png, ...\n"
    "  --caption       write the pattern number and the time under each step\n"
    "  --led-size N    pixels per LED in pictures (2 to 64, default 8)\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 drawn, 1 nothing to draw (the load fails, no LED map, an empty\n"
    "pattern, a sequence the file never writes), 2 a usage error.\n"};

enum class What { kPattern, kSequence, kMap, kPath };

struct Options {
    std::string file;
    What what = What::kPattern;
    int number = 0;  // pattern or sequence
    int plane = 0;
    bool allPlanes = false;
    std::string png, gif, frames;
    bool caption = false;
    int ledSize = 8;
};

long numberArg(int argc, char** argv, int* i, long max) {
    const std::string opt = argv[*i];
    if (*i + 1 >= argc) dztool::usageError(kTool, "option '" + opt + "' needs a value");
    long v = 0;
    if (!dztool::parseNumber(argv[++*i], max, &v)) {
        dztool::usageError(kTool, "option '" + opt + "' takes a number from 0 to " + std::to_string(max));
    }
    return v;
}

std::string textArg(int argc, char** argv, int* i) {
    const std::string opt = argv[*i];
    if (*i + 1 >= argc) dztool::usageError(kTool, "option '" + opt + "' needs a value");
    return argv[++*i];
}

Options parse(int argc, char** argv) {
    Options o;
    int whats = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            dztool::printHelp(kTool);
            std::exit(dztool::kExitOk);
        } else if (arg == "--version") {
            dztool::printVersion(kTool);
            std::exit(dztool::kExitOk);
        } else if (arg == "--pattern") {
            o.what = What::kPattern;
            o.number = static_cast<int>(numberArg(argc, argv, &i, 255));
            ++whats;
        } else if (arg == "--sequence") {
            o.what = What::kSequence;
            o.number = static_cast<int>(numberArg(argc, argv, &i, 15));
            ++whats;
        } else if (arg == "--map") {
            o.what = What::kMap;
            ++whats;
        } else if (arg == "--map-path") {
            o.what = What::kPath;
            ++whats;
        } else if (arg == "--plane") {
            o.plane = static_cast<int>(numberArg(argc, argv, &i, 2));
        } else if (arg == "--all-planes") {
            o.allPlanes = true;
        } else if (arg == "--png") {
            o.png = textArg(argc, argv, &i);
        } else if (arg == "--gif") {
            o.gif = textArg(argc, argv, &i);
        } else if (arg == "--frames") {
            o.frames = textArg(argc, argv, &i);
        } else if (arg == "--caption") {
            o.caption = true;
        } else if (arg == "--led-size") {
            o.ledSize = static_cast<int>(numberArg(argc, argv, &i, 64));
            if (o.ledSize < 2) dztool::usageError(kTool, "option '--led-size' takes a number from 2 to 64");
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            dztool::usageError(kTool, "unknown option '" + arg + "'");
        } else if (o.file.empty()) {
            o.file = arg;
        } else {
            dztool::usageError(kTool, "only one pattern file can be drawn at a time");
        }
    }
    if (o.file.empty()) dztool::usageError(kTool, "no pattern file given");
    if (whats > 1) dztool::usageError(kTool, "choose one of --pattern, --sequence, --map, --map-path");
    const bool sequence = o.what == What::kSequence;
    if (!sequence && (!o.gif.empty() || !o.frames.empty() || o.caption)) {
        dztool::usageError(kTool, "--gif, --frames and --caption draw a sequence (--sequence N)");
    }
    if (sequence && !o.png.empty()) dztool::usageError(kTool, "a sequence goes into --gif or --frames, not --png");
    if (sequence && o.allPlanes) dztool::usageError(kTool, "a sequence is drawn on one plane (--plane P)");
    return o;
}

// "nothing to draw": a message and exit status 1.
int nothing(const std::string& message) {
    dztool::complain(kTool, message);
    return dztool::kExitFinding;
}

bool save(const std::string& path, const Image& img) {
    std::string error;
    if (viewer::writePng(path, img, &error)) return true;
    dztool::complain(kTool, error);
    return false;
}

std::vector<int> planesToDraw(const Options& o, const dztool::BoardFacts& f) {
    std::vector<int> planes;
    if (!o.allPlanes) {
        planes.push_back(o.plane);
        return planes;
    }
    for (int p = 0; p < f.planes; ++p) planes.push_back(p);
    return planes;
}

viewer::DrawStyle styleOf(const Options& o) {
    viewer::DrawStyle style;
    style.ledSize = o.ledSize;
    style.gap = o.ledSize >= 6 ? 2 : 1;
    return style;
}

int showPattern(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    const std::string name = "pattern " + std::to_string(o.number);
    if (o.number >= f.maxPatterns) {
        return nothing(o.file + ": " + name + " does not fit: the board holds " +
                       std::to_string(f.maxPatterns) + " patterns of this size");
    }
    if (!f.patternsWritten.count(o.number)) {
        return nothing(o.file + ": " + name + " is never written by the file");
    }
    const std::vector<int> planes = planesToDraw(o, f);
    std::vector<viewer::Frame> frames;
    bool lit = false;
    for (int p : planes) {
        frames.push_back(viewer::renderPattern(board, p, o.number));
        lit = lit || frames.back().anyLit();
    }
    if (!lit) {
        const std::string where = o.allPlanes ? "any plane" : "plane " + std::to_string(o.plane);
        return nothing(o.file + ": " + name + " lights no LED on " + where);
    }
    if (o.png.empty()) {
        for (size_t i = 0; i < frames.size(); ++i) {
            if (o.allPlanes) std::printf("plane %d\n", planes[i]);
            viewer::printAnsi(stdout, frames[i], styleOf(o));
        }
        return dztool::kExitOk;
    }
    std::vector<Image> images;
    for (const viewer::Frame& frame : frames) images.push_back(viewer::drawFrame(frame, styleOf(o)));
    return save(o.png, dzpreview::stack(images, o.ledSize, Rgb{0, 0, 0})) ? dztool::kExitOk
                                                                          : dztool::kExitFinding;
}

// "PATTERN 3  200 MS  AT 400 MS": the step's pattern, how long it shows
// and when it begins.
std::string stepCaption(const viewer::Frame& frame, long startMs) {
    return "PATTERN " + std::to_string(frame.pattern) + "  " + std::to_string(frame.delayMs) +
           " MS  AT " + std::to_string(startMs) + " MS";
}

int showSequence(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    const std::string name = "sequence " + std::to_string(o.number);
    if (!f.sequencesWritten.count(o.number)) {
        return nothing(o.file + ": " + name + " is never written by the file");
    }
    const std::vector<viewer::Frame> frames = viewer::renderSequence(board, o.plane, o.number);
    bool lit = false;
    for (const viewer::Frame& fr : frames) lit = lit || fr.anyLit();
    if (frames.empty() || !lit) {
        return nothing(o.file + ": " + name + " lights no LED on plane " + std::to_string(o.plane));
    }
    std::vector<Image> images;
    std::vector<int> delays;
    long startMs = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const viewer::Frame& fr = frames[k];
        if (o.gif.empty() && o.frames.empty()) {
            std::printf("step %zu of %zu: pattern %d, %d ms, from %ld ms\n", k + 1, frames.size(),
                        fr.pattern, fr.delayMs, startMs);
            viewer::printAnsi(stdout, fr, styleOf(o));
        } else {
            Image img = viewer::drawFrame(fr, styleOf(o));
            if (o.caption) img = dzpreview::withCaption(img, stepCaption(fr, startMs), Rgb{0, 0, 0});
            images.push_back(img);
            delays.push_back(fr.durationByte);
        }
        startMs += fr.delayMs;
    }
    if (!o.gif.empty()) {
        std::string error;
        if (!viewer::writeGif(o.gif, dzpreview::widenToWidest(images, Rgb{0, 0, 0}), delays, &error)) {
            dztool::complain(kTool, error);
            return dztool::kExitFinding;
        }
    }
    for (size_t k = 0; !o.frames.empty() && k < images.size(); ++k) {
        if (!save(o.frames + "-" + std::to_string(k + 1) + ".png", images[k])) return dztool::kExitFinding;
    }
    return dztool::kExitOk;
}

int showMap(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    if (f.configurations == 0) {
        return nothing(o.file + ": the file sends no LED map (no display configuration)");
    }
    const std::vector<int> planes = planesToDraw(o, f);
    std::vector<dzpreview::PlaneMap> maps;
    bool any = false;
    for (int p : planes) {
        maps.push_back(dzpreview::planeMap(board, f, p));
        any = any || maps.back().ledsMapped > 0;
    }
    if (!any) {
        const std::string where = o.allPlanes ? "any plane" : "plane " + std::to_string(o.plane);
        return nothing(o.file + ": the LED map reaches no LED on " + where);
    }
    const bool path = o.what == What::kPath;
    if (o.png.empty()) {
        for (const dzpreview::PlaneMap& m : maps) {
            if (o.allPlanes) std::printf("plane %d\n", m.plane);
            if (path) dzpreview::printPathAnsi(stdout, m);
            else dzpreview::printMapAnsi(stdout, m);
        }
        return dztool::kExitOk;
    }
    std::vector<Image> images;
    for (const dzpreview::PlaneMap& m : maps) {
        images.push_back(path ? dzpreview::drawPath(m, o.ledSize) : dzpreview::drawMap(m, o.ledSize));
    }
    return save(o.png, dzpreview::stack(images, o.ledSize, Rgb{0, 0, 0})) ? dztool::kExitOk
                                                                          : dztool::kExitFinding;
}

std::string failureText(const dztool::LoadOutcome& load) {
    std::string where = load.code == RC_FILE_OPEN ? "" : " at line " + std::to_string(load.errorLocation);
    switch (load.code) {
        case RC_BAD_MAP_TYPE: case RC_MAP_TRUNCATED: case RC_CELL_REDEFINED: case RC_CELL_RANGE:
        case RC_PLANE_RANGE: case RC_ROW_RANGE: case RC_COLUMN_RANGE:
            where = " in the LED map entry of logical cell " + std::to_string(load.errorLocation);
            break;
        default:
            break;
    }
    return "the load fails" + where + ": " + dztool::retCodeName(load.code) + " (" +
           std::to_string(load.code) + "): " + dztool::retCodeSentence(load.code) +
           " (dazzon-check tells more)";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const dztool::LoadOutcome load = dztool::loadOnVirtualBoard(o.file);
    if (!load.ok) return nothing(o.file + ": " + failureText(load));
    const dztool::BoardFacts facts = dztool::readBoardFacts(*load.board);
    if (!o.allPlanes && o.plane >= facts.planes) {
        return nothing(o.file + ": plane " + std::to_string(o.plane) + " is not configured (the board has " +
                       std::to_string(facts.planes) + ")");
    }
    switch (o.what) {
        case What::kPattern: return showPattern(o, *load.board, facts);
        case What::kSequence: return showSequence(o, *load.board, facts);
        case What::kMap:
        case What::kPath: return showMap(o, *load.board, facts);
    }
    return dztool::kExitOk;
}
