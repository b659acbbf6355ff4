// SPDX-License-Identifier: MIT
// dazzon-preview run as a process: the demonstration file, its map and its
// sequence drawn into files and the terminal, and a clear refusal whenever
// there is nothing to draw.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "picture_files.h"
#include "temp_dir.h"
#include "viewer.h"

namespace {

using support::ChildResult;
using support::ChildSpec;

const std::string kData = DAZZON_CHECK_DATA;
const std::string kDemo = std::string(DAZZON_SOURCE_DIR) + "/examples/rgbeval_patt.dat";

class PreviewTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

    ChildResult preview(const std::vector<std::string>& args) {
        return support::runProgram(DAZZON_TOOL_PATH, args, kData);
    }
    std::string path(const std::string& name) const { return tmp_.file(name); }

    const support::TempDir tmp_{"dazzon-preview-test"};
    const std::string out_ = tmp_.path();
};

// The names in a directory, sorted.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Colour at the middle of LED (row, col) in a picture drawn at LED size 8.
vboard::viewer::Rgb ledColour(const PngFile& png, int row, int col) {
    vboard::viewer::DrawStyle style;
    return png.at(vboard::viewer::ledOrigin(col, style) + 4,
                  vboard::viewer::ledOrigin(row, style) + 4);
}

TEST_F(PreviewTool, DrawsAPatternAtFullResolution) {
    const ChildResult run = preview({kDemo, "--pattern", "0", "--png", path("p0.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    PngFile png;
    ASSERT_TRUE(readPng(path("p0.png"), &png));
    vboard::viewer::DrawStyle style;
    // 27 LEDs across, 16 down: one picture LED per board LED.
    EXPECT_EQ(png.width, vboard::viewer::drawFrame(vboard::viewer::Frame{}, style).width +
                             27 * (style.ledSize + style.gap));
    // Frame 0: red head in LED columns 0-2 (cells 0-15), red tail in 24-26.
    EXPECT_EQ(ledColour(png, 0, 0), (vboard::viewer::Rgb{255, 0, 0}));
    EXPECT_EQ(ledColour(png, 15, 0), (vboard::viewer::Rgb{255, 0, 0}));
    EXPECT_EQ(ledColour(png, 0, 1),
              (vboard::viewer::Rgb{32, 32, 32}));  // the cell's green LED, dark
    EXPECT_EQ(ledColour(png, 5, 10), (vboard::viewer::Rgb{0, 255, 0}));  // green head, cells 48-63
}

TEST_F(PreviewTool, SequenceGifKeepsEveryStepAndItsDuration) {
    ASSERT_EQ(preview({kDemo, "--sequence", "0", "--gif", path("plain.gif")}).status, 0);
    const ChildResult run =
        preview({kDemo, "--sequence", "0", "--gif", path("s.gif"), "--caption"});
    ASSERT_EQ(run.status, 0) << run.err;
    int heights[2] = {0, 0};
    const std::string files[2] = {path("plain.gif"), path("s.gif")};
    for (int f = 0; f < 2; ++f) {
        const GifFile gif(files[f]);
        ASSERT_NE(gif.gif, nullptr);
        ASSERT_EQ(gif.gif->ImageCount, 9);
        for (int i = 0; i < gif.gif->ImageCount; ++i) {
            EXPECT_EQ(gif.delayCs(i), 20);  // 200 in the file: 20 x 10 ms
        }
        heights[f] = gif.gif->SHeight;
    }
    EXPECT_GT(heights[1], heights[0]);  // the caption strip
}

// At a small LED size each caption is wider than the panel, and the later
// captions ("AT 1600 MS") are wider than the first: every step still fills
// the whole picture, LED for LED.
TEST_F(PreviewTool, CaptionedStepsOfDifferentWidthsLineUp) {
    const ChildResult run = preview(
        {kDemo, "--sequence", "0", "--gif", path("small.gif"), "--caption", "--led-size", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const GifFile gif(path("small.gif"));
    ASSERT_NE(gif.gif, nullptr);
    ASSERT_EQ(gif.gif->ImageCount, 9);
    for (int i = 0; i < gif.gif->ImageCount; ++i) {
        EXPECT_EQ(gif.gif->SavedImages[i].ImageDesc.Width, gif.gif->SWidth) << i;
        EXPECT_EQ(gif.gif->SavedImages[i].ImageDesc.Height, gif.gif->SHeight) << i;
    }
    // Step 9 shows pattern 8: the red head in LED columns 24-26, so LED 24
    // of row 0 is red and LED 0 dark (LEDs 2 pixels, 1 apart).
    EXPECT_EQ(gif.at(8, 1 + 24 * 3, 1), (vboard::viewer::Rgb{255, 0, 0}));
    EXPECT_EQ(gif.at(8, 1, 1), (vboard::viewer::Rgb{32, 32, 32}));
}

TEST_F(PreviewTool, OneFramePerStep) {
    const ChildResult run = preview({kDemo, "--sequence", "0", "--frames", path("step")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int k = 1; k <= 9; ++k) {
        PngFile png;
        EXPECT_TRUE(readPng(path("step-" + std::to_string(k) + ".png"), &png)) << k;
    }
    PngFile none;
    EXPECT_FALSE(readPng(path("step-10.png"), &none));
    // Step 2 shows pattern 1: red head in cells 16-31 (LED columns 3-5).
    PngFile step2;
    ASSERT_TRUE(readPng(path("step-2.png"), &step2));
    EXPECT_EQ(ledColour(step2, 0, 3), (vboard::viewer::Rgb{255, 0, 0}));
}

TEST_F(PreviewTool, SequenceInTheTerminal) {
    const ChildResult run = preview({kDemo, "--sequence", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 40), "step 1 of 9: pattern 0, 200 ms, from 0 m");
    EXPECT_NE(run.out.find("\nstep 9 of 9: pattern 8, 200 ms, from 1600 ms\n"), std::string::npos);
}

TEST_F(PreviewTool, MapShowsEachLedsCell) {
    const ChildResult run = preview({"panel_8x8.dat", "--map", "--color=always"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string first;
    for (int c = 0; c < 8; ++c) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " \x1b[38;2;255;176;0m%2d\x1b[0m", c);
        first += buf;
    }
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), first);
    // Without colour the numbers stand alone, and an RGB cell's LEDs say
    // which slot they are.
    const ChildResult plain = preview({"panel_8x8.dat", "--map"});
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "  0  1  2  3  4  5  6  7");
    const ChildResult rgb = preview({kDemo, "--map"});
    EXPECT_EQ(rgb.out.substr(0, 25), "   0r   0g   0b  16r  16g");
    ASSERT_EQ(preview({kDemo, "--map", "--png", path("map.png")}).status, 0);
    PngFile png;
    ASSERT_TRUE(readPng(path("map.png"), &png));
    EXPECT_EQ(png.width, 27 * 29 + 1);  // a box per LED, wide enough for "143"
    EXPECT_EQ(png.height, 16 * 15 + 1);
}

TEST_F(PreviewTool, MapPathRunsFromFirstToLastCell) {
    const ChildResult run = preview({"panel_8x8.dat", "--map-path", "--color=always"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string right = " \u2192";
    std::string row0 = " \x1b[32mS\x1b[0m";
    for (int i = 0; i < 6; ++i) row0 += right;
    row0 += " \u2199";  // on to the start of the next row
    std::string row7;
    for (int i = 0; i < 7; ++i) row7 += right;
    row7 += " \x1b[31mE\x1b[0m";
    EXPECT_EQ(
        run.out, row0 + "\n" + [&] {
            std::string mid;
            std::string row = "";
            for (int i = 0; i < 7; ++i) row += right;
            row += " \u2199\n";
            for (int r = 1; r < 7; ++r) mid += row;
            return mid;
        }() + row7 + "\n");
    const ChildResult plain = preview({"panel_8x8.dat", "--map-path"});
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')),
              " S" + right + right + right + right + right + right + " \u2199");
    EXPECT_NE(plain.out.find(right + " E\n"), std::string::npos);
    ASSERT_EQ(preview({kDemo, "--map-path", "--png", path("path.png")}).status, 0);
    PngFile png;
    ASSERT_TRUE(readPng(path("path.png"), &png));
    EXPECT_EQ(png.at(2 + 4, 2 + 4), (vboard::viewer::Rgb{40, 255, 40}));  // cell 0 marked
}

TEST_F(PreviewTool, AllPlanes) {
    const ChildResult run = preview({"panel_8x8.dat", "--pattern", "1", "--all-planes"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 8), "plane 0\n");
    EXPECT_EQ(run.out.find("plane 1"), std::string::npos);  // one plane configured
}

TEST_F(PreviewTool, NothingToDrawIsSaidAndDrawsNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"panel_8x8.dat", "--pattern", "5"},
         "dazzon-preview: panel_8x8.dat: pattern 5 is never written by the file\n"},
        {{"preview_empty_pattern.dat", "--pattern", "0"},
         "dazzon-preview: preview_empty_pattern.dat: pattern 0 lights no LED on plane 0\n"},
        {{"panel_8x8.dat", "--sequence", "3"},
         "dazzon-preview: panel_8x8.dat: sequence 3 is never written by the file\n"},
        {{"preview_no_config.dat", "--map"},
         "dazzon-preview: preview_no_config.dat: the file sends no LED map (no display "
         "configuration)\n"},
        {{"preview_no_config.dat", "--pattern", "0"},
         "dazzon-preview: preview_no_config.dat: pattern 0 lights no LED on plane 0\n"},
        {{"panel_8x8.dat", "--plane", "2"},
         "dazzon-preview: panel_8x8.dat: plane 2 is not configured (the board has 1)\n"},
        {{"unknown_keyword.dat"},
         "unknown_keyword.dat:3:1: error: unknown keyword 'colour' (RC_UNKNOWN_KEYWORD 44)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("--png");
        args.push_back(path("x.png"));
        if (c.args.size() > 1 && c.args[1] == "--sequence") args.resize(c.args.size());
        const ChildResult run = preview(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        PngFile none;
        EXPECT_FALSE(readPng(path("x.png"), &none));
    }
}

// A file that does not load is reported as dazzon-check reports it: the
// place of the fault, the library's code, the notes.
TEST_F(PreviewTool, FailedLoadIsSaidAsTheCheckerSaysIt) {
    // Every file of the checker's data that fails to load.
    int failing = 0;
    for (const std::string& file : filesIn(kData)) {
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".dat") != 0) continue;
        const ChildResult checked =
            support::runProgram(DAZZON_CHECK_PATH, {"--quiet", file}, kData);
        if (checked.out.find(file + ":") != 0 || checked.out.find(": error: ") == std::string::npos)
            continue;
        SCOPED_TRACE(file);
        ++failing;
        const ChildResult run = preview({file, "--map"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, checked.out);
    }
    EXPECT_GT(failing, 0);  // the loop found the failing files
    // The place comes from the very text that was loaded, when it came
    // through standard input too.
    ChildSpec setup;
    setup.inputFile = kData + "/bad_refresh.dat";
    const ChildResult run = support::runChild(DAZZON_TOOL_PATH, {"-"}, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, support::runChild(DAZZON_CHECK_PATH, {"--quiet", "-"}, setup).out);
    EXPECT_EQ(run.err,
              "<stdin>:4:9: error: the refresh rate '500' is refused when the configuration is "
              "sent: it takes "
              "1000 to 5000 (RC_BAD_REFRESH 56)\n"
              "<stdin>:4:12: note: the configuration is sent at the end of the file\n");
}

TEST_F(PreviewTool, CommandLine) {
    // clang-format off
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;  // standard error for a usage error, else the start of the output
    } cases[] = {
        {{}, 2, "dazzon-preview: no pattern file given\n"},
        {{"a.dat", "b.dat"}, 2, "dazzon-preview: only one pattern file can be drawn at a time\n"},
        {{"a.dat", "--gif", "x.gif"}, 2,
         "dazzon-preview: --gif, --frames and --caption draw a sequence (--sequence N)\n"},
        {{"a.dat", "--pattern", "256"}, 2,
         "dazzon-preview: option '--pattern' takes a number from 0 to 255\n"},
        {{"a.dat", "-p", "x"}, 2, "dazzon-preview: option '--pattern' takes a number from 0 to 255\n"},
        {{"a.dat", "--sequence=16"}, 2, "dazzon-preview: option '--sequence' takes a number from 0 to 15\n"},
        {{"a.dat", "--plane", "3"}, 2, "dazzon-preview: option '--plane' takes a number from 0 to 2\n"},
        // One range whichever side the value misses it on.
        {{"a.dat", "--led-size", "1"}, 2, "dazzon-preview: option '--led-size' takes a number from 2 to 64\n"},
        {{"a.dat", "--led-size", "100"}, 2, "dazzon-preview: option '--led-size' takes a number from 2 to 64\n"},
        {{"a.dat", "-l", "65"}, 2, "dazzon-preview: option '--led-size' takes a number from 2 to 64\n"},
        {{"a.dat", "--color=sometimes"}, 2, "dazzon-preview: option '--color' takes auto, always or never\n"},
        {{"a.dat", "--png"}, 2, "dazzon-preview: option '--png' needs a value\n"},
        {{"a.dat", "-o"}, 2, "dazzon-preview: option '-o' needs a value\n"},
        // An empty name names no file: refused, not ignored.
        {{"a.dat", "-o", ""}, 2, "dazzon-preview: option '--png' needs a file name, not an empty one\n"},
        {{"a.dat", "-s", "0", "--gif="}, 2,
         "dazzon-preview: option '--gif' needs a file name, not an empty one\n"},
        {{"a.dat", "-s", "0", "-f", ""}, 2,
         "dazzon-preview: option '--frames' needs a file name prefix, not an empty one\n"},
        {{"a.dat", "--bogus"}, 2, "dazzon-preview: unknown option '--bogus'\n"},
        {{"a.dat", "--bogus=1"}, 2, "dazzon-preview: unknown option '--bogus'\n"},
        {{"a.dat", "-x"}, 2, "dazzon-preview: unknown option '-x'\n"},
        {{"a.dat", "-c"}, 2, "dazzon-preview: unknown option '-c' (captions are --caption)\n"},
        {{"a.dat", "--max-input=0"}, 2, "dazzon-preview: option '--max-input' takes a size in "
                                        "bytes from 1 to 1024G (K, M, G: times 1024, 1024^2, 1024^3)\n"},
        {{"a.dat", "--map", "--pattern", "1"}, 2,
         "dazzon-preview: choose one of --pattern, --sequence, --map, --map-path\n"},
        {{"--help"}, 0, "Usage: dazzon-preview [OPTION]... FILE\n"},
        {{"-h"}, 0, "Usage: dazzon-preview [OPTION]... FILE\n"},
        {{"--version"}, 0, "dazzon-preview (libdazzon) "},
        {{"-V"}, 0, "dazzon-preview (libdazzon) "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        const ChildResult run = preview(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(run.err,
                      std::string(c.text) + "Try 'dazzon-preview --help' for more information.\n");
        } else {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out.substr(0, std::strlen(c.text)), c.text);
        }
    }
}

// Every option is in the help, in its short and long form, and the ranges
// it states are the ones the messages give.
TEST_F(PreviewTool, HelpNamesEveryOption) {
    const std::string help = preview({"--help"}).out;
    for (const char* option :
         {"-p, --pattern N", "-s, --sequence N", "-m, --map", "-M, --map-path", "-P, --plane P",
          "-a, --all-planes", "-o, --png PATH", "-g, --gif PATH", "-f, --frames PREFIX",
          "--caption", "-l, --led-size N", "--color[=WHEN]", "--max-input=SIZE", "-h, --help",
          "-V, --version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    for (const char* range : {"(from 0 to 255)", "(from 0 to 15)", "(from 0 to 2, default 0)",
                              "(from 2 to 64, default 8)"}) {
        EXPECT_NE(help.find(range), std::string::npos) << range;
    }
}

// Colour goes only to a terminal, and not when NO_COLOR is set to
// something; --color says otherwise either way.
TEST_F(PreviewTool, ColourOnlyOnATerminalWithoutNoColor) {
    using Out = ChildSpec::Output;
    struct Case {
        Out out;
        const char* noColor;  // nullptr: unset
        const char* option;   // nullptr: none
        bool colour;
    } cases[] = {
        {Out::kPipe, nullptr, nullptr, false},
        {Out::kPipe, nullptr, "--color=always", true},
        {Out::kPipe, nullptr, "--color", true},
        {Out::kPipe, "1", "--color=always", true},
        {Out::kTerminal, nullptr, nullptr, true},
        {Out::kTerminal, nullptr, "--color=auto", true},
        {Out::kTerminal, "1", nullptr, false},
        {Out::kTerminal, "", nullptr, true},
        {Out::kTerminal, nullptr, "--color=never", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.out == Out::kTerminal ? "terminal" : "pipe")
                                        << " NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
                                        << " " << (c.option ? c.option : ""));
        ChildSpec setup;
        setup.workDir = kData;
        setup.output = c.out;
        if (c.noColor)
            setup.setEnv.push_back(std::string("NO_COLOR=") + c.noColor);
        else
            setup.unsetEnv.push_back("NO_COLOR");
        for (const char* what : {"--pattern", "--map", "--map-path", "--sequence"}) {
            std::vector<std::string> args = {"panel_8x8.dat", what};
            if (std::string(what) == "--pattern" || std::string(what) == "--sequence")
                args.push_back("0");
            if (c.option) args.push_back(c.option);
            const ChildResult run = support::runChild(DAZZON_TOOL_PATH, args, setup);
            ASSERT_EQ(run.status, 0) << what << ": " << run.err;
            EXPECT_EQ(run.out.find("\x1b["), c.colour ? run.out.find("\x1b[") : std::string::npos)
                << what;
            EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, c.colour) << what;
        }
    }
}

// Without colour each LED is a character: the demonstration's first step,
// red, green and blue heads with their dimmer tails.
TEST_F(PreviewTool, PlainDrawingShowsEveryLed) {
    const ChildResult run = preview({kDemo, "--pattern", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want;
    for (int row = 0; row < 16; ++row)
        want += "R . . . . . . g . . G . . . . . . b . . B . . . r . .\n";
    EXPECT_EQ(run.out, want);
    const ChildResult single = preview({"panel_8x8.dat", "--pattern", "1"});
    EXPECT_EQ(single.out,
              ". . . . . . . .\n# # # # # # # #\n. . . . . . . .\n. . . . . . . .\n"
              ". . . . . . . .\n. . . . . . . .\n. . . . . . . .\n. . . . . . . .\n");
}

// --led-size sets the pixels of an LED in every picture: pattern, map,
// path, sequence.
TEST_F(PreviewTool, LedSizeHonouredByEveryPicture) {
    struct Case {
        std::vector<std::string> what;
        int ledSize;
        int width;
    } cases[] = {
        // 27 LEDs across, the gap 1 pixel below LED size 6, else 2.
        {{"--pattern", "0"}, 2, 1 + 27 * 3},
        {{"--pattern", "0"}, 16, 2 + 27 * 18},
        // A box per LED of at least the LED size, numbers in dots of a quarter of it.
        {{"--map"}, 2, 27 * (15 + 1) + 1},
        {{"--map"}, 8, 27 * (28 + 1) + 1},
        {{"--map"}, 16, 27 * (54 + 1) + 1},
        {{"--map"}, 64, 27 * (210 + 1) + 1},
        {{"--map-path"}, 2, 27 * 4 + 2},
        {{"--map-path"}, 16, 27 * 18 + 2},
        {{"--sequence", "0"}, 16, 2 + 27 * 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what[0] << " at " << c.ledSize);
        std::vector<std::string> args = {kDemo};
        args.insert(args.end(), c.what.begin(), c.what.end());
        args.push_back("--led-size");
        args.push_back(std::to_string(c.ledSize));
        const bool gif = c.what[0] == "--sequence";
        args.push_back(gif ? "--gif" : "--png");
        args.push_back(path(gif ? "x.gif" : "x.png"));
        const ChildResult run = preview(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (gif) {
            const GifFile file(path("x.gif"));
            ASSERT_NE(file.gif, nullptr);
            EXPECT_EQ(file.gif->SWidth, c.width);
        } else {
            PngFile png;
            ASSERT_TRUE(readPng(path("x.png"), &png));
            EXPECT_EQ(png.width, c.width);
        }
    }
}

// The file is read once, whatever it is: standard input and a FIFO draw
// what the file draws; what cannot be read says why.
TEST_F(PreviewTool, InputsAreReadOnceAndRefusalsSayWhy) {
    const ChildResult fromFile = preview({kDemo, "--sequence", "0"});
    ASSERT_EQ(fromFile.status, 0);
    ChildSpec setup;
    setup.inputFile = kDemo;
    const ChildResult fromStdin =
        support::runChild(DAZZON_TOOL_PATH, {"-", "--sequence", "0"}, setup);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);

    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const int to = open(fifo.c_str(), O_WRONLY);
        const int from = open(kDemo.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = read(from, buf, sizeof buf)) > 0) {
            if (write(to, buf, size_t(n)) != n) _exit(1);
        }
        _exit(0);
    }
    const ChildResult fromFifo = preview({fifo, "--sequence", "0"});
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(fromFifo.out, fromFile.out);

    struct Case {
        std::string file;
        std::string err;
    } cases[] = {
        {out_, out_ + ": error: is a directory (RC_FILE_OPEN 43)\n"},
        {path("missing.dat"),
         path("missing.dat") + ": error: No such file or directory (RC_FILE_OPEN 43)\n"},
    };
    for (const Case& c : cases) {
        const ChildResult run = preview({c.file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    setup.inputFile = out_;
    const ChildResult dir = support::runChild(DAZZON_TOOL_PATH, {"-"}, setup);
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "<stdin>: error: is a directory (RC_FILE_OPEN 43)\n");
    // What is not a regular file is read up to a bound.
    const ChildResult endless = preview({"--max-input=64K", "/dev/zero"});
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err, "/dev/zero: error: input larger than 65536 bytes\n");
}

// Root reads a file whatever its mode, so the case needs another user.
TEST_F(PreviewTool, UnreadableFileGivesTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    const std::string file = path("secret.dat");
    ASSERT_TRUE(support::writeFile(file, support::readFile(kDemo)));
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    const ChildResult run = preview({file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, file + ": error: Permission denied (RC_FILE_OPEN 43)\n");
}

// The drawing must reach standard output: a full device or a closed
// descriptor is an error with a message, a reader that went away ends the
// tool quietly; both with status 2.
TEST_F(PreviewTool, OutputThatCannotBeWrittenIsAnError) {
    using Out = ChildSpec::Output;
    struct Case {
        Out out;
        const char* err;
    } cases[] = {
        {Out::kFile, "dazzon-preview: error writing standard output: No space left on device\n"},
        {Out::kClosed, "dazzon-preview: error writing standard output: Bad file descriptor\n"},
        {Out::kUnread, ""},
    };
    for (const Case& c : cases) {
        ChildSpec setup;
        setup.output = c.out;
        setup.outputFile = "/dev/full";
        const ChildResult run =
            support::runChild(DAZZON_TOOL_PATH, {kDemo, "--sequence", "0"}, setup);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // With standard output closed, the picture file does not take its
    // place: the picture stays whole, and as nothing else is written,
    // nothing is lost.
    ChildSpec closed;
    closed.output = Out::kClosed;
    const ChildResult run =
        support::runChild(DAZZON_TOOL_PATH, {kDemo, "--png", path("p.png")}, closed);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    PngFile png;
    EXPECT_TRUE(readPng(path("p.png"), &png));
}

// What the path named before, when a picture cannot be written there.
struct Before {
    bool symlink = false;
    std::string linkTarget;
    bool charDevice = false;
    std::string content;  // of a regular file
};

Before look(const std::string& p) {
    Before b;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return b;
    b.symlink = S_ISLNK(st.st_mode);
    if (b.symlink) {
        char buf[256];
        const ssize_t n = readlink(p.c_str(), buf, sizeof buf);
        b.linkTarget.assign(buf, n > 0 ? size_t(n) : 0);
    }
    if (stat(p.c_str(), &st) == 0) b.charDevice = S_ISCHR(st.st_mode);
    if (!b.charDevice && !b.symlink) b.content = support::readFile(p);
    return b;
}

// A picture that cannot be written leaves the path as it was (a device, a
// link to one, a file the user had) and no temporary file behind.
TEST_F(PreviewTool, FailedPictureLeavesThePathAlone) {
    struct Output {
        std::vector<std::string> args;  // after the file; the path goes last
        std::string written;            // the file the path becomes
    } outputs[] = {
        {{"--png"}, ""},
        {{"--sequence", "0", "--gif"}, ""},
        {{"--sequence", "0", "--frames"}, "-1.png"},
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> make;  // the path
        long sizeLimit;
        const char* reason;
    } cases[] = {
        // (Not for --frames, whose PREFIX /dev/full names new files in /dev.)
        {"the full device", [](const std::string&) { return std::string("/dev/full"); }, -1,
         "No space left on device"},
        {"a link to the full device",
         [](const std::string& dir) {
             EXPECT_EQ(symlink("/dev/full", (dir + "/full").c_str()), 0);
             EXPECT_EQ(symlink("/dev/full", (dir + "/full-1.png").c_str()), 0);
             return dir + "/full";
         },
         -1, "No space left on device"},
        {"a file the user had, with the disk full",
         [](const std::string& dir) {
             for (const char* name : {"/mine", "/mine-1.png"})
                 EXPECT_TRUE(support::writeFile(dir + name, "the user's own\n"));
             return dir + "/mine";
         },
         100, "File too large"},
        {"a path under a file",
         [](const std::string& dir) {
             EXPECT_TRUE(support::writeFile(dir + "/plain", ""));
             return dir + "/plain/x";
         },
         -1, "Not a directory"},
        {"a directory nobody may create in",
         [](const std::string&) { return std::string("/proc/x"); }, -1,
         "No such file or directory"},
    };
    for (const Output& o : outputs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << o.args.back());
            if (!o.written.empty() && std::string(c.name) == "the full device") continue;
            const std::string dir = path("d");
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            const std::string target = c.make(dir);
            const std::string written = target + o.written;
            const std::vector<std::string> before = filesIn(dir);
            const Before was = look(written);
            std::vector<std::string> args = {kDemo};
            args.insert(args.end(), o.args.begin(), o.args.end());
            args.push_back(target);
            ChildSpec setup;
            const long limit = c.sizeLimit;
            // SIGXFSZ ignored, so that writes past the limit fail with EFBIG.
            if (limit >= 0) {
                setup.inChild = [limit] {
                    const rlimit size = {rlim_t(limit), rlim_t(limit)};
                    setrlimit(RLIMIT_FSIZE, &size);
                    signal(SIGXFSZ, SIG_IGN);
                };
            }
            const ChildResult run = support::runChild(DAZZON_TOOL_PATH, args, setup);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "dazzon-preview: cannot write " + written + ": " + c.reason + "\n");
            const Before is = look(written);
            EXPECT_EQ(is.symlink, was.symlink);
            EXPECT_EQ(is.linkTarget, was.linkTarget);
            EXPECT_EQ(is.charDevice, was.charDevice);
            EXPECT_EQ(is.content, was.content);
            EXPECT_EQ(filesIn(dir), before);
            std::error_code error;
            ASSERT_GT(std::filesystem::remove_all(dir, error), 0u) << error.message();
        }
    }
}

// Root may create files in any directory, so the case needs another user;
// the path under a file above fails for root too.
TEST_F(PreviewTool, ReadOnlyDirectoryKeepsItsFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    const std::string dir = path("ro");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_TRUE(support::writeFile(dir + "/p.png", "old"));
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    const ChildResult run = preview({kDemo, "--png", dir + "/p.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dazzon-preview: cannot write " + dir + "/p.png: Permission denied\n");
    EXPECT_EQ(support::readFile(dir + "/p.png"), "old");
    chmod(dir.c_str(), 0700);
}

// A picture written over a file replaces it whole, keeps its mode, and
// through a link replaces the file the link names.
TEST_F(PreviewTool, PictureReplacesTheFileAndKeepsLinks) {
    const std::string file = path("p.png"), link = path("link.png");
    ASSERT_TRUE(support::writeFile(file, "old"));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink("p.png", link.c_str()), 0);
    const ChildResult run = preview({kDemo, "--png", link});
    ASSERT_EQ(run.status, 0) << run.err;
    PngFile png;
    EXPECT_TRUE(readPng(file, &png));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(out_), (std::vector<std::string>{"link.png", "p.png"}));

    // A link to a file not there yet stays a link, and the file is made.
    const std::string dangling = path("dangling.png");
    ASSERT_EQ(symlink("made.png", dangling.c_str()), 0);
    const ChildResult made = preview({kDemo, "--png", dangling});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(readPng(path("made.png"), &png));
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
