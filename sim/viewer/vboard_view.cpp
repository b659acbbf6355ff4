// SPDX-License-Identifier: MIT
// vboard-view: shows what a virtual board's display plane displays, from the
// state file a program run under the virtual board left behind.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_files.h"
#include "terminal.h"
#include "tool_cli.h"
#include "viewer.h"

namespace {

namespace viewer = vboard::viewer;

// Draws one display plane of a stored board state. parse() turns the command line into Options and
// ends the program itself on a usage error; show() then loads the board, renders the plane into
// frames once, and hands those same frames to the terminal, the GIF and the PNG as asked. The
// status show() returns goes through finishOutput in main, which gives the exit status. Where
// show() has already printed to stdout, it flushes that before writing an error to stderr, so the
// two appear in order.
enum Status { kOk = 0, kNothing = 1, kUsage = 2 };

// Ranges of the number options: the help and every message take them
// from here.
constexpr int kMaxBoard = vboard::kNumBoards - 1;
constexpr int kMaxPlane = vboard::kNumPlanes - 1;
constexpr int kMaxStep = 127;  // steps count from 1, as in dazzon-preview
constexpr int kMinLedSize = 2, kMaxLedSize = 64, kDefaultLedSize = 8;

const dztool::ToolInfo kTool = {"vboard-view", "[OPTION]... DIR|STATEFILE", ""};

std::string range(int lo, int hi) { return dztool::rangeText(lo, hi); }

// Being noreturn, it lets pathOption go on with a valid name and lets the switch in parse() do
// without a break after it.
[[noreturn]] void usageError(const std::string& why) { dztool::usageError(kTool, why); }

int numberOption(const std::string& name, const char* text, int lo, int hi) {
    return int(dztool::numberOption(kTool, name, text, lo, hi));
}

std::string helpText() {
    return "Usage: vboard-view [OPTION]... DIR|STATEFILE\n"
           "Shows display plane N (default 0) of a virtual board as the board runs it: the\n"
           "running sequence, else the selected pattern. DIR is a virtual board directory\n"
           "(its boardN.state is read, N from --board, default 0).\n"
           "\n"
           "  -b, --board N       the board of DIR (" +
           range(0, kMaxBoard) +
           ", default 0)\n"
           "  -P, --plane N       the display plane (" +
           range(0, kMaxPlane) +
           ", default 0)\n"
           "  -g, --gif PATH      write the frames as an animated GIF with their durations\n"
           "  -o, --png PATH      write one frame (step K of a sequence) as PNG\n"
           "  -k, --step K        the step --png writes (" +
           range(1, kMaxStep) +
           ", default 1)\n"
           "  -l, --led-size N    pixels per LED in pictures (" +
           range(kMinLedSize, kMaxLedSize) + ", default " + std::to_string(kDefaultLedSize) +
           ")\n"
           "  -n, --no-terminal   do not draw in the terminal\n"
           "      --color[=WHEN]  colour in the terminal: auto (the default: only on a\n"
           "                      terminal, and not when NO_COLOR is set), always, never\n"
           "  -h, --help          this text\n"
           "  -V, --version       the program's version\n"
           "\n"
           "Pictures are written to a temporary file beside PATH and renamed into place, so\n"
           "a failed write leaves what was there; a device is written in place.\n\n" +
           std::string(viewer::kPlainLegend) +
           "\n"
           "Exit status: 0 shown, 1 nothing to show (no state, nothing selected, a picture\n"
           "that cannot be written), 2 a usage error or output that cannot be written.\n";
}

// The command line as parse() leaves it: source is not empty and the numbers are within their
// ranges. An empty gif or png means that no such picture was asked for, which is unambiguous
// because pathOption refuses empty names.
struct Options {
    std::string source;
    int board = 0;
    int plane = 0;
    int step = 1;
    int ledSize = kDefaultLedSize;
    std::string gif;
    std::string png;
    bool terminal = true;
    // The final decision, with the --color mode and the kind of output already weighed.
    bool colour = false;
};

// Lies above every character value, so it cannot collide with an option letter; --color has no
// short form.
enum LongOnly { kColorOption = 256 };

const option kLongOptions[] = {{"board", required_argument, nullptr, 'b'},
                               {"plane", required_argument, nullptr, 'P'},
                               {"gif", required_argument, nullptr, 'g'},
                               {"png", required_argument, nullptr, 'o'},
                               {"step", required_argument, nullptr, 'k'},
                               {"led-size", required_argument, nullptr, 'l'},
                               {"no-terminal", no_argument, nullptr, 'n'},
                               {"color", optional_argument, nullptr, kColorOption},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};
// The leading colon makes getopt_long return ':' for a missing value instead of '?', so that case
// gets its own message.
const char kShortOptions[] = ":b:P:g:o:k:l:nhV";

std::string longName(int c) { return dztool::optionName(kLongOptions, c); }

// An empty name would be no file at all: refused, not ignored.
std::string pathOption(int c, const char* text) {
    if (!*text) usageError("option '" + longName(c) + "' needs a file name, not an empty one");
    return text;
}

Options parse(int argc, char** argv) {
    Options o;
    dztool::ColorMode colour = dztool::ColorMode::kAuto;
    // Turns off getopt's own messages; usageError words them instead.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        switch (c) {
        case 'h':
            std::fputs(helpText().c_str(), stdout);
            std::exit(dztool::finishOutput(kTool, kOk));
        case 'V': dztool::exitWithVersion(kTool);
        case 'b': o.board = numberOption(longName(c), optarg, 0, kMaxBoard); break;
        case 'P': o.plane = numberOption(longName(c), optarg, 0, kMaxPlane); break;
        // Only the outer limit is checked here. Whether the plane has that many frames is known
        // only after rendering, so show() checks again.
        case 'k': o.step = numberOption(longName(c), optarg, 1, kMaxStep); break;
        case 'l': o.ledSize = numberOption(longName(c), optarg, kMinLedSize, kMaxLedSize); break;
        case 'g': o.gif = pathOption(c, optarg); break;
        case 'o': o.png = pathOption(c, optarg); break;
        case 'n': o.terminal = false; break;
        case kColorOption:
            // getopt_long takes an optional value only when it is joined by '='. In "--color
            // never" the mode becomes always, and "never" is left over as an operand.
            if (!optarg)
                colour = dztool::ColorMode::kAlways;
            else if (!dztool::parseColorMode(optarg, &colour))
                usageError("option '--color' takes auto, always or never");
            break;
        case ':':
            usageError("option '" + dztool::refusedOption(kLongOptions, argv) + "' needs a value");
        default: usageError("unknown option '" + dztool::refusedOption(kLongOptions, argv) + "'");
        }
    }
    // GNU getopt_long moves operands behind the options, so whatever remains from optind on is a
    // directory or state file.
    for (int i = optind; i < argc; i++) {
        if (!o.source.empty()) usageError("only one board directory or state file");
        o.source = argv[i];
    }
    if (o.source.empty()) usageError("no board directory given");
    // Decided after the loop, so the last --color given wins. Descriptor 1 is standard output,
    // where the drawing goes.
    o.colour = dztool::useColor(colour, 1);
    return o;
}

// stat follows links, so a link to a directory counts as one. A path that does not exist counts as
// a state file name, and reading it then gives the error.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The board's state from DIR or a state file, else why there is none.
bool readState(const Options& o, vboard::Board* board, std::string* why) {
    // The board number matters only for a directory; with a state file named directly, --board has
    // no effect.
    const bool inDirectory = isDirectory(o.source);
    const std::string path = inDirectory ? vboard::statePath(o.source, unsigned(o.board))
                                         : o.source;
    std::string bytes;
    if (!vboard::readWholeFile(path, vboard::kMaxStateFile, &bytes)) {
        // A directory without the file gets a hint on how to make one; other failures get the
        // system's reason. Both rest on the errno left by readWholeFile, so no call that may
        // change it belongs in between.
        if (errno == ENOENT && inDirectory) {
            *why = o.source + " holds no state of board " + std::to_string(o.board) +
                   ": no program has run on it there yet (vboard-run " + o.source + " -- PROGRAM)";
        } else {
            *why = "cannot read a board state from " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    if (vboard::boardFromStateFile(bytes, board)) return true;
    *why = path + " is not a board state file (or one of another version)";
    return false;
}

viewer::DrawStyle styleOf(const Options& o) {
    viewer::DrawStyle style;
    style.ledSize = o.ledSize;
    // Small LEDs get a narrower gap: the default size 8 has 2, size 5 has 1.
    style.gap = o.ledSize >= 6 ? 2 : 1;
    return style;
}

void drawInTerminal(const Options& o, const std::vector<viewer::Frame>& frames, bool sequence) {
    for (size_t k = 0; k < frames.size(); k++) {
        const viewer::Frame& f = frames[k];
        // Steps are printed from 1, so the number shown is the one to give to --step.
        if (sequence)
            std::printf("step %zu: pattern %d, %d ms\n", k + 1, f.pattern, f.delayMs);
        else
            std::printf("pattern %d\n", f.pattern);
        viewer::printFrame(stdout, f, o.colour, styleOf(o));
    }
}

int show(const Options& o) {
    vboard::Board board;
    std::string why;
    if (!readState(o, &board, &why)) {
        std::fprintf(stderr, "vboard-view: %s\n", why.c_str());
        return kNothing;
    }
    std::string what;
    std::vector<viewer::Frame> frames = viewer::renderPlane(board, o.plane, &what);
    std::printf("%s\n", what.c_str());
    if (frames.empty()) {
        // stdout may be buffered while stderr is not; without the flush the error could appear
        // ahead of the line printed above.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "vboard-view: plane %d shows nothing: no sequence runs on it and no "
                     "pattern is selected\n",
                     o.plane);
        return kNothing;
    }
    // Taken from the board and not from the number of frames, so a running sequence with a single
    // step is still labelled as one.
    bool sequence = board.planes[o.plane].sequenceRunning;
    if (o.terminal) drawInTerminal(o, frames, sequence);

    std::string error;
    if (!o.gif.empty()) {
        // The GIF comes before the PNG: if it fails, no PNG is tried, and if the PNG fails, the
        // finished GIF stays.
        if (!viewer::writeGif(o.gif, frames, styleOf(o), &error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "vboard-view: %s\n", error.c_str());
            return kNothing;
        }
        int totalMs = 0;
        for (const viewer::Frame& f : frames) totalMs += f.delayMs;
        std::printf("GIF written to %s (%zu frames, %d ms per loop)\n", o.gif.c_str(),
                    frames.size(), totalMs);
    }
    if (!o.png.empty()) {
        // A lone pattern is one frame, so only step 1 fits it. With 3 frames, --step 4 ends here
        // as a usage error. Without --png the step is not looked at.
        if (o.step > int(frames.size())) {
            std::fflush(stdout);
            const std::string steps = frames.size() == 1
                                        ? "there is only step 1"
                                        : "there are steps 1 to " + std::to_string(frames.size());
            std::fprintf(stderr, "vboard-view: --step %d: %s\n", o.step, steps.c_str());
            return kUsage;
        }
        // parse() keeps step at 1 or more and the check above keeps it within the frames, so the
        // index is in range.
        if (!viewer::writePng(o.png, frames[size_t(o.step - 1)], styleOf(o), &error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "vboard-view: %s\n", error.c_str());
            return kNothing;
        }
        std::printf("PNG written to %s (step %d)\n", o.png.c_str(), o.step);
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    dztool::prepareProcess();
    const Options o = parse(argc, argv);
    return dztool::finishOutput(kTool, show(o));
}
