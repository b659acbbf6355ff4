// SPDX-License-Identifier: MIT
// dazzon-preview: loads a pattern file through the library onto a virtual
// board and draws what the board would show, LED for LED: a pattern on a
// plane or on every plane, a sequence with its real durations, or the LED
// map itself; in the terminal or into PNG and GIF files.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_session.h"
#include "load_session.h"
#include "dazzon.h"
#include "load_failure.h"
#include "map_view.h"
#include "picture.h"
#include "preview_input.h"
#include "tool_cli.h"
#include "terminal.h"
#include "viewer.h"

namespace {

namespace viewer = vboard::viewer;
using dzpreview::Image;
using dzpreview::Rgb;

// Ranges of the number options: the help and every message take them
// from here.
constexpr long kMaxPattern = 255;
constexpr long kMaxSequence = 15;
// The range the option accepts, whatever the board has; draw later compares the plane with the
// number the board has configured.
constexpr long kMaxPlane = 2;
constexpr long kMinLedSize = 2, kMaxLedSize = 64, kDefaultLedSize = 8;

// Joined at run time so that the ranges and defaults come from the same constants that parse
// checks against. Changing a limit changes the help with it.
std::string helpText() {
    return "Loads the pattern FILE (- for standard input) through libdazzon onto a virtual\n"
           "board and draws what the board would show, at full resolution: one LED for\n"
           "every LED.\n"
           "\n"
           "What (one of; the default is --pattern 0):\n"
           "  -p, --pattern N      pattern N (" +
           dztool::rangeText(0, kMaxPattern) +
           ") on the plane given by --plane\n"
           "  -s, --sequence N     the steps of sequence N (" +
           dztool::rangeText(0, kMaxSequence) +
           "), with their durations\n"
           "  -m, --map            each LED's logical cell number (RGB: coloured by slot)\n"
           "  -M, --map-path       the order of the cells as a path, from S (first) to E (last)\n"
           "  -P, --plane P        the display plane to draw (" +
           dztool::rangeText(0, kMaxPlane) +
           ", default 0)\n"
           "  -a, --all-planes     every configured plane, one below the other\n"
           "\n"
           "Output (the default is the terminal):\n"
           "  -o, --png PATH       a PNG picture (pattern, map, path)\n"
           "  -g, --gif PATH       an animated GIF of the sequence, each step for its duration\n"
           "  -f, --frames PREFIX  one PNG per sequence step: PREFIX-1.png, PREFIX-2.png, ...\n"
           "      --caption        write the pattern number and the time under each step\n"
           "  -l, --led-size N     pixels per LED in pictures (" +
           dztool::rangeText(kMinLedSize, kMaxLedSize) + ", default " +
           std::to_string(kDefaultLedSize) +
           ")\n"
           "      --color[=WHEN]   colour in the terminal: auto (the default: only on a\n"
           "                       terminal, and not when NO_COLOR is set), always (also\n"
           "                       when WHEN is left out), never\n"
           "      --max-input=SIZE\n"
           "                       read at most SIZE bytes of standard input, a FIFO or a\n"
           "                       device (K, M or G: times 1024, 1024^2, 1024^3; default\n"
           "                       64M); a larger input is an error\n"
           "  -h, --help           this text\n"
           "  -V, --version        the program's version\n"
           "\n"
           "A file that cannot be read or does not load is reported as dazzon-check reports\n"
           "it: FILE:LINE:COLUMN: error: message (NAME code), and notes.\n"
           "\n"
           "Pictures are written to a temporary file beside PATH and renamed into place, so\n"
           "a failed write leaves what was there; a device (such as /dev/stdout) is written\n"
           "in place.\n\n" +
           vboard::viewer::kPlainLegend +
           "\n"
           "Exit status: 0 drawn, 1 nothing to draw (the file cannot be read or the load\n"
           "fails, no LED map, an empty pattern, a sequence the file never writes, a\n"
           "picture that cannot be written), 2 a usage error or output that cannot be\n"
           "written.\n";
}

// Must stay above kTool, whose initialiser calls kHelp.c_str(): objects at namespace scope in one
// file are initialised in the order of their definitions.
const std::string kHelp = helpText();
const dztool::ToolInfo kTool = {"dazzon-preview", "[OPTION]... FILE", kHelp.c_str()};

// kMap and kPath share showMap and differ only in how the cells are drawn there.
enum class What { kPattern, kSequence, kMap, kPath };

// Filled and cross-checked by parse, then passed on as const. An empty png, gif or frames means
// the option was not given, which is why pathOption refuses empty names.
struct Options {
    std::string file;
    What what = What::kPattern;
    int number = 0;  // pattern or sequence
    int plane = 0;
    bool allPlanes = false;
    std::string png, gif, frames;
    bool caption = false;
    int ledSize = kDefaultLedSize;
    bool colour = false;
    uint64_t inputLimit = dztool::LoadSession::kDefaultInputLimit;
};

// Values from 256 up cannot collide with the character codes that getopt_long returns for the
// short options.
enum LongOnly { kColorOption = 256, kCaptionOption, kMaxInputOption };

// The largest bound of an input that may be asked for.
constexpr uint64_t kMostInput = uint64_t{1} << 40;

// The flag pointers are null, so getopt_long returns the last field of the matching entry, and
// long and short spellings reach the same case in parse. The entry of zeros ends the table.
const option kLongOptions[] = {{"pattern", required_argument, nullptr, 'p'},
                               {"sequence", required_argument, nullptr, 's'},
                               {"map", no_argument, nullptr, 'm'},
                               {"map-path", no_argument, nullptr, 'M'},
                               {"plane", required_argument, nullptr, 'P'},
                               {"all-planes", no_argument, nullptr, 'a'},
                               {"png", required_argument, nullptr, 'o'},
                               {"gif", required_argument, nullptr, 'g'},
                               {"frames", required_argument, nullptr, 'f'},
                               {"caption", no_argument, nullptr, kCaptionOption},
                               {"led-size", required_argument, nullptr, 'l'},
                               {"color", optional_argument, nullptr, kColorOption},
                               {"max-input", required_argument, nullptr, kMaxInputOption},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};
// The leading colon makes getopt return ':' for a missing value instead of '?', so parse can tell
// the two errors apart. A colon after a letter means that the option takes a value.
const char kShortOptions[] = ":p:s:mMP:ao:g:f:l:hV";

// An empty name would be no file at all: refused, not ignored.
std::string pathOption(const std::string& name, const char* text, const char* what) {
    if (!*text) {
        dztool::usageError(kTool, "option '" + name + "' needs a " + what + ", not an empty one");
    }
    return text;
}

// Reads the options first and checks their combinations after the loop, so the order on the
// command line does not matter. For options that simply store a value, the last one given wins.
Options parse(int argc, char** argv) {
    Options o;
    // Counts uses, not kinds: -p 1 -p 2 makes 2 and is refused just as -p 1 -m is.
    int whats = 0;
    dztool::ColorMode colour = dztool::ColorMode::kAuto;
    // Silences getopt's own messages; the ':' and default cases below word them instead.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        const std::string name = dztool::optionName(kLongOptions, c);
        switch (c) {
        // Neither this case nor the next has a break, so both count on their call to end the
        // process.
        case 'h': dztool::exitWithHelp(kTool);
        case 'V': dztool::exitWithVersion(kTool);
        case 'p':
            o.what = What::kPattern;
            o.number = int(dztool::numberOption(kTool, name, optarg, 0, kMaxPattern));
            ++whats;
            break;
        case 's':
            o.what = What::kSequence;
            o.number = int(dztool::numberOption(kTool, name, optarg, 0, kMaxSequence));
            ++whats;
            break;
        case 'm':
            o.what = What::kMap;
            ++whats;
            break;
        case 'M':
            o.what = What::kPath;
            ++whats;
            break;
        case 'P': o.plane = int(dztool::numberOption(kTool, name, optarg, 0, kMaxPlane)); break;
        case 'a': o.allPlanes = true; break;
        case 'o': o.png = pathOption(name, optarg, "file name"); break;
        case 'g': o.gif = pathOption(name, optarg, "file name"); break;
        case 'f': o.frames = pathOption(name, optarg, "file name prefix"); break;
        case kCaptionOption: o.caption = true; break;
        case kMaxInputOption:
            o.inputLimit = dztool::sizeOption(kTool, "--max-input", optarg, kMostInput);
            break;
        case 'l':
            o.ledSize = int(dztool::numberOption(kTool, name, optarg, kMinLedSize, kMaxLedSize));
            break;
        case kColorOption:
            // An optional value arrives only in the form --color=never. In --color never the word
            // is an operand and would be taken as the pattern file.
            if (optarg && !dztool::parseColorMode(optarg, &colour)) {
                dztool::usageError(kTool, "option '--color' takes auto, always or never");
            }
            // The bare option means always, while leaving it out keeps kAuto.
            if (!optarg) colour = dztool::ColorMode::kAlways;
            break;
        case ':':
            dztool::usageError(kTool, "option '" + dztool::refusedOption(kLongOptions, argv) +
                                          "' needs a value");
        default:
            // -c was --caption once; no tool gives it a meaning of its own now.
            if (optopt == 'c')
                dztool::usageError(kTool, "unknown option '-c' (captions are --caption)");
            dztool::usageError(kTool, "unknown option '" +
                                          dztool::refusedOption(kLongOptions, argv) + "'");
        }
    }
    // GNU getopt moves operands behind the options, so the file may stand before or between them.
    // A lone - is an operand too.
    for (int i = optind; i < argc; ++i) {
        // An empty name marks the file as not given yet, so an empty argument also ends in the
        // message that no file was given.
        if (!o.file.empty())
            dztool::usageError(kTool, "only one pattern file can be drawn at a time");
        o.file = argv[i];
    }
    if (o.file.empty()) dztool::usageError(kTool, "no pattern file given");
    if (whats > 1)
        dztool::usageError(kTool, "choose one of --pattern, --sequence, --map, --map-path");
    const bool sequence = o.what == What::kSequence;
    // Refused rather than ignored, so that nobody waits for a file that is never written.
    if (!sequence && (!o.gif.empty() || !o.frames.empty() || o.caption)) {
        dztool::usageError(kTool, "--gif, --frames and --caption draw a sequence (--sequence N)");
    }
    if (sequence && !o.png.empty())
        dztool::usageError(kTool, "a sequence goes into --gif or --frames, not --png");
    if (sequence && o.allPlanes)
        dztool::usageError(kTool, "a sequence is drawn on one plane (--plane P)");
    // Descriptor 1 is standard output, where the drawings go. The decision is made once here, and
    // the drawing functions only see yes or no.
    o.colour = dztool::useColor(colour, 1);
    return o;
}

// The file as messages name it.
std::string inputName(const Options& o) { return o.file == "-" ? "<stdin>" : o.file; }

// "nothing to draw": a message and exit status 1.
int nothing(const std::string& message) {
    // The message goes out through complain and the status is returned, so a caller can end with a
    // single return.
    dztool::complain(kTool, message);
    return dztool::kExitFinding;
}

// Reports its own failure; callers only turn the result into an exit status.
bool save(const std::string& path, const Image& img) {
    std::string error;
    if (viewer::writePng(path, img, &error)) return true;
    dztool::complain(kTool, error);
    return false;
}

// A single plane is passed on unchecked, because draw has already compared it with the board's
// planes. With --all-planes the list follows the board and is empty when it has none.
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
    // The gap grows with the LED: the default size of 8 gets 2, a size of 4 gets 1.
    style.gap = o.ledSize >= 6 ? 2 : 1;
    return style;
}

// Works through the reasons for having nothing to draw from the general to the particular: the
// pattern does not fit the board, the file never writes it, or it is dark on the chosen planes.
// Each has its own message.
int showPattern(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    const std::string name = "pattern " + std::to_string(o.number);
    if (o.number >= f.maxPatterns) {
        return nothing(inputName(o) + ": " + name + " does not fit: the board holds " +
                       std::to_string(f.maxPatterns) + " patterns of this size");
    }
    // Tells a pattern the file leaves out from one it writes without lighting anything; the
    // picture alone could not show the difference.
    if (!f.patternsWritten.count(o.number)) {
        return nothing(inputName(o) + ": " + name + " is never written by the file");
    }
    const std::vector<int> planes = planesToDraw(o, f);
    std::vector<viewer::Frame> frames;
    bool lit = false;
    for (int p : planes) {
        frames.push_back(viewer::renderPattern(board, p, o.number));
        // One lit plane is enough to go on, and the dark planes are then drawn as well, so the
        // output still has one picture per plane.
        lit = lit || frames.back().anyLit();
    }
    if (!lit) {
        const std::string where = o.allPlanes ? "any plane" : "plane " + std::to_string(o.plane);
        return nothing(inputName(o) + ": " + name + " lights no LED on " + where);
    }
    if (o.png.empty()) {
        for (size_t i = 0; i < frames.size(); ++i) {
            // The heading appears only with --all-planes, where several drawings follow one
            // another.
            if (o.allPlanes) std::printf("plane %d\n", planes[i]);
            viewer::printFrame(stdout, frames[i], o.colour, styleOf(o));
        }
        return dztool::kExitOk;
    }
    std::vector<Image> images;
    for (const viewer::Frame& frame : frames)
        images.push_back(viewer::drawFrame(frame, styleOf(o)));
    // All planes go into the one PNG, stacked in the order of planes.
    return save(o.png, dzpreview::stack(images, o.ledSize, Rgb{0, 0, 0})) ? dztool::kExitOk
                                                                          : dztool::kExitFinding;
}

// "PATTERN 3  200 MS  AT 400 MS": the step's pattern, how long it shows
// and when it begins.
std::string stepCaption(const viewer::Frame& frame, long startMs) {
    return "PATTERN " + std::to_string(frame.pattern) + "  " + std::to_string(frame.delayMs) +
           " MS  AT " + std::to_string(startMs) + " MS";
}

// Prints the steps as it goes when no file is asked for; otherwise it collects the pictures first
// and writes the files afterwards. With both --gif and --frames the same pictures serve for both.
int showSequence(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    const std::string name = "sequence " + std::to_string(o.number);
    if (!f.sequencesWritten.count(o.number)) {
        return nothing(inputName(o) + ": " + name + " is never written by the file");
    }
    const std::vector<viewer::Frame> frames = viewer::renderSequence(board, o.plane, o.number);
    bool lit = false;
    for (const viewer::Frame& fr : frames) lit = lit || fr.anyLit();
    // A sequence without steps is treated like one whose steps are all dark.
    if (frames.empty() || !lit) {
        return nothing(inputName(o) + ": " + name + " lights no LED on plane " +
                       std::to_string(o.plane));
    }
    std::vector<Image> images;
    std::vector<int> delays;
    long startMs = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const viewer::Frame& fr = frames[k];
        // Only the lack of both file options selects the terminal; with either one, no step is
        // printed.
        if (o.gif.empty() && o.frames.empty()) {
            std::printf("step %zu of %zu: pattern %d, %d ms, from %ld ms\n", k + 1, frames.size(),
                        fr.pattern, fr.delayMs, startMs);
            viewer::printFrame(stdout, fr, o.colour, styleOf(o));
        } else {
            Image img = viewer::drawFrame(fr, styleOf(o));
            // The caption becomes part of the picture before it is stored, so it appears in the
            // GIF and in the single PNGs alike.
            if (o.caption)
                img = dzpreview::withCaption(img, stepCaption(fr, startMs), Rgb{0, 0, 0});
            images.push_back(img);
            // The duration byte counts units of 10 ms, the same hundredths of a second in which
            // GIF stores its delays: a byte of 20 is 200 ms.
            delays.push_back(fr.durationByte);
        }
        // Added after the step is drawn, so each step shows its own start: steps of 200, 300 and
        // 100 ms begin at 0, 200 and 500.
        startMs += fr.delayMs;
    }
    // The GIF is written before the single frames, and if it fails no PNG is attempted.
    if (!o.gif.empty()) {
        std::string error;
        // The frames of a GIF share one canvas, so narrower pictures are brought to the width of
        // the widest.
        if (!viewer::writeGif(o.gif, dzpreview::widenToWidest(images, Rgb{0, 0, 0}), delays,
                              &error)) {
            dztool::complain(kTool, error);
            return dztool::kExitFinding;
        }
    }
    // File numbers start at 1, like the steps in the terminal. The first failure stops the loop
    // and leaves the files already written in place.
    for (size_t k = 0; !o.frames.empty() && k < images.size(); ++k) {
        if (!save(o.frames + "-" + std::to_string(k + 1) + ".png", images[k]))
            return dztool::kExitFinding;
    }
    return dztool::kExitOk;
}

// Draws both the cell numbers and the path. A file that sends no map and a map that reaches none
// of the chosen planes are separate refusals.
int showMap(const Options& o, const vboard::Board& board, const dztool::BoardFacts& f) {
    if (f.configurations == 0) {
        return nothing(o.file + ": the file sends no LED map (no display configuration)");
    }
    const std::vector<int> planes = planesToDraw(o, f);
    std::vector<dzpreview::PlaneMap> maps;
    bool any = false;
    for (int p : planes) {
        maps.push_back(dzpreview::planeMap(board, f, p));
        // As with patterns, one plane with a mapped LED is enough for all the chosen planes to be
        // drawn.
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
            if (path)
                dzpreview::printPath(stdout, m, o.colour);
            else
                dzpreview::printMap(stdout, m, o.colour);
        }
        return dztool::kExitOk;
    }
    std::vector<Image> images;
    for (const dzpreview::PlaneMap& m : maps) {
        images.push_back(path ? dzpreview::drawPath(m, o.ledSize)
                              : dzpreview::drawMap(m, o.ledSize));
    }
    return save(o.png, dzpreview::stack(images, o.ledSize, Rgb{0, 0, 0})) ? dztool::kExitOk
                                                                          : dztool::kExitFinding;
}

// The file cannot be drawn: what dazzon-check would say, exit status 1.
int unreadable(const std::string& text) {
    // Flushed first so that anything already printed comes before the error when both streams go
    // to the same place.
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    return dztool::kExitFinding;
}

// Opens the input, loads it onto the virtual board, reads the board's facts and hands over to one
// of the show functions. Each stage returns with its own message, so later stages can count on
// what the earlier ones established.
int draw(const Options& o) {
    const dzpreview::Input input = dzpreview::openInput(o.file);
    if (input.fd < 0) {
        return unreadable(dzpreview::inputErrorText(inputName(o), input.error, input.unreadable));
    }
    // Kept in a local of its own because loadFailureText asks the session for the details after
    // load has returned.
    dztool::LoadSession session;
    const dztool::LoadOutcome load = session.load(input.fd, o.inputLimit);
    // Trouble with reading is tested before load.ok, since it has a message of its own and no
    // place in the file to point at.
    if (load.readError != 0) {
        return unreadable(dzpreview::inputErrorText(
            inputName(o), std::string("read error: ") + std::strerror(load.readError), true));
    }
    // The message gives the limit in bytes even when it was typed with a suffix: --max-input=1K is
    // reported as 1024. No return code is added, because the last argument is false.
    if (load.tooLarge) {
        return unreadable(dzpreview::inputErrorText(
            inputName(o), "input larger than " + std::to_string(o.inputLimit) + " bytes", false));
    }
    if (load.changed) {
        return unreadable(dzpreview::inputErrorText(
            inputName(o),
            "the file changed while it was read (its size or modification time moved): draw it "
            "again",
            false));
    }
    // Past this line the load has succeeded, and the board pointer is used without a further test.
    if (!load.ok) return unreadable(dzpreview::loadFailureText(inputName(o), load, session));
    const dztool::BoardFacts facts = dztool::readBoardFacts(*load.board);
    // Planes count from 0, so on a board with 1 plane, plane 1 is refused. With --all-planes the
    // number in o.plane is not used and needs no check.
    if (!o.allPlanes && o.plane >= facts.planes) {
        return nothing(inputName(o) + ": plane " + std::to_string(o.plane) +
                       " is not configured (the board has " + std::to_string(facts.planes) + ")");
    }
    switch (o.what) {
    case What::kPattern: return showPattern(o, *load.board, facts);
    case What::kSequence: return showSequence(o, *load.board, facts);
    case What::kMap:
    case What::kPath: return showMap(o, *load.board, facts);
    }
    // The four cases above all return; this line gives the function a result on the path after the
    // switch.
    return dztool::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    dztool::prepareProcess();
    const Options o = parse(argc, argv);
    // draw runs to its end before finishOutput is called, so everything has been printed by then
    // and the status of the drawing is handed on with it.
    return dztool::finishOutput(kTool, draw(o));
}
