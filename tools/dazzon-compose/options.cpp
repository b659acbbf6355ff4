// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text.h"

namespace dzcompose {
namespace {

// Ranges of the number options: the help and every message take them
// from here.
constexpr long kMaxPlane = 2;
constexpr long kMaxFirstPattern = 254;
constexpr long kMaxSequence = 15;
// These two bounds are also written out as 0.1 and 5 in helpText and in gammaOption's message,
// since range takes whole numbers only. Change all the places together.
constexpr double kMinGamma = 0.1, kMaxGamma = 5;
constexpr long kMinSpeed = 1, kMaxSpeed = 1000;
constexpr long kMinDuration = 10, kMaxDuration = 600000;
constexpr long kMaxEvery = 1000;

std::string range(long min, long max) { return dztool::rangeText(min, max); }

// The text is put together at run time so that ranges, colour names and the default font come from
// their constants. The defaults of --speed and --duration are read from a fresh InputSettings; the
// others, such as 2.2 for gamma and 100 for brightness, are plain words here and must be kept in
// step with options.h by hand.
std::string helpText() {
    const InputSettings d;
    return "Makes a pattern file from pictures and text for the display that DISPLAY.dat\n"
           "describes: its settings and LED map decide which picture pixel each LED shows.\n"
           "Each input makes one pattern or more, in order, from --first-pattern on; when\n"
           "the inputs make more than one, a sequence shows them in turn.\n"
           "\n"
           "The display and the output:\n"
           "  -d, --display FILE     a pattern file with the display's settings and LED map\n"
           "                         (- for standard input); they are copied into OUT.dat\n"
           "                         as written there, its patterns and sequences are left\n"
           "                         out\n"
           "  -o, --output FILE      the pattern file to write (- for standard output),\n"
           "                         replaced only once all of it is made and loads as meant\n"
           "      --keep-content     keep the display file's own patterns and sequences too\n"
           "      --first-pattern N  the number of the first pattern made\n"
           "                         (" +
           range(0, kMaxFirstPattern) +
           ", default 0)\n"
           "      --sequence N       the number of the sequence made (" +
           range(0, kMaxSequence) +
           ",\n"
           "                         default 0); given, a single still input gets one too\n"
           "\n"
           "Inputs, any number, in order:\n"
           "  -i, --image FILE       a PNG, JPEG or GIF picture (- for standard input); an\n"
           "                         animated GIF makes a pattern for each frame, shown for\n"
           "                         the frame's delay\n"
           "  -t, --text TEXT        UTF-8 text; a line feed in it begins a new line\n"
           "\n"
           "Settings, for the inputs that follow them:\n"
           "      --plane N|all      the display plane shown on (" +
           range(0, kMaxPlane) +
           ", default 0);\n"
           "                         all spreads one picture over every plane, one below\n"
           "                         the other as dazzon-preview draws them\n"
           "      --fit MODE         contain (the default: all of the picture, centred),\n"
           "                         cover (all of the display, the picture cut), stretch,\n"
           "                         or none (a picture pixel per LED, centred)\n"
           "      --background COLOR\n"
           "                         where the picture leaves the display, and under\n"
           "                         transparent pixels and text (default black)\n"
           "      --gamma G          LED light for a picture value v is (v / 255) ^ G\n"
           "                         (from 0.1 to 5, default 2.2; 1 drives LEDs linearly)\n"
           "      --brightness PCT   the share of full LED duty that white gets\n"
           "                         (" +
           range(0, 100) +
           ", default 100)\n"
           "      --font FILE        a font FreeType reads: TrueType, OpenType, BDF, PCF;\n"
           "                         by default\n"
           "                         " +
           kDefaultFont +
           "\n"
           "      --font-size PX     the font's pixel size (" +
           range(kMinFontSize, kMaxFontSize) +
           "); by default\n"
           "                         the largest whose lines fit the display's height; a\n"
           "                         bitmap font takes the nearest size it has\n"
           "      --color COLOR      the colour of the text (default white)\n"
           "      --scroll DIR       left or up: the text moves through the display, one\n"
           "                         pattern a step, as a sequence\n"
           "      --speed PX         pixels a second of scrolling text\n"
           "                         (" +
           range(kMinSpeed, kMaxSpeed) + ", default " + std::to_string(d.speed) +
           ")\n"
           "      --duration MS      how long a still picture or text shows in a sequence\n"
           "                         (" +
           range(kMinDuration, kMaxDuration) + ", default " + std::to_string(d.durationMs) +
           ")\n"
           "      --every K          keep every K-th frame of an animation or scroll, each\n"
           "                         for the time of the K it stands for\n"
           "                         (" +
           range(1, kMaxEvery) +
           ", default 1)\n"
           "  -h, --help             this text\n"
           "  -V, --version          the program's version\n"
           "\n"
           "COLOR is #RRGGBB or a name:\n"
           "  " +
           colourNames() +
           ".\n"
           "\n"
           "Values: each LED shows its own colour of the picture (the red, green and blue\n"
           "LEDs of an RGB cell the red, green and blue of the cell's place, a single-colour\n"
           "LED the luminance). The LED's duty is (v / 255) ^ G times the brightness; the\n"
           "board drives an LED with a byte from 0 to 127 and the loader halves every value\n"
           "of a pattern file, so a value v in OUT.dat drives its LED with v / 2 of 127: the\n"
           "tool writes 2b + 1 for the byte b (255 for full duty) and 0 for a dark LED.\n"
           "\n"
           "Time: a sequence step lasts a multiple of 10 ms, up to 2550 ms (longer frames\n"
           "take several steps); each frame ends at the 10 ms step nearest to its time, so\n"
           "rounding never adds up. GIF delays of 0 and 10 ms count as 100 ms, as browsers\n"
           "show them.\n"
           "\n"
           "Limits: the patterns made must fit the board's pattern memory for this display\n"
           "and a sequence holds at most 127 steps; beyond either, nothing is written and\n"
           "the message says how many fit and what to change.\n"
           "\n"
           "Exit status: 0 written, 1 nothing written (a file that cannot be read or does\n"
           "not load, a damaged picture, a font without a glyph of the text, too many\n"
           "patterns or steps, an output that cannot be written), 2 a usage error or an\n"
           "output on standard output that cannot be written.\n";
}

// kTool further down keeps a pointer into this string. It must therefore be defined before kTool,
// as objects in one source file are initialised in the order they stand, and it must never be
// changed, which const ensures.
const std::string kHelp = helpText();

// Values for the options without a short letter. They start at 256, above any character code, so
// they cannot be taken for a short option such as 'd' (100) or for the ':' and '?' that
// getopt_long returns for errors.
enum LongOnly {
    kKeepContent = 256,
    kFirstPattern,
    kSequence,
    kPlane,
    kFit,
    kBackground,
    kGamma,
    kBrightness,
    kFont,
    kFontSize,
    kColour,
    kScroll,
    kSpeed,
    kDuration,
    kEvery,
};

// With a null third field, getopt_long returns the fourth, so --display and -d both arrive as 'd'
// and need one case. The entry of zeros marks the end of the table for getopt_long and has to stay
// last. A new setting needs a value in LongOnly, a line here, a case in applySetting and its words
// in helpText.
const option kLongOptions[] = {{"display", required_argument, nullptr, 'd'},
                               {"output", required_argument, nullptr, 'o'},
                               {"image", required_argument, nullptr, 'i'},
                               {"text", required_argument, nullptr, 't'},
                               {"keep-content", no_argument, nullptr, kKeepContent},
                               {"first-pattern", required_argument, nullptr, kFirstPattern},
                               {"sequence", required_argument, nullptr, kSequence},
                               {"plane", required_argument, nullptr, kPlane},
                               {"fit", required_argument, nullptr, kFit},
                               {"background", required_argument, nullptr, kBackground},
                               {"gamma", required_argument, nullptr, kGamma},
                               {"brightness", required_argument, nullptr, kBrightness},
                               {"font", required_argument, nullptr, kFont},
                               {"font-size", required_argument, nullptr, kFontSize},
                               {"color", required_argument, nullptr, kColour},
                               {"scroll", required_argument, nullptr, kScroll},
                               {"speed", required_argument, nullptr, kSpeed},
                               {"duration", required_argument, nullptr, kDuration},
                               {"every", required_argument, nullptr, kEvery},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};
// The colon in front makes getopt_long return ':' for a missing value instead of '?', which lets
// parseCommandLine tell the two errors apart. A colon after a letter means that the option takes a
// value; h and V take none.
const char kShortOptions[] = ":d:o:i:t:hV";

double gammaOption(const char* text) {
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    const double g = std::strtod(text, &end);
    // Each test catches a different input: errno a number out of double's range such as 1e999, end
    // == text a word such as abc or an empty value, and *end a rest such as the x in 2.2x. The
    // range is tested as a negated "within" because strtod also accepts nan, for which every
    // comparison is false: written as g < min || g > max, it would pass.
    if (errno != 0 || end == text || *end != '\0' || !(g >= kMinGamma && g <= kMaxGamma)) {
        dztool::usageError(kTool, "option '--gamma' takes a number from 0.1 to 5");
    }
    return g;
}

// Shared by --background and --color, so the name comes in for the message. c is returned only
// after a successful parse, since usageError ends the process.
Colour colourOption(const std::string& name, const char* text) {
    Colour c;
    if (!parseColour(text, &c)) {
        dztool::usageError(kTool, "option '" + name + "' takes #RRGGBB or one of " + colourNames() +
                                      ", not '" + text + "'");
    }
    return c;
}

// The word all is tried first, as it is no number. Otherwise parseNumber is given kMaxPlane as its
// upper bound, and the message shows the same range.
int planeOption(const std::string& name, const char* text) {
    if (std::strcmp(text, "all") == 0) return kAllPlanes;
    long plane = 0;
    if (!dztool::parseNumber(text, kMaxPlane, &plane)) {
        dztool::usageError(kTool, "option '" + name + "' takes a number " + range(0, kMaxPlane) +
                                      " or all");
    }
    return int(plane);
}

// A setting of the inputs that follow; false for the other options.
bool applySetting(int c, const std::string& name, InputSettings* s) {
    // optarg is getopt_long's global and holds the value of the option just read; all options
    // handled here are declared with required_argument, so it is set. Each case overwrites one
    // field of the running settings and leaves the rest, so of --gamma 1 --gamma 2 before an
    // input, the 2 counts.
    switch (c) {
    case kPlane: s->plane = planeOption(name, optarg); return true;
    case kFit:
        // The return below is reached with a valid mode only: usageError does not come back. The
        // same holds for the wrong direction under --scroll.
        if (!parseFit(optarg, &s->fit))
            dztool::usageError(kTool, "option '--fit' takes contain, cover, stretch or none");
        return true;
    case kBackground: s->background = colourOption(name, optarg); return true;
    case kGamma: s->gamma = gammaOption(optarg); return true;
    case kBrightness:
        // numberOption is given the bounds and this code does no check of its own. They are small,
        // so the narrowing from long to int loses nothing here or in the cases below.
        s->brightness = int(dztool::numberOption(kTool, name, optarg, 0, 100));
        return true;
    // Only the path is kept; nothing is opened while parsing. A font given as - is counted against
    // standard input at the end of parseCommandLine.
    case kFont: s->font = optarg; return true;
    case kFontSize:
        s->fontSize = int(dztool::numberOption(kTool, name, optarg, kMinFontSize, kMaxFontSize));
        return true;
    case kColour: s->colour = colourOption(name, optarg); return true;
    case kScroll:
        if (std::strcmp(optarg, "left") == 0)
            s->scroll = Scroll::kLeft;
        else if (std::strcmp(optarg, "up") == 0)
            s->scroll = Scroll::kUp;
        else
            dztool::usageError(kTool, "option '--scroll' takes left or up");
        return true;
    case kSpeed:
        s->speed = int(dztool::numberOption(kTool, name, optarg, kMinSpeed, kMaxSpeed));
        return true;
    case kDuration:
        s->durationMs = int(dztool::numberOption(kTool, name, optarg, kMinDuration, kMaxDuration));
        return true;
    case kEvery:
        s->every = int(dztool::numberOption(kTool, name, optarg, 1, kMaxEvery));
        return true;
    // False hands the option on to the switch in parseCommandLine. That covers the options of the
    // whole job, the inputs, help and version, and the error returns ':' and '?'.
    default: return false;
    }
}

}  // namespace

// The pointer from kHelp.c_str() stays good because kHelp lives as long as the program. A const
// object at namespace scope would be private to this file; the extern declaration in options.h is
// what lets the other files link to it.
const dztool::ToolInfo kTool = {"dazzon-compose", "--display DISPLAY.dat [OPTION]... -o OUT.dat",
                                kHelp.c_str()};

// One pass over the arguments with a running set of settings, which each input copies as it is
// met; the checks on the whole job follow the loop. For --gamma 1 -i a.png --gamma 3 -t Hi, the
// picture gets gamma 1 and the text gamma 3, while a --fit given at the very start would hold for
// both.
Job parseCommandLine(int argc, char** argv) {
    Job job;
    InputSettings settings;
    std::string pendingSetting;  // a setting given since the last input
    // Keeps getopt_long from printing messages of its own, so that errors are reported once,
    // through usageError.
    opterr = 0;
    int c;
    // getopt_long takes the options in order and returns -1 when none are left. optind then stands
    // at the first argument that is no option, which the check after the loop uses.
    while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        const std::string name = dztool::optionName(kLongOptions, c);
        if (applySetting(c, name, &settings)) {
            // The first setting since the last input is kept, not the latest. With --gamma 2 --fit
            // cover at the end of the line, the message names --gamma, where the misplaced run
            // begins.
            if (pendingSetting.empty()) pendingSetting = name;
            continue;
        }
        switch (c) {
        // No break is needed here or for V, as both calls end the process. They act when the
        // option is reached, so --help works without a display or an output, but a wrong option
        // before it is reported first.
        case 'h': dztool::exitWithHelp(kTool);
        case 'V': dztool::exitWithVersion(kTool);
        // A display or output given twice takes the last value, and an empty value is treated
        // below as not given at all.
        case 'd': job.display = optarg; break;
        case 'o': job.output = optarg; break;
        case 'i':
        case 't': {
            Input in;
            in.kind = c == 'i' ? Input::Kind::kImage : Input::Kind::kText;
            in.value = optarg;
            // A copy, so settings that come later do not reach back to this input. The running
            // settings are not reset: they carry on to the next input until changed.
            in.settings = settings;
            job.inputs.push_back(in);
            // The settings given so far now have an input to apply to, so none of them is left
            // pending.
            pendingSetting.clear();
            break;
        }
        // This option and the two below concern the whole job. They do not pass through
        // applySetting and may stand anywhere, even after the last input.
        case kKeepContent: job.keepContent = true; break;
        case kFirstPattern:
            job.firstPattern = int(dztool::numberOption(kTool, name, optarg, 0, kMaxFirstPattern));
            break;
        case kSequence:
            job.sequence = int(dztool::numberOption(kTool, name, optarg, 0, kMaxSequence));
            // Kept apart from the number because --sequence 0 equals the default: the flag alone
            // tells compose that a single pattern should get a sequence as well.
            job.sequenceGiven = true;
            break;
        case ':':
            dztool::usageError(kTool, "option '" + dztool::refusedOption(kLongOptions, argv) +
                                          "' needs a value");
        default:
            dztool::usageError(kTool, "unknown option '" +
                                          dztool::refusedOption(kLongOptions, argv) + "'");
        }
    }
    // Catches a file name given without -i, for example; the message says how inputs are given.
    if (optind < argc) {
        dztool::usageError(kTool, std::string("unexpected argument '") + argv[optind] +
                                      "': inputs are given with --image FILE or --text TEXT");
    }
    if (job.display.empty()) dztool::usageError(kTool, "no display given (--display FILE)");
    if (job.output.empty()) dztool::usageError(kTool, "no output given (-o FILE)");
    // Checked before the pending setting, so a command line with settings but no input at all is
    // told that the input is missing, not that a setting comes too late.
    if (job.inputs.empty())
        dztool::usageError(kTool, "no input given (--image FILE or --text TEXT)");
    if (!pendingSetting.empty()) {
        dztool::usageError(kTool, "'" + pendingSetting +
                                      "' comes after the last input: settings apply to the inputs "
                                      "that follow them");
    }
    // Counts the readers of standard input, and the comparison gives the first 0 or 1. With -d -
    // and -i - the count is 2 and the command is refused, because the second reader would find the
    // stream used up.
    int fromStandardInput = job.display == "-";
    for (const Input& in : job.inputs) {
        // For an image, - is the file itself; for a text, only its font can name standard input,
        // so --text - simply shows a hyphen. The count goes by input: two texts after one --font -
        // add 2 and are refused, while an image after it adds nothing for the font.
        fromStandardInput += in.kind == Input::Kind::kImage ? in.value == "-"
                                                            : in.settings.font == "-";
    }
    if (fromStandardInput > 1)
        dztool::usageError(kTool, "standard input (-) can be read only once");
    return job;
}

}  // namespace dzcompose
