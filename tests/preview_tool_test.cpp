// SPDX-License-Identifier: MIT
// dazzon-preview run as a process: the demonstration file, its map and its
// sequence drawn into files and the terminal, and a clear refusal whenever
// there is nothing to draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture_files.h"
#include "tool_runner.h"
#include "viewer.h"

namespace {

const std::string kData = DAZZON_CHECK_DATA;
const std::string kDemo = std::string(DAZZON_SOURCE_DIR) + "/examples/rgbeval_patt.dat";

class PreviewTool : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/dazzon-preview-test.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        out_ = dir;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf " + out_).c_str()), 0); }

    ToolRun preview(const std::vector<std::string>& args) {
        return runTool(DAZZON_TOOL_PATH, args, kData);
    }
    std::string path(const std::string& name) const { return out_ + "/" + name; }

    std::string out_;
};

// Colour at the middle of LED (row, col) in a picture drawn at LED size 8.
vboard::viewer::Rgb ledColour(const PngFile& png, int row, int col) {
    vboard::viewer::DrawStyle style;
    return png.at(vboard::viewer::ledOrigin(col, style) + 4, vboard::viewer::ledOrigin(row, style) + 4);
}

TEST_F(PreviewTool, DrawsAPatternAtFullResolution) {
    const ToolRun run = preview({kDemo, "--pattern", "0", "--png", path("p0.png")});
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
    EXPECT_EQ(ledColour(png, 0, 1), (vboard::viewer::Rgb{32, 32, 32}));  // the cell's green LED, dark
    EXPECT_EQ(ledColour(png, 5, 10), (vboard::viewer::Rgb{0, 255, 0}));  // green head, cells 48-63
}

TEST_F(PreviewTool, SequenceGifKeepsEveryStepAndItsDuration) {
    ASSERT_EQ(preview({kDemo, "--sequence", "0", "--gif", path("plain.gif")}).status, 0);
    const ToolRun run = preview({kDemo, "--sequence", "0", "--gif", path("s.gif"), "--caption"});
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
    const ToolRun run =
        preview({kDemo, "--sequence", "0", "--gif", path("small.gif"), "--caption", "--led-size", "2"});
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
    const ToolRun run = preview({kDemo, "--sequence", "0", "--frames", path("step")});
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
    const ToolRun run = preview({kDemo, "--sequence", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 40), "step 1 of 9: pattern 0, 200 ms, from 0 m");
    EXPECT_NE(run.out.find("\nstep 9 of 9: pattern 8, 200 ms, from 1600 ms\n"), std::string::npos);
}

TEST_F(PreviewTool, MapShowsEachLedsCell) {
    const ToolRun run = preview({"panel_8x8.dat", "--map"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string first;
    for (int c = 0; c < 8; ++c) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " \x1b[38;2;255;176;0m%2d\x1b[0m", c);
        first += buf;
    }
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), first);
    ASSERT_EQ(preview({kDemo, "--map", "--png", path("map.png")}).status, 0);
    PngFile png;
    ASSERT_TRUE(readPng(path("map.png"), &png));
    EXPECT_EQ(png.width, 27 * 29 + 1);  // a box per LED, wide enough for "143"
    EXPECT_EQ(png.height, 16 * 15 + 1);
}

TEST_F(PreviewTool, MapPathRunsFromFirstToLastCell) {
    const ToolRun run = preview({"panel_8x8.dat", "--map-path"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string right = " \u2192";
    std::string row0 = " \x1b[32mS\x1b[0m";
    for (int i = 0; i < 6; ++i) row0 += right;
    row0 += " \u2199";  // on to the start of the next row
    std::string row7;
    for (int i = 0; i < 7; ++i) row7 += right;
    row7 += " \x1b[31mE\x1b[0m";
    EXPECT_EQ(run.out, row0 + "\n" + [&] {
        std::string mid;
        std::string row = "";
        for (int i = 0; i < 7; ++i) row += right;
        row += " \u2199\n";
        for (int r = 1; r < 7; ++r) mid += row;
        return mid;
    }() + row7 + "\n");
    ASSERT_EQ(preview({kDemo, "--map-path", "--png", path("path.png")}).status, 0);
    PngFile png;
    ASSERT_TRUE(readPng(path("path.png"), &png));
    EXPECT_EQ(png.at(2 + 4, 2 + 4), (vboard::viewer::Rgb{40, 255, 40}));  // cell 0 marked
}

TEST_F(PreviewTool, AllPlanes) {
    const ToolRun run = preview({"panel_8x8.dat", "--pattern", "1", "--all-planes"});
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
        {{"row_range.dat", "--map"},
         "dazzon-preview: row_range.dat: the load fails in the LED map entry of logical cell 2: "
         "RC_ROW_RANGE (65): an LED's row is not below the number of rows (dazzon-check tells "
         "more)\n"},
        {{"unknown_keyword.dat"},
         "dazzon-preview: unknown_keyword.dat: the load fails at line 3: RC_UNKNOWN_KEYWORD "
         "(44): a word of the pattern file is no keyword (dazzon-check tells more)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("--png");
        args.push_back(path("x.png"));
        if (c.args.size() > 1 && c.args[1] == "--sequence") args.resize(c.args.size());
        const ToolRun run = preview(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        PngFile none;
        EXPECT_FALSE(readPng(path("x.png"), &none));
    }
}

TEST_F(PreviewTool, CommandLine) {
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
        {{"a.dat", "--map", "--pattern", "1"}, 2,
         "dazzon-preview: choose one of --pattern, --sequence, --map, --map-path\n"},
        {{"--help"}, 0, "Usage: dazzon-preview FILE "},
        {{"--version"}, 0, "dazzon-preview (libdazzon) "},
    };
    for (const Case& c : cases) {
        const ToolRun run = preview(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(run.err, std::string(c.text) + "Try 'dazzon-preview --help' for more information.\n");
        } else {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out.substr(0, std::strlen(c.text)), c.text);
        }
    }
}

}  // namespace
